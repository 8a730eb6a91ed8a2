#!/usr/bin/env python3
"""Builds src/platform/font_data.cpp, the code page 437 text fonts, from the
Debian console fonts.

    python3 tools/fonts/make_fonts.py [--font-dir DIR] [--out FILE]

Every glyph is taken as it is from a console font; none is drawn or reshaped
here.  A code is turned into its Unicode code point and looked up through the
font's Unicode table, or, for the old DOS fonts that have none, through the
code page the font is named for.  What the main font of a size lacks, leaves
empty or draws with the glyph of another code comes from the fonts listed in
SUBSTITUTES; the script prints each one, and FONTS.md lists them.

The generated file is kept in the tree, so building the program does not need
the font packages; only regenerating it does.
"""

import argparse
import gzip
import os
import sys

FONT_DIR = "/usr/share/consolefonts"

# Code page 437 as Unicode.  Codes 1..31 and 127 are the graphic symbols the
# PC shows for them in text mode, where Python's codec has control codes; the
# upper half is Python's own cp437 table.  Code 0 is drawn blank.
CP437 = (
    "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    + "".join(map(chr, range(0x20, 0x7F)))
    + "⌂"
    + bytes(range(0x80, 0x100)).decode("cp437")
)
assert len(CP437) == 256

# The console fonts file the pointers of codes 0x10 and 0x11 under the plain
# triangles; the standard points are tried first all the same.
ALTERNATES = {0x10: (0x25BA, 0x25B6), 0x11: (0x25C4, 0x25C0)}

# Codes that are blank on the PC whatever a font would draw for them.
BLANK_CODES = (0x00, 0x20, 0xFF)

# Each font used, and the package that installs it.
PACKAGES = {
    "default8x16": "console-data",
    "Uni2-VGA14": "console-setup-linux",
    "CyrKoi-VGA14": "console-setup-linux",
    "cp865-8x14": "console-data",
    "cp865-8x8": "console-data",
    "cp850-8x8": "console-data",
}

# The DOS fonts carry no Unicode table; their glyphs sit in the order of the
# code page they are named for.  Both pages share the symbols of 0x00..0x7F
# with code page 437, and Python knows their upper halves.
CODE_PAGES = {"cp865-8x14": "cp865", "cp865-8x8": "cp865", "cp850-8x8": "cp850"}

# The font that gives nearly every glyph of a size.  default8x16 and
# Uni2-VGA14 are VGA faces; most letters of the 14-line one are those of the
# 16-line one with two rows taken out.  Uni2-VGA8 cannot serve for 8x8: it
# draws pi as an identity sign, Gamma as a box tee, Omega as a box corner,
# phi as a division sign and alpha as sharp s.  cp865-8x8 is complete and is
# the same face: the two agree on all of ASCII and on 186 of the 245 codes
# both have.
MAIN_FONT = {16: "default8x16", 14: "Uni2-VGA14", 8: "cp865-8x8"}

# Every glyph the main font lacks, leaves empty or shares with another code,
# by the font it comes from instead.  The list is closed: a faulty glyph not
# listed stops the script, and so does a listed glyph the main font turns out
# to draw properly, so a change in the fonts is noticed.
#   8x14: Uni2-VGA14 draws the double box lines with the single ones and the
#         triangles with the arrows, leaves the pilcrow empty and lacks six
#         symbols.  CyrKoi-VGA14 is cut from the same face and has the
#         pilcrow; the rest come from cp865-8x14, whose single box lines are
#         the same as Uni2-VGA14's, so the two kinds join.  (The other VGA14
#         faces put a registered sign under superscript n.)
#   8x8:  code page 865 has a slashed o and its capital and the currency sign
#         where 437 has the cent, yen and right guillemet; cp850-8x8 is the
#         same face and has them.
SUBSTITUTES = {
    16: {},
    14: {
        "CyrKoi-VGA14": "¶",
        "cp865-8x14": "►◄▲▼" "║╡╢╖╕╣╗╝╜╛╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪" "₧⌐∞∩≡ⁿ",
    },
    8: {"cp850-8x8": "¢¥»"},
}

# Single box lines; a substitute font has to draw them exactly as the main
# font does, or its glyphs would sit on other rows and not meet the main
# font's lines.
JOINING = "│┤┐└┴┬├─┼┘┌"


class PsfFont:
    """One console font: its glyph rows and the map from code point to glyph."""

    def __init__(self, path):
        with gzip.open(path, "rb") if path.endswith(".gz") else open(path, "rb") as f:
            data = f.read()
        self.path = path
        self.unicode = {}
        if data[:2] == b"\x36\x04":
            self._read_psf1(data)
        elif data[:4] == b"\x72\xb5\x4a\x86":
            self._read_psf2(data)
        else:
            raise ValueError(f"{path}: not a PSF font")

    def _read_psf1(self, data):
        if len(data) < 4:
            raise ValueError(f"{self.path}: header cut short")
        mode, charsize = data[2], data[3]
        count = 512 if mode & 0x01 else 256
        self.width, self.height = 8, charsize
        self._cut_glyphs(data, 4, count, charsize)
        if not mode & 0x06:
            return
        # Per glyph: little-endian UCS-2 code points, then sequences each
        # opened by 0xFFFE, the whole entry closed by 0xFFFF.  A sequence
        # stands for a combination, never for the single character.
        pos = 4 + count * charsize
        for glyph in range(count):
            in_sequence = False
            while True:
                if pos + 2 > len(data):
                    raise ValueError(f"{self.path}: Unicode table cut short")
                value = data[pos] | data[pos + 1] << 8
                pos += 2
                if value == 0xFFFF:
                    break
                if value == 0xFFFE:
                    in_sequence = True
                elif not in_sequence:
                    self.unicode.setdefault(value, glyph)

    def _read_psf2(self, data):
        def u32(offset):
            return int.from_bytes(data[offset:offset + 4], "little")

        if len(data) < 32:
            raise ValueError(f"{self.path}: header cut short")
        headersize, flags, count = u32(8), u32(12), u32(16)
        charsize, height, width = u32(20), u32(24), u32(28)
        self.width, self.height = width, height
        if (width + 7) // 8 * height != charsize:
            raise ValueError(f"{self.path}: odd glyph size")
        self._cut_glyphs(data, headersize, count, charsize)
        if not flags & 0x01:
            return
        # Per glyph: UTF-8 text, sequences each opened by 0xFE, the entry
        # closed by 0xFF; neither byte occurs inside UTF-8.
        pos = headersize + count * charsize
        for glyph in range(count):
            end = data.find(b"\xff", pos)
            if end < 0:
                raise ValueError(f"{self.path}: Unicode table cut short")
            singles = data[pos:end].split(b"\xfe")[0]
            pos = end + 1
            for ch in singles.decode("utf-8"):
                self.unicode.setdefault(ord(ch), glyph)

    def _cut_glyphs(self, data, start, count, charsize):
        if len(data) < start + count * charsize:
            raise ValueError(f"{self.path}: glyphs cut short")
        self.glyphs = [list(data[start + i * charsize:start + (i + 1) * charsize])
                       for i in range(count)]

    def lookup(self, code):
        """The rows of the glyph for a CP437 code and the code point found,
        or None when the font lacks it."""
        for point in ALTERNATES.get(code, (ord(CP437[code]),)):
            glyph = self.unicode.get(point)
            if glyph is not None:
                return self.glyphs[glyph], point
        return None


def load(font_dir, name):
    font = PsfFont(os.path.join(font_dir, name + ".psf.gz"))
    if name in CODE_PAGES:
        if font.unicode or len(font.glyphs) != 256:
            raise ValueError(f"{name}: expected a bare 256-glyph font")
        upper = bytes(range(0x80, 0x100)).decode(CODE_PAGES[name])
        for position, char in enumerate(CP437[:0x80] + upper):
            if position:
                font.unicode[ord(char)] = position
    elif not font.unicode:
        raise ValueError(f"{name}: no Unicode table")
    if font.width != 8:
        raise ValueError(f"{name}: {font.width} pixels wide, not 8")
    return font


def glyph_of(font, code):
    """Like lookup, but an empty glyph for a visible character is a hole in
    the font, so it counts as missing."""
    found = font.lookup(code)
    return found if found is not None and any(found[0]) else (None, None)


def faulty_codes(font):
    """The codes the font lacks or leaves empty, and those it draws with the
    glyph of another code: no two characters of code page 437 look alike, so
    all but one of those are wrong."""
    missing, owners = set(), {}
    for code in range(256):
        if code in BLANK_CODES:
            continue
        rows, _ = glyph_of(font, code)
        if rows is None:
            missing.add(code)
        else:
            owners.setdefault(bytes(rows), []).append(code)
    shared = {code for codes in owners.values() if len(codes) > 1 for code in codes}
    return missing, shared


def build(font_dir, log):
    """The three tables, height -> 256 lists of rows."""
    tables = {}
    for height in (16, 14, 8):
        main_name = MAIN_FONT[height]
        fonts = {name: load(font_dir, name)
                 for name in [main_name, *SUBSTITUTES[height]]}
        for name, font in fonts.items():
            if font.height != height:
                raise ValueError(f"{name}: {font.height} rows, not {height}")
        main = fonts[main_name]
        for name, font in fonts.items():
            for char in JOINING:
                code = CP437.index(char)
                if glyph_of(font, code)[0] != glyph_of(main, code)[0]:
                    raise ValueError(f"{name}: draws {char} unlike {main_name}")

        source = {}
        for name, chars in SUBSTITUTES[height].items():
            for char in chars:
                source[CP437.index(char)] = name
        missing, shared = faulty_codes(main)
        table = []
        for code in range(256):
            char = CP437[code]
            if code in BLANK_CODES:
                table.append([0] * height)
                continue
            name = source.get(code)
            if name is None:
                if code in missing:
                    raise ValueError(f"8x{height} 0x{code:02X} {char}: {main_name} lacks it "
                                     "or leaves it empty; list a substitute")
                table.append(glyph_of(main, code)[0])
                continue
            if code not in missing | shared:
                raise ValueError(f"8x{height} 0x{code:02X} {char}: {main_name} draws it "
                                 "after all; drop the substitute")
            rows, point = glyph_of(fonts[name], code)
            if rows is None:
                raise ValueError(f"8x{height} 0x{code:02X} {char}: {name} lacks it too")
            log(f"8x{height} 0x{code:02X} {char} U+{point:04X}: from {name}.psf.gz "
                f"({PACKAGES[name]})")
            table.append(rows)

        # What is left shared is a glyph of the main font still drawn for
        # two codes, or a substitute that clashes with another glyph.
        owners = {}
        for code, rows in enumerate(table):
            if code not in BLANK_CODES:
                owners.setdefault(bytes(rows), []).append(CP437[code])
        clashes = ["".join(chars) for chars in owners.values() if len(chars) > 1]
        if clashes:
            raise ValueError(f"8x{height}: glyphs shared by {', '.join(clashes)}")
        tables[height] = table
    return tables


HEADER = """\
// Code page 437 text fonts.  Generated by tools/fonts/make_fonts.py from the
// Debian console fonts; do not edit, run the script again instead.
//
//   8x16  default8x16.psf.gz  (console-data)
//   8x14  Uni2-VGA14.psf.gz   (console-setup-linux), with glyphs from
//         CyrKoi-VGA14.psf.gz (console-setup-linux) and cp865-8x14.psf.gz
//         (console-data)
//   8x8   cp865-8x8.psf.gz    (console-data), with glyphs from
//         cp850-8x8.psf.gz    (console-data)
//
// Licences as the packages state them: the console-data fonts are "covered
// by the GPL version 2.0"; for console-setup, "All console fonts are public
// domain by nature."  FONTS.md lists every glyph taken from another font.
"""


def emit(tables):
    out = [HEADER, '#include "platform/font.h"\n', "\nnamespace quilvan {\n"]
    for height in (8, 14, 16):
        out.append(f"\nconst std::uint8_t kFont8x{height}[256][{height}] = {{\n")
        for code, rows in enumerate(tables[height]):
            cells = ", ".join(f"0x{r:02X}" for r in rows)
            # A backslash would continue the comment onto the next line.
            label = "" if code in BLANK_CODES or CP437[code] == "\\" else " " + CP437[code]
            out.append(f"    {{{cells}}},  // 0x{code:02X}{label}\n")
        out.append("};\n")
    out.append("\n}  // namespace quilvan\n")
    return "".join(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--font-dir", default=FONT_DIR)
    parser.add_argument("--out", default=os.path.join(here, "..", "..", "src", "platform",
                                                      "font_data.cpp"))
    args = parser.parse_args()
    try:
        tables = build(args.font_dir, print)
    except (OSError, ValueError) as e:
        sys.exit(f"make_fonts: {e}")
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(emit(tables))
    print(f"wrote {os.path.normpath(args.out)}")


if __name__ == "__main__":
    main()

/*
 * Turns a maker's modules and pictures into the parts of a disk, and writes a starting folder of
 * such parts. ReadModuleFacts loads a module through libxmp, and SongFromModule makes a menu entry
 * with an information text from the facts. ItemFromPng takes a picture through sizing, a choice
 * between keeping its palette and reducing its colours, and encoding, and repeats the last two
 * with fewer colours or weaker dithering until the result fits the item's slot. What the other
 * screens need from a palette comes from PaletteNeeds and is held in place during the reduction.
 * WriteSourceFolder refuses a directory with anything in it, checks the module names, and then
 * writes the pictures, drivers, modules and entry text.
 */
#include "demo/disk_source.h"

#if QUILVAN_HAVE_IMAGEQUANT
#include <libimagequant.h>
#endif
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>

#include "archive/items.h"
#include "demo/art_pictures.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "demo/disk_program.h"
#include "music/music.h"
#include "platform/native_file.h"
#include "platform/pcx.h"

namespace quilvan::demo {
namespace {

// Leading spaces are kept, since the instrument lines are indented with them.
std::string Cut(std::string s, std::size_t width) {
    // Shortens first and strips afterwards, so that a cut falling just behind a word leaves no
    // space at the end: "one two" cut to 4 becomes "one".
    if (s.size() > width) s.resize(width);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Module texts may hold anything; the menus draw bytes, so keep printable ASCII.
std::string Printable(const char* text) {
    // A null pointer gives an empty string, as the loop does not start. Unprintable bytes become
    // spaces instead of vanishing, which keeps the columns of text drawn in instrument names;
    // spaces at the two ends are then removed.
    std::string s;
    for (const char* p = text; p && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        s += c >= 32 && c < 127 ? static_cast<char>(c) : ' ';
    }
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

// Failure is reported in f.error, with the other facts left at their defaults, so callers have to
// look at error first. Strings and numbers are copied out of the module before it is released.
ModuleFacts ReadModuleFacts(std::span<const std::uint8_t> module) {
    ModuleFacts f;
    xmp_context ctx = xmp_create_context();
    const int loaded = xmp_load_module_from_memory(ctx, const_cast<std::uint8_t*>(module.data()),
                                                   static_cast<long>(module.size()));
    if (loaded != 0) {
        // Nothing was loaded, so the context is freed without releasing a module.
        xmp_free_context(ctx);
        f.error = module.empty() ? "the file is empty"
                                 : "the sound library cannot load it (libxmp error " +
                                       std::to_string(-loaded) + ")";
        return f;
    }
    xmp_module_info mi;
    xmp_get_module_info(ctx, &mi);
    const xmp_module& m = *mi.mod;
    f.title = Printable(m.name);
    f.format = Printable(m.type);
    f.channels = m.chn;
    f.tempo = m.bpm;
    f.speed = m.spd;
    f.orders = m.len;
    f.patterns = m.pat;
    for (int i = 0; i < m.ins; ++i) f.names.push_back(Printable(m.xxi[i].name));
    // Trackers keep their messages in the names: blank ones are lines too, but
    // a list of nothing but blanks says nothing.
    if (std::all_of(f.names.begin(), f.names.end(),
                    [](const std::string& n) { return n.empty(); })) {
        // The instrument names were all blank, or there were none, so the sample names are tried
        // in their place. Should these be blank too, the list ends up empty and SongFromModule
        // leaves the whole section out.
        f.names.clear();
        for (int i = 0; i < m.smp; ++i) f.names.push_back(Printable(m.xxs[i].name));
        if (std::all_of(f.names.begin(), f.names.end(),
                        [](const std::string& n) { return n.empty(); }))
            f.names.clear();
    }
    while (!f.names.empty() && f.names.back().empty()) f.names.pop_back();
    // libxmp fills in the playing time once the player has been started; no sound is rendered for
    // it. If the start fails, seconds keeps its default and the other facts stay valid. total_time
    // is in milliseconds.
    if (xmp_start_player(ctx, 44100, 0) == 0) {
        xmp_frame_info frame{};
        xmp_get_frame_info(ctx, &frame);
        f.seconds = frame.total_time / 1000.0;
        xmp_end_player(ctx);
    }
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return f;
}

// Expects facts from a successful load, as it does not look at facts.error. The results keep to
// the menu's and window's widths, so ReviewEntryText has no overlong caption or line to report for
// them.
EntrySong SongFromModule(const std::string& fileName, const ModuleFacts& facts) {
    EntrySong s;
    s.module = fileName;
    // Without a dot rfind gives npos, and substr then takes the whole name. "a.b.mod" gives "a.b",
    // and ".mod" would give nothing, which is why the next line falls back to the full name.
    std::string stem = fileName.substr(0, fileName.rfind('.'));
    if (stem.empty()) stem = fileName;
    const std::string title = facts.title.empty() ? stem : facts.title;
    s.caption = Cut(title, kMaxCaptionLength - 1);
    // Each information line begins with "#", which is how they are told apart within the one
    // string s.info. The mark is added after the cut and so does not count towards the width. An
    // empty line is a bare "#".
    auto line = [&](const std::string& l) { s.info += "#" + Cut(l, kMaxInfoLineLength); };
    line(title);
    if (!facts.format.empty()) line(facts.format);
    line("");
    // Just 1 takes the singular: "1 channel", but "0 channels" and "4 channels".
    auto count = [](int n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    line(count(facts.channels, "channel") + ", " + std::to_string(facts.tempo) + " BPM, speed " +
         std::to_string(facts.speed));
    line(count(facts.orders, "order") + " of " + count(facts.patterns, "pattern"));
    if (facts.seconds > 0) {
        // Rounded to whole seconds before splitting, so that the seconds cannot come out as 60:
        // 119.7 becomes 120 and prints as 2:00.
        const int total = static_cast<int>(std::lround(facts.seconds));
        char length[32];
        std::snprintf(length, sizeof length, "%d:%02d", total / 60, total % 60);
        line(std::string("Length ") + length);
    }
    if (!facts.names.empty()) {
        line("");
        line("The instruments:");
        // A blank name between others becomes an empty line, because Cut strips the two spaces of
        // indent as well. This keeps the spacing of messages written into the names.
        for (const std::string& n : facts.names) line("  " + n);
    }
    return s;
}

// --- Pictures.

namespace {

struct Size {
    int width, height;
};

// Where the picture must fit: the screens are exact, the opening tiles need
// only the 320x100 they are cut from, the spare is never shown.
struct SizeRule {
    // A width of 0 means that no exact size is asked for, and then least applies, with 640x480 as
    // the upper limit set in Fits and Target.
    Size exact{0, 0};
    Size least{0, 0};
};

SizeRule RuleFor(int item) {
    switch (kArchiveItems[item].kind) {
        case ItemKind::ScreenImage:
            return {{320, 200}, {320, 200}};
        case ItemKind::Pcx:
            // The first item is the one PCX with a range of sizes; the other PCX items fill a
            // 640x480 screen and must match it.
            if (item == 1) return {{0, 0}, {320, 100}};
            return {{640, 480}, {640, 480}};
        default:
            return {{0, 0}, {1, 1}};
    }
}

// Decides whether ItemFromPng may use the pixels as they are. A picture that does not fit is
// scaled or placed anew, and loses its own palette indices by that.
bool Fits(const SizeRule& rule, int w, int h) {
    if (rule.exact.width) return w == rule.exact.width && h == rule.exact.height;
    return w >= rule.least.width && h >= rule.least.height && w <= 640 && h <= 480;
}

Size Target(const SizeRule& rule, int w, int h) {
    if (rule.exact.width) return rule.exact;
    // Each side is limited on its own, so the proportions may change: with a least size of 1x1,
    // 800x300 gives 640x300. This is just the area to fill; Place decides how the picture sits in
    // it.
    return {std::clamp(w, rule.least.width, 640), std::clamp(h, rule.least.height, 480)};
}

// RGB triples of the picture, whatever its kind.
std::vector<std::uint8_t> RgbOf(const PngImage& png) {
    if (!png.indexed) return png.pixels;
    std::vector<std::uint8_t> rgb(png.pixels.size() * 3);
    // One index becomes three bytes, so pixel i starts at 3 * i. A picture without a palette
    // already has this layout and is returned as it is.
    for (std::size_t i = 0; i < png.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = png.palette.colours[png.pixels[i]][c];
    return rgb;
}

struct Indexed {
    std::vector<std::uint8_t> pixels;
    Palette palette{};  // six-bit
};

// Colours reduced by libimagequant. Posterised to six bits, so that the
// palette the program loads is the one the pixels were chosen for. The
// entries the picture's screens need are kept: a fixed entry at its place,
// a colour the program finds by FindColour among the last entries of the
// table (where a later exact match wins), all exact and none used by a
// pixel of the picture. One reduction is remapped at as many dithering
// levels as the search for the strongest that fits needs.
#if QUILVAN_HAVE_IMAGEQUANT
class Quantiser {
  public:
    // Must succeed before Remap is called, since it creates the image and the result that Remap
    // works with. It may be called again with fewer colours. An empty string means success.
    std::string Start(const std::vector<std::uint8_t>& rgb, int w, int h, int colours,
                      const std::vector<PaletteNeed>& needs) {
        needs_ = needs;
        // Filling with 255 sets the alpha byte of each pixel to opaque; the loop below overwrites
        // just the three colour bytes.
        rgba_.assign(static_cast<std::size_t>(w) * h * 4, 255);
        for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i)
            for (int c = 0; c < 3; ++c) rgba_[4 * i + c] = rgb[3 * i + c];
        // Marks the entries that pixels must not use. With one need fixed at entry 0 and five
        // found by search, these are 0 and 251 to 255, which leaves 250 free. Without needs all
        // 256 stay free.
        std::array<bool, 256> kept{};
        found_ = 0;
        for (const PaletteNeed& n : needs)
            if (n.entry >= 0)
                kept[static_cast<std::size_t>(n.entry)] = true;
            else
                ++found_;
        for (int k = 0; k < found_; ++k) kept[static_cast<std::size_t>(256 - found_ + k)] = true;
        free_.clear();
        for (int i = 0; i < 256; ++i)
            if (!kept[static_cast<std::size_t>(i)]) free_.push_back(static_cast<std::uint8_t>(i));
        // Released in the reverse order of their making, the result before the image and the image
        // before the attributes.
        result_.reset();
        image_.reset();
        attr_.reset(liq_attr_create());
        if (!attr_) return "the colour quantiser cannot start";
        // The limit on free_.size() guarantees that each index the quantiser hands out has a place
        // in free_, which Remap relies on when it translates them.
        liq_set_max_colors(attr_.get(), std::min(colours, static_cast<int>(free_.size())));
        // Ignoring the two lowest bits of each component leaves 8 - 2 = 6 bits, the depth of the
        // palette that Remap stores.
        liq_set_min_posterization(attr_.get(), 2);
        image_.reset(liq_image_create_rgba(attr_.get(), rgba_.data(), w, h, 0));
        if (!image_) return "the colour quantiser cannot take the picture";
        liq_result* raw = nullptr;
        if (liq_image_quantize(image_.get(), attr_.get(), &raw) != LIQ_OK || !raw)
            return "the colour quantiser failed";
        result_.reset(raw);
        return "";
    }

    // dither: libimagequant's level, 0 (none) to 1 (full error diffusion).
    std::string Remap(float dither, Indexed& out) {
        // Changes nothing but the dithering, so the costly search for colours in Start is not
        // repeated for another level.
        liq_set_dithering_level(result_.get(), dither);
        out.pixels.assign(rgba_.size() / 4, 0);
        if (liq_write_remapped_image(result_.get(), image_.get(), out.pixels.data(),
                                     out.pixels.size()) != LIQ_OK)
            return "the colour quantiser failed";
        // Asked for after the remapping, because libimagequant may still adjust the palette while
        // it writes the pixels.
        const liq_palette* p = liq_get_palette(result_.get());
        out.palette.fill(0);
        // Colour i of the quantiser goes to the i-th free entry, and the components drop from
        // eight bits to six, 255 becoming 63. Entries not filled here or by the needs below stay
        // black.
        for (unsigned i = 0; i < p->count && i < free_.size(); ++i) {
            const std::size_t at = 3 * std::size_t(free_[i]);
            out.palette[at] = static_cast<std::uint8_t>(p->entries[i].r >> 2);
            out.palette[at + 1] = static_cast<std::uint8_t>(p->entries[i].g >> 2);
            out.palette[at + 2] = static_cast<std::uint8_t>(p->entries[i].b >> 2);
        }
        // The pixels still hold the quantiser's own numbering and must follow their colours. When
        // entry 0 and the last five are kept, index 0 becomes 1 and index 249 becomes 250.
        for (std::uint8_t& px : out.pixels) px = free_[px];
        // Counts through the entries reserved at the end of the table, in the order of the needs.
        // It must begin at the same number as the marking in Start, or a need would overwrite a
        // colour that pixels use.
        int last = 256 - found_;
        for (const PaletteNeed& n : needs_) {
            const std::size_t at = 3 * std::size_t(n.entry >= 0 ? n.entry : last++);
            out.palette[at] = static_cast<std::uint8_t>(n.r);
            out.palette[at + 1] = static_cast<std::uint8_t>(n.g);
            out.palette[at + 2] = static_cast<std::uint8_t>(n.b);
        }
        return "";
    }

  private:
    struct Free {
        void operator()(liq_attr* p) const { liq_attr_destroy(p); }
        void operator()(liq_image* p) const { liq_image_destroy(p); }
        void operator()(liq_result* p) const { liq_result_destroy(p); }
    };
    std::vector<PaletteNeed> needs_;
    std::vector<std::uint8_t> rgba_;  // the image below points into it
    std::vector<std::uint8_t> free_;
    int found_ = 0;
    // Members are destroyed in reverse order of declaration, so the result goes first, then the
    // image, then the attributes, and the pixel buffer declared above outlives the image that
    // points into it. Keep this order.
    std::unique_ptr<liq_attr, Free> attr_;
    std::unique_ptr<liq_image, Free> image_;
    std::unique_ptr<liq_result, Free> result_;
};
#else
// A build without libimagequant takes pictures that need no reduction.
class Quantiser {
  public:
    // Has the same signature as the real one, so ItemFromPng needs no condition of its own. The
    // text returned is never empty, and ItemFromPng gives up on it before it would call Remap.
    std::string Start(const std::vector<std::uint8_t>&, int, int, int, const std::vector<PaletteNeed>&) {
        return kWhy;
    }
    std::string Remap(float, Indexed&) { return kWhy; }

  private:
    static constexpr const char* kWhy =
        "a true-colour picture needs its colours reduced, and this quilvan-disk was built without "
        "libimagequant; give it a picture of 256 colours or fewer (a PCX, or a PNG with a palette)";
};
#endif

// Each pixel to the nearest of the ramp palette's 192 entries, optionally
// with Floyd-Steinberg error diffusion.
std::vector<std::uint8_t> ToRamp(const std::vector<std::uint8_t>& rgb, int w, int h, bool dither) {
    const Palette ramp = ProgramRampPalette();
    // Floating point, because the spread errors are fractions and can push a component below 0 or
    // above 255 for a while.
    std::vector<float> work(rgb.begin(), rgb.end());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            float want[3];
            // The sum of colour and collected error is limited here, and the new error is measured
            // from the limited value. Otherwise an error that no entry can make good would keep
            // growing across the picture.
            for (int c = 0; c < 3; ++c) want[c] = std::clamp(work[3 * i + c], 0.0f, 255.0f);
            int best = 0;
            float bestDistance = 1e30f;
            for (int e = 0; e < 192; ++e) {
                float d = 0;
                for (int c = 0; c < 3; ++c) {
                    const float v = Widen6(ramp[3 * e + c]) - want[c];
                    d += v * v;
                }
                // The strict comparison lets the lowest entry win when several are equally near,
                // so equal colours always get the same index.
                if (d < bestDistance) bestDistance = d, best = e;
            }
            out[i] = static_cast<std::uint8_t>(best);
            if (!dither) continue;
            for (int c = 0; c < 3; ++c) {
                const float error = want[c] - Widen6(ramp[3 * best + c]);
                // Passes a share of the error to pixels that the loop has yet to visit: the right
                // neighbour and three in the row below. Shares that fall outside the picture are
                // dropped.
                auto spread = [&](int ox, int oy, float share) {
                    const int nx = x + ox, ny = y + oy;
                    if (nx < 0 || nx >= w || ny >= h) return;
                    work[(static_cast<std::size_t>(ny) * w + nx) * 3 + c] += error * share;
                };
                // The four shares add up to 16/16. An error of 16 gives 7 to the right, 3 to the
                // lower left, 5 straight down and 1 to the lower right.
                spread(1, 0, 7 / 16.0f);
                spread(-1, 1, 3 / 16.0f);
                spread(0, 1, 5 / 16.0f);
                spread(1, 1, 1 / 16.0f);
            }
        }
    return out;
}

// True when every colour the indexed picture uses is the ramp palette's entry of that index.
bool UsesRampColours(const PngImage& png) {
    const Palette ramp = ProgramRampPalette();
    // Just the entries that occur in the pixels are compared, so unused ones may hold anything.
    std::array<bool, 256> used{};
    for (std::uint8_t p : png.pixels) used[p] = true;
    for (int i = 0; i < 256; ++i) {
        if (!used[i]) continue;
        if (i >= 192) {
            // The ramp has 192 colours and the entries after them are black. The three components
            // ORed together are 0 exactly when each is 0, so a used entry up here has to be pure
            // black.
            if (png.palette.colours[i][0] | png.palette.colours[i][1] | png.palette.colours[i][2])
                return false;
            continue;
        }
        for (int c = 0; c < 3; ++c)
            if (png.palette.colours[i][c] >> 2 != ramp[3 * i + c]) return false;
    }
    return true;
}

// The bytes of a PCX item that its picture takes: the pixel data and the palette block.
std::size_t PcxUsed(const std::vector<std::uint8_t>& bytes) {
    PcxImage image;
    std::string error;
    // An item that does not decode counts as used to its full length.
    if (!DecodePcx(bytes, image, error)) return bytes.size();
    return image.dataEnd + kPcxPaletteBlock;
}

// Encodes with the slot's size as a guide, but the result can still be longer than the slot;
// ItemFromPng compares the two and decides what to do.
std::vector<std::uint8_t> Pcx(const Indexed& picture, int w, int h, std::size_t slot) {
    PcxImage image;
    image.width = w;
    image.height = h;
    image.pixels = picture.pixels;
    image.hasPalette = true;
    image.palette = DacToPcxPalette(picture.palette);
    return EncodePcx(image, slot);
}

}  // namespace

// Words the same rule that Fits applies, so that what the maker is told and what is accepted stay
// in step.
std::string RequiredSize(int item) {
    const SizeRule rule = RuleFor(item);
    if (rule.exact.width)
        return std::to_string(rule.exact.width) + "x" + std::to_string(rule.exact.height);
    if (item == 1) return "at least 320x100 and at most 640x480";
    return "at most 640x480";
}

// Returns an empty string on success and the reason otherwise. The palette is set for screen
// images, which have no room for one in their own bytes; a PCX carries its palette inside, and the
// argument is then left alone. Notes on what was done to the picture are added to warnings.
std::string ItemFromPng(int item, const PngImage& png, const PictureOptions& options,
                        std::vector<std::uint8_t>& bytes, Palette& palette,
                        std::vector<std::string>& warnings) {
    const ItemKind kind = kArchiveItems[item].kind;
    const SizeRule rule = RuleFor(item);
    const std::string size = std::to_string(png.width) + "x" + std::to_string(png.height);
    int w = png.width, h = png.height;
    std::vector<std::uint8_t> rgb;
    // Holds as long as the picture's own pixels and palette can be used unchanged. Scaling or a
    // lack of needed colours clears it, and the colours are then reduced from RGB.
    bool keepIndices = png.indexed;
    if (!Fits(rule, w, h)) {
        // The opening tiles are cut from the top-left 320x100: a picture of
        // another size is placed there.
        const Size t = item == 1 ? Size{320, 100} : Target(rule, w, h);
        // The 320x200 screens are seen at 4:3.
        const Size view = kind == ItemKind::ScreenImage ? Size{320, 240} : t;
        // Place is given the size in pixels and the size as seen. A 320x200 screen is seen as
        // 320x240, so one of its pixels stands 240 / 200 = 1.2 times as high as it is wide.
        const Placed placed = Place({png.width, png.height, RgbOf(png)}, t.width, t.height,
                                    view.width, view.height, options.placement,
                                    options.background);
        rgb = placed.picture.rgb;
        w = t.width;
        h = t.height;
        keepIndices = false;
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%02X%02X%02X", options.background.r,
                      options.background.g, options.background.b);
        const std::string into = std::to_string(w) + "x" + std::to_string(h);
        const std::string at = std::to_string(placed.width) + "x" +
                               std::to_string(placed.height) + " at (" +
                               std::to_string(placed.x) + "," + std::to_string(placed.y) + ")";
        // True when the placed picture covers the whole area, so that no background shows. A
        // picture of 320x200 at (0,0) covers a 320x200 screen; one of 300x200 at (10,0) does not,
        // as 10 <= 0 fails.
        const bool bare = placed.x <= 0 && placed.y <= 0 &&
                          placed.x + placed.width >= w && placed.y + placed.height >= h;
        switch (options.placement) {
            case Placement::Fit:
                warnings.push_back("the " + size + " PNG is fitted into " + into +
                                   (view.height != t.height ? " (seen at 4:3)" : "") +
                                   ": scaled to " + at +
                                   (bare ? "" : ", the rest in " + std::string(colour)) +
                                   " (--fill covers the screen, --center keeps its size)");
                break;
            case Placement::Fill:
                warnings.push_back("the " + size + " PNG fills " + into +
                                   (view.height != t.height ? " (seen at 4:3)" : "") +
                                   ": scaled to " + at + ", cut to the screen");
                break;
            case Placement::Center:
                warnings.push_back("the " + size + " PNG is centred in " + into + " at (" +
                                   std::to_string(placed.x) + "," + std::to_string(placed.y) +
                                   ")" + (bare ? ", cut to the screen" : ", on " + std::string(colour)));
                break;
        }
    }
    const std::size_t slot = static_cast<std::size_t>(kArchiveItems[item].length);

    if (item == 5) {
        // Shown under the program's ramp palette, whatever colours the picture brings.
        std::vector<std::uint8_t> pixels;
        // A picture already drawn in the ramp's colours keeps its indices. Anything else goes
        // through RGB, even an indexed picture, since its numbers mean other colours under the
        // ramp.
        if (keepIndices && UsesRampColours(png)) {
            pixels = png.pixels;
        } else {
            // An empty rgb means that the picture was not scaled above and has to be expanded now.
            pixels = ToRamp(rgb.empty() ? RgbOf(png) : rgb, w, h, options.dither);
            warnings.push_back(
                "the Play Menu backdrop is shown under the program's fixed ramp palette (32 "
                "shades each of pure red, green and blue, nothing mixed): its colours were "
                "mapped to the nearest of those, so mixed colours come out as one of the three " +
                std::string(options.dither ? "(dithered)" : "(--dither may help)"));
        }
        Canvas c(320, 200);
        c.pixels = std::move(pixels);
        bytes = ScreenImageItem(c);
        palette = ProgramRampPalette();
        return "";
    }

    Indexed picture;
    // Encodes whatever picture holds at the time of the call. For a screen image it also sets the
    // caller's palette, so each trial further down changes that too.
    auto encode = [&]() {
        if (kind == ItemKind::ScreenImage) {
            Canvas c(320, 200);
            c.pixels = picture.pixels;
            palette = picture.palette;
            return ScreenImageItem(c);
        }
        return Pcx(picture, w, h, slot);
    };
    // The screens drawn under this picture's palette take colours from it.
    const std::vector<PaletteNeed> needs = PaletteNeeds(item);
    if (keepIndices) {
        picture.pixels = png.pixels;
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                picture.palette[3 * i + c] =
                    static_cast<std::uint8_t>(png.palette.colours[i][c] >> 2);
        // Problems alone force a new reduction. Warnings, such as a colour that is near but not
        // exact, leave the maker's palette as it is.
        if (const disk::Findings f = disk::ReviewPaletteNeeds(item, picture.palette);
            !f.problems.empty()) {
            // Its own palette would spoil those screens: its colours are
            // reduced again around the entries they need.
            keepIndices = false;
            warnings.push_back("its palette lacks what other screens take from it (" +
                               f.problems.front() +
                               "): its colours were reduced again, keeping those entries");
        }
    }
    if (keepIndices) {
        bytes = encode();
        // The maker's own indices are not reduced further here: if they do not fit, the maker is
        // told and picks the remedy.
        if (bytes.size() > slot)
            return "as a PCX it needs " + disk::Grouped(bytes.size()) + " bytes, the slot holds " +
                   disk::Grouped(slot) + "; use fewer colours or larger areas of one colour";
        return "";
    }

    if (rgb.empty()) rgb = RgbOf(png);
    // Fewer colours (and weaker dithering) make longer runs: the strongest
    // dithering that fits, with as many colours as fit.
    std::size_t firstSize = 0;
    Quantiser q;
    // Tries 256, 128, 64, 32, 16 and 8 colours in turn and returns from within the loop at the
    // first count that fits. A change of count needs a new Start, a change of dithering just a new
    // Remap.
    for (int colours = 256; colours >= 8; colours /= 2) {
        if (const std::string e = q.Start(rgb, w, h, colours, needs); !e.empty()) return e;
        auto remap = [&](float level, Indexed& out, std::vector<std::uint8_t>& encoded) {
            const std::string e = q.Remap(level, out);
            if (!e.empty()) return e;
            // encode reads picture, so the trial is swapped in for the call and swapped back after
            // it. Nothing is copied, and out still holds the trial when the lambda returns.
            std::swap(picture, out);
            encoded = encode();
            std::swap(picture, out);
            return std::string();
        };
        Indexed best;
        std::vector<std::uint8_t> bestBytes;
        float level = options.dither ? 1.0f : 0.0f;
        if (const std::string e = remap(level, best, bestBytes); !e.empty()) return e;
        // Remembers the size at 256 colours for the message about a reduced count, whereas
        // fullSize below belongs to the count now being tried.
        if (firstSize == 0) firstSize = bestBytes.size();
        std::size_t fullSize = bestBytes.size();
        if (bestBytes.size() > slot && options.dither) {
            // Undithered first: when that does not fit, neither does any dithering.
            if (const std::string e = remap(0.0f, best, bestBytes); !e.empty()) return e;
            level = 0.0f;
            if (bestBytes.size() <= slot) {
                // Halves the range between a level that fits and one that does not. best and
                // bestBytes always belong to lo, which starts at the undithered result just made.
                // If 0.5 fits and 0.75 does not, 0.625 comes next; seven steps narrow the range to
                // 1/128.
                float lo = 0.0f, hi = 1.0f;
                Indexed trial;
                std::vector<std::uint8_t> trialBytes;
                for (int step = 0; step < 7; ++step) {
                    const float mid = (lo + hi) / 2;
                    if (const std::string e = remap(mid, trial, trialBytes); !e.empty()) return e;
                    if (trialBytes.size() <= slot) {
                        lo = mid;
                        // Swapping keeps the fitting trial and leaves the old buffers to be
                        // overwritten by the next one.
                        std::swap(best, trial);
                        std::swap(bestBytes, trialBytes);
                    } else {
                        hi = mid;
                    }
                }
                level = lo;
            }
        }
        // Even without dithering this count is too large for the slot, so the next round halves
        // the colours.
        if (bestBytes.size() > slot) continue;
        picture = std::move(best);
        bytes = std::move(bestBytes);
        // The trials went through encode, and the last of them need not be the one chosen. This
        // puts back the palette that belongs to the bytes returned.
        if (kind == ItemKind::ScreenImage) palette = picture.palette;
        char said[160];
        if (options.dither && level < 1.0f) {
            // The strings behind the c_str() pointers are temporaries that live until the end of
            // this statement, so the call must stay a single expression.
            std::snprintf(said, sizeof said,
                          "fully dithered%s the PCX needs %s bytes, the slot holds %s: dithered "
                          "at level %.2f of 1 (%s bytes)",
                          colours < 256 ? (" with " + std::to_string(colours) + " colours").c_str()
                                        : "",
                          disk::Grouped(static_cast<long long>(fullSize)).c_str(),
                          disk::Grouped(static_cast<long long>(slot)).c_str(), level,
                          disk::Grouped(static_cast<long long>(PcxUsed(bytes))).c_str());
            warnings.push_back(said);
        }
        if (colours < 256)
            warnings.push_back(
                "with 256 colours" + std::string(options.dither ? ", dithered," : "") +
                " the PCX needs " + disk::Grouped(firstSize) + " bytes, the slot holds " +
                disk::Grouped(slot) + ": reduced to " + std::to_string(colours) + " colours");
        return "";
    }
    return "as a PCX it needs " + disk::Grouped(firstSize) + " bytes (" + disk::Grouped(bytes.size()) +
           " with 8 colours), the slot holds " + disk::Grouped(slot) +
           "; a simpler picture (larger areas of one colour) fits";
}

// --- The source folder.

Credits MakerCredits(const std::vector<EntrySong>& songs, const std::vector<std::string>& formats) {
    // Makes one music line per song, with the caption on the left and the format on the right. The
    // formats belong to the songs by position, and a song without one gets an empty right side.
    Credits c;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const EntrySong& s = songs[i];
        std::string right = i < formats.size() ? formats[i] : "";
        // The 2 keeps a gap between the columns. Where caption and format name are too wide
        // together, the file's extension in capitals stands in, so "tune.xm" gives XM; a name
        // without a dot gives nothing.
        if (s.caption.size() + right.size() + 2 > kCreditWidthLow) {
            const std::size_t dot = s.module.rfind('.');
            right = dot == std::string::npos ? "" : s.module.substr(dot + 1);
            // toupper is defined for unsigned char values and EOF, so a negative char has to be
            // converted first.
            for (char& ch : right) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        c.music.push_back({s.caption, right});
    }
    c.rest = {{"Instruments", "the songs' own"}, {"Pictures", "the Quilvan demo"}};
    return c;
}

// Two digits with a leading zero, so item 5 gives "05" and the file names sort in item order.
std::string ItemNumber(int item) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d", item);
    return name;
}

namespace {

// The disk's palettes have six bits per component and a PNG eight, so each value is widened for
// writing.
RgbPalette Widened(const Palette& dac) {
    RgbPalette p;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) p.colours[i][c] = Widen6(dac[3 * i + c]);
    return p;
}

// Turns the error text of WriteIndexedPng into an exception, so that WriteSourceFolder stops at
// the first picture that cannot be written.
void Png(const std::filesystem::path& path, const Canvas& c, const Palette& palette) {
    const std::string e =
        WriteIndexedPng(native::Utf8Of(path), c.width, c.height, c.pixels.data(), Widened(palette));
    if (!e.empty()) throw std::runtime_error(e);
}

}  // namespace

// Reports failure by throwing. The tests on the directory come first, so a folder already in use
// is left untouched.
void WriteSourceFolder(const std::filesystem::path& dir, const std::vector<SourceModule>& modules,
                       const std::vector<EntrySong>& songs, const Credits& credits) {
    std::error_code ec;
    if (std::filesystem::exists(dir, ec)) {
        if (!std::filesystem::is_directory(dir, ec))
            throw std::runtime_error(native::Utf8Of(dir) + ": is not a directory");
        if (!std::filesystem::is_empty(dir, ec))
            throw std::runtime_error(native::Utf8Of(dir) +
                                     ": is not empty; a new source folder is written only into "
                                     "an empty or new directory");
    }
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error(native::Utf8Of(dir) + ": cannot make the directory: " + ec.message());
    // Modules are written under their own names into one directory, so a name used twice would
    // overwrite the first file. The loop checks all names before any file is written.
    std::set<std::string> names;
    for (const SourceModule& m : modules) {
        if (!ModuleNameProblem(m.fileName).empty())
            throw std::runtime_error(m.fileName + ": not a plain file name");
        if (!names.insert(m.fileName).second)
            throw std::runtime_error(m.fileName + ": two songs have this file name");
    }
    // Writes a picture under the palette it carries itself. Item 5 does not go through here,
    // because the program shows it under the ramp palette.
    auto own = [&](int item, const Canvas& c) {
        Png(dir / native::PathFromUtf8(ItemNumber(item) + ".png"), c, c.palette);
    };
    // Items 4, 12, 14, 16 and 18 get no file. For a screen image ItemFromPng gives back the
    // palette together with the bytes, so the one PNG serves for both.
    own(1, IntroTilesPicture());
    own(2, SparePicture());
    own(3, SoundCardPicture());
    // Saved with the ramp's colours, so that UsesRampColours can recognise them when the picture
    // is read again and its indices are kept.
    Png(dir / "05.png", PlayMenuBackdrop(), ProgramRampPalette());
    own(6, MainBackdropPicture());
    WriteFileAtomically(dir / "07.drv", DriverCollectionItem());
    own(8, TitlePictureHigh());
    own(9, CreditsPictureHigh(credits));
    own(10, FarewellPictureHigh());
    own(11, FarewellPictureLow());
    own(13, TitlePictureLow());
    own(15, CreditsPictureLow(credits));
    own(17, ExtraPictureLow());
    for (const SourceModule& m : modules) WriteFileAtomically(dir / native::PathFromUtf8(m.fileName), m.bytes);
    // Written last, after the modules it names.
    WriteFileAtomically(dir / "19.txt", WriteEntryText(songs));
}

}  // namespace quilvan::demo

// The GDM writer and header reader: bytes at their places, a damaged image
// refused, and what the two module players make of what we write.
#include "demo/gdm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/gdm_players.h"

namespace quilvan::demo {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = kPlayerRate;

// Takes ints so that characters and values such as 0xFE mix in one list; each is cut to its low
// byte.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    return std::vector<std::uint8_t>(values.begin(), values.end());
}
// The resize cuts as well as pads: a width equal to the text's length gives the bare characters
// with no zero behind them.
std::vector<std::uint8_t> Padded(const std::string& s, std::size_t width) {
    std::vector<std::uint8_t> out(s.begin(), s.end());
    out.resize(width, 0);
    return out;
}
// Low byte first: Le(8363, 2) takes 0x20AB and gives AB 20.
std::vector<std::uint8_t> Le(std::uint32_t v, int width) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}
// Starts at the top byte and shifts down to the lowest. An offset beyond the image makes at()
// throw, so a bad offset fails the test instead of reading foreign memory.
std::uint32_t GetLe(const std::vector<std::uint8_t>& b, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
    return v;
}
// Overwrites bytes in place and never grows the image, so the damage tests change a field without
// moving what lies behind it.
void PutLe(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
// A range that runs past the end gives an empty vector, which then compares unequal to the
// expected bytes.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    if (at + n > b.size()) return {};
    return std::vector<std::uint8_t>(b.begin() + at, b.begin() + at + n);
}

// A module with a distinct value in every field the header tests look at.
GdmModule FieldModule() {
    GdmModule m;
    m.title = "Offset table";
    m.composer = "Quilvan tests";
    m.channels = 3;
    m.panning[0] = 0;
    m.panning[1] = 15;
    m.panning[2] = kGdmSurround;
    m.masterVolume = 48;
    m.speed = 5;
    m.tempo = 140;
    m.originalFormat = 3;
    GdmSample a;
    a.name = "Looped";
    a.fileName = "LOOPED.SMP";
    // The product wraps at 256. As 7 is odd, 256 neighbouring bytes are all different, so data
    // that lands a few bytes off shows up in the comparison.
    for (int i = 0; i < 2048; ++i) a.data.push_back(static_cast<std::uint8_t>(i * 7));
    a.looped = true;
    a.loopStart = 100;
    a.loopEnd = 2000;
    a.c4Rate = 16000;
    a.volume = 40;
    a.panning = 3;
    GdmSample b;
    b.name = "Plain";
    b.fileName = "PLAIN.SMP";
    b.data.assign(300, 0x80);
    // Minus one stands for no volume: the header must then hold 255 with the volume flag clear.
    b.volume = -1;
    m.samples = {a, b};
    m.patterns.resize(2);
    m.patterns[0].At(0, 0) = {GdmNote(4, 0), 1, 40, {}};
    m.patterns[1].At(5, 2) = {GdmNote(3, 7), 2, -1, {}};
    // Pattern 1 comes first and again last, so the order list can't be mistaken for a plain count
    // and its length differs from the number of patterns.
    m.orders = {1, 0, 1};
    m.message = "hi";
    return m;
}

TEST(GdmWriter, HeaderFieldsLandAtTheirOffsets) {
    // The map has 32 entries whatever the channel count; those behind the three channels in use
    // must read 255.
    const std::vector<std::uint8_t> image = WriteGdm(FieldModule());
    std::vector<std::uint8_t> panning = Bytes({0, 15, 16});
    panning.resize(32, 255);
    struct Field {
        const char* name;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    // Orders, patterns and samples are stored as the last index, not as a count: three orders give
    // 2, two patterns give 1.
    const Field fields[] = {
        {"signature", 0, Bytes({'G', 'D', 'M', 0xFE})},
        {"title", 4, Padded("Offset table", 32)},
        {"composer", 36, Padded("Quilvan tests", 32)},
        {"end of text", 68, Bytes({0x0D, 0x0A, 0x1A})},
        {"tag", 71, Bytes({'G', 'M', 'F', 'S'})},
        {"format version", 75, Bytes({1, 0})},
        {"tracker and its version", 77, Bytes({0, 0, 0, 0})},
        {"panning map", 81, panning},
        {"master volume", 113, Bytes({48})},
        {"speed", 114, Bytes({5})},
        {"tempo", 115, Bytes({140})},
        {"original format", 116, Le(3, 2)},
        {"last order", 122, Bytes({2})},
        {"last pattern", 127, Bytes({1})},
        {"last sample", 136, Bytes({1})},
        {"message length", 141, Le(2, 4)},
        {"scroll text", 145, Bytes({0, 0, 0, 0, 0, 0})},
        {"text picture", 151, Bytes({0, 0, 0, 0, 0, 0})},
    };
    for (const Field& f : fields)
        EXPECT_EQ(Slice(image, f.offset, f.bytes.size()), f.bytes) << f.name;

    // The offsets point at what they name.
    EXPECT_EQ(Slice(image, GetLe(image, 118, 4), 3), Bytes({1, 0, 1})) << "order list";
    EXPECT_EQ(Slice(image, GetLe(image, 137, 4), 2), Bytes({'h', 'i'})) << "message";
    // Patterns have no table of offsets. Each begins with a two-byte length that counts itself, so
    // adding it leads to the next pattern, and after the last one to the sample headers.
    std::size_t pattern = GetLe(image, 123, 4);
    for (int p = 0; p < 2; ++p) {
        const std::uint32_t length = GetLe(image, pattern, 2);
        ASSERT_GE(length, 2u + kGdmRows) << "pattern " << p << ": a terminator for every row";
        EXPECT_EQ(image.at(pattern + length - 1), 0) << "pattern " << p << " ends its last row";
        pattern += length;
    }
    const std::size_t headers = GetLe(image, 128, 4);
    EXPECT_EQ(pattern, headers) << "the patterns run up to the sample headers";

    const std::size_t a = headers, b = headers + kGdmSampleHeaderSize;
    // The flags byte 0x0D is 1 + 4 + 8, a bit for each of the three things its label names. The
    // second sample sets no loop, volume or panning and no rate, so its row also pins the
    // defaults, 8363 among them.
    const Field sampleFields[] = {
        {"name", a + 0, Padded("Looped", 32)},
        {"file name", a + 32, Padded("LOOPED.SMP", 12)},
        {"reserved", a + 44, Bytes({0})},
        {"length", a + 45, Le(2048, 4)},
        {"loop start", a + 49, Le(100, 4)},
        {"loop end", a + 53, Le(2000, 4)},
        {"flags: looped, volume, panning", a + 57, Bytes({0x0D})},
        {"C-4 rate", a + 58, Le(16000, 2)},
        {"volume", a + 60, Bytes({40})},
        {"panning", a + 61, Bytes({3})},
        {"second name", b + 0, Padded("Plain", 32)},
        {"second length", b + 45, Le(300, 4)},
        {"second loop", b + 49, Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
        {"second flags: none", b + 57, Bytes({0})},
        {"second rate", b + 58, Le(8363, 2)},
        {"no volume, no panning", b + 60, Bytes({255, 255})},
    };
    for (const Field& f : sampleFields)
        EXPECT_EQ(Slice(image, f.offset, f.bytes.size()), f.bytes) << f.name;

    // The samples' data lie back to back in header order, so the second starts exactly 2048 bytes
    // after the first, with no padding between.
    const std::size_t data = GetLe(image, 132, 4);
    const GdmModule m = FieldModule();
    EXPECT_EQ(Slice(image, data, 2048), m.samples[0].data);
    EXPECT_EQ(Slice(image, data + 2048, 300), m.samples[1].data);
}

// Reads the same module through the header reader. The reader turns last indexes back into counts,
// so orderCount is 3 where the image holds 2, and its offsets are checked by the bytes found
// there.
TEST(GdmWriter, ReaderGetsBackWhatWasWritten) {
    const GdmModule m = FieldModule();
    const std::vector<std::uint8_t> image = WriteGdm(m);
    GdmHeaderInfo info;
    ASSERT_TRUE(ReadGdmHeader(image, info));
    EXPECT_EQ(info.title, m.title);
    EXPECT_EQ(info.composer, m.composer);
    EXPECT_EQ(info.UsedChannels(), 3);
    EXPECT_EQ(info.panning[2], kGdmSurround);
    EXPECT_EQ(info.panning[3], kGdmUnusedChannel);
    EXPECT_EQ(info.masterVolume, 48);
    EXPECT_EQ(info.speed, 5);
    EXPECT_EQ(info.tempo, 140);
    EXPECT_EQ(info.originalFormat, 3);
    EXPECT_EQ(info.orderCount, 3);
    EXPECT_EQ(info.patternCount, 2);
    EXPECT_EQ(info.sampleCount, 2);
    EXPECT_EQ(Slice(image, info.orderOffset, 3), m.orders);
    EXPECT_EQ(Slice(image, info.sampleDataOffset, 2048), m.samples[0].data);
    EXPECT_EQ(Slice(image, info.sampleHeaderOffset, 6), Padded("Looped", 6));
    EXPECT_EQ(info.messageLength, 2u);
    EXPECT_EQ(Slice(image, info.messageOffset, 2), Bytes({'h', 'i'}));
    EXPECT_GT(info.patternOffset, info.orderOffset);
}

TEST(GdmReader, RefusesDamagedImages) {
    const std::vector<std::uint8_t> good = WriteGdm(FieldModule());
    // Taken from the intact image, because the lambdas patch fields inside the first pattern and
    // the first sample header, whose places depend on what the writer put before them.
    const std::size_t patterns = GetLe(good, 123, 4), headers = GetLe(good, 128, 4);
    struct Damage {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> apply;
    };
    // Several cases miss by a single byte: three orders placed two bytes from the end, or a
    // message said to hold 3 bytes when 2 are left. The wrapping offset tests the sum itself:
    // 0xFFFFFFFF + 3 in 32 bits is 2, which would look in range. A pattern length of 1 can't even
    // cover its own two length bytes.
    const Damage damages[] = {
        {"header cut short", [](auto& b) { b.resize(kGdmHeaderSize - 1); }},
        {"signature", [](auto& b) { b[3] = 0xFD; }},
        {"end-of-text bytes", [](auto& b) { b[70] = 0; }},
        {"tag", [](auto& b) { b[74] = 'X'; }},
        {"format version", [](auto& b) { b[75] = 2; }},
        {"order list past the end", [](auto& b) { PutLe(b, 118, b.size() - 2, 4); }},
        {"offset that wraps", [](auto& b) { PutLe(b, 118, 0xFFFFFFFFu, 4); }},
        {"pattern past the end", [=](auto& b) { PutLe(b, patterns, 0xFFFF, 2); }},
        {"pattern shorter than its length", [=](auto& b) { PutLe(b, patterns, 1, 2); }},
        {"pattern offset past the end", [](auto& b) { PutLe(b, 123, b.size(), 4); }},
        {"sample headers past the end", [](auto& b) { PutLe(b, 128, b.size() - 61, 4); }},
        {"sample longer than the file", [=](auto& b) { PutLe(b, headers + 45, 0x7FFFFFFF, 4); }},
        {"sample data past the end", [](auto& b) { PutLe(b, 132, b.size(), 4); }},
        {"message past the end", [](auto& b) { PutLe(b, 141, 3, 4); }},
        {"scroll text past the end",
         [](auto& b) {
             // Both offset and length have to be set, since the writer leaves this block at zero.
             // One byte starting at the end lies outside the image.
             PutLe(b, 145, b.size(), 4);
             PutLe(b, 149, 1, 2);
         }},
        {"picture past the end",
         [](auto& b) {
             // The first of the two bytes is still inside the image, so a check of the offset
             // alone would let this pass.
             PutLe(b, 151, b.size() - 1, 4);
             PutLe(b, 155, 2, 2);
         }},
    };
    GdmHeaderInfo info;
    // The untouched image has to pass first; otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_TRUE(ReadGdmHeader(good, info));
    for (const Damage& d : damages) {
        // A fresh copy per case keeps one damage from hiding behind another.
        std::vector<std::uint8_t> bad = good;
        d.apply(bad);
        EXPECT_FALSE(ReadGdmHeader(bad, info)) << d.name;
    }
    // The message is last, so every shorter image is missing part of it.
    for (std::size_t n = 0; n < good.size(); ++n)
        ASSERT_FALSE(ReadGdmHeader(std::span(good.data(), n), info)) << n << " bytes";
}

TEST(GdmWriter, RefusesWhatTheFormatCannotHold) {
    struct Case {
        const char* name;
        std::function<void(GdmModule&)> apply;
    };
    // Each case breaks one rule, mostly at its edge. Channel index 3 is the fourth of three, note
    // 96 comes right after 95, the B of octave 7, and a loop end of 2049 passes 2048 bytes by one.
    // Panning 17 is one above the surround value 16.
    const Case cases[] = {
        {"volume and two effects", [](GdmModule& m) {
             // The volume takes one of an event's two effect slots, so vibrato and arpeggio
             // together with it would need three.
             m.patterns[0].At(1, 0) = {-1, 0, 20, {{{kGdmVibrato, 1}, {kGdmArpeggio, 2}}}};
         }},
        {"event outside the channels", [](GdmModule& m) { m.patterns[0].At(0, 3).volume = 1; }},
        {"order names a missing pattern", [](GdmModule& m) { m.orders.push_back(2); }},
        {"note above the last octave", [](GdmModule& m) { m.patterns[0].At(0, 0).note = 96; }},
        {"sample that is not there", [](GdmModule& m) { m.patterns[0].At(0, 0).sample = 3; }},
        {"loop past the sample's end", [](GdmModule& m) { m.samples[0].loopEnd = 2049; }},
        {"title of 33 characters", [](GdmModule& m) { m.title = std::string(33, 'x'); }},
        {"no orders", [](GdmModule& m) { m.orders.clear(); }},
        {"pattern numbers taken for markers", [](GdmModule& m) {
             // Pattern 254 does exist among these 255, so the refusal can't come from the
             // missing-pattern rule, but from the order value itself.
             m.patterns.resize(255);
             m.orders = {254};
         }},
        {"panning map value", [](GdmModule& m) { m.panning[1] = 17; }},
    };
    EXPECT_NO_THROW(WriteGdm(FieldModule()));
    for (const Case& c : cases) {
        GdmModule m = FieldModule();
        c.apply(m);
        EXPECT_THROW(WriteGdm(m), std::invalid_argument) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Through the players

// A sine of period bytes, looped, at C-4 rate 8363.
GdmModule SineModule(int period) {
    GdmModule m;
    m.channels = 1;
    m.panning[0] = 8;
    GdmSample s;
    // A whole number of periods, 64 of them, makes the loop's end meet its start without a jump,
    // so a held note stays a clean sine. Samples are unsigned bytes around 128, here from 28 to
    // 228.
    for (int i = 0; i < 64 * period; ++i)
        s.data.push_back(
            static_cast<std::uint8_t>(std::lround(128 + 100 * std::sin(2 * kPi * i / period))));
    s.looped = true;
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    m.samples = {s};
    m.patterns.resize(1);
    m.orders = {0};
    return m;
}

// From upward zero crossings, placed between samples by interpolation.
double MeasuredFrequency(const std::vector<float>& x, std::size_t from, std::size_t to) {
    // Between the first and last crossing lie crossings - 1 full periods. The interpolation places
    // a step from -1 to 3 a quarter of the way along. Silence has fewer than two crossings and
    // gives 0, which fails the pitch checks.
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (x[i - 1] <= 0 && x[i] > 0) {
            const double at = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * double(kRate) / (last - first) : 0.0;
}

// The two players scale their samples differently, 16-bit values against floats, so compare levels
// only as a ratio within one player. The range must not be empty.
double Rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(to - from));
}

TEST(GdmPlayers, NotesSoundAtTheirPitch) {
    struct Case {
        int octave, semitone;
    };
    // Reaches from about 17 Hz at octave 1, semitone 1, which leaves some 15 periods to measure,
    // up to octave 6. Octave 5, semitone 4 is 16 semitones above C-4: 8363 / 64 = 130.7 Hz becomes
    // 329.3 Hz.
    const Case cases[] = {{4, 0}, {4, 11}, {3, 9}, {5, 4}, {2, 0}, {6, 7}, {1, 1}};
    for (const Case& c : cases) {
        GdmModule m = SineModule(64);
        m.patterns[0].At(0, 0) = {GdmNote(c.octave, c.semitone), 1, 64, {}};
        const std::vector<std::uint8_t> image = WriteGdm(m);
        // C-4 plays the sample at its C-4 rate.
        const double expected =
            8363.0 / 64 * std::pow(2.0, (GdmNote(c.octave, c.semitone) - GdmNote(4, 0)) / 12.0);
        XmpPlayer xmp(image);
        ASSERT_TRUE(xmp.Loaded());
        const std::vector<float> a = xmp.Render(1.0);
        // The first tenth of a second is skipped so the note's start doesn't count. Half a percent
        // is far less than a semitone's six, so a note one step off fails.
        EXPECT_NEAR(MeasuredFrequency(a, kRate / 10, kRate), expected, expected * 0.005)
            << "libxmp, octave " << c.octave << " semitone " << c.semitone;
#ifdef QUILVAN_HAVE_OPENMPT
        const std::vector<float> b = OpenmptPlayer(image).Render(1.0);
        EXPECT_NEAR(MeasuredFrequency(b, kRate / 10, kRate), expected, expected * 0.005)
            << "libopenmpt, octave " << c.octave << " semitone " << c.semitone;
#endif
    }
}

TEST(GdmPlayers, ReadEventsWhereTheyWereWritten) {
    struct Placed {
        int row, channel, note, sample;
    };
    // Covers the first and last row, the first and last channel, and the lowest and highest note,
    // where an error in packing would show first.
    const Placed placed[] = {
        {0, 0, GdmNote(4, 0), 1}, {0, 3, GdmNote(7, 11), 2}, {17, 1, GdmNote(0, 0), 1},
        {33, 2, GdmNote(5, 6), 2}, {63, 3, GdmNote(2, 10), 1},
    };
    GdmModule m = SineModule(64);
    // The events name sample 2, and the writer refuses a sample number the module doesn't have.
    m.samples.push_back(m.samples[0]);
    m.channels = 4;
    for (int c = 0; c < 4; ++c) m.panning[c] = 8;
    for (const Placed& p : placed) m.patterns[0].At(p.row, p.channel) = {p.note, p.sample, 50, {}};
    const std::vector<std::uint8_t> image = WriteGdm(m);
    XmpPlayer xmp(image);
    ASSERT_TRUE(xmp.Loaded());
#ifdef QUILVAN_HAVE_OPENMPT
    // The player has to stay a named object: mpt refers to the module inside it.
    OpenmptPlayer player(image);
    openmpt::module& mpt = player.Module();
#endif
    // Both count notes from C-0 = 1 in steps of a semitone, C-4 at 61 (as S3M's C-4).
    for (const Placed& p : placed) {
        const xmp_event& e = xmp.Event(0, p.row, p.channel);
        // GdmNote(4, 0) is 48 and must read back as 61, hence the 13.
        EXPECT_EQ(e.note, p.note + 13) << "libxmp row " << p.row << " channel " << p.channel;
        EXPECT_EQ(e.ins, p.sample) << "libxmp row " << p.row << " channel " << p.channel;
#ifdef QUILVAN_HAVE_OPENMPT
        using openmpt::module;
        EXPECT_EQ(mpt.get_pattern_row_channel_command(0, p.row, p.channel, module::command_note),
                  p.note + 13)
            << "libopenmpt row " << p.row << " channel " << p.channel;
        EXPECT_EQ(
            mpt.get_pattern_row_channel_command(0, p.row, p.channel, module::command_instrument),
            p.sample)
            << "libopenmpt row " << p.row << " channel " << p.channel;
#endif
    }
    EXPECT_EQ(xmp.Event(0, 1, 0).note, 0) << "an empty row stays empty";
}

TEST(GdmPlayers, SetVolumeAndAnotherEffectBothTakeHold) {
    // A note, then the same note at a quarter of the volume with a portamento
    // down on the same row: the level must fall to a quarter and the pitch
    // must stay lower after that row, in both players. That needs both effect
    // slots filled and read apart.
    GdmModule m = SineModule(64);
    m.speed = 6;
    m.tempo = 125;
    m.patterns[0].At(0, 0) = {GdmNote(4, 0), 1, 64, {}};
    m.patterns[0].At(32, 0) = {GdmNote(4, 0), 1, 16, {{{kGdmPortaDown, 0x20}, {}}}};
    const std::vector<std::uint8_t> image = WriteGdm(m);
    // A tick lasts 2.5 / tempo seconds and a row has speed ticks: 0.02 s times 6 is 0.12 s, or
    // 5292 samples at 44100.
    const double row = 2.5 / 125 * 6 * kRate;
    // The windows start four rows after each note and stop two rows before the next note or the
    // pattern's end, so neither the attack nor the slide on row 32 falls inside them.
    const std::size_t firstFrom = std::size_t(4 * row), firstTo = std::size_t(30 * row);
    const std::size_t secondFrom = std::size_t(36 * row), secondTo = std::size_t(62 * row);
    auto check = [&](const std::vector<float>& x, const char* player) {
        // Volumes 64 and 16 give a ratio of 4. If the portamento displaced the volume the ratio
        // would stay near 1; if the volume displaced the portamento, the pitch check below would
        // fail.
        EXPECT_NEAR(Rms(x, firstFrom, firstTo) / Rms(x, secondFrom, secondTo), 4.0, 0.4) << player;
        EXPECT_LT(MeasuredFrequency(x, secondFrom, secondTo),
                  0.9 * MeasuredFrequency(x, firstFrom, firstTo))
            << player;
    };
    XmpPlayer xmp(image);
    ASSERT_TRUE(xmp.Loaded());
    check(xmp.Render(64 * row / kRate), "libxmp");
#ifdef QUILVAN_HAVE_OPENMPT
    check(OpenmptPlayer(image).Render(64 * row / kRate), "libopenmpt");
#endif
}

TEST(GdmPlayers, CountTheMarkedChannelsEvenWhenTheTopOneIsSilent) {
    GdmModule m = SineModule(64);
    m.channels = 3;
    for (int c = 0; c < 3; ++c) m.panning[c] = 8;
    // Channels 1 and 2 get no events at all, so a count of 3 can only come from the panning map,
    // not from the pattern data.
    m.patterns[0].At(0, 0) = {GdmNote(4, 0), 1, 64, {}};
    const std::vector<std::uint8_t> image = WriteGdm(m);
    GdmHeaderInfo info;
    ASSERT_TRUE(ReadGdmHeader(image, info));
    EXPECT_EQ(info.UsedChannels(), 3);
    XmpPlayer xmp(image);
    ASSERT_TRUE(xmp.Loaded());
    EXPECT_EQ(xmp.Module().chn, 3);
#ifdef QUILVAN_HAVE_OPENMPT
    EXPECT_EQ(OpenmptPlayer(image).Module().get_num_channels(), 3);
#endif
}

}  // namespace
}  // namespace quilvan::demo

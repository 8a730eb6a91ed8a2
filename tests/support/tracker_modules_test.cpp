// The four tracker fixtures, and what the two module libraries read of them.
#include "support/tracker_modules.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef QUILVAN_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.hpp>

#include <sstream>
#endif

namespace quilvan::test {
namespace {

// Writes a short tune as a MOD, S3M, XM or IT file, then loads each one in libxmp, and in
// libopenmpt where it is built in, to see that real readers accept it. TuneFor gives the notes and
// waves, and the writer for the format turns them into bytes through Bytes, appending fields in
// file order and patching pointers once their targets have a place. The values of Tracker index
// the tables of melodies, waves, titles and names, so the tables must keep the enum's order.
// Semitone 0 plays the sample at about 8363 Hz in each format, under different note numbers.
constexpr int kRows = 64, kChannels = 4;

// A growing buffer, little-endian except for U16Be. Values are cut to the width of the field
// without a check, so callers keep them in range.
class Bytes {
  public:
    std::vector<std::uint8_t> b;
    void U8(int v) { b.push_back(static_cast<std::uint8_t>(v)); }
    void U16(int v) { U8(v & 0xFF), U8((v >> 8) & 0xFF); }
    void U16Be(int v) { U8((v >> 8) & 0xFF), U8(v & 0xFF); }
    void U32(std::uint32_t v) { U16(static_cast<int>(v & 0xFFFF)), U16(static_cast<int>(v >> 16)); }
    // Pads with zeros or cuts at width. A text that fills its field gets no closing zero, as with
    // the 17 characters that open an XM file.
    void Text(const std::string& s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) U8(i < s.size() ? s[i] : 0);
    }
    void Zeros(std::size_t n) { b.insert(b.end(), n, 0); }
    // Overwrites bytes that are already there; at() throws beyond the end, so a pointer's place
    // must be reserved before it is filled in.
    void Put16(std::size_t at, int v) {
        b.at(at) = static_cast<std::uint8_t>(v & 0xFF);
        b.at(at + 1) = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
    void Put32(std::size_t at, std::uint32_t v) {
        Put16(at, static_cast<int>(v & 0xFFFF));
        Put16(at + 2, static_cast<int>(v >> 16));
    }
    // S3M pointers count units of 16 bytes, so what they point at has to start on a multiple of
    // 16: a size of 100 grows to 112.
    void Align16() {
        while (b.size() % 16) U8(0);
    }
};

// A note of the tune: row, channel, semitones above C-4 (the sample's base pitch), sample (1..).
struct Note {
    int row, channel, semitone, sample;
};

// One looped single-cycle wave per sample, signed 8-bit, 64 bytes long.
std::vector<std::int8_t> Wave(int kind) {
    std::vector<std::int8_t> w(64);
    for (int i = 0; i < 64; ++i) {
        int v = 0;
        switch (kind) {
            case 0:  // square
                v = i < 32 ? 90 : -90;
                break;
            case 1:  // saw
                // Runs from -128 to 124; the clamp below lifts the first value to -127.
                v = (i * 4) - 128;
                break;
            case 2:  // triangle
                // Climbs from -120 to 97 in the first half and falls from 104 to -113 in the
                // second.
                v = i < 32 ? -120 + i * 7 : 104 - (i - 32) * 7;
                break;
            default:  // narrow pulse
                v = i < 12 ? 100 : -40;
        }
        w[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(std::clamp(v, -127, 127));
    }
    return w;
}

// Each format its own tune and its own waves: a melody on channel 0, a bass
// line on channel 1, a counter line on channel 2, one low note on channel 3.
struct Tune {
    // Grouped by channel and not sorted by row, so the writers that go row by row search the whole
    // list for each row.
    std::vector<Note> notes;
    std::vector<int> waves;  // wave kind per sample
};

Tune TuneFor(Tracker format) {
    static const int kMelodies[4][8] = {{0, 4, 7, 12, 7, 4, 0, -5},
                                        {0, 3, 7, 10, 12, 10, 7, 3},
                                        {12, 11, 7, 4, 5, 7, 9, 11},
                                        {0, 7, 0, 5, 0, 3, 0, 2}};
    static const int kWaves[4][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 1}};
    const int f = static_cast<int>(format);
    Tune t;
    t.waves = {kWaves[f][0], kWaves[f][1]};
    // The eight melody notes are played twice, one every 4 rows, on rows 0 to 60.
    for (int i = 0; i < 16; ++i) t.notes.push_back({i * 4, 0, kMelodies[f][i % 8], 1});
    // Rows 0, 16, 32 and 48 alternate between -24 and -19, raised by the format's number: IT,
    // number 3, gets -21 and -16.
    for (int i = 0; i < 4; ++i) t.notes.push_back({i * 16, 1, -24 + 5 * (i % 2) + f, 2});
    // The melody three steps ahead and an octave down, on rows 2, 10 and so on to 58, between the
    // melody's own rows.
    for (int i = 0; i < 8; ++i)
        t.notes.push_back({i * 8 + 2, 2, kMelodies[f][(i + 3) % 8] - 12, 1});
    // Channel 3 comes in at the end, so that every format counts four channels.
    t.notes.push_back({56, 3, -12, 2});
    return t;
}

// The tests compare titles read back from the files, so each has to fit its format's field, 20
// bytes in the shortest.
const char* const kTitles[] = {"Fixture Mod Tune", "Fixture S3M Tune", "Fixture XM Tune",
                               "Fixture IT Tune"};
const char* const kFiles[] = {"FIXTURE.MOD", "FIXTURE.S3M", "FIXTURE.XM", "FIXTURE.IT"};
const char* const kSampleNames[2] = {"Lead wave", "Bass wave"};
constexpr int kSpeed = 3, kTempo = 125;

std::vector<std::uint8_t> Mod(const Tune& t) {
    // Protracker's periods from C-0 to B-3.
    static const int kPeriods[] = {
        1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907, 856, 808, 762, 720,
        678,  640,  604,  570,  538,  508,  480,  453,  428,  404,  381, 360, 339, 320, 302, 285,
        269,  254,  240,  226,  214,  202,  190,  180,  170,  160,  151, 143, 135, 127, 120, 113};
    Bytes o;
    o.Text(kTitles[0], 20);
    for (int s = 0; s < 31; ++s) {
        o.Text(s < 2 ? kSampleNames[s] : "", 22);
        o.U16Be(s < 2 ? 32 : 0);  // length in words
        o.U8(0);
        o.U8(s < 2 ? 64 : 0);
        o.U16Be(0);
        // The loop length in words: 32 loops the whole sample, and 1 is the format's way of saying
        // that there is no loop.
        o.U16Be(s < 2 ? 32 : 1);
    }
    o.U8(1);
    o.U8(127);
    // All 128 order entries name pattern 0, the only one; the song length of 1 stops after the
    // first.
    o.Zeros(128);
    o.Text("M.K.", 4);
    std::vector<std::uint8_t> pattern(kRows * kChannels * 4, 0);
    for (const Note& n : t.notes) {
        // C-4 of the other formats is C-2 here (period 428): the sample at 8363 Hz in each.
        const int index = std::clamp(24 + n.semitone, 0, 47);
        const int period = kPeriods[index];
        std::uint8_t* cell =
            &pattern[static_cast<std::size_t>((n.row * kChannels + n.channel) * 4)];
        // The sample number is split around the 12-bit period: sample 2 at period 428, 0x1AC,
        // gives the bytes 01 AC 20.
        cell[0] = static_cast<std::uint8_t>((n.sample & 0xF0) | (period >> 8));
        cell[1] = static_cast<std::uint8_t>(period & 0xFF);
        cell[2] = static_cast<std::uint8_t>((n.sample & 0x0F) << 4);
    }
    // Speed 3 at the default tempo of 125.
    pattern[2] |= 0x0F;
    pattern[3] = kSpeed;
    o.b.insert(o.b.end(), pattern.begin(), pattern.end());
    for (int w : t.waves)
        for (std::int8_t v : Wave(w)) o.U8(static_cast<std::uint8_t>(v));
    return o.b;
}

std::vector<std::uint8_t> S3m(const Tune& t) {
    Bytes o;
    o.Text(kTitles[1], 28);
    o.U8(0x1A);
    o.U8(16);
    o.U16(0);
    o.U16(2);  // orders (even)
    o.U16(2);  // instruments
    o.U16(1);  // patterns
    o.U16(0);
    o.U16(0x1320);
    // Has to agree with the sample bytes at the end of the file, which are shifted up by 128.
    o.U16(2);  // unsigned samples
    o.Text("SCRM", 4);
    o.U8(64);
    o.U8(kSpeed);
    o.U8(kTempo);
    o.U8(0x80 | 48);
    o.U8(0);
    o.U8(0);
    o.Zeros(8);
    o.U16(0);
    // Values from 0 are left channels and from 8 right ones: the four get 0, 9, 2 and 11, and 255
    // marks a channel as unused.
    for (int c = 0; c < 32; ++c) o.U8(c < kChannels ? (c % 2 ? 8 + c : c) : 255);
    // The order list: pattern 0, then the end mark, which also makes the count even.
    o.U8(0);
    o.U8(255);
    const std::size_t pointers = o.b.size();
    // Room for two instrument pointers and one pattern pointer, filled in when all the places are
    // known.
    o.Zeros(2 * 2 + 2);
    std::vector<std::size_t> instrumentAt;
    for (int s = 0; s < 2; ++s) {
        o.Align16();
        instrumentAt.push_back(o.b.size());
        o.U8(1);
        o.Text("WAVE" + std::to_string(s) + ".SMP", 12);
        // The high byte of the sample pointer, stored ahead of its low 16 bits; it stays 0 as long
        // as the data lies within the first megabyte.
        o.U8(0);
        o.U16(0);  // sample data pointer, set below
        o.U32(64);
        o.U32(0);
        o.U32(64);
        o.U8(64);
        o.U8(0);
        o.U8(0);
        o.U8(1);  // looped
        o.U32(8363);
        o.Zeros(12);
        o.Text(kSampleNames[s], 28);
        o.Text("SCRS", 4);
    }
    o.Align16();
    const std::size_t patternAt = o.b.size();
    Bytes p;
    // Holds the packed length, these two bytes included, and is set after the last row.
    p.U16(0);
    for (int row = 0; row < kRows; ++row) {
        for (const Note& n : t.notes) {
            if (n.row != row) continue;
            // Semitone -5 gives 43, which is octave 3, step 7, packed below as 0x37.
            const int note = 4 * 12 + n.semitone;
            // The low five bits are the channel, and 0x20 says that a note and an instrument
            // follow.
            p.U8(0x20 | n.channel);
            p.U8(((note / 12) << 4) | (note % 12));
            p.U8(n.sample);
        }
        // A zero byte ends each row, also one without notes.
        p.U8(0);
    }
    p.Put16(0, static_cast<int>(p.b.size()));
    o.b.insert(o.b.end(), p.b.begin(), p.b.end());
    for (int s = 0; s < 2; ++s) {
        o.Align16();
        // 0x0E is where the low word of the pointer lies in the instrument header: 1 type byte, 12
        // of file name and the high byte come before it.
        o.Put16(instrumentAt[static_cast<std::size_t>(s)] + 0x0E,
                static_cast<int>(o.b.size() / 16));
        for (std::int8_t v : Wave(t.waves[static_cast<std::size_t>(s)]))
            o.U8(static_cast<std::uint8_t>(v + 128));
    }
    o.Put16(pointers, static_cast<int>(instrumentAt[0] / 16));
    o.Put16(pointers + 2, static_cast<int>(instrumentAt[1] / 16));
    o.Put16(pointers + 4, static_cast<int>(patternAt / 16));
    return o.b;
}

std::vector<std::uint8_t> Xm(const Tune& t) {
    Bytes o;
    o.Text("Extended Module: ", 17);
    o.Text(kTitles[2], 20);
    o.U8(0x1A);
    o.Text("Quilvan tests", 20);
    o.U16(0x0104);
    // The header size counts from this field itself: 4 bytes, eight 16-bit values and 256 orders
    // make 276.
    o.U32(276);
    o.U16(1);  // song length
    o.U16(0);
    o.U16(kChannels);
    o.U16(1);  // patterns
    o.U16(2);  // instruments
    o.U16(1);  // linear frequencies
    o.U16(kSpeed);
    o.U16(kTempo);
    o.Zeros(256);
    Bytes p;
    for (int row = 0; row < kRows; ++row)
        for (int c = 0; c < kChannels; ++c) {
            const Note* hit = nullptr;
            for (const Note& n : t.notes)
                if (n.row == row && n.channel == c) hit = &n;
            if (!hit) {
                // XM stores every cell of the pattern, unlike S3M and IT, so an empty one still
                // takes a byte: the packing bit with no field announced.
                p.U8(0x80);
                continue;
            }
            p.U8(0x80 | 0x01 | 0x02);
            p.U8(1 + 4 * 12 + hit->semitone);  // 1 = C-0
            p.U8(hit->sample);
        }
    // The pattern header's own length: 4 + 1 + 2 + 2 bytes.
    o.U32(9);
    o.U8(0);
    o.U16(kRows);
    o.U16(static_cast<int>(p.b.size()));
    o.b.insert(o.b.end(), p.b.begin(), p.b.end());
    for (int s = 0; s < 2; ++s) {
        // Counts from this field to the end of the reserved bytes. A reader skips by it to the
        // sample header, so the fields between must add up to exactly 263.
        o.U32(263);
        o.Text(kSampleNames[s], 22);
        o.U8(0);
        o.U16(1);
        // The length of the sample header that follows: three 4-byte values, six single bytes and
        // a 22-byte name.
        o.U32(40);
        o.Zeros(96);       // every note plays sample 0
        o.Zeros(48 + 48);  // envelopes
        o.Zeros(8);        // envelope points, sustain and loops
        o.U8(0), o.U8(0);  // envelopes off
        o.Zeros(4);        // vibrato
        o.U16(0);          // fade-out
        o.Zeros(22);       // reserved, up to the header's 263 bytes
        o.U32(64);
        o.U32(0);
        o.U32(64);
        o.U8(64);
        o.U8(0);
        o.U8(1);  // forward loop, 8 bits
        o.U8(128);
        o.U8(0);
        o.U8(0);
        o.Text(kSampleNames[s], 22);
        // Delta-coded.
        std::int8_t last = 0;
        for (std::int8_t v : Wave(t.waves[static_cast<std::size_t>(s)])) {
            // The difference wraps at 8 bits: the square's drop from 90 to -90 is -180, stored as
            // 76, and a reader adding with the same wrap gets -90 again.
            o.U8(static_cast<std::uint8_t>(static_cast<std::int8_t>(v - last)));
            last = v;
        }
    }
    return o.b;
}

std::vector<std::uint8_t> It(const Tune& t) {
    Bytes o;
    o.Text("IMPM", 4);
    o.Text(kTitles[3], 26);
    o.U16(0x1004);
    o.U16(2);  // orders: the pattern, then the end
    o.U16(0);  // no instruments: samples play directly
    o.U16(2);
    o.U16(1);
    o.U16(0x0214);
    o.U16(0x0200);
    o.U16(0x0009);  // stereo, linear slides
    o.U16(0);
    o.U8(128);
    o.U8(48);
    o.U8(kSpeed);
    o.U8(kTempo);
    o.U8(128);
    o.U8(0);
    o.U16(0);
    o.U32(0);
    o.U32(0);
    // 32 is the middle, so the four channels lie alternately left at 16 and right at 48; the top
    // bit switches the others off.
    for (int c = 0; c < 64; ++c) o.U8(c < kChannels ? (c % 2 ? 48 : 16) : 32 | 128);
    for (int c = 0; c < 64; ++c) o.U8(64);
    o.U8(0);
    o.U8(255);
    const std::size_t pointers = o.b.size();
    // Three plain byte offsets of 4 bytes each, so nothing in this file needs aligning as in the
    // S3M.
    o.Zeros(4 * 3);
    std::vector<std::size_t> sampleAt;
    for (int s = 0; s < 2; ++s) {
        sampleAt.push_back(o.b.size());
        o.Text("IMPS", 4);
        o.Text("WAVE" + std::to_string(s) + ".SMP", 12);
        o.U8(0);
        o.U8(64);
        o.U8(0x01 | 0x10);  // present, looped, 8 bits
        o.U8(64);
        o.Text(kSampleNames[s], 26);
        o.U8(1);  // signed
        o.U8(0);
        o.U32(64);
        o.U32(0);
        o.U32(64);
        o.U32(8363);
        o.U32(0);
        o.U32(0);
        o.U32(0);  // data pointer, set below
        o.Zeros(4);
    }
    const std::size_t patternAt = o.b.size();
    Bytes p;
    for (int row = 0; row < kRows; ++row) {
        for (const Note& n : t.notes) {
            if (n.row != row) continue;
            // Channels count from 1 here because a zero byte ends the row; the top bit says that a
            // mask byte follows.
            p.U8((n.channel + 1) | 0x80);
            p.U8(0x01 | 0x02);
            p.U8(5 * 12 + n.semitone);  // C-5 plays the sample at its own rate
            p.U8(n.sample);
        }
        p.U8(0);
    }
    // This length leaves out the 8-byte pattern header, while the S3M one includes its own two
    // bytes.
    o.U16(static_cast<int>(p.b.size()));
    o.U16(kRows);
    o.Zeros(4);
    o.b.insert(o.b.end(), p.b.begin(), p.b.end());
    for (int s = 0; s < 2; ++s) {
        // 0x48 is the pointer's place in the sample header: 20 bytes up to the name, 26 of name, 2
        // flags and six 4-byte values make 72.
        o.Put32(sampleAt[static_cast<std::size_t>(s)] + 0x48,
                static_cast<std::uint32_t>(o.b.size()));
        for (std::int8_t v : Wave(t.waves[static_cast<std::size_t>(s)]))
            o.U8(static_cast<std::uint8_t>(v));
    }
    o.Put32(pointers, static_cast<std::uint32_t>(sampleAt[0]));
    o.Put32(pointers + 4, static_cast<std::uint32_t>(sampleAt[1]));
    o.Put32(pointers + 8, static_cast<std::uint32_t>(patternAt));
    return o.b;
}

}  // namespace

TrackerModule MakeTrackerModule(Tracker format) {
    const int f = static_cast<int>(format);
    TrackerModule m;
    m.fileName = kFiles[f];
    m.title = kTitles[f];
    m.sampleNames = {kSampleNames[0], kSampleNames[1]};
    // A Protracker module has no speed of its own: its first row sets it.
    m.speed = format == Tracker::Mod ? 6 : kSpeed;
    m.tempo = kTempo;
    const Tune t = TuneFor(format);
    switch (format) {
        case Tracker::Mod:
            m.bytes = Mod(t);
            break;
        case Tracker::S3m:
            m.bytes = S3m(t);
            break;
        case Tracker::Xm:
            m.bytes = Xm(t);
            break;
        case Tracker::It:
            m.bytes = It(t);
            break;
    }
    return m;
}

namespace {

class TrackerFixture : public testing::TestWithParam<Tracker> {};
const char* const kFormatNames[] = {"Mod", "S3m", "Xm", "It"};

TEST_P(TrackerFixture, LoadsInLibxmpWithItsTitleSamplesAndTune) {
    const TrackerModule m = MakeTrackerModule(GetParam());
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, m.bytes.data(), static_cast<long>(m.bytes.size())),
              0)
        << m.fileName;
    xmp_module_info mi;
    xmp_get_module_info(ctx, &mi);
    EXPECT_EQ(std::string(mi.mod->name), m.title);
    EXPECT_EQ(mi.mod->chn, kChannels);
    EXPECT_EQ(mi.mod->spd, m.speed);
    EXPECT_EQ(mi.mod->bpm, kTempo);
    // Formats without instruments have their sample names read as instrument names.
    ASSERT_GE(mi.mod->ins, 2);
    EXPECT_EQ(std::string(mi.mod->xxi[0].name), m.sampleNames[0]);
    EXPECT_EQ(std::string(mi.mod->xxi[1].name), m.sampleNames[1]);
    // 64 rows at speed 3 and tempo 125: 3.84 s.
    xmp_start_player(ctx, 44100, 0);
    xmp_frame_info fi{};
    xmp_get_frame_info(ctx, &fi);
    // The time is in milliseconds. For the MOD this also proves the speed effect in its first row:
    // at its starting speed of 6 the song would last 7.68 s.
    EXPECT_NEAR(fi.total_time / 1000.0, 3.84, 0.1);
    // One second of interleaved stereo; the play call below takes its size in bytes, twice the
    // number of samples.
    std::vector<std::int16_t> pcm(44100 * 2);
    xmp_play_buffer(ctx, pcm.data(), static_cast<int>(pcm.size() * 2), 0);
    double sum = 0;
    for (std::int16_t v : pcm) sum += double(v) * v;
    // A file can load well and still play nothing, for instance with a wrong sample pointer, so
    // the loudness is measured too.
    EXPECT_GT(std::sqrt(sum / pcm.size()), 1000.0) << "silent";
    // Taken down in the reverse order of the setup: player, module, context.
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
#ifdef QUILVAN_HAVE_OPENMPT
    std::ostringstream log;
    openmpt::module mpt(m.bytes, log);
    EXPECT_EQ(mpt.get_metadata("title"), m.title);
    EXPECT_EQ(mpt.get_num_channels(), kChannels);
    EXPECT_NEAR(mpt.get_duration_seconds(), 3.84, 0.1);
#endif
}

INSTANTIATE_TEST_SUITE_P(Formats, TrackerFixture,
                         testing::Values(Tracker::Mod, Tracker::S3m, Tracker::Xm, Tracker::It),
                         [](const testing::TestParamInfo<Tracker>& info) {
                             return std::string(kFormatNames[static_cast<int>(info.param)]);
                         });

}  // namespace
}  // namespace quilvan::test

/*
 * Turns a module model into a GDM file image, and reads the header of such an image back with its
 * bounds checked. WriteGdm first has CheckModule reject what the format cannot hold, then appends
 * header, orders, patterns, sample headers, sample data and message to one growing buffer. Offsets
 * are written as zero and patched once the position of each part is known. ReadGdmHeader goes the
 * other way: it copies the fixed fields, then follows the offsets and lengths to see that the
 * parts they name lie within the image. Both sides share the offset constants, so a change to the
 * header layout has to be made in the constants and in WriteGdm's sequence of writes together.
 */
#include "demo/gdm.h"
#include "platform/bytes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quilvan::demo {
namespace {

// Header field offsets.
constexpr std::size_t kTitleAt = 4, kComposerAt = 36, kEofAt = 68, kTagAt = 71;
constexpr std::size_t kVersionAt = 75, kPanningAt = 81, kMasterVolumeAt = 113;
constexpr std::size_t kSpeedAt = 114, kTempoAt = 115, kOriginalFormatAt = 116;
constexpr std::size_t kOrderOffsetAt = 118, kLastOrderAt = 122, kPatternOffsetAt = 123;
// The "last" fields hold a count less one, so a single byte covers 1 to 256 entries and zero
// entries cannot be expressed.
constexpr std::size_t kLastPatternAt = 127, kSampleHeaderOffsetAt = 128;
constexpr std::size_t kSampleDataOffsetAt = 132, kLastSampleAt = 136, kMessageOffsetAt = 137;
constexpr std::size_t kMessageLengthAt = 141, kScrollTextAt = 145, kPictureAt = 151;

constexpr std::uint8_t kSignature[4] = {'G', 'D', 'M', 0xFE};
constexpr std::uint8_t kEof[3] = {0x0D, 0x0A, 0x1A};
constexpr std::uint8_t kTag[4] = {'G', 'M', 'F', 'S'};

// Channel byte flags of the packed pattern data.
constexpr std::uint8_t kNoteFollows = 0x20, kEffectsFollow = 0x40;
// Same bit as kNoteFollows but in a different byte: this one belongs to an effect's command byte,
// the other to the channel byte.
constexpr std::uint8_t kMoreEffects = 0x20;

// Sample flags.
constexpr std::uint8_t kLooped = 0x01, kVolumeUsed = 0x04, kPanningUsed = 0x08;

// Appends little-endian fields to a buffer. The Patch methods overwrite bytes that must already be
// there, which is why placeholders are written first.
class Writer {
public:
    std::vector<std::uint8_t> bytes;

    void U8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    void U16(unsigned v) {
        bytes.resize(bytes.size() + 2);
        PutLeWord(bytes, bytes.size() - 2, v);
    }
    void U32(std::uint32_t v) {
        bytes.resize(bytes.size() + 4);
        PutLeDword(bytes, bytes.size() - 4, v);
    }
    // Pads with zeros up to width. A string that fills the width gets no terminator, so a reader
    // has to stop at the width as well, as GetText does.
    void Text(const std::string& s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) U8(i < s.size() ? std::uint8_t(s[i]) : 0);
    }
    void PatchU16(std::size_t at, unsigned v) { PutLeWord(bytes, at, v); }
    void PatchU32(std::size_t at, std::uint32_t v) { PutLeDword(bytes, at, v); }
    std::uint32_t Here() const { return static_cast<std::uint32_t>(bytes.size()); }
};

void Require(bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string("GDM: ") + what);
}

// Counts the effect slots an event takes, with the volume as one of them: volume 40 plus one
// effect gives 2.
int EffectEntries(const GdmEvent& e) {
    int n = e.volume >= 0 ? 1 : 0;
    for (const GdmEffect& fx : e.effects) n += fx.command != kGdmNoEffect;
    return n;
}

// Runs before a byte is written, so a refused module yields no partial image. Later code leans on
// these limits: WriteEvent's two-entry array, the one-byte speed and tempo, and the fixed-width
// texts, which would otherwise be cut silently.
void CheckModule(const GdmModule& m) {
    Require(m.title.size() <= 32 && m.composer.size() <= 32, "title or composer too long");
    Require(m.channels >= 1 && m.channels <= kGdmMaxChannels, "channel count out of range");
    // Indexes panning by channel, so the channel count has to be checked first. Entries past the
    // last channel are not looked at, as WriteGdm writes them as unused.
    for (int c = 0; c < m.channels; ++c) Require(m.panning[c] <= kGdmSurround, "bad panning");
    Require(m.masterVolume >= 0 && m.masterVolume <= 64, "master volume out of range");
    Require(m.speed >= 1 && m.speed <= 255 && m.tempo >= 32 && m.tempo <= 255,
            "speed or tempo out of range");
    Require(m.originalFormat == 1 || m.originalFormat == 3, "original format must be MOD or S3M");
    Require(!m.samples.empty() && m.samples.size() <= 256, "sample count out of range");
    Require(!m.patterns.empty() && m.patterns.size() <= 254, "pattern count out of range");
    Require(!m.orders.empty() && m.orders.size() <= 256, "order count out of range");
    // With at most 254 patterns the highest number that passes is 253, which keeps 254 and 255 out
    // of the order list.
    for (std::uint8_t o : m.orders) Require(o < m.patterns.size(), "order names a missing pattern");
    for (const GdmSample& s : m.samples) {
        Require(s.name.size() <= 32 && s.fileName.size() <= 12, "sample name too long");
        Require(s.volume >= -1 && s.volume <= 64, "sample volume out of range");
        Require(s.panning >= -1 && s.panning <= 15, "sample panning out of range");
        // Loop points count only for looped samples; for the others WriteGdm stores zeros whatever
        // the fields hold.
        if (s.looped)
            Require(s.loopStart < s.loopEnd && s.loopEnd <= s.data.size(), "loop outside sample");
    }
    for (const GdmPattern& p : m.patterns) {
        for (const auto& row : p.rows) {
            for (int c = 0; c < kGdmMaxChannels; ++c) {
                const GdmEvent& e = row[c];
                if (e.Empty()) continue;
                Require(c < m.channels, "event outside the module's channels");
                Require(e.note >= -1 && e.note < kGdmOctaves * 12, "note out of range");
                Require(e.sample >= 0 && e.sample <= int(m.samples.size()), "no such sample");
                Require(e.volume >= -1 && e.volume <= 64, "volume out of range");
                Require(EffectEntries(e) <= 2, "more than two effects on one event");
                for (const GdmEffect& fx : e.effects) Require(fx.command <= 0x1F, "bad effect");
            }
        }
    }
}

// Expects an event that is not empty. Such an event sets at least one flag, so its channel byte is
// never 0, not even on channel 0, and cannot be mistaken for the 0 that ends a row.
void WriteEvent(Writer& w, int channel, const GdmEvent& e) {
    const bool hasNote = e.note >= 0 || e.sample > 0;
    const bool hasEffects = EffectEntries(e) > 0;
    w.U8(channel | (hasNote ? kNoteFollows : 0) | (hasEffects ? kEffectsFollow : 0));
    if (hasNote) {
        // Both players take the low nibble as 1 (C) to 12 (B): one of them
        // subtracts one before splitting the byte, the other reads its table
        // a step up. 0 stays "no note".
        w.U8(e.note < 0 ? 0 : ((e.note / 12) << 4) | (e.note % 12 + 1));
        w.U8(e.sample);
    }
    if (!hasEffects) return;
    GdmEffect entries[2];
    int n = 0;
    for (const GdmEffect& fx : e.effects)
        if (fx.command != kGdmNoEffect) entries[n++] = fx;
    // The volume goes last, after any effect. Effect 0x0A with volume 40 becomes 0x2A and its
    // parameter, then 0x4C and 40: 0x20 announces a further entry and 0x40 is slot 1.
    if (e.volume >= 0) entries[n++] = {kGdmSetVolume, static_cast<std::uint8_t>(e.volume)};
    for (int i = 0; i < n; ++i) {
        // The entry's slot is its place; every entry carries a parameter, as
        // one of the players always reads one.
        w.U8(entries[i].command | (i + 1 < n ? kMoreEffects : 0) | (i << 6));
        w.U8(entries[i].parameter);
    }
}

// Looks through all patterns, including those the order list does not name.
bool UsesChannel(const GdmModule& m, int channel) {
    for (const GdmPattern& p : m.patterns)
        for (const auto& row : p.rows)
            if (!row[channel].Empty()) return true;
    return false;
}

// Writes a pattern as a length word, then 64 rows that each end in a 0 byte. An empty pattern
// without the mark takes 2 + 64 = 66 bytes.
void WritePattern(Writer& w, const GdmPattern& p, int channels, bool markTopChannel) {
    const std::size_t start = w.Here();
    w.U16(0);
    for (int r = 0; r < kGdmRows; ++r) {
        if (markTopChannel && r == 0) {
            // Players count the channels the patterns touch, not the panning
            // map's; an empty effect entry on the top channel makes them agree
            // when the music leaves that channel silent.
            w.U8((channels - 1) | kEffectsFollow);
            w.U8(kGdmNoEffect);
            w.U8(0);
        }
        for (int c = 0; c < channels; ++c)
            if (!p.rows[r][c].Empty()) WriteEvent(w, c, p.rows[r][c]);
        w.U8(0);
    }
    // The length includes its own two bytes, since start was taken before the placeholder;
    // ReadGdmHeader steps from pattern to pattern on that basis.
    const std::size_t length = w.Here() - start;
    Require(length <= 0xFFFF, "pattern too large");
    w.PatchU16(start, static_cast<unsigned>(length));
}


std::string GetText(std::span<const std::uint8_t> b, std::size_t at, std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < width && b[at + i] != 0; ++i) s += char(b[at + i]);
    return s;
}

// Whether [offset, offset + length) lies inside an image of size bytes; the
// sums are taken in 64 bits so that a damaged offset cannot wrap.
bool Inside(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    // The order of the tests matters: the subtraction would wrap if offset were beyond size. With
    // size 100 and offset 90, length 10 passes and 11 fails; an empty part at the very end passes.
    return offset <= size && length <= size - offset;
}

}  // namespace

// Parameters are ignored: an effect with command 0 counts as absent even if its parameter is set,
// and is not written.
bool GdmEvent::Empty() const {
    return note < 0 && sample == 0 && volume < 0 && effects[0].command == kGdmNoEffect &&
           effects[1].command == kGdmNoEffect;
}

std::vector<std::uint8_t> WriteGdm(const GdmModule& m) {
    CheckModule(m);
    Writer w;
    w.bytes.reserve(1 << 16);
    for (std::uint8_t b : kSignature) w.U8(b);
    w.Text(m.title, 32);
    w.Text(m.composer, 32);
    for (std::uint8_t b : kEof) w.U8(b);
    for (std::uint8_t b : kTag) w.U8(b);
    w.U8(1);  // format 1.0
    w.U8(0);
    w.U16(0);  // tracker 0, version 0.0
    w.U8(0);
    w.U8(0);
    for (int c = 0; c < kGdmMaxChannels; ++c)
        w.U8(c < m.channels ? m.panning[c] : kGdmUnusedChannel);
    w.U8(m.masterVolume);
    w.U8(m.speed);
    w.U8(m.tempo);
    w.U16(m.originalFormat);
    w.U32(0);  // order offset, patched below
    w.U8(m.orders.size() - 1);
    w.U32(0);  // pattern offset
    w.U8(m.patterns.size() - 1);
    w.U32(0);  // sample headers
    w.U32(0);  // sample data
    w.U8(m.samples.size() - 1);
    w.U32(0);  // message
    w.U32(0);
    w.U32(0);  // no scroll text
    w.U16(0);
    w.U32(0);  // no text picture
    w.U16(0);

    w.PatchU32(kOrderOffsetAt, w.Here());
    for (std::uint8_t o : m.orders) w.U8(o);

    w.PatchU32(kPatternOffsetAt, w.Here());
    // The mark is needed only if no pattern touches the top channel, and one in the first pattern
    // is enough.
    const bool markTop = !UsesChannel(m, m.channels - 1);
    for (std::size_t p = 0; p < m.patterns.size(); ++p)
        WritePattern(w, m.patterns[p], m.channels, markTop && p == 0);

    w.PatchU32(kSampleHeaderOffsetAt, w.Here());
    for (const GdmSample& s : m.samples) {
        w.Text(s.name, 32);
        w.Text(s.fileName, 12);
        // This byte brings the data length to offset 45 (32 + 12 + 1), where ReadGdmHeader picks
        // it up.
        w.U8(0);
        w.U32(static_cast<std::uint32_t>(s.data.size()));
        w.U32(s.looped ? s.loopStart : 0);
        w.U32(s.looped ? s.loopEnd : 0);
        // An unset volume or panning is shown twice, by a clear flag and by the value 255. A
        // looped sample with volume 64 and no panning gets flags 0x05, then 64 and 255.
        w.U8((s.looped ? kLooped : 0) | (s.volume >= 0 ? kVolumeUsed : 0) |
             (s.panning >= 0 ? kPanningUsed : 0));
        w.U16(s.c4Rate);
        w.U8(s.volume >= 0 ? s.volume : 255);
        w.U8(s.panning >= 0 ? s.panning : 255);
    }

    w.PatchU32(kSampleDataOffsetAt, w.Here());
    // Sample data is packed without gaps in header order. There is only one offset for all of it,
    // so a sample is found by adding up the lengths before it.
    for (const GdmSample& s : m.samples)
        w.bytes.insert(w.bytes.end(), s.data.begin(), s.data.end());

    // Without a message, offset and length both stay 0, which the reader accepts as an empty part.
    if (!m.message.empty()) {
        w.PatchU32(kMessageOffsetAt, w.Here());
        w.PatchU32(kMessageLengthAt, static_cast<std::uint32_t>(m.message.size()));
        for (char ch : m.message) w.U8(std::uint8_t(ch));
    }
    // The buffer is a member of a local, which a plain return would copy; the move avoids that.
    return std::move(w.bytes);
}

int GdmHeaderInfo::UsedChannels() const {
    return static_cast<int>(std::count_if(panning.begin(), panning.end(),
                                          [](std::uint8_t p) { return p != kGdmUnusedChannel; }));
}

// Fills a local copy and hands it over at the end, so info is untouched when the result is false.
bool ReadGdmHeader(std::span<const std::uint8_t> b, GdmHeaderInfo& info) {
    const std::size_t size = b.size();
    // Has to come first: the fixed fields below are read without further checks.
    if (size < kGdmHeaderSize) return false;
    if (std::memcmp(b.data(), kSignature, 4) != 0 || std::memcmp(b.data() + kEofAt, kEof, 3) != 0 ||
        std::memcmp(b.data() + kTagAt, kTag, 4) != 0)
        return false;
    if (b[kVersionAt] != 1 || b[kVersionAt + 1] != 0) return false;

    GdmHeaderInfo h;
    h.title = GetText(b, kTitleAt, 32);
    h.composer = GetText(b, kComposerAt, 32);
    std::copy_n(b.begin() + kPanningAt, kGdmMaxChannels, h.panning.begin());
    h.masterVolume = b[kMasterVolumeAt];
    h.speed = b[kSpeedAt];
    h.tempo = b[kTempoAt];
    h.originalFormat = static_cast<int>(LeWord(b, kOriginalFormatAt));
    h.orderOffset = LeDword(b, kOrderOffsetAt);
    h.orderCount = b[kLastOrderAt] + 1;
    h.patternOffset = LeDword(b, kPatternOffsetAt);
    h.patternCount = b[kLastPatternAt] + 1;
    h.sampleHeaderOffset = LeDword(b, kSampleHeaderOffsetAt);
    h.sampleDataOffset = LeDword(b, kSampleDataOffsetAt);
    h.sampleCount = b[kLastSampleAt] + 1;
    h.messageOffset = LeDword(b, kMessageOffsetAt);
    h.messageLength = LeDword(b, kMessageLengthAt);

    if (!Inside(h.orderOffset, h.orderCount, size)) return false;
    if (!Inside(h.messageOffset, h.messageLength, size)) return false;
    if (!Inside(LeDword(b, kScrollTextAt), LeWord(b, kScrollTextAt + 4), size)) return false;
    if (!Inside(LeDword(b, kPictureAt), LeWord(b, kPictureAt + 4), size)) return false;

    // Each pattern's length counts its own two length bytes.
    std::uint64_t at = h.patternOffset;
    // Patterns have no offset table, so each is reached through the length of the one before. A
    // length under 2 could not cover its own length word, and 0 would leave the walk standing
    // still.
    for (int p = 0; p < h.patternCount; ++p) {
        if (!Inside(at, 2, size)) return false;
        const unsigned length = LeWord(b, at);
        if (length < 2 || !Inside(at, length, size)) return false;
        at += length;
    }

    const std::uint64_t headerBytes = std::uint64_t(h.sampleCount) * kGdmSampleHeaderSize;
    // The whole header table must be known to lie inside before the loop below reads lengths from
    // it.
    if (!Inside(h.sampleHeaderOffset, headerBytes, size)) return false;
    // Summed in 64 bits, as up to 256 lengths of 32 bits each could overflow a 32-bit total and
    // pass the check.
    std::uint64_t dataBytes = 0;
    for (int s = 0; s < h.sampleCount; ++s)
        dataBytes += LeDword(b, h.sampleHeaderOffset + s * kGdmSampleHeaderSize + 45);
    if (!Inside(h.sampleDataOffset, dataBytes, size)) return false;

    info = std::move(h);
    return true;
}

}  // namespace quilvan::demo

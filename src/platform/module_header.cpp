/*
 * Recognises a GDM file by its two marks and copies its header, or builds a header of the same
 * layout from a module libxmp has loaded. The building path scans every pattern for channels that
 * carry events, packs those channels into the panning map, and records in a ChannelMap which
 * libxmp channel each map position came from. For a GDM file the matching map is the identity.
 * Nothing here keeps state between calls.
 */
#include "platform/bytes.h"
#include "platform/module_header.h"

#include <xmp.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quilvan {

namespace {

constexpr std::uint8_t kSignature[4] = {'G', 'D', 'M', 0xFE};
constexpr std::uint8_t kEndOfText[3] = {0x0D, 0x0A, 0x1A};
constexpr std::uint8_t kFormatId[4] = {'G', 'M', 'F', 'S'};
constexpr int kTitleAt = 4, kEndOfTextAt = 68, kFormatIdAt = 71;
constexpr int kVersionAt = 75, kMasterVolumeAt = 113, kSpeedAt = 114, kTempoAt = 115;
constexpr int kOriginalFormatAt = 116, kLastOrderAt = 122, kLastPatternAt = 127;
constexpr int kLastSampleAt = 136;
constexpr std::uint8_t kSurround = 16;

// Stops at the first event with any non-zero field, so an effect without a note is enough to
// count. Missing patterns, and track numbers outside the module, are passed over before they are
// dereferenced.
bool Used(const xmp_module& m, int channel) {
    for (int p = 0; p < m.pat; ++p) {
        const xmp_pattern* pattern = m.xxp[p];
        if (!pattern) continue;
        const int t = pattern->index[channel];
        if (t < 0 || t >= m.trk || !m.xxt[t]) continue;
        const xmp_track& track = *m.xxt[t];
        for (int r = 0; r < track.rows; ++r) {
            const xmp_event& e = track.event[r];
            if (e.note || e.ins || e.vol || e.fxt || e.fxp || e.f2t || e.f2p) return true;
        }
    }
    return false;
}

// The GDM numbers of the trackers the converters knew; 0 for the rest.
std::uint16_t OriginalFormat(std::string_view type) {
    struct Known {
        std::string_view prefix;
        std::uint16_t id;
    };
    static constexpr Known kKnown[] = {
        {"Protracker", 1},       {"Noisetracker", 1}, {"Soundtracker", 1}, {"MultiTracker", 2},
        {"Scream Tracker 3", 3}, {"Composer 669", 4}, {"Farandole", 5},    {"Ultra Tracker", 6},
        {"Scream Tracker 2", 7}, {"MED", 8},          {"OctaMED", 8},
    };
    // Only the start of the type has to match, so text after the tracker's name, such as a
    // version, does not matter.
    for (const Known& k : kKnown)
        if (type.substr(0, k.prefix.size()) == k.prefix) return k.id;
    return 0;
}

// The header stores the number of the last item, not the count: 12 patterns give 11. Both 0 and 1
// give 0, and anything above 256 stays at 255.
std::uint8_t CountByte(int count) {
    return static_cast<std::uint8_t>(std::clamp(count - 1, 0, 255));
}

}  // namespace

bool HasGdmSignature(std::span<const std::uint8_t> file) {
    return file.size() >= sizeof kSignature &&
           std::memcmp(file.data(), kSignature, sizeof kSignature) == 0;
}

bool HasGdmFormatId(std::span<const std::uint8_t> file) {
    return file.size() >= kFormatIdAt + sizeof kFormatId &&
           std::memcmp(file.data() + kFormatIdAt, kFormatId, sizeof kFormatId) == 0;
}

ModuleHeaderBytes GdmHeaderOf(std::span<const std::uint8_t> file) {
    // Zeroed first, so a file shorter than the header leaves its missing fields at 0.
    ModuleHeaderBytes header{};
    std::copy_n(file.begin(), std::min<std::size_t>(file.size(), kGdmHeaderSize), header.begin());
    return header;
}

ChannelMap IdentityChannels() {
    ChannelMap map;
    for (int i = 0; i < kPanningMapSize; ++i) map[i] = i;
    return map;
}

ModuleHeaderBytes HeaderFromModule(const xmp_module& m, ChannelMap& channels) {
    ModuleHeaderBytes h{};
    std::memcpy(h.data(), kSignature, sizeof kSignature);
    // A name of the full 32 characters fills the field without a terminating zero.
    const std::size_t title = strnlen(m.name, 32);
    std::memcpy(h.data() + kTitleAt, m.name, title);
    // libxmp keeps no composer; that field stays blank.
    std::memcpy(h.data() + kEndOfTextAt, kEndOfText, sizeof kEndOfText);
    std::memcpy(h.data() + kFormatIdAt, kFormatId, sizeof kFormatId);
    h[kVersionAt] = 1;
    h[kVersionAt + 1] = 0;

    channels.fill(-1);
    std::fill_n(h.begin() + kPanningMapAt, kPanningMapSize, kChannelUnused);
    int next = 0;
    const int count = std::min(m.chn, XMP_MAX_CHANNELS);
    // Here c walks the libxmp channels and next the map positions, which advance only for used
    // channels. With channels 0, 2 and 5 in use, positions 0 to 2 hold their pannings, channels
    // begins 0, 2, 5, and the rest keep kChannelUnused and -1.
    for (int c = 0; c < count && next < kPanningMapSize; ++c) {
        if (!Used(m, c)) continue;
        const xmp_channel& ch = m.xxc[c];
        // The shift turns a pan of 0 to 255 into 0 to 15 (128 becomes 8), which keeps kSurround
        // distinct from every ordinary position.
        h[kPanningMapAt + next] = (ch.flg & XMP_CHANNEL_SURROUND)
                                      ? kSurround
                                      : static_cast<std::uint8_t>(std::clamp(ch.pan, 0, 255) >> 4);
        channels[next++] = c;
    }

    h[kMasterVolumeAt] = static_cast<std::uint8_t>(std::clamp(m.gvl, 0, 64));
    h[kSpeedAt] = static_cast<std::uint8_t>(std::clamp(m.spd, 1, 255));
    h[kTempoAt] = static_cast<std::uint8_t>(std::clamp(m.bpm, 1, 255));
    const std::uint16_t format = OriginalFormat(m.type);
    PutLeWord(h, kOriginalFormatAt, format);
    h[kLastOrderAt] = CountByte(m.len);
    h[kLastPatternAt] = CountByte(m.pat);
    h[kLastSampleAt] = CountByte(m.smp);
    // The parts of a module of another format do not lie where a GDM file
    // would put them, so every offset and length stays 0.
    return h;
}

}  // namespace quilvan

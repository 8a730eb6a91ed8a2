// One block mixed in the card's format, at the song volume, and recorded.
#include "platform/sound_impl.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quilvan {

using namespace sound_detail;

namespace {

// The song volume on mixed samples: a 15-bit fraction of full volume, so
// that the loop stays within 16-bit multiplies.
void ScaleSamples(std::int16_t* __restrict samples, std::size_t n, std::int16_t fraction) {
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = static_cast<std::int16_t>((std::int32_t(samples[i]) * fraction) >> 15);
}

void ScaleVolume(std::vector<std::int16_t>& samples, int volume) {
    if (volume == 0)
        std::fill(samples.begin(), samples.end(), 0);
    else
        ScaleSamples(samples.data(), samples.size(),
                     static_cast<std::int16_t>(volume * 32768 / kFullVolume));
}

}  // namespace

void SoundKit::Impl::Mix(std::uint8_t* out, std::size_t bytes) {
    const int channels = format.channels;
    const int bpf = format.BytesPerFrame();
    const std::size_t frames = bytes / static_cast<std::size_t>(bpf);
    const std::size_t samples = frames * static_cast<std::size_t>(channels);
    mix.resize(samples);
    setLevel.fill(-1);

    lastHadMusic = Playing();
    frameInfoFresh = false;
    // A module without a single channel (a GDM can be made so) gives frames of
    // no samples at all, and libxmp's buffer loop would wait for them to add
    // up for ever, holding the lock: such a song plays as silence.
    if (lastHadMusic && module->chn > 0) {
        xmp_play_buffer(ctx, mix.data(), static_cast<int>(samples * sizeof(std::int16_t)), 0);
        musicSeconds += double(frames) / format.rate;
        if (volume != kFullVolume) ScaleVolume(mix, volume);
    } else {
        std::fill(mix.begin(), mix.end(), 0);
    }
    lastVolume = lastHadMusic ? volume : 0;
    lastSilent = lastVolume == 0;

    if (format.bits == 16) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, mix.data(), samples * 2);
        } else {
            for (std::size_t i = 0; i < samples; ++i) {
                out[2 * i] = static_cast<std::uint8_t>(mix[i] & 0xFF);
                out[2 * i + 1] = static_cast<std::uint8_t>((mix[i] >> 8) & 0xFF);
            }
        }
    } else {
        // 8-bit cards play unsigned samples around 128.
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = static_cast<std::uint8_t>((mix[i] >> 8) + 128);
    }
    RecordOutput(frames);
    const std::size_t used = frames * static_cast<std::size_t>(bpf);
    std::fill(out + used, out + bytes, format.bits == 8 ? 0x80 : 0);
    if (recorder.IsOpen()) recorder.Write(out, bytes);
}

}  // namespace quilvan

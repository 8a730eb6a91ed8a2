// The main output peaks and the channel levels of what was mixed last.
#include "platform/sound_impl.h"

#include <algorithm>
#include <cstdlib>

namespace quilvan {

using namespace sound_detail;

namespace {

// The largest magnitudes of the first and the last channel of each frame,
// of the samples shifted down as the card gets them.
template <int Channels, int Shift>
void Peaks(const std::int16_t* __restrict samples, std::size_t frames, int& left, int& right) {
    int l = 0, r = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        const int a = std::abs(int(samples[f * Channels]) >> Shift);
        const int b = std::abs(int(samples[f * Channels + Channels - 1]) >> Shift);
        l = l > a ? l : a;
        r = r > b ? r : b;
    }
    left = l;
    right = r;
}

}  // namespace

void SoundKit::Impl::MeasurePeaks() {
    if (peaksFresh) return;
    peaksFresh = true;
    const std::size_t frames = mix.size() / static_cast<std::size_t>(format.channels);
    // On the scale of 0..65535, from what went out.
    int left = 0, right = 0;
    const bool stereo = format.channels == 2;
    if (format.bits == 8) {
        if (stereo)
            Peaks<2, 8>(mix.data(), frames, left, right);
        else
            Peaks<1, 8>(mix.data(), frames, left, right);
        left *= 512;
        right *= 512;
    } else {
        if (stereo)
            Peaks<2, 0>(mix.data(), frames, left, right);
        else
            Peaks<1, 0>(mix.data(), frames, left, right);
        left *= 2;
        right *= 2;
    }
    peakLeft = static_cast<std::uint16_t>(std::min(left, 65535));
    peakRight = static_cast<std::uint16_t>(std::min(right, 65535));
}

int SoundKit::Impl::LevelOf(int channel) {
    if (setLevel[channel] >= 0) return setLevel[channel];
    const int x = levelChannel[channel];
    if (!lastHadMusic || x < 0 || !module) return 0;
    if (!frameInfoFresh) {
        xmp_get_frame_info(ctx, &lastFrame);
        frameInfoFresh = true;
    }
    const xmp_channel_info& ci = lastFrame.channel_info[x];
    if (ci.volume == 0 || ci.sample >= module->smp) return 0;
    // The voice's volume times how loud its sample is where it was played last.
    const xmp_sample& sample = module->xxs[ci.sample];
    int amplitude = 128;
    if (!(sample.flg & XMP_SAMPLE_SYNTH)) {
        if (!sample.data || sample.len <= 0) return 0;
        const int end = std::clamp(static_cast<int>(ci.position), 1, sample.len);
        const int begin = std::max(0, end - kLevelWindow);
        amplitude = 0;
        if (sample.flg & XMP_SAMPLE_16BIT) {
            const auto* data = reinterpret_cast<const std::int16_t*>(sample.data);
            for (int i = begin; i < end; ++i)
                amplitude = std::max(amplitude, std::abs(data[i] >> 8));
        } else {
            const auto* data = reinterpret_cast<const std::int8_t*>(sample.data);
            for (int i = begin; i < end; ++i)
                amplitude = std::max(amplitude, std::abs(int(data[i])));
        }
    }
    const int level = std::min<int>(ci.volume, 64) * amplitude * lastVolume / (64 * 128);
    return std::min(level, kFullVolume);
}

std::uint8_t SoundKit::ChannelLevel(int channel, std::uint8_t value) {
    Impl& k = *impl_;
    std::lock_guard lock(k.mutex);
    if (channel < 1 || channel > 32) return 0;
    const int level = k.LevelOf(channel);
    if (value != 255) k.setLevel[channel] = value;
    return static_cast<std::uint8_t>(level);
}

void SoundKit::MainOutputLevels(std::uint16_t& left, std::uint16_t& right) {
    std::lock_guard lock(impl_->mutex);
    impl_->MeasurePeaks();
    left = impl_->peakLeft;
    right = impl_->peakRight;
}

}  // namespace quilvan

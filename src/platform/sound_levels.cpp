// The main output as it sounds, and the channel levels of what was mixed last.
#include "platform/sound_impl.h"

#include "platform/machine.h"

#include <algorithm>
#include <cstdlib>

namespace quilvan {

using namespace sound_detail;

void SoundKit::Impl::ForgetOutput() {
    outLeft.assign(static_cast<std::size_t>(kHistoryFrames), 0);
    outRight.assign(static_cast<std::size_t>(kHistoryFrames), 0);
    framesOut = 0;
    levelFrame = -1;
}

void SoundKit::Impl::RecordOutput(std::size_t frames) {
    if (outLeft.size() != static_cast<std::size_t>(kHistoryFrames)) ForgetOutput();
    const int channels = format.channels;
    const bool eightBit = format.bits == 8;
    // The magnitudes of the first and the last channel, of the samples as the
    // card gets them, on the scale of 0..65535.
    auto level = [eightBit](std::int16_t sample) {
        const int v = eightBit ? std::abs(int(sample) >> 8) * 512 : std::abs(int(sample)) * 2;
        return static_cast<std::uint16_t>(std::min(v, 65535));
    };
    // Into the ring in at most two runs: up to its end, then on from its start.
    const std::int16_t* sample = mix.data();
    for (std::size_t done = 0; done < frames;) {
        const auto at = static_cast<std::size_t>((framesOut + std::int64_t(done)) % kHistoryFrames);
        const std::size_t run = std::min(frames - done, static_cast<std::size_t>(kHistoryFrames) - at);
        std::uint16_t* left = outLeft.data() + at;
        std::uint16_t* right = outRight.data() + at;
        for (std::size_t i = 0; i < run; ++i, sample += channels) {
            left[i] = level(sample[0]);
            right[i] = level(sample[channels - 1]);
        }
        done += run;
    }
    framesOut += static_cast<std::int64_t>(frames);
}

void SoundKit::Impl::OutputLevels(HostTime displayFrame, HostTime now, int refreshRate,
                                  std::uint16_t& left, std::uint16_t& right) {
    left = right = 0;
    if (framesOut == 0 || format.rate <= 0 || outLeft.empty()) return;
    const std::int64_t oldest = std::max<std::int64_t>(0, framesOut - kHistoryFrames);
    if (displayFrame != levelFrame) {
        levelFrame = displayFrame;
        levelCall = 0;
        // Heard by now: all that went out, less what the device still holds.
        const HostTime held = std::max<HostTime>(0, latency - (now - lastPullAt));
        const std::int64_t end =
            std::clamp<std::int64_t>(framesOut - held * format.rate / kSecond, oldest, framesOut);
        const std::int64_t length = std::max(1, format.rate / std::max(1, refreshRate));
        levelBegin = std::max(oldest, end - length);
        levelEnd = end;
    }
    const int k = levelCall;
    if (levelCall < SoundKit::kOutputSlices - 1) ++levelCall;
    const std::int64_t span = levelEnd - levelBegin;
    if (span <= 0) return;
    std::int64_t from = levelBegin + span * k / SoundKit::kOutputSlices;
    const std::int64_t to = std::max(from + 1, levelBegin + span * (k + 1) / SoundKit::kOutputSlices);
    from = std::max(from, oldest);
    int l = 0, r = 0;
    for (std::int64_t i = from; i < to; ++i) {
        const std::size_t at = static_cast<std::size_t>(i % kHistoryFrames);
        l = std::max<int>(l, outLeft[at]);
        r = std::max<int>(r, outRight[at]);
    }
    left = static_cast<std::uint16_t>(l);
    right = static_cast<std::uint16_t>(r);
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
    // The display frame by its start, which no other frame of any mode shares.
    const DisplayTiming& timing = machine_.Timing();
    const HostTime now = machine_.host.Now();
    const HostTime frame = timing.FrameStart(timing.FrameAt(now));
    std::lock_guard lock(impl_->mutex);
    impl_->OutputLevels(frame, now, timing.rate, left, right);
}

}  // namespace quilvan

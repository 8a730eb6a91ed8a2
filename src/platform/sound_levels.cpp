// The main output as it sounds, and the channel levels of what was mixed last.
#include "platform/sound_impl.h"

#include "platform/machine.h"

#include <algorithm>
#include <cstdlib>

namespace quilvan {

using namespace sound_detail;

namespace {

// The lowest and the highest of the first and the last channel's samples in
// a run of frames (both the one channel of a mono card).
struct Extremes {
    int lowLeft = 0, highLeft = 0, lowRight = 0, highRight = 0;
};

void Extend(Extremes& e, const std::int16_t* __restrict frames, std::size_t n, int channels) {
    int lowL = e.lowLeft, highL = e.highLeft, lowR = e.lowRight, highR = e.highRight;
    if (channels == 2) {
        for (std::size_t i = 0; i < n; ++i) {
            lowL = std::min<int>(lowL, frames[2 * i]);
            highL = std::max<int>(highL, frames[2 * i]);
            lowR = std::min<int>(lowR, frames[2 * i + 1]);
            highR = std::max<int>(highR, frames[2 * i + 1]);
        }
    } else if (channels == 1) {
        for (std::size_t i = 0; i < n; ++i) {
            lowL = std::min<int>(lowL, frames[i]);
            highL = std::max<int>(highL, frames[i]);
        }
        lowR = lowL;
        highR = highL;
    }
    e = {lowL, highL, lowR, highR};
}

// The loudest magnitude between low and high as the card gets it, on the
// scale of 0..65535: an 8-bit card hears the top byte only.
int OutputLevel(int low, int high, bool eightBit) {
    const int v = eightBit ? std::max(high >> 8, -(low >> 8)) * 512 : std::max(high, -low) * 2;
    return std::min(v, 65535);
}

}  // namespace

void SoundKit::Impl::ForgetOutput() {
    outSamples.assign(static_cast<std::size_t>(kHistoryFrames * std::max(1, format.channels)), 0);
    framesOut = 0;
    levelFrame = -1;
}

void SoundKit::Impl::RecordOutput(std::size_t frames) {
    const auto channels = static_cast<std::size_t>(std::max(1, format.channels));
    if (outSamples.size() != static_cast<std::size_t>(kHistoryFrames) * channels) ForgetOutput();
    // Into the ring in at most two runs: up to its end, then on from its start.
    const std::int16_t* sample = mix.data();
    for (std::size_t done = 0; done < frames;) {
        const auto at = static_cast<std::size_t>((framesOut + std::int64_t(done)) % kHistoryFrames);
        const std::size_t run = std::min(frames - done, static_cast<std::size_t>(kHistoryFrames) - at);
        std::copy_n(sample + done * channels, run * channels, outSamples.data() + at * channels);
        done += run;
    }
    framesOut += static_cast<std::int64_t>(frames);
}

void SoundKit::Impl::OutputLevels(HostTime displayFrame, HostTime now, HostTime latency,
                                  int refreshRate, std::uint16_t& left, std::uint16_t& right) {
    left = right = 0;
    if (framesOut == 0 || format.rate <= 0 || outSamples.empty()) return;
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
    // In at most two runs, as the ring was written.
    const int channels = std::max(1, format.channels);
    Extremes e;
    for (std::int64_t i = from; i < to;) {
        const std::int64_t at = i % kHistoryFrames;
        const std::int64_t run = std::min(to - i, kHistoryFrames - at);
        Extend(e, outSamples.data() + at * channels, static_cast<std::size_t>(run), channels);
        i += run;
    }
    const bool eightBit = format.bits == 8;
    const int l = OutputLevel(e.lowLeft, e.highLeft, eightBit);
    const int r = OutputLevel(e.lowRight, e.highRight, eightBit);
    left = static_cast<std::uint16_t>(l);
    right = static_cast<std::uint16_t>(r);
}

int SoundKit::Impl::LevelOf(int channel) {
    // A level set by the program wins even with no music, until Mix clears it.
    if (setLevel[channel] >= 0) return setLevel[channel];
    const int x = levelChannel[channel];
    if (!lastHadMusic || x < 0 || !module) return 0;
    // Fetched once per block; Mix clears the flag, and SongOrderPosition fetches before it moves
    // the player.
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
        // At least 1, so position 0 still looks at the first sample, and at most the length, so
        // the window stays inside the data.
        const int end = std::clamp(static_cast<int>(ci.position), 1, sample.len);
        const int begin = std::max(0, end - kLevelWindow);
        amplitude = 0;
        if (sample.flg & XMP_SAMPLE_16BIT) {
            const auto* data = reinterpret_cast<const std::int16_t*>(sample.data);
            // The shift brings 16-bit samples to the 0..128 scale of 8-bit ones.
            for (int i = begin; i < end; ++i)
                amplitude = std::max(amplitude, std::abs(data[i] >> 8));
        } else {
            const auto* data = reinterpret_cast<const std::int8_t*>(sample.data);
            for (int i = begin; i < end; ++i)
                amplitude = std::max(amplitude, std::abs(int(data[i])));
        }
    }
    // Voice volume 32, amplitude 64 and song volume 63 give 32 * 64 * 63 / 8192 = 15.
    const int level = std::min<int>(ci.volume, 64) * amplitude * lastVolume / (64 * 128);
    return std::min(level, kFullVolume);
}

std::uint8_t SoundKit::ChannelLevel(int channel, std::uint8_t value) {
    Impl& k = *impl_;
    std::lock_guard lock(k.mutex);
    if (channel < 1 || channel > 32) return 0;
    // Read before the new value is stored, so the caller gets the old level.
    const int level = k.LevelOf(channel);
    if (value != 255) k.setLevel[channel] = value;
    return static_cast<std::uint8_t>(level);
}

void SoundKit::MainOutputLevels(std::uint16_t& left, std::uint16_t& right) {
    // The display frame by its start, which no other frame of any mode shares.
    const DisplayTiming& timing = machine_.Timing();
    const HostTime now = machine_.host.Now();
    const HostTime frame = timing.FrameStart(timing.FrameAt(now));
    // Asked each time: a window whose script has run out plays on from a
    // device that holds another length of sound than the script's did.
    const HostTime latency = machine_.host.AudioLatency();
    std::lock_guard lock(impl_->mutex);
    impl_->OutputLevels(frame, now, latency, timing.rate, left, right);
}

}  // namespace quilvan

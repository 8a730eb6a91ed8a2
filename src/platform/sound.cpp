// The sound kit on libxmp. The driver image only tells the kit which card
// the user has; the card decides the output (rate, mono or stereo, 8 or 16
// bits) that libxmp mixes for and the host's sound device plays. The host
// pulls mixed blocks (its audio thread, or the headless host as its virtual
// clock moves); the program's calls change the state that the next block is
// mixed with. One mutex guards all of it, and no host call is made while it
// is held, since a host may pull from inside OpenAudio or CloseAudio.
#include "platform/sound.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "archive/items.h"
#include "platform/driver_image.h"
#include "platform/machine.h"
#include "platform/module_header.h"
#include "platform/wav_recorder.h"

namespace quilvan {

namespace {

// LoadSoundDriver's answers.
constexpr std::int16_t kDriverReady = 0, kDeviceSilent = 6, kMixingMemory = 8;
constexpr std::int16_t kBadImage = 10, kImageUnreadable = 11, kFileError = 40;

// The resources each card's driver "detects": the cards' factory settings.
struct CardResources {
    std::int16_t port;
    std::uint8_t irq, dma;
};
constexpr CardResources kCardResources[kDriverCardCount + 1] = {
    {0, 0, 0},       // no card
    {0x220, 7, 1},   // Sound Blaster 1.xx
    {0x220, 7, 1},   // Sound Blaster 2.xx
    {0x220, 5, 1},   // Sound Blaster Pro
    {0x220, 5, 5},   // Sound Blaster 16, on its 16-bit channel
    {0x240, 11, 1},  // Gravis Ultrasound
    {0x388, 10, 3},  // Pro Audio Spectrum 16
};

// The largest image the kit reads: a real-mode driver fits one 64 KB segment.
constexpr std::size_t kMaxDriverImage = 65536;
// How far back from a voice's position its sample is looked at for its level.
constexpr int kLevelWindow = 32;
constexpr int kFullVolume = 63;

// The rate asked for is in kilohertz; the CD family of rates is meant by 11, 22 and 44.
int RateInHertz(int kilohertz, int cardLimit) {
    int hz = kilohertz * 1000;
    if (kilohertz == 11 || kilohertz == 22 || kilohertz == 44) hz = kilohertz / 11 * 11025;
    return std::clamp(hz, XMP_MIN_SRATE, cardLimit);
}

// The card-menu row whose driver lies at this offset of the collection; 0 for none.
int RowAtOffset(std::int32_t offset) {
    for (int row = 1; row <= kDriverCardCount; ++row)
        if (kDriverOffsets[row] == offset) return row;
    return 0;
}

// Where the image at this offset ends at the latest: where the next image of the collection begins.
std::int64_t ImageEnd(std::int32_t offset) {
    std::int64_t end = std::int64_t(offset) + std::int64_t(kMaxDriverImage);
    for (int row = 1; row <= kDriverCardCount; ++row)
        if (kDriverOffsets[row] > offset) end = std::min<std::int64_t>(end, kDriverOffsets[row]);
    return end;
}

// Reads up to n bytes at pos; got says how many were there. False on a read error.
bool ReadSome(int fd, std::int64_t pos, std::uint8_t* buffer, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, buffer + got, n - got, pos + static_cast<std::int64_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool ReadAll(int fd, std::int64_t pos, std::uint8_t* buffer, std::size_t n) {
    std::size_t got = 0;
    return ReadSome(fd, pos, buffer, n, got) && got == n;
}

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

struct SoundKit::Impl {
    mutable std::mutex mutex;
    xmp_context ctx = nullptr;

    bool driverLoaded = false;
    AudioFormat format;

    bool moduleLoaded = false;
    const xmp_module* module = nullptr;
    // Mixing channel n (1..32) is libxmp channel levelChannel[n], -1 when the module has none.
    std::array<int, 33> levelChannel{};
    bool mixerOn = false;
    bool songOn = false;
    int amplification = 1;
    int volume = kFullVolume;

    // What the last block held.
    std::vector<std::int16_t> mix;
    // The player's state after the last block; fetched when a level is asked
    // for, since nothing but the next block changes it.
    xmp_frame_info lastFrame{};
    bool frameInfoFresh = false;
    bool lastHadMusic = false;
    int lastVolume = 0;
    // The main output levels, measured from the last block when first asked for.
    bool peaksFresh = true;
    std::uint16_t peakLeft = 0, peakRight = 0;
    std::array<int, 33> setLevel{};  // levels set by the program, -1 when none

    WavRecorder recorder;
    bool recordingFinished = false;

    bool Playing() const { return driverLoaded && moduleLoaded && mixerOn && songOn; }
    void EndSong();
    void FreeModule();
    void Mix(std::uint8_t* out, std::size_t bytes);
    int LevelOf(int channel);
    void MeasurePeaks();
};

void SoundKit::Impl::EndSong() {
    if (songOn) xmp_end_player(ctx);
    songOn = false;
    lastHadMusic = false;
}

void SoundKit::Impl::FreeModule() {
    EndSong();
    if (moduleLoaded) xmp_release_module(ctx);
    moduleLoaded = false;
    module = nullptr;
    levelChannel.fill(-1);
}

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
        if (volume != kFullVolume) ScaleVolume(mix, volume);
    } else {
        std::fill(mix.begin(), mix.end(), 0);
    }
    lastVolume = lastHadMusic ? volume : 0;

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
    peaksFresh = false;
    const std::size_t used = frames * static_cast<std::size_t>(bpf);
    std::fill(out + used, out + bytes, format.bits == 8 ? 0x80 : 0);
    if (recorder.IsOpen()) recorder.Write(out, bytes);
}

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

SoundKit::SoundKit(Machine& machine) : machine_(machine), impl_(std::make_unique<Impl>()) {
    impl_->ctx = xmp_create_context();
    impl_->levelChannel.fill(-1);
    impl_->setLevel.fill(-1);
}

SoundKit::~SoundKit() {
    Release(false);
    Impl& k = *impl_;
    // A recording asked for is there at the end, empty when no driver was ever loaded.
    if (!machine_.options.recordPath.empty() && !k.recordingFinished) {
        std::string error;
        if (!k.recorder.Open(machine_.options.recordPath, k.format, error,
                             machine_.filesInUse.Paths()) ||
            !k.recorder.Close(error))
            machine_.Report(error);
    }
    if (k.ctx) xmp_free_context(k.ctx);
}

std::int16_t SoundKit::ExpandedMemoryPresent() {
    return machine_.options.noEms ? 0 : -1;
}

std::int16_t SoundKit::LoadSoundDriver(const std::string& file, std::int32_t offset,
                                       std::int16_t rate, std::int16_t /*bufferSize*/,
                                       std::int16_t& port, std::uint8_t& irq, std::uint8_t& dma) {
    // The host's device decides its own buffer; the size asked for has no use here.
    ReleaseSoundDriver();
    Impl& k = *impl_;

    int error = 0;
    DosFile f = machine_.dos.TryOpen(file, OpenMode::Read, error);
    if (!f.IsOpen()) return static_cast<std::int16_t>(kFileError + error);
    if (::lseek(f.Handle(), offset, SEEK_SET) < 0)
        return static_cast<std::int16_t>(kFileError + errno);

    // Whatever lies there up to the next image (or the file's end) is the image.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(ImageEnd(offset) - offset));
    std::size_t got = 0;
    if (!ReadSome(f.Handle(), offset, image.data(), image.size(), got)) return kImageUnreadable;
    if (got == 0) return kBadImage;
    image.resize(got);
    f.Close();

    // Our own images name their card. Any other image is taken for the card
    // of the menu row whose place it has, so that the original collection of
    // real drivers plays with the card the user picked.
    int row = 0;
    if (!IdentifyDriverImage(image, row)) {
        const bool blank =
            std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0; });
        row = blank ? 0 : RowAtOffset(offset);
        if (row == 0) return kBadImage;
    }
    if (!k.ctx) return kMixingMemory;

    // The card the user has sets what is mixed: the rate asked for, up to the card's best.
    const DriverCard& card = kDriverCards[row];
    AudioFormat format;
    format.channels = card.channels;
    format.bits = card.bits;
    format.rate = RateInHertz(rate & 0xFF, card.rate);
    const CardResources& found = kCardResources[row];
    if (port == -1) port = found.port;
    if (irq == 255) irq = found.irq;
    if (dma == 255) dma = found.dma;

    {
        std::lock_guard lock(k.mutex);
        k.format = format;
        k.volume = kFullVolume;
        k.mix.clear();
        k.peaksFresh = false;
        if (!machine_.options.recordPath.empty() && !k.recordingFinished && !k.recorder.IsOpen()) {
            std::string why;
            if (!k.recorder.Open(machine_.options.recordPath, format, why,
                                 machine_.filesInUse.Paths())) {
                k.recordingFinished = true;
                machine_.Fail(why);
            }
            machine_.filesInUse.Add(machine_.options.recordPath);
        }
    }
    if (!machine_.host.OpenAudio(format, *this)) return kDeviceSilent;
    std::lock_guard lock(k.mutex);
    k.driverLoaded = true;
    return kDriverReady;
}

void SoundKit::ReleaseSoundDriver() {
    Release(true);
}

void SoundKit::Release(bool fromProgram) {
    Impl& k = *impl_;
    {
        std::lock_guard lock(k.mutex);
        if (!k.driverLoaded) return;
    }
    // The device plays out what was due before it goes.
    machine_.host.CloseAudio();
    std::string error;
    bool failed = false;
    {
        std::lock_guard lock(k.mutex);
        k.FreeModule();
        k.mixerOn = false;
        k.driverLoaded = false;
        k.lastHadMusic = false;
        k.mix.clear();
        k.peaksFresh = false;
        if (k.recorder.IsOpen()) {
            k.recordingFinished = true;
            failed = !k.recorder.Close(error);
        }
    }
    if (failed) {
        if (fromProgram) machine_.Fail(error);
        machine_.Report(error);
    }
}

void SoundKit::LoadModule(int handle, std::int32_t offset, std::int16_t& options,
                          ModuleHeaderBytes& header) {
    // Keeping the module in expanded memory (options 1 on the way in) has no
    // counterpart here; the module is held in ordinary memory either way.
    Impl& k = *impl_;
    {
        std::lock_guard lock(k.mutex);
        k.FreeModule();
    }

    // Nothing to read (no open file, an empty one, an offset past its end)
    // leaves nothing to recognise; a read that fails part way leaves a torn module.
    struct stat st {};
    if (handle < 0 || ::fstat(handle, &st) != 0 || offset < 0 || offset >= st.st_size) {
        options = kLoadUnknownType;
        return;
    }
    const std::int64_t length = st.st_size - offset;
    if (length > kMaxModuleBytes) {
        options = kLoadOutOfMemory;
        return;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        options = kLoadOutOfMemory;
        return;
    }
    if (!ReadAll(handle, offset, bytes.data(), bytes.size())) {
        options = kLoadCorrupt;
        return;
    }

    std::lock_guard lock(k.mutex);
    if (!k.ctx) {
        options = kLoadOutOfMemory;
        return;
    }
    const int result =
        xmp_load_module_from_memory(k.ctx, bytes.data(), static_cast<long>(bytes.size()));
    if (result != 0) {
        const bool gdm = HasGdmSignature(bytes);
        if (result == -XMP_ERROR_FORMAT)
            options = !gdm                    ? kLoadUnknownType
                      : HasGdmFormatId(bytes) ? kLoadCorrupt
                                              : kLoadBadFormatId;
        else if (result == -XMP_ERROR_SYSTEM && xmp_syserrno() == ENOMEM)
            options = kLoadOutOfMemory;
        else
            options = kLoadCorrupt;
        return;
    }
    xmp_module_info info{};
    xmp_get_module_info(k.ctx, &info);
    k.module = info.mod;
    k.moduleLoaded = true;

    ChannelMap map = IdentityChannels();
    header = HasGdmSignature(bytes) ? GdmHeaderOf(bytes) : HeaderFromModule(*info.mod, map);
    k.levelChannel.fill(-1);
    int n = 0;
    for (int i = 0; i < kPanningMapSize; ++i)
        if (header[kPanningMapAt + i] != kChannelUnused) k.levelChannel[++n] = map[i];
    options = kLoadOk;
}

void SoundKit::ReleaseModule() {
    std::lock_guard lock(impl_->mutex);
    impl_->FreeModule();
}

std::int32_t SoundKit::StartMixer(std::int16_t /*channels*/, std::int16_t amplification) {
    // libxmp mixes as many voices as the module needs; the count asked for
    // is the program's own business (its level meters).
    Impl& k = *impl_;
    std::lock_guard lock(k.mutex);
    if (!k.driverLoaded) return 0;
    k.mixerOn = true;
    k.amplification = std::clamp<int>(amplification, 0, 3);
    if (k.songOn) xmp_set_player(k.ctx, XMP_PLAYER_AMP, k.amplification);
    return k.format.rate;
}

void SoundKit::StopMixer() {
    std::lock_guard lock(impl_->mutex);
    impl_->mixerOn = false;
}

void SoundKit::StartSong() {
    Impl& k = *impl_;
    std::lock_guard lock(k.mutex);
    if (!k.moduleLoaded || !k.driverLoaded) return;
    k.EndSong();
    if (xmp_start_player(k.ctx, k.format.rate, k.format.channels == 1 ? XMP_FORMAT_MONO : 0) != 0)
        return;
    k.songOn = true;
    xmp_set_player(k.ctx, XMP_PLAYER_AMP, k.amplification);
    // Channels sit where the module's panning puts them, hard left is hard left.
    xmp_set_player(k.ctx, XMP_PLAYER_MIX, 100);
}

void SoundKit::StopSong() {
    std::lock_guard lock(impl_->mutex);
    impl_->EndSong();
}

std::uint8_t SoundKit::SetSongVolume(std::uint8_t volume) {
    std::lock_guard lock(impl_->mutex);
    impl_->volume = std::min<int>(volume, kFullVolume);
    return static_cast<std::uint8_t>(impl_->volume);
}

std::uint8_t SoundKit::SongOrderPosition(std::uint8_t position) {
    Impl& k = *impl_;
    std::lock_guard lock(k.mutex);
    if (!k.songOn) return 0;
    if (position != 255 && position < k.module->len) {
        // The levels stay those of what was mixed.
        if (k.lastHadMusic && !k.frameInfoFresh) {
            xmp_get_frame_info(k.ctx, &k.lastFrame);
            k.frameInfoFresh = true;
        }
        xmp_set_position(k.ctx, position);
    }
    xmp_frame_info info;
    xmp_get_frame_info(k.ctx, &info);
    return static_cast<std::uint8_t>(info.pos);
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

AudioFormat SoundKit::Format() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->format;
}

bool SoundKit::DriverLoaded() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->driverLoaded;
}

int SoundKit::SongVolume() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->volume;
}

void SoundKit::Pull(std::uint8_t* out, std::size_t bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->Mix(out, bytes);
}

}  // namespace quilvan

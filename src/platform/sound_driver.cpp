// The driver: which card the user has, and the host's sound device opened for it.
#include "platform/sound_impl.h"

#include <algorithm>
#include <cerrno>

#include "platform/driver_image.h"
#include "platform/machine.h"
#include "platform/native_file.h"

namespace quilvan {

using namespace sound_detail;

namespace {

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

}  // namespace

namespace sound_detail {

bool ReadSome(int fd, std::int64_t pos, std::uint8_t* buffer, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
        const long r = native::ReadAt(fd, buffer + got, n - got, pos + static_cast<std::int64_t>(got));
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

}  // namespace sound_detail

std::int16_t SoundKit::LoadSoundDriver(const std::string& file, std::int32_t offset,
                                       std::int16_t rate, std::int16_t /*bufferSize*/,
                                       std::int16_t& port, std::uint8_t& irq, std::uint8_t& dma) {
    // The host's device decides its own buffer; the size asked for has no use here.
    ReleaseSoundDriver();
    Impl& k = *impl_;

    int error = 0;
    DosFile f = machine_.dos.TryOpen(file, OpenMode::Read, error);
    if (!f.IsOpen()) return static_cast<std::int16_t>(kFileError + error);
    if (offset < 0) return static_cast<std::int16_t>(kFileError + EINVAL);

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
        k.ForgetOutput();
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

}  // namespace quilvan

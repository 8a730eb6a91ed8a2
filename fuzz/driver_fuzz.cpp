// Driver identification: an image read on its own, and the sound kit's
// LoadSoundDriver over a collection that holds it at one of the card-menu
// rows' offsets (or at none).
#include <algorithm>

#include "archive/items.h"
#include "platform/driver_image.h"
#include "readers.h"

namespace quilvan::fuzz {

namespace {
constexpr const char* kCollection = "DRIVERS.TMP";
// An offset that is no row's: whatever lies there must name its own card.
constexpr std::int32_t kNoRowsOffset = 5000;
}  // namespace

void FuzzDriver(Input in) {
    ClearWorkDirectory();
    DriverImageInfo info;
    std::string error;
    const bool read = ReadDriverImage(in, info, error);
    int row = 0;
    QUILVAN_FUZZ_CHECK(IdentifyDriverImage(in, row) == read, "the two readers disagree");
    if (read) {
        // Everything in an image follows from its card, so a recognised image
        // is exactly the one we make for that card.
        QUILVAN_FUZZ_CHECK(row == info.cardRow && row >= 1 && row <= kDriverCardCount, "card id");
        const Bytes made = MakeDriverImage(row);
        QUILVAN_FUZZ_CHECK(std::size_t(info.length) == made.size() && made.size() <= in.size() &&
                               std::equal(made.begin(), made.end(), in.begin()),
                           "an image other than the card's own was recognised");
    } else {
        QUILVAN_FUZZ_CHECK(!error.empty(), "a refusal without a reason");
    }

    const int place = static_cast<int>(in.size() % (kDriverCardCount + 1));
    const std::int32_t offset = place == 0 ? kNoRowsOffset : kDriverOffsets[place];
    WriteWorkFile(kCollection, in, offset);
    FuzzMachine fm;
    SoundKit& kit = fm.machine.sound;
    std::int16_t port = -1;
    std::uint8_t irq = 255, dma = 255;
    const std::int16_t code = kit.LoadSoundDriver(kCollection, offset, 44, 4096, port, irq, dma);
    const bool blank = std::all_of(in.begin(), in.end(), [](std::uint8_t b) { return b == 0; });
    const int card = read ? row : (blank ? 0 : place);
    if (card == 0) {
        QUILVAN_FUZZ_CHECK(code == 10 && !kit.DriverLoaded(),
                           "an unrecognised image must be code 10");
        return;
    }
    QUILVAN_FUZZ_CHECK(code == 0 && kit.DriverLoaded(), "a driver in its place must load");
    const AudioFormat f = kit.Format();
    QUILVAN_FUZZ_CHECK(f.channels == kDriverCards[card].channels &&
                           f.bits == kDriverCards[card].bits && f.rate <= kDriverCards[card].rate &&
                           f.rate > 0,
                       "the output of another card");
    QUILVAN_FUZZ_CHECK(port != -1 && irq != 255 && dma != 255,
                       "the detected resources are written back");
    kit.ReleaseSoundDriver();
    QUILVAN_FUZZ_CHECK(!kit.DriverLoaded(), "the driver stays after its release");
}

std::vector<Seed> DriverSeeds() {
    std::vector<Seed> seeds;
    for (int row = 1; row <= kDriverCardCount; ++row) {
        Bytes image = MakeDriverImage(row);
        seeds.push_back({"card-" + std::to_string(row) + ".drv", image});
        image.resize(image.size() + 40, 0);  // the padding up to the next image
        seeds.push_back({"card-" + std::to_string(row) + "-padded.drv", image});
    }
    Bytes wrongSum = MakeDriverImage(4);
    wrongSum.back() ^= 1;
    seeds.push_back({"wrong-checksum.drv", wrongSum});
    seeds.push_back({"zeros.drv", Bytes(64, 0)});
    const char foreign[] = "\xE9\x10\x00MSE driver of another kit";
    seeds.push_back({"foreign.drv", Bytes(foreign, foreign + sizeof foreign - 1)});
    return seeds;
}

}  // namespace quilvan::fuzz

// The sound kit mixing a module as a musicdisk plays it, set up as floor_xmp
// sets up libxmp alone: SECONDS of MODULE on the Sound Blaster 16 (44,100 Hz
// 16-bit stereo), pulled in blocks of 512 frames as the headless host pulls.
// With --meters the main output levels are read once a display frame, as a
// meter screen reads them.
//
//   kit_mix [--meters] MODULE SECONDS      (exit 0, or 2 with a line on stderr)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/driver_image.h"
#include "platform/machine.h"

namespace {

using namespace quilvan;

constexpr int kRate = 44100, kBlockFrames = 512;

// Its own function, so that an instruction count can take the mixing alone
// (callgrind --toggle-collect=MixSeconds).
__attribute__((noinline)) void MixSeconds(SoundKit& kit, double seconds, bool meters) {
    std::vector<std::uint8_t> block(kBlockFrames * 4);
    long sinceFrame = 0;
    for (long done = 0; done < static_cast<long>(seconds * kRate); done += kBlockFrames) {
        kit.Pull(block.data(), block.size());
        // 70 display frames a second, each reading its slices.
        for (sinceFrame += kBlockFrames * 70; meters && sinceFrame >= kRate; sinceFrame -= kRate)
            for (int i = 0; i < SoundKit::kOutputSlices; ++i) {
                std::uint16_t left = 0, right = 0;
                kit.MainOutputLevels(left, right);
            }
    }
}

int Fail(const char* what, const char* why) {
    std::fprintf(stderr, "%s: %s\n", what, why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bool meters = argc > 1 && std::strcmp(argv[1], "--meters") == 0;
    if (argc != 3 + meters) return Fail("usage", "kit_mix [--meters] MODULE SECONDS");
    const char* module = argv[1 + meters];
    const double seconds = std::atof(argv[2 + meters]);
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("quilvan-kit-mix-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        const std::vector<std::uint8_t> drivers = MakeDriverImage(4);
        std::ofstream(dir / "DRIVERS", std::ios::binary)
            .write(reinterpret_cast<const char*>(drivers.data()), std::streamsize(drivers.size()));
    }
    HeadlessHost host({});
    MachineOptions options;
    options.directory = dir;
    Machine machine(host, options);
    SoundKit& kit = machine.sound;
    std::int16_t port = -1;
    std::uint8_t irq = 255, dma = 255;
    const bool driver = kit.LoadSoundDriver("DRIVERS", 0, 44, 4096, port, irq, dma) == 0;
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!driver) return Fail("DRIVERS", "the kit does not load the Sound Blaster 16");
    const int fd = ::open(module, O_RDONLY);
    if (fd < 0) return Fail(module, std::strerror(errno));
    std::int16_t result = 1;
    ModuleHeaderBytes header{};
    kit.LoadModule(fd, 0, result, header);
    ::close(fd);
    if (result != 0) return Fail(module, "the kit does not play it");
    kit.StartMixer(32, 1);
    kit.StartSong();
    MixSeconds(kit, seconds, meters);
    return 0;
}

// Module loading: any file handed to the sound kit's LoadModule through
// libxmp, the ModuleHeader it fills and the channel count the program takes
// from it; a module that loads is played for a few blocks on one of the
// cards' outputs, moved in its order list, and shown in the level meters.
#include <algorithm>

#include "demo/gdm.h"
#include "demo/music.h"
#include "effects/effects.h"
#include "music/music.h"
#include "platform/driver_image.h"
#include "platform/module_header.h"
#include "readers.h"

namespace quilvan::fuzz {

namespace {

constexpr const char* kDriver = "DRIVER.TMP";
constexpr const char* kModule = "SONG.GDM";

void PullBlocks(SoundKit& kit, int blocks) {
    Bytes block(512 * static_cast<std::size_t>(kit.Format().BytesPerFrame()));
    for (int i = 0; i < blocks; ++i) {
        kit.Pull(block.data(), block.size());
        for (int c = 1; c <= 32; ++c)
            QUILVAN_FUZZ_CHECK(kit.ChannelLevel(c, 255) <= 63, "channel level above 63");
    }
}

}  // namespace

void FuzzModule(Input in) {
    ClearWorkDirectory();
    // Every card's output format gets its turn.
    const int card = static_cast<int>(in.size() % kDriverCardCount) + 1;
    WriteWorkFile(kDriver, MakeDriverImage(card));
    WriteWorkFile(kModule, in);
    FuzzMachine fm;
    Machine& m = fm.machine;
    State& s = fm.s();
    SoundKit& kit = m.sound;
    std::int16_t port = -1;
    std::uint8_t irq = 255, dma = 255;
    QUILVAN_FUZZ_CHECK(kit.LoadSoundDriver(kDriver, 0, 44, 4096, port, irq, dma) == 0,
                       "the driver");

    int error = 0;
    DosFile file = m.dos.TryOpen(kModule, OpenMode::Read, error);
    QUILVAN_FUZZ_CHECK(file.IsOpen(), "the module file");
    std::int16_t options = 1;
    kit.LoadModule(file.Handle(), 0, options, s.ModuleHeader);
    file.Close();
    QUILVAN_FUZZ_CHECK(options >= kLoadOk && options <= kLoadOutOfMemory,
                       "a load result outside the table");
    if (in.empty()) QUILVAN_FUZZ_CHECK(options == kLoadUnknownType, "an empty file");
    if (options != kLoadOk) {
        QUILVAN_FUZZ_CHECK(kit.SongOrderPosition(255) == 0, "a failed load left a song behind");
        PullBlocks(kit, 1);
        return;
    }
    if (HasGdmSignature(in)) {
        for (std::size_t i = 0; i < std::size_t(kModuleHeaderSize); ++i)
            QUILVAN_FUZZ_CHECK(
                s.ModuleHeader[i] == (i < in.size() && i < std::size_t(kGdmHeaderSize) ? in[i] : 0),
                "a GDM's header is its own first 157 bytes");
    }
    s.ChannelsInUse = CountChannelsInUse(s.ModuleHeader);
    QUILVAN_FUZZ_CHECK(s.ChannelsInUse >= 0 && s.ChannelsInUse <= 32, "channels in use");

    kit.StartMixer(s.ChannelsInUse, 1);
    kit.StartSong();
    kit.SetSongVolume(63);
    s.MusicLoaded = 1;
    PullBlocks(kit, 3);
    const std::uint8_t position = kit.SongOrderPosition(255);
    kit.SongOrderPosition(static_cast<std::uint8_t>(position + 1));
    kit.SongOrderPosition(254);
    PullBlocks(kit, 2);

    // Silence at volume 0, whatever the module does.
    kit.SetSongVolume(0);
    // The main levels look back a display frame (up to 735 sample frames).
    PullBlocks(kit, 2);
    std::uint16_t left = 1, right = 1;
    kit.MainOutputLevels(left, right);
    QUILVAN_FUZZ_CHECK(left == 0 && right == 0, "sound at volume 0");
    kit.SetSongVolume(63);

    // The meters run until the (empty) script has nothing more to give.
    m.SetVideoMode(VideoMode::Vga320x200);
    QUILVAN_FUZZ_CHECK(ExitCodeOf([&] { LevelMetersLow(fm.p()); }) == kExitScriptEnded,
                       "the level meters");

    kit.StopSong();
    kit.StopMixer();
    kit.ReleaseModule();
    kit.ReleaseSoundDriver();
}

std::vector<Seed> ModuleSeeds() {
    std::vector<Seed> seeds;
    for (const demo::DemoTune& tune : demo::ComposeDemoTunes())
        seeds.push_back({tune.fileName, demo::WriteGdm(tune.module)});
    for (int channels : {1, 4, 32})
        seeds.push_back({"tiny-" + std::to_string(channels) + ".gdm",
                         demo::WriteGdm(demo::MakeTinyModule(channels))});

    // A Protracker module of our own: one pattern, one looped sample.
    Bytes mod(20 + 31 * 30 + 2 + 128 + 4, 0);
    const char title[] = "quilvan fuzz seed";
    std::copy(title, title + sizeof title - 1, mod.begin());
    std::uint8_t* sample = mod.data() + 20;
    sample[23] = 32;  // 32 words
    sample[25] = 64;  // volume
    sample[29] = 32;  // loop length in words
    mod[950] = 1;
    mod[951] = 127;
    const char tag[] = "M.K.";
    std::copy(tag, tag + 4, mod.begin() + 1080);
    Bytes pattern(64 * 4 * 4, 0);
    for (int row = 0; row < 64; row += 8)
        for (int channel = 0; channel < 4; ++channel) {
            std::uint8_t* cell = pattern.data() + (row * 4 + channel) * 4;
            cell[0] = 0x01, cell[1] = 0xAC, cell[2] = 0x10;
        }
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 64; ++i)
        mod.push_back(static_cast<std::uint8_t>(i % 32 < 16 ? 0x60 : 0xA0));
    seeds.push_back({"tiny.mod", mod});
    return seeds;
}

}  // namespace quilvan::fuzz

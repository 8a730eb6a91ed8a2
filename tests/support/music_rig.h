#pragma once
// A musicdisk directory with the driver collection and a few tiny modules,
// and a program on the headless host that runs in it.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/items.h"
#include "control/screen.h"
#include "music/music.h"
#include "support/rig.h"
#include "support/sound_fixtures.h"

namespace quilvan::test {

struct MusicRig {
    TempDir dir;
    std::unique_ptr<Rig> rig;

    // QUILVAN.DAT with the drivers, QUILVAN.GDM (2 channels, 4 orders) and
    // SONG2.GDM (3 channels, 2 orders).
    explicit MusicRig(MachineOptions options = {}, bool highResolution = false) {
        WriteFile(dir / "QUILVAN.DAT", DriverDisk());
        WriteFile(dir / "QUILVAN.GDM", TinyGdm(2, 4));
        WriteFile(dir / "SONG2.GDM", TinyGdm(3, 2));
        options.directory = dir.path();
        rig = std::make_unique<Rig>(options);
        s().DriverOffset = kDriverOffsets[4];
        if (highResolution) {
            s().SvgaOk = s().MouseOk = kTrue;
            m().gfx.SetMode640();
            m().gfx.MouseEnter();
        } else {
            m().SetVideoMode(VideoMode::Vga320x200);
        }
    }
    Program& p() { return rig->program; }
    State& s() { return rig->program.state; }
    Machine& m() { return rig->machine; }
    SoundKit& kit() { return rig->machine.sound; }

    // The driver loaded and QUILVAN.GDM playing, as after the start-up.
    void StartMusic() {
        LoadDriverForCard(p());
        LoadSong(p(), "QUILVAN.GDM", 1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) WaitFrame(p());
    }
    // One block as the device would get it next.
    std::vector<std::uint8_t> Pull() {
        std::vector<std::uint8_t> out(512 * kit().Format().BytesPerFrame());
        kit().Pull(out.data(), out.size());
        return out;
    }
    bool Silent(const std::vector<std::uint8_t>& block) {
        const std::uint8_t zero = kit().Format().bits == 8 ? 0x80 : 0;
        for (std::uint8_t b : block)
            if (b != zero) return false;
        return true;
    }
    std::string Row(int r) { return std::string(m().display.TextRow(r)); }
};

}  // namespace quilvan::test

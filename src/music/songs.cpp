// The sound driver for the chosen card, the songs (load, start, fade out) and
// the way out of graphics that every fatal message of the music takes.
#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "control/screen.h"
#include "music/music.h"
#include "platform/native_file.h"
#include "platform/safe_output.h"

namespace quilvan {

namespace {

// BASIC's STR$: a blank where a plus sign would be, nothing after.
std::string WithCode(const char* text, std::int16_t code) {
    return std::string(text) + (code >= 0 ? " " : "") + std::to_string(code);
}

[[noreturn]] void FatalLine(Program& p, const std::string& line) {
    p.machine.dos.PrintLine(line);
    p.machine.Exit(kExitFatalMessage);
}

}  // namespace

std::string DriverErrorMessage(std::int16_t code) {
    switch (code) {
        case 1:
            return "Base I/O address autodetection failure";
        case 2:
            return "IRQ level autodetection failure";
        case 3:
            return "DMA channel autodetection failure";
        case 4:
            return "DMA channel not supported";
        case 6:
            return "Sound device does not respond";
        case 7:
            return "Memory control blocks destroyed";
        case 8:
            return "Insufficient memory for mixing buffers";
        case 9:
            return "Insufficient memory for MSE file";
        case 10:
            return "MSE has invalid identification string (corrupt/non-existant)";
        case 11:
            return "MSE disk read failure";
        case 12:
            return "MVSOUND.SYS not loaded (required for PAS use)";
        default:
            return WithCode("Unknown error on MSE startup", code);
    }
}

std::string LoadErrorMessage(std::int16_t code) {
    switch (code) {
        case 1:
            return "Module is corrupt";
        case 2:
            return "Could not autodetect module type";
        case 3:
            return "Bad format ID";
        case 4:
            return "Out of memory";
        case 5:
            return "Cannot unpack samples";
        case 6:
            return "AdLib samples not supported";
        default:
            return WithCode("Unknown Load Error:", code);
    }
}

std::string ModuleNameProblem(const std::string& name) {
    if (name.empty()) return "is empty";
    if (name == "." || name == "..") return "names a directory";
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) return "holds a control character";
        // The backslash too: on the musicdisk's own system it separated directories.
        if (c == '/' || c == '\\') return "has a directory part";
    }
    return {};
}

std::int16_t CountChannelsInUse(const ModuleHeaderBytes& header) {
    std::int16_t count = 0;
    for (int i = 81; i < 81 + 32; ++i)
        if (header[i] != 255) ++count;
    return count;
}

void LeaveGraphics(Program& p) {
    Machine& m = p.machine;
    if (HighResolution(p)) {
        m.gfx.MouseExit();
        m.gfx.SetTextMode();
    } else {
        // Mode 0 is the 40-column text screen; WIDTH 80 then gives the 80x25 one.
        m.SetVideoMode(VideoMode::Text80x25);
    }
}

void LoadDriverForCard(Program& p) {
    Machine& m = p.machine;
    // Shrinking the far heap to hand DOS memory for the driver has no
    // counterpart: the kit takes what it needs.
    ExtractItem(p, 7);
    std::int16_t port = -1;
    std::uint8_t irq = 255, dma = 255;
    const std::int16_t code =
        m.sound.LoadSoundDriver(kTempFile, p.state.DriverOffset, 44, 4096, port, irq, dma);
    if (code != 0) {
        // The driver was read from the temporary file, a copy of item 7: the
        // line says where the broken collection really is.
        if (code == 10 || code == 11)
            m.Report(native::Utf8Of(m.dos.PathOf(m.dos.FindName(kDataFile))) +
                     ": item 7 (the sound driver collection): " +
                     (code == 10 ? "no driver image at byte " +
                                       std::to_string(p.state.DriverOffset) + " of the item"
                                 : std::string("cannot be read")));
        LeaveGraphics(p);
        FatalLine(p, DriverErrorMessage(code));
    }
    if (m.sound.ExpandedMemoryPresent() == 0) {
        LeaveGraphics(p);
        FatalLine(p, "EMS is required to play the music.  Please install EMS driver.");
    }
}

void LoadSong(Program& p, const std::string& fileName, std::int16_t amplification) {
    Machine& m = p.machine;
    State& s = p.state;
    SoundKit& kit = m.sound;
    if (s.MusicLoaded == 1) {
        FadeOutSong(p);
        kit.StopSong();
        kit.StopMixer();
        kit.ReleaseModule();
    }
    if (kit.ExpandedMemoryPresent() == 0) {
        m.gfx.MouseExit();
        m.gfx.SetTextMode();
        FatalLine(p, "EMS is required to play the music.  Install driver.");
    }

    // The names come from a disk someone else made: it may name files in its
    // own directory and nowhere else. Nothing is opened for any other name;
    // the kit would have had nothing to recognise, so it gets the line of a
    // module whose type could not be told.
    const std::string problem = ModuleNameProblem(fileName);
    if (!problem.empty()) {
        m.Report("the module name \"" + Shown(fileName) + "\" " + problem +
                 "; a musicdisk may only name files in its own directory, so it is not opened");
        m.gfx.MouseExit();
        m.gfx.SetTextMode();
        FatalLine(p, LoadErrorMessage(kLoadUnknownType));
    }

    // Opened for reading only: the musicdisk once opened it for writing too,
    // which left an empty file behind for every module that was missing.
    // The kit is handed whatever the open gave, and its answer picks the line.
    // DOS found QUILVAN.GDM as quilvan.gdm too, and so does this.
    const std::string found = m.dos.FindName(fileName);
    int error = 0;
    DosFile module = m.dos.TryOpen(found, OpenMode::Read, error);
    std::int16_t options = 1;
    kit.LoadModule(module.Handle(), 0, options, s.ModuleHeader);
    if (options != 0) {
        const std::string path = native::Utf8Of(m.dos.PathOf(found));
        const std::int64_t size = module.IsOpen() ? module.Size() : 0;
        if (!module.IsOpen())
            m.Report(path + ": cannot open: " + Dos::OpenErrorText(error));
        else if (options == kLoadOutOfMemory && size > kMaxModuleBytes)
            m.Report(path + ": cannot load the module: it has " + std::to_string(size) +
                     " bytes, and the player loads modules of at most " +
                     std::to_string(kMaxModuleBytes) + " bytes");
        else
            m.Report(path + ": cannot load the module");
        m.gfx.MouseExit();
        m.gfx.SetTextMode();
        if (options == kLoadOutOfMemory) {
            kit.ReleaseSoundDriver();
            m.display.TextClear();
        }
        FatalLine(p, LoadErrorMessage(options));
    }
    s.ChannelsInUse = CountChannelsInUse(s.ModuleHeader);
    module.Close();

    kit.StartMixer(s.ChannelsInUse, amplification);
    kit.StartSong();
    kit.SetSongVolume(63);
    s.MusicLoaded = 1;
}

void FadeOutSong(Program& p) {
    const State& s = p.state;
    if (s.MusicPaused) return;
    Display& d = p.machine.display;
    for (int i = 0; i < 64; ++i) {
        WaitFrame(p);
        if (s.FadeScreenWithMusic) {
            d.Out(0x3C8, 0);
            for (int c = 0; c < 256; ++c)
                for (std::int16_t saved : {s.PalR[c], s.PalG[c], s.PalB[c]})
                    d.Out(0x3C9, static_cast<std::uint8_t>(saved - i > 0 ? saved - i : 0));
        }
        p.machine.sound.SetSongVolume(static_cast<std::uint8_t>(63 - i));
    }
}

}  // namespace quilvan

// The checks of the machine, the start-up report and the choice of interface.
#include <cctype>

#include "control/startup.h"

namespace quilvan {
namespace {

// Probes the machine, prints what was found and settles the screen mode. CheckEnvironment has to
// run first, because it fills the processor, video memory, SvgaOk and MouseOk values that the
// other two steps read from the shared state. An old processor or absent expanded memory leads to
// an exit, while a weak video card or a missing mouse only costs the 640x480 mode.
constexpr const char* kInstead = "Musicdisk will run in 320x200x256 instead.";

}  // namespace

// 386 becomes " 386 ", so the report line reads " 386  detected." with two blanks before the word.
std::string FormatNumber(long value) {
    // As BASIC prints a number: a blank where a plus sign would be, one blank after.
    return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " ";
}

bool VgaForced(const std::string& commandTail) {
    std::size_t i = commandTail.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    // Three characters after the leading blanks decide, in either letter case: "vga" and "VGAX"
    // both force the mode, "/VGA" does not.
    std::string head = commandTail.substr(i, 3);
    for (char& c : head)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return head == "VGA";
}

void CheckEnvironment(Program& p) {
    State& s = p.state;
    GraphicsKit& gfx = p.machine.gfx;
    Dos& dos = p.machine.dos;
    gfx.SetTextMode();
    s.CpuType = static_cast<std::int16_t>(gfx.DetectCpu());
    if (s.CpuType < 386) {
        dos.PrintLine("Sorry, this musicdisk requires a 80386 or better processor.");
        p.machine.Exit(kExitFatalMessage);
    }
    if (p.machine.sound.ExpandedMemoryPresent() != -1) {
        dos.PrintLine("Sorry, approximately 1 meg of EMS is required.  Install driver");
        p.machine.Exit(kExitFatalMessage);
    }
    const int code = gfx.DetectVideoChipset();
    // Starts true and is only cleared by the two checks below, so a card that fails both prints
    // both refusals.
    s.SvgaOk = kTrue;
    if (code < 1 || code > 20) {
        dos.PrintLine("Sorry, unable to identify video card or it is not a SuperVGA video adapter.");
        dos.PrintLine(kInstead);
        s.SvgaOk = kFalse;
    }
    s.VideoMemK = static_cast<std::int16_t>(gfx.GetVideoMemory());
    if (s.VideoMemK < 512) {
        dos.PrintLine("Sorry, this musicdisk requires a SVGA card with at least 512K of memory.");
        dos.PrintLine(kInstead);
        s.SvgaOk = kFalse;
    }
    if (gfx.DetectMouse() < 1) {
        dos.PrintLine("Sorry, no compatible mouse found.");
        dos.PrintLine(kInstead);
        s.MouseOk = kFalse;
    } else {
        s.MouseOk = kTrue;
    }
}

void PrintReport(Program& p) {
    Dos& dos = p.machine.dos;
    dos.PrintLine("Quilvan musicdisk");
    dos.PrintLine("Code:  Corvane/Ostrel");
    dos.PrintLine("Libraries used:");
    dos.PrintLine("SVGAQB by Zephyr Software");
    dos.PrintLine("BWSB by Brennick/KVR");
    dos.PrintLine(FormatNumber(p.state.CpuType) + " detected.");
    dos.PrintLine(FormatNumber(p.state.VideoMemK) + "K of video memory detected.");
}

void DecideMode(Program& p) {
    State& s = p.state;
    if (!s.SvgaOk || VgaForced(p.machine.dos.CommandTail()) || !s.MouseOk) {
        // Folds the forced mode and the missing mouse into SvgaOk, which from here on tells the
        // chosen mode by itself.
        s.SvgaOk = kFalse;
        p.machine.dos.PrintLine("Musicdisk will run in 320x200x256.");
    } else {
        p.machine.dos.PrintLine("Musicdisk will run in SuperVGA 640x480x256 with mouse support.");
    }
}

}  // namespace quilvan

// The end every run shares, however the program stopped: its own quit, a
// fatal message, the machine stopping it, a closed window or a script that
// ran out.
#include <exception>
#include <string>

#include "control/startup.h"

namespace quilvan {

int RunMusicdiskAndRestore(Program& p) {
    Machine& machine = p.machine;
    int code = kExitNormal;
    try {
        RunMusicdisk(p);
    } catch (const ProgramExit& e) {
        code = e.code;
    } catch (const std::exception& e) {
        machine.Report(std::string("internal error: ") + e.what());
        code = kExitMachineStopped;
    }
    // Every end leaves the display in text mode and the sound driver released.
    try {
        if (machine.display.Mode() != VideoMode::Text80x25) machine.gfx.SetTextMode();
        machine.sound.FinishRecording();
        machine.Sync();
    } catch (const ProgramExit& e) {
        // A recording that could not be finished is a machine error of its own.
        if (code == kExitNormal) code = e.code;
    }
    return code;
}

std::string EndMessage(const Machine& machine, int code) {
    const std::vector<Machine::Line>& lines = machine.LastLines();
    auto lastOf = [&](bool reported, std::size_t before) {
        for (std::size_t i = before; i-- > 0;)
            if (lines[i].reported == reported) return i;
        return lines.size();
    };
    if (code == kExitMachineStopped) {
        const std::size_t i = lastOf(true, lines.size());
        return i < lines.size() ? lines[i].text : std::string();
    }
    if (code != kExitFatalMessage) return {};
    const std::size_t fatal = lastOf(false, lines.size());
    if (fatal == lines.size()) return {};
    std::string text = lines[fatal].text;
    const std::size_t previous = lastOf(false, fatal);
    for (std::size_t i = previous == lines.size() ? 0 : previous + 1; i < fatal; ++i)
        text += "\n" + lines[i].text;
    return text;
}

}  // namespace quilvan

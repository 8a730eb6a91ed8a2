// quilvan in a web page (the web host, src/host/web): the page has put the disk's files into the memory
// file system and passes the command line its address asked for.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "control/media_controls.h"
#include "control/options.h"
#include "control/startup.h"
#include "host/script.h"
#include "archive/archive.h"
#include "host/web/web_host.h"
#include "platform/dos.h"
#include "platform/screenshot.h"

using namespace quilvan;

namespace {
WebHost* gHost = nullptr;
std::function<Screen()> gScreen;
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void quilvan_web_pointer(double x, double y, double width, double height) {
    if (gHost) gHost->PagePointer(x, y, width, height);
}

EMSCRIPTEN_KEEPALIVE void quilvan_web_button(int down, int button) {
    if (gHost && (button == 1 || button == 2)) gHost->PageButton(down != 0, button);
}

// modifiers: 1 Shift, 2 Ctrl, 4 left Alt, 8 Caps Lock, 16 Num Lock.
EMSCRIPTEN_KEEPALIVE void quilvan_web_key(int down, int usage, int symbol, int character, int modifiers) {
    if (!gHost) return;
    KeyPress k;
    k.usage = usage;
    k.symbol = symbol;
    k.shift = modifiers & 1;
    k.ctrl = modifiers & 2;
    k.leftAlt = modifiers & 4;
    k.caps = modifiers & 8;
    k.numLock = modifiers & 16;
    gHost->PageKey(down != 0, k, character);
}

// An action of the page's Media Session (a MediaRequest's number).
EMSCRIPTEN_KEEPALIVE void quilvan_web_media(int request) {
    if (gHost) gHost->PageMediaRequest(request);
}

void quilvan_js_media_art(const std::uint8_t* rgb, int width, int height);

EMSCRIPTEN_KEEPALIVE const float* quilvan_web_audio_pull(int frames) {
    static float silence[2 * 16384];
    if (!gHost || frames > 16384) return silence;
    return gHost->PullAudio(frames);
}

// The screen as it is now, handed to the page as a screenshot.
EMSCRIPTEN_KEEPALIVE int quilvan_web_frame() {
    if (!gScreen) return 0;
    return WriteScreenshot(".frame", gScreen()).empty() ? 1 : 0;
}
}

int main(int argc, char** argv) {
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), cl, error)) {
        std::fprintf(stderr, "quilvan: %s\n", error.c_str());
        return kExitMachineStopped;
    }
    std::vector<ScriptCommand> script;
    if (!cl.scriptPath.empty()) {
        // stdio, not a file stream: the streams' locale machinery is a fifth
        // of the runtime's size.
        std::FILE* in = std::fopen(cl.scriptPath.c_str(), "rb");
        if (!in) {
            std::fprintf(stderr, "quilvan: %s: cannot open the script\n", cl.scriptPath.c_str());
            return kExitMachineStopped;
        }
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
        std::fclose(in);
        if (!ParseScript(text, script, error)) {
            std::fprintf(stderr, "quilvan: %s: %s\n", cl.scriptPath.c_str(), error.c_str());
            return kExitMachineStopped;
        }
    }
    const bool live = cl.scriptPath.empty();
    WebHost host(std::move(script), live);
    gHost = &host;
    int code;
    {
        Machine machine(host, cl.machine);
        gScreen = [&machine] {
            Cursor none;
            return machine.display.View(none);
        };
        host.SetScreenSource(gScreen);
        Program program{machine, {}};
        // The page's Media Session: the song and the disk's first title
        // picture (the page names the disk).
        MusicdiskMedia media(program, "", "");
        host.SetMedia(&media);
        TitleArt art;
        const std::filesystem::path dir = cl.machine.directory.empty() ? "." : cl.machine.directory;
        if (ReadTitleArt(dir / FindFileName(dir, kDataFile).name, art))
            quilvan_js_media_art(art.rgb.data(), art.width, art.height);
        code = RunMusicdiskAndRestore(program);
        host.SetMedia(nullptr);
        gScreen = nullptr;
    }
    gHost = nullptr;
    // main has been unwound and rewound by every wait, so its return value no
    // longer reaches the page: the end is told explicitly.
    std::exit(code);
}

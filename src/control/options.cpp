#include "control/options.h"

#include <charconv>

namespace quilvan {

const char* const kUsage =
    "usage: quilvan [options] [word ...]\n"
    "The words, joined with blanks, are the musicdisk's command tail ('vga' forces 320x200).\n"
    "  --data DIR         run in DIR: QUILVAN.DAT, the modules and the temporary file are there\n"
    "  --headless         no window and no sound device; virtual display and clock\n"
    "  --script FILE      take input from FILE\n"
    "  --record FILE.wav  write everything the sound kit mixes to a WAV file\n"
    "  --cpu N            processor class to report (286, 386, 486, 586, ...)\n"
    "  --no-svga, --no-mouse, --no-ems   report that device as missing\n"
    "  --scale N          window size N x 640x480\n"
    "  --fullscreen       start in full screen (Alt+Enter toggles)\n"
    "  --video FILE       write what the display shows and the sound kit mixes as a video\n"
    "                     (.mp4: H.264 and AAC; .mkv, .webm: VP9 or AV1 and Opus)\n"
    "  --video-scale N    the video's picture is N x 640x480 (default 2)\n"
    "  --video-lossless   FFV1 and FLAC in .mkv, every pixel and sample as it was\n"
    "  --stats            print frame and CPU figures at exit\n"
    "  --help, --version\n";

namespace {

bool ToInt(const std::string& s, int& v) {
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (!words.empty() || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            words.push_back(a);
        } else if (a == "--data") {
            if (!value(v)) return false;
            out.machine.directory = v;
            out.dataGiven = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--script") {
            if (!value(out.scriptPath)) return false;
        } else if (a == "--record") {
            if (!value(v)) return false;
            out.machine.recordPath = v;
        } else if (a == "--cpu") {
            if (!value(v)) return false;
            if (!ToInt(v, out.machine.cpu) || out.machine.cpu < 1 || out.machine.cpu > 32767) {
                error = "--cpu needs a processor class such as 386";
                return false;
            }
        } else if (a == "--no-svga") {
            out.machine.noSvga = true;
        } else if (a == "--no-mouse") {
            out.machine.noMouse = true;
        } else if (a == "--no-ems") {
            out.machine.noEms = true;
        } else if (a == "--scale") {
            if (!value(v)) return false;
            if (!ToInt(v, out.scale) || out.scale < 1 || out.scale > 16) {
                error = "--scale needs a whole number from 1 to 16";
                return false;
            }
        } else if (a == "--fullscreen") {
            out.fullscreen = true;
        } else if (a == "--video") {
            if (!value(out.videoPath)) return false;
        } else if (a == "--video-scale") {
            if (!value(v)) return false;
            if (!ToInt(v, out.videoScale) || out.videoScale < 1 || out.videoScale > 8) {
                error = "--video-scale needs a whole number from 1 to 8";
                return false;
            }
        } else if (a == "--video-lossless") {
            out.videoLossless = true;
        } else if (a == "--stats") {
            out.stats = true;
        } else if (a == "--help") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--") {
            for (++i; i < args.size(); ++i) words.push_back(args[i]);
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    std::string tail;
    for (const std::string& w : words) tail += (tail.empty() ? "" : " ") + w;
    out.machine.commandTail = tail;
    return true;
}

}  // namespace quilvan

/*
 * Turns the argument list into a CommandLine and holds the help texts. ParseCommandLine walks the
 * arguments once, looks each option up with Find, settles whether it has a value, and hands it to
 * Apply, which checks the value and stores it. Other arguments are gathered as words and joined
 * into the command tail at the end. The first mistake stops the walk with a message in error, and
 * out may by then hold the options that came before it, so it is only to be used after a true
 * return.
 */
#include "control/options.h"

#include <algorithm>
#include <charconv>

namespace quilvan {

const char* const kUsageLine =
    "usage: quilvan [options] [word ...]   ('quilvan --help' lists the options and keys)\n";

// Written by hand, apart from kOptions, so an option added there needs its line here too.
// QUILVAN_VIDEO_OPTIONS_HELP must expand to string literals, as it is joined to its neighbours at
// compile time.
const char* const kHelp =
    "usage: quilvan [options] [word ...]\n"
    "Plays a musicdisk. The words, joined with blanks, are its command tail: 'vga'\n"
    "forces the 320x200 keyboard interface. Options may stand before or after the\n"
    "words; '--' ends them.\n"
    "The disk: the one --data names, else the current directory when it holds\n"
    "QUILVAN.DAT, else your copy of the demo disk ($XDG_STATE_HOME/quilvan/demo,\n"
    "made on first use).\n"
    "\n"
    "  --data DIR         play the disk in DIR (QUILVAN.DAT, modules, temporary file)\n"
    "  --demo             play your own copy of the installed demo disk\n"
    "  --headless         no window and no sound device; virtual display and clock\n"
    "  --script FILE      take input from FILE\n"
    "  --fast-script      in a window, play the script as fast as it goes, unheard,\n"
    "                     then go on live\n"
    "  --audio-latency MS while a script plays, hear the sound MS milliseconds after\n"
    "                     it is mixed, the level meters with it (default: 0 headless,\n"
    "                     160 in a window)\n"
    "  --record FILE.wav  write everything the sound kit mixes to a WAV file\n"
    "  --frame-log FILE   write a line for every frame shown: mode, frame, picture hash\n"
    "  --cpu N            processor class to report (286, 386, 486, 586, ...)\n"
    "  --no-svga, --no-mouse, --no-ems   report that device as missing\n"
    "  --scale N          window size N x 640x480\n"
    "  --fullscreen       start in full screen (Alt+Enter toggles)\n"
    "  --no-media-keys    keep the window off the desktop's media controls (MPRIS)\n"
    "  --video FILE       write what the display shows and the sound kit mixes as a video\n"
    "                     (.mp4: H.264 and AAC; .mkv, .webm: VP9 or AV1 and Opus)\n"
    QUILVAN_VIDEO_OPTIONS_HELP
    "  --stats            print frame and CPU figures at exit\n"
    "  -h, --help         this text\n"
    "  -V, --version      the version\n"
    "\n"
    "Keys (Esc skips the opening animation):\n"
    "  640x480  left button: choose a menu row; right button: level meters while\n"
    "           music plays; F1 320x200 meters, F3 F4 F5 plasma, F10 farewell and\n"
    "           end, Esc leave at once\n"
    "  320x200  1 to 6: sound card; Up Down: move, Enter: carry out; F1 level\n"
    "           meters, F2 a picture, F3 F4 F5 plasma, F10 farewell and end\n"
    "  window   Alt+Enter full screen; F12 screenshot into the current directory\n";

namespace {

// Every option, its one-letter form and whether a value follows it. The
// parser and the "did you mean" both read this table.
struct OptionSpec {
    const char* name;
    // 0 when there is no short form; Find tests for that before comparing.
    char letter;
    bool takesValue;
};
// Each name needs its two leading dashes, which NearestOption steps over. A new row also needs a
// branch in Apply or a place among the video options, because Apply returns true for a name it
// does not match. Order counts only for suggestions, where the earlier of two equally near names
// wins.
constexpr OptionSpec kOptions[] = {
    {"--data", 0, true},    {"--demo", 0, false},       {"--headless", 0, false},
    {"--script", 0, true},  {"--record", 0, true},      {"--cpu", 0, true},
    {"--fast-script", 0, false}, {"--audio-latency", 0, true},
    {"--frame-log", 0, true},
    {"--no-svga", 0, false}, {"--no-mouse", 0, false},  {"--no-ems", 0, false},
    {"--scale", 0, true},   {"--fullscreen", 0, false}, {"--stats", 0, false},
    {"--no-media-keys", 0, false},
    {"--help", 'h', false}, {"--version", 'V', false},
    {"--video", 0, true},   {"--video-scale", 0, true}, {"--video-lossless", 0, false},
    {"--video-size", 0, true}, {"--video-frame", 0, true}, {"--video-rate", 0, true},
    {"--video-chroma", 0, true},
};

// Matches the whole name, case included, or exactly a dash and one letter, so "-hV" is not read as
// two options. The result points into the static table; nullptr means unknown.
const OptionSpec* Find(const std::string& name) {
    for (const OptionSpec& o : kOptions) {
        if (name == o.name) return &o;
        if (o.letter && name.size() == 2 && name[0] == '-' && name[1] == o.letter) return &o;
    }
    return nullptr;
}

// The whole string must be a number: "12x", "+5", " 5" and the empty string fail, as does a value
// too large for int. v can be changed even on failure, as "12x" leaves 12 in it, so callers must
// give up on false.
bool ToInt(const std::string& s, int& v) {
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// Counts the fewest single-letter insertions, deletions and replacements that turn a into b:
// "headles" to "headless" is 1. Only one row of the usual table is kept.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            // Here row[j] is still the previous row's value, row[j - 1] is already this row's, and
            // diagonal is the previous row's value at j - 1, saved before it was overwritten.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Expects an option found in kOptions, with v non-empty if it takes a value and empty if not. An
// option given twice simply overwrites its field, so the last one counts.
bool Apply(const OptionSpec& o, const std::string& v, CommandLine& out, std::string& error) {
    const std::string name = o.name;
    if (name == "--data") {
        out.machine.directory = native::PathFromUtf8(v);
        out.dataGiven = true;
    } else if (name == "--demo") {
        out.demo = true;
    } else if (name == "--headless") {
        out.headless = true;
    } else if (name == "--script") {
        out.scriptPath = v;
    } else if (name == "--fast-script") {
        out.fastScript = true;
    } else if (name == "--audio-latency") {
        // The number goes straight into the field and is range-checked there. As negatives are
        // refused, the default of -1 still tells that the option was not given.
        if (!ToInt(v, out.audioLatencyMs) || out.audioLatencyMs < 0 || out.audioLatencyMs > 2000) {
            error = "--audio-latency needs a number of milliseconds from 0 to 2000";
            return false;
        }
    } else if (name == "--record") {
        out.machine.recordPath = native::PathFromUtf8(v);
    } else if (name == "--frame-log") {
        out.frameLogPath = v;
    } else if (name == "--cpu") {
        if (!ToInt(v, out.machine.cpu) || out.machine.cpu < 1 || out.machine.cpu > 32767) {
            error = "--cpu needs a processor class such as 386";
            return false;
        }
    } else if (name == "--no-svga") {
        out.machine.noSvga = true;
    } else if (name == "--no-mouse") {
        out.machine.noMouse = true;
    } else if (name == "--no-ems") {
        out.machine.noEms = true;
    } else if (name == "--scale") {
        if (!ToInt(v, out.scale) || out.scale < 1 || out.scale > 16) {
            error = "--scale needs a whole number from 1 to 16";
            return false;
        }
    } else if (name == "--fullscreen") {
        out.fullscreen = true;
    } else if (name == "--video") {
        out.videoPath = v;
    } else if (bool value; IsVideoOption(name, value)) {
        // The video options check their own values and set their own message, so their result is
        // passed straight on.
        return ApplyVideoOption(name, v, out.video, error);
    } else if (name == "--stats") {
        out.stats = true;
    } else if (name == "--no-media-keys") {
        out.mediaKeys = false;
    } else if (name == "--help") {
        out.help = true;
    } else if (name == "--version") {
        out.version = true;
    }
    return true;
}

}  // namespace

std::string NearestOption(const std::string& given) {
    // "-data" and "data" mean "--data" as surely as a slip of one letter does.
    std::string bare = given;
    // For a string of dashes alone the search finds nothing and the erase empties it, which the
    // test below turns into no suggestion.
    bare.erase(0, bare.find_first_not_of('-'));
    bare = bare.substr(0, bare.find('='));
    if (bare.empty()) return {};
    std::string best;
    // Only a distance of 2 or less is accepted, as the comparison below is strict.
    std::size_t bestDistance = 3;
    for (const OptionSpec& o : kOptions) {
        const std::string name = o.name + 2;
        std::size_t d = EditDistance(bare, name);
        // A cut-short name ("--head") is as near as its first letters are long.
        if (bare.size() >= 3 && name.compare(0, bare.size(), bare) == 0) d = std::min<std::size_t>(d, 1);
        // Being strict, this keeps the first of equals: "--video-s" is a cut-short form of both
        // --video-scale and --video-size, each at distance 1, and the one listed first is
        // suggested.
        if (d < bestDistance && d < name.size()) {
            bestDistance = d;
            best = o.name;
        }
    }
    return best;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is a word; so is everything after "--".
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            words.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the two-dash form may carry its value after "=". "-h=1" is looked up whole and
        // refused as unknown.
        const std::size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, equals);
        const OptionSpec* o = Find(name);
        if (!o) {
            error = "unknown option " + a;
            const std::string near = NearestOption(a);
            if (!near.empty()) error += " (did you mean " + near + "?)";
            return false;
        }
        std::string value;
        if (o->takesValue) {
            if (equals != std::string::npos) {
                value = a.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like, so in "--audio-latency -5" the
                // -5 reaches the range check instead of being read as an option. Moving i on keeps
                // it from being parsed again.
                value = args[++i];
            } else {
                error = name + " needs a value";
                return false;
            }
            // Catches both "--data=" and an empty argument after "--data".
            if (value.empty()) {
                error = name + " needs a value";
                return false;
            }
        } else if (equals != std::string::npos) {
            error = name + " takes no value";
            return false;
        }
        if (!Apply(*o, value, out, error)) return false;
    }
    // Tested after the loop so that the order of the two options makes no difference.
    if (out.demo && out.dataGiven) {
        error = "--demo and --data each choose a disk; give one of them";
        return false;
    }
    std::string tail;
    // The words "vga" and "1" become "vga 1". No quoting is kept, so a single argument "vga 1"
    // gives the same tail.
    for (const std::string& w : words) tail += (tail.empty() ? "" : " ") + w;
    out.machine.commandTail = tail;
    return true;
}

}  // namespace quilvan

// quilvan-disk: lists, checks, takes apart and puts together the musicdisk's
// data file, and writes the demo disk.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

#include "archive/formats.h"
#include "archive/items.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "disk/scratch.h"
#include "disk/tool.h"
#include "music/music.h"
#include "platform/native_file.h"
#include "platform/native_places.h"
#include "platform/native_terminal.h"
#include "platform/pcx.h"
#include "platform/safe_output.h"

namespace quilvan::disk {

// Reads the command line, runs the chosen command and holds helpers that the commands share. main
// sorts the arguments into words, flags and option values, checks the flags against the command,
// and then picks a function by the command's name and its number of words; what that function
// returns becomes the exit code. The list and extract commands are here too and read the data file
// whole before looking at items. Problem lines gather in one list for the whole process, filled by
// NoteProblem and emptied by TakeProblems.
constexpr const char* kUsage =
    "usage: quilvan-disk list FILE | verify DIR | extract FILE N OUT | export [--raw] FILE DIR |\n"
    "       build [--fit|--fill|--center] [--background=RRGGBB] [--dither] SRC OUT |\n"
    "       new DIR SONG... |\n"
    "       pack [--fit|--fill|--center] [--background=RRGGBB] [--dither] SRC OUT |\n"
    "       watch [--screen=NAME] [--shots=DIR] [picture options as for pack] SRC |\n"
    "       preview [--overlay] SRC|DIR OUT.png | demo DIR |\n"
#if QUILVAN_HAVE_VIDEO
    "       web DIR... OUT | video [--video-size S --video-rate R ...] DIR OUT.mp4 |\n"
    "       -V|--version | -h|--help";
#else
    "       web DIR... OUT | -V|--version | -h|--help\n"
    "       (video DIR OUT.mp4 is not in this build, which has no FFmpeg libraries)";
#endif

// Only prints, to stderr; the caller still has to return a failure code. The text is escaped
// because it may hold file names or words from the command line.
void Fail(const std::string& text) {
    std::cerr << "quilvan-disk: " << EscapeForTerminal(text) << "\n";
}

namespace {
// Made on first use and shared by the whole process. There is no lock, so the callers must not use
// it from several threads at once.
std::vector<std::string>& Problems() {
    static std::vector<std::string> lines;
    return lines;
}
}  // namespace

void NoteProblem(const std::string& line) { Problems().push_back(line); }

// The swap leaves the shared list empty, so the next call returns only lines noted since this one.
std::vector<std::string> TakeProblems() {
    std::vector<std::string> lines;
    lines.swap(Problems());
    return lines;
}

// Looks at the folder itself, not at its subfolders. A folder that cannot be opened gives an empty
// list.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file(ec)) files.push_back(e.path());
    return files;
}


std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                       std::string& error, std::size_t limit) {
    std::vector<std::uint8_t> bytes;
    if (!ReadRegularFile(path, limit, bytes, error)) return std::nullopt;
    return bytes;
}

// Both the names export writes and the names build looks for come from here, so changing a string
// makes build ignore raw files exported before.
std::string ItemExtension(int item) {
    switch (kArchiveItems[item].kind) {
        case ItemKind::Pcx:
            return "pcx";
        case ItemKind::Spare:
            return "bin";
        case ItemKind::ScreenImage:
            return "img";
        case ItemKind::Palette:
            return "pal";
        case ItemKind::DriverCollection:
            return "drv";
        case ItemKind::EntryText:
            return "txt";
    }
    // Reached only by a value that is none of the enumerators. With no default case, a compiler
    // can warn when a new kind is not handled above.
    return "bin";
}

namespace {

const char* KindName(ItemKind kind) {
    switch (kind) {
        case ItemKind::Pcx:
            return "PCX picture";
        case ItemKind::Spare:
            return "spare";
        case ItemKind::ScreenImage:
            return "screen image";
        case ItemKind::Palette:
            return "palette";
        case ItemKind::DriverCollection:
            return "driver collection";
        case ItemKind::EntryText:
            return "entry text";
    }
    return "";
}

// How much of its slot an item fills: a PCX up to the end of its pixel data
// plus the palette block, a text up to its last line that is not blank.
std::string Used(int item, std::span<const std::uint8_t> bytes) {
    // An empty answer leaves the column blank. It is given for kinds without a measure of their
    // own and for a PCX or spare item that does not decode.
    const ItemKind kind = kArchiveItems[item].kind;
    if (kind == ItemKind::Pcx || kind == ItemKind::Spare) {
        PcxImage image;
        std::string error;
        if (!DecodePcx(bytes, image, error)) return "";
        return Grouped(static_cast<long long>(image.dataEnd + kPcxPaletteBlock));
    }
    if (kind == ItemKind::EntryText) {
        // For the five bytes "AB \r\n" the end moves from 5 to 2. A text of blanks alone gives 0.
        std::size_t end = bytes.size();
        while (end > 0 &&
               (bytes[end - 1] == '\r' || bytes[end - 1] == '\n' || bytes[end - 1] == ' '))
            --end;
        return Grouped(static_cast<long long>(end));
    }
    return "";
}

// The modules the disk plays, as found beside the data file, with the format
// the player reads each in. A data file on its own lists none.
void ListModules(const std::filesystem::path& dir, const std::vector<std::uint8_t>& bytes) {
    const ArchiveItem& it = kArchiveItems[19];
    // A file too short to hold item 19 names no songs, so there is nothing to look up.
    if (bytes.size() < static_cast<std::size_t>(it.offset + it.length)) return;
    const EntryText text =
        ParseEntryText(std::span<const std::uint8_t>(bytes).subspan(it.offset, it.length));
    // The start-up module comes first because the entry text does not name it; the songs follow in
    // the order of the text.
    std::vector<std::pair<std::string, std::string>> modules{{"QUILVAN.GDM", "start-up"}};
    // A name that is refused is left out before it is used to open a file. The numbers still count
    // it: if the second song is refused, the next one is listed as song 3.
    for (std::size_t i = 0; i < text.songs.size() && i < static_cast<std::size_t>(kMaxSongs); ++i)
        if (ModuleNameProblem(text.songs[i].module).empty())
            modules.push_back({text.songs[i].module, "song " + std::to_string(i + 1)});
    std::vector<std::string> lines;
    std::set<std::string> seen;
    for (const auto& [name, use] : modules) {
        // A module with several uses is listed once, under its first use.
        if (!seen.insert(name).second) continue;
        std::string problem;
        // The folder is empty when the data file was given by its bare name; "." then stands for
        // the current one. A module that cannot be read is passed over without a message.
        const auto module = ReadModuleFile(dir.empty() ? "." : dir, name, problem);
        if (!module) continue;
        std::string format = ModuleFormat(*module);
        if (format.empty()) format = "not a module the player knows";
        char line[512];
        std::snprintf(line, sizeof line, "%-14s %-9s %s\n", name.c_str(), use.c_str(), format.c_str());
        lines.push_back(line);
    }
    // The lines are gathered first so that the heading is not printed over an empty table.
    if (lines.empty()) return;
    std::printf("module         use       format\n");
    for (const std::string& l : lines) std::fputs(l.c_str(), stdout);
}

}  // namespace

int ListCommand(const std::filesystem::path& file) {
    std::string error;
    const auto bytes = ReadWholeFile(file, error);
    if (!bytes) {
        Fail(native::Utf8Of(file) + ": cannot read: " + error);
        return kFailed;
    }
    int result = kOk;
    std::printf("%s: %s bytes\n", Shown(file).c_str(),
                Grouped(static_cast<long long>(bytes->size())).c_str());
    std::printf("item   offset   length     used  kind               %-34s state\n", "role");
    for (int i = 1; i <= kItemCount; ++i) {
        const ArchiveItem& it = kArchiveItems[i];
        std::string state = "intact", used = "";
        // This comparison has to come before the subspan calls below, which are undefined past the
        // end of the bytes.
        if (bytes->size() < static_cast<std::size_t>(it.offset + it.length)) {
            state = "missing: the file ends before the item does";
            result = kProblems;
        } else {
            const auto problems =
                CheckItem(i, std::span<const std::uint8_t>(*bytes).subspan(it.offset, it.length));
            used = Used(i, std::span<const std::uint8_t>(*bytes).subspan(it.offset, it.length));
            if (!problems.empty()) {
                // One row has room for one problem, so the rest are counted: three problems show
                // the first and "(and 2 more)".
                state = "damaged: " + problems.front();
                if (problems.size() > 1)
                    state += " (and " + std::to_string(problems.size() - 1) + " more)";
                result = kProblems;
            }
        }
        std::printf("%4d %8s %8s %8s  %-18s %-34s %s\n", i, Grouped(it.offset).c_str(),
                    Grouped(it.length).c_str(), used.c_str(), KindName(it.kind), it.use,
                    Shown(state).c_str());
    }
    ListModules(file.parent_path(), *bytes);
    // The loop catches a file that is too short for its items; this also catches one with extra
    // bytes after them.
    if (bytes->size() != static_cast<std::size_t>(kArchiveSize)) {
        std::printf("%s: %s bytes, a data file has %s\n", Shown(file).c_str(),
                    Grouped(static_cast<long long>(bytes->size())).c_str(),
                    Grouped(kArchiveSize).c_str());
        result = kProblems;
    }
    return result;
}

// The item must be within the table, because it is used as an index unchecked; main ensures this
// through ItemNumber.
int ExtractCommand(const std::filesystem::path& file, int item, const std::filesystem::path& out) {
    std::string error;
    const auto bytes = ReadWholeFile(file, error);
    if (!bytes) {
        Fail(native::Utf8Of(file) + ": cannot read: " + error);
        return kFailed;
    }
    const ArchiveItem& it = kArchiveItems[item];
    // Only the wanted item has to be whole, so items can still be taken from a file that is cut
    // off further on.
    if (bytes->size() < static_cast<std::size_t>(it.offset + it.length)) {
        Fail(native::Utf8Of(file) + ": " + ItemName(item) + ": the file has " +
             Grouped(static_cast<long long>(bytes->size())) + " bytes, the item ends at byte " +
             Grouped(it.offset + it.length));
        return kFailed;
    }
    try {
        // The data file is passed along so that the output cannot replace the file it was taken
        // from.
        demo::WriteFileAtomically(
            out, std::span<const std::uint8_t>(*bytes).subspan(it.offset, it.length), {file}, true);
    } catch (const std::runtime_error& e) {
        Fail(e.what());
        return kFailed;
    }
    return kOk;
}

}  // namespace quilvan::disk

namespace {

// An item number 1..19, or 0.
int ItemNumber(const std::string& text) {
    // "7" and "07" both give 7, while "007" is refused for its length. Two digits at most also
    // keep n below 100, so it cannot overflow.
    if (text.empty() || text.size() > 2) return 0;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= quilvan::kItemCount ? n : 0;
}

// Returns the failure code so that callers can write return Usage(). The text goes to stderr here,
// while --help prints it to stdout.
int Usage() {
    std::fprintf(stderr, "%s\n", quilvan::disk::kUsage);
    return quilvan::disk::kFailed;
}

}  // namespace

namespace {

std::vector<std::filesystem::path> Paths(std::vector<std::string>::const_iterator from,
                                         std::vector<std::string>::const_iterator to) {
    std::vector<std::filesystem::path> paths;
    for (; from != to; ++from) paths.push_back(quilvan::native::PathFromUtf8(*from));
    return paths;
}

}  // namespace

int main(int argc, char** argv) {
    quilvan::native::AttachToTerminal();
    using namespace quilvan::disk;
    // Past a file-size limit a write fails with EFBIG, and the output's
    // unfinished file is removed, instead of the tool dying silently.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    EndCleanlyOnSignals();
    const std::vector<std::string> args = quilvan::native::CommandLineWords(argc, argv);
    // Recognised only as the sole argument. After a command, --help is treated as an option and
    // refused.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s\n", kUsage);
        return kOk;
    }
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V")) {
        std::printf("quilvan-disk %s\n", QUILVAN_VERSION);
        return kOk;
    }
    if (args.empty()) return Usage();
    const std::string& command = args[0];
    // Options may stand anywhere after the command; "--" ends them.
    std::vector<std::string> words;
    std::set<std::string> flags;
    quilvan::VideoOptions video;
    // Options with a value: "--background=000000" or "--background 000000".
    const std::set<std::string> valued = {"--background", "--screen", "--shots"};
    std::map<std::string, std::string> values;
    bool optionsEnd = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        bool takesValue = false;
        // The video's options are quilvan's own --video-* options, values and all.
        const std::size_t equals = args[i].find('=');
        // Without an equals sign, find gives npos and substr returns the whole argument.
        const std::string option = args[i].substr(0, equals);
        // Tested before the general options, so video options never enter flags and need no row in
        // the table of allowed ones.
        if (!optionsEnd && command == "video" && quilvan::IsVideoOption(option, takesValue)) {
            std::string value;
            if (equals != std::string::npos) {
                value = args[i].substr(equals + 1);
            } else if (takesValue) {
                // The value is the next argument, so there has to be one; the increment below then
                // keeps it from being read again as a word.
                if (i + 1 == args.size()) {
                    Fail("video: " + option + " needs a value");
                    return Usage();
                }
                value = args[++i];
            }
            std::string error;
            if (!quilvan::ApplyVideoOption(option, value, video, error)) {
                Fail("video: " + error);
                return Usage();
            }
        } else if (!optionsEnd && args[i] == "--") {
            // From here on, arguments that begin with dashes are taken as words, which allows file
            // names of that form.
            optionsEnd = true;
        } else if (!optionsEnd && args[i].size() > 2 && args[i].rfind("--", 0) == 0) {
            const std::size_t eq = args[i].find('=');
            const std::string name = args[i].substr(0, eq);
            if (!valued.count(name)) {
                // Stored whole, with any "=value" part, so "--fit=1" matches no allowed name and
                // is refused below.
                flags.insert(args[i]);
            } else if (eq != std::string::npos) {
                // When an option is repeated, the last value counts. The bare name also goes into
                // flags, so that the check below covers options with values.
                values[name] = args[i].substr(eq + 1);
                flags.insert(name);
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like: in "--background --fit",
                // "--fit" becomes the colour and is refused later as not hexadecimal.
                values[name] = args[++i];
                flags.insert(name);
            } else {
                Fail(command + ": " + name + " needs a value");
                return Usage();
            }
        } else {
            words.push_back(args[i]);
        }
    }
    const std::map<std::string, std::set<std::string>> allowed = {
        {"export", {"--raw"}},
        {"build", {"--dither", "--fit", "--fill", "--center", "--background"}},
        {"pack", {"--dither", "--fit", "--fill", "--center", "--background"}},
        {"watch",
         {"--dither", "--fit", "--fill", "--center", "--background", "--screen", "--shots"}},
        {"preview", {"--overlay"}},
    };
    // A command without a row in the table accepts none of these options. A new option has to be
    // added there too, or it is refused here.
    for (const std::string& f : flags) {
        const auto it = allowed.find(command);
        if (it == allowed.end() || !it->second.count(f)) {
            Fail(command + ": no option " + f);
            return Usage();
        }
    }
    quilvan::demo::PictureOptions pictures;
    pictures.dither = flags.count("--dither") > 0;
    // A set counts each name as 0 or 1, so a sum above 1 means that two different placements were
    // asked for. Repeating the same one is allowed.
    if (flags.count("--fit") + flags.count("--fill") + flags.count("--center") > 1) {
        Fail(command + ": one of --fit, --fill and --center");
        return Usage();
    }
    if (flags.count("--fill")) pictures.placement = quilvan::demo::Placement::Fill;
    if (flags.count("--center")) pictures.placement = quilvan::demo::Placement::Center;
    if (values.count("--background")) {
        std::string hex = values["--background"];
        // A leading # is accepted, so "#1A2B3C" and "1A2B3C" mean the same.
        if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
        if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            Fail(command + ": --background takes a colour as RRGGBB in hexadecimal, not \"" +
                 values["--background"] + "\"");
            return Usage();
        }
        // Six hexadecimal digits have been checked above, so stoul can neither throw nor exceed 24
        // bits.
        const unsigned long v = std::stoul(hex, nullptr, 16);
        // For 1A2B3C, the shift by 16 leaves 1A, the shift by 8 leaves 1A2B, which the cast cuts
        // to 2B, and the last cast keeps 3C.
        pictures.background = {static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    }
    const std::size_t n = words.size();
    // The words are UTF-8; a path is the system's own.
    auto path = [&](std::size_t i) { return quilvan::native::PathFromUtf8(words[i]); };
    // Each test needs both the name and the number of words, so a known command with too few or
    // too many falls through to the usage text. Exceptions from the commands end here as a message
    // and a failure code.
    try {
        if (command == "list" && n == 1) return ListCommand(path(0));
        if (command == "verify" && n == 1) return VerifyCommand(path(0));
        if (command == "export" && n == 2)
            return ExportCommand(path(0), path(1), flags.count("--raw") > 0);
        if (command == "build" && n == 2) return BuildCommand(path(0), path(1), pictures);
        if (command == "pack" && n == 2) return PackCommand(path(0), path(1), pictures);
        if (command == "preview" && n == 2)
            return PreviewCommand(path(0), path(1), flags.count("--overlay") > 0);
        // The first word is the folder and the others are songs, at least one of them.
        if (command == "new" && n >= 2)
            return NewCommand(path(0), Paths(words.begin() + 1, words.end()));
        if (command == "demo" && n == 1) return DemoCommand(path(0));
        if (command == "watch" && n == 1)
            return WatchCommand(path(0), values.count("--screen") ? values["--screen"] : "main",
                                values.count("--shots") ? values["--shots"] : "", pictures);
        if (command == "video" && n == 2) {
#if QUILVAN_HAVE_VIDEO
            return VideoCommand(path(0), path(1), video);
#else
            Fail("video: this build cannot write videos (it was built without FFmpeg)");
            return kFailed;
#endif
        }
        if (command == "web" && n >= 2) {
            // The last word is the output and those before it are the disks' folders, so n must be
            // at least 2.
            return WebCommand(Paths(words.begin(), words.end() - 1), path(n - 1),
                              quilvan::native::ExecutablePath(nullptr));
        }
        if (command == "extract" && n == 3) {
            // 0 stands for anything that is not a valid number, which works because items are
            // counted from 1.
            const int item = ItemNumber(words[1]);
            if (item == 0) {
                Fail("extract: the item number must be 1 to 19, not \"" + words[1] + "\"");
                return Usage();
            }
            return ExtractCommand(path(0), item, path(2));
        }
    } catch (const std::exception& e) {
        Fail(e.what());
        return kFailed;
    }
    return Usage();
}

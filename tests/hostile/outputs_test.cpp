// Every writer of the project (the disk tool's extract, export and build,
// the musicdisk's screenshots and recordings) against the same hostile
// targets: a device, a pipe, a directory, a socket, and the very file the
// writer reads under its own name, a hard link and a symbolic link. Each is
// refused with one line, and nothing anywhere changes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "archive/archive.h"
#include "platform/safe_output.h"
#include "support/hostile.h"
#include "tools/disk_support.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;

// The places a test writes to: the demo disk, an exported source folder, and
// the hostile things.
struct Workspace {
    TempDir root;
    fs::path disk = root / "disk";
    fs::path data = disk / kDataFile;
    fs::path source = root / "src";
    Workspace() {
        WriteDemo(disk);
        EXPECT_EQ(RunDisk({"export", data.string(), source.string()}).exitCode, 0);
        EXPECT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);
        fs::create_directory(root / "dir");
        WriteFile(root / "dir" / "inside", {1, 2, 3});
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath = (root / "sock").string();
        if (socketPath.size() < sizeof address.sun_path) {
            std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
            EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        ::close(s);
    }
};

struct DeviceState {
    dev_t rdev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
    bool operator==(const DeviceState&) const = default;
};
DeviceState StateOf(const char* path) {
    struct stat st {};
    ::stat(path, &st);
    return {st.st_rdev, st.st_ino, st.st_mode};
}

// The hidden files an output is written to before it takes its name.
std::vector<std::string> HiddenIn(const fs::path& dir) {
    std::vector<std::string> hidden;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().front() == '.') hidden.push_back(e.path().string());
    return hidden;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line != "script ended") lines.push_back(line);
    return lines;
}

struct Writer {
    const char* name;
    int exitCode;  // of a refused run
    // Writes onto target; input is the file it reads (the data file, or for
    // build one of its item files).
    std::function<RunResult(const Workspace&, const fs::path& target)> run;
    std::function<fs::path(const Workspace&)> input;
};

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"extract", 2,
         [](const Workspace& w, const fs::path& t) {
             return RunDisk({"extract", w.data.string(), "19", t.string()});
         },
         [](const Workspace& w) { return w.data; }},
        {"build", 2,
         [](const Workspace& w, const fs::path& t) {
             return RunDisk({"build", w.source.string(), t.string()});
         },
         [](const Workspace& w) { return w.source / "19.txt"; }},
        // A script's screenshot that is refused ends the run.
        {"screenshot", kExitMachineStopped,
         [](const Workspace& w, const fs::path& t) {
             return RunQuilvan({"--headless", "--data", w.disk.string()}, "shot " + t.string() + "\n");
         },
         [](const Workspace& w) { return w.data; }},
        {"recording", 2,
         [](const Workspace& w, const fs::path& t) {
             return RunQuilvan({"--headless", "--data", w.disk.string(), "--record", t.string(), "vga"},
                               "idle\nkey 4\n");
         },
         [](const Workspace& w) { return w.data; }},
        // The songs the information text names are the disk's from the start,
        // before the run has opened them.
        {"recording_onto_a_song", 2,
         [](const Workspace& w, const fs::path& t) {
             return RunQuilvan({"--headless", "--data", w.disk.string(), "--record", t.string(), "vga"},
                               "idle\nkey 4\n");
         },
         [](const Workspace& w) { return w.disk / "NIGHTFLT.GDM"; }},
        {"screenshot_onto_a_song", kExitMachineStopped,
         [](const Workspace& w, const fs::path& t) {
             return RunQuilvan({"--headless", "--data", w.disk.string()}, "shot " + t.string() + "\n");
         },
         [](const Workspace& w) { return w.disk / "PIXELQST.GDM"; }},
    };
    return writers;
}

// One test per writer, each against the whole table of targets, so that the
// slow ones (the musicdisk under the sanitizers) run side by side.
class HostileTargets : public ::testing::TestWithParam<int> {};

TEST_P(HostileTargets, AreRefused) {
    const Writer& writer = Writers()[static_cast<std::size_t>(GetParam())];
    struct Target {
        const char* name;
        std::function<fs::path(const Workspace&, const fs::path& input)> make;
    };
    const std::vector<Target> targets = {
        {"a device", [](const Workspace&, const fs::path&) { return fs::path("/dev/full"); }},
        {"a FIFO", [](const Workspace& w, const fs::path&) { return w.root / "fifo"; }},
        {"a directory", [](const Workspace& w, const fs::path&) { return w.root / "dir"; }},
        {"a socket", [](const Workspace& w, const fs::path&) { return w.root / "sock"; }},
        {"the input itself", [](const Workspace&, const fs::path& input) { return input; }},
        {"a hard link to the input",
         [](const Workspace& w, const fs::path& input) {
             const fs::path link = w.root / ("hard-" + input.filename().string());
             if (!fs::exists(link)) fs::create_hard_link(input, link);
             return link;
         }},
        {"a symbolic link to the input",
         [](const Workspace& w, const fs::path& input) {
             const fs::path link = w.root / ("soft-" + input.filename().string());
             if (!fs::exists(fs::symlink_status(link))) fs::create_symlink(input, link);
             return link;
         }},
    };
    const DeviceState full = StateOf("/dev/full");
    const std::vector<std::string> devHidden = HiddenIn("/dev");
    // One workspace for every run: a refused run leaves it as it was, which
    // each run checks.
    Workspace w;
    for (const Target& target : targets) {
        SCOPED_TRACE(std::string(writer.name) + " onto " + target.name);
        const fs::path onto = target.make(w, writer.input(w));
        const Tree before = ReadTree(w.root.path());
        const RunResult r = writer.run(w, onto);
        EXPECT_EQ(r.exitCode, writer.exitCode) << r.err;
        const std::vector<std::string> lines = LinesOf(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find(onto.string() + ": not written: it is "), std::string::npos)
            << lines[0];
        EXPECT_EQ(TreeChanges(before, ReadTree(w.root.path())), "");
        EXPECT_TRUE(StateOf("/dev/full") == full) << "/dev/full was replaced";
        EXPECT_EQ(HiddenIn("/dev"), devHidden);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, HostileTargets, ::testing::Range(0, 6),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(Writers()[static_cast<std::size_t>(info.param)].name);
                         });

// The sheet of a source folder never replaces one of the folder's files, by
// any name, whether the runs would have read it or not; the refusal comes
// before the disk is packed and run.
TEST(Outputs, APreviewNeverReplacesItsSource) {
    Workspace w;
    fs::create_hard_link(w.source / "06.png", w.root / "hard.png");
    fs::create_symlink(w.source / "08.png", w.root / "soft.png");
    WriteFile(w.source / "notes.png", {'n'});
    struct Case {
        const char* name;
        std::vector<std::string> options;
        fs::path onto;
    };
    const Case cases[] = {
        {"a picture of the source", {}, w.source / "06.png"},
        {"with --overlay", {"--overlay"}, w.source / "08.png"},
        {"a file of the folder no run reads", {}, w.source / "notes.png"},
        {"a hard link to a picture", {}, w.root / "hard.png"},
        {"a symbolic link to a picture", {"--overlay"}, w.root / "soft.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tree before = ReadTree(w.root.path());
        std::vector<std::string> args = {"preview"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(w.source.string());
        args.push_back(c.onto.string());
        const RunResult r = RunDisk(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err.rfind("quilvan-disk: " + c.onto.string() + ": not written: it is a file this run reads", 0),
                  0u)
            << r.err;
        EXPECT_EQ(r.out, "") << "the source was packed and run first";
        EXPECT_EQ(TreeChanges(before, ReadTree(w.root.path())), "");
    }
}

// The disk tool's export writes every item into a folder: a hostile entry
// there stops it as soon as it gets to it, and nothing is written through it.
TEST(Outputs, ExportStopsAtAHostileEntry) {
    for (const char* kind : {"fifo", "directory", "hard link", "symbolic link"}) {
        SCOPED_TRACE(kind);
        Workspace w;
        const fs::path out = w.root / "out";
        fs::create_directory(out);
        const fs::path entry = out / "19.txt";
        if (std::string(kind) == "fifo") { ASSERT_EQ(::mkfifo(entry.c_str(), 0644), 0); }
        if (std::string(kind) == "directory") fs::create_directory(entry);
        if (std::string(kind) == "hard link") fs::create_hard_link(w.data, entry);
        if (std::string(kind) == "symbolic link") fs::create_symlink(w.data, entry);
        const Tree disk = ReadTree(w.disk);
        const RunResult r = RunDisk({"export", w.data.string(), out.string()});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err.find(entry.string() + ": not written: it is "), 14u) << r.err;
        EXPECT_EQ(TreeChanges(disk, ReadTree(w.disk)), "");
        EXPECT_TRUE(fs::exists(fs::symlink_status(entry)));
        EXPECT_EQ(HiddenIn(out), std::vector<std::string>{});
    }
}

// A recording onto the disk's own files, by any name, is refused before the
// program starts; so is standard output when it is the input.
TEST(Outputs, RecordingsAndStandardOutputNeverLandOnTheDisk) {
    Workspace w;
    const Tree before = ReadTree(w.disk);
    for (const fs::path& onto : {w.disk / kTempFile, w.disk / "QUILVAN.GDM", w.data}) {
        const RunResult r = RunQuilvan({"--headless", "--data", w.disk.string(), "--record",
                                        onto.string(), "vga"},
                                       "idle\nkey 4\n");
        EXPECT_EQ(r.exitCode, kExitMachineStopped);
        EXPECT_EQ(r.err, "quilvan: " + onto.string() + ": not written: it is the disk's " +
                             onto.filename().string() + "\n");
        EXPECT_EQ(r.out, "") << "the program started";
    }
    // "-" is standard output for extract: the item's bytes, not a file called "-".
    const RunResult item = RunDisk({"extract", w.data.string(), "19", "-"});
    EXPECT_EQ(item.exitCode, 0) << item.err;
    const std::vector<std::uint8_t> expected = ReadFile(w.source / "19.txt");
    EXPECT_EQ(item.out, std::string(expected.begin(), expected.end()));
    const int appended = std::system(("'" QUILVAN_DISK_BINARY "' extract '" + w.data.string() +
                                      "' 19 - >>'" + w.data.string() + "' 2>/dev/null")
                                         .c_str());
    EXPECT_EQ(WEXITSTATUS(appended), 2);
    EXPECT_EQ(TreeChanges(before, ReadTree(w.disk)), "");
}

// The old writers used NAME.part as their temporary name: a link planted
// there (or under any name beside the target) is never written through.
TEST(Outputs, PlantedLinksBesideTheTargetAreNotFollowed) {
    Workspace w;
    const fs::path victim = w.root / "victim";
    WriteFile(victim, {'k', 'e', 'e', 'p'});
    const fs::path shot = w.root / "shot.png", item = w.root / "19.txt";
    fs::create_symlink(victim, w.root / "shot.png.part");
    fs::create_symlink(victim, w.root / "19.txt.part");
    const RunResult a =
        RunQuilvan({"--headless", "--data", w.disk.string()}, "shot " + shot.string() + "\n");
    EXPECT_EQ(a.exitCode, kExitScriptEnded) << a.err;
    const RunResult b = RunDisk({"extract", w.data.string(), "19", item.string()});
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(ReadFile(victim), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(ReadFile(shot).size() > 8 && ReadFile(shot)[1] == 'P', true);
    EXPECT_EQ(ReadFile(item), ReadFile(w.source / "19.txt"));
    EXPECT_EQ(HiddenIn(w.root.path()), std::vector<std::string>{});
}

// Past a file-size limit (a shell's ulimit -f, SIGXFSZ at its default) the
// tool's write fails, the unfinished file goes, and one line says why.
TEST(Outputs, AFileSizeLimitEndsTheToolWithALine) {
    Workspace w;
    const fs::path out = w.root / "out";
    fs::create_directory(out);
    const RunResult r = RunQuilvanLimited({"extract", w.data.string(), "6", (out / "06.pcx").string()},
                                          "", Limits{.fileSize = 20000, .binary = QUILVAN_DISK_BINARY});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, "quilvan-disk: " + (out / "06.pcx").string() + ": cannot write: File too large\n");
    EXPECT_TRUE(fs::is_empty(out)) << "the unfinished file was left";
}

TEST(Outputs, ControlCodesInPrintedNamesAreEscaped) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"plain.dat", "plain.dat"},
        {"a\x1b]0;owned\x07.dat", "a\\x1B]0;owned\\x07.dat"},
        {"csi\x9b" "2J", "csi\\x9B2J"},                 // a raw C1 byte
        {"utf8-csi\xc2\x9b" "2J", "utf8-csi\\xC2\\x9B2J"},  // the same as UTF-8
        {"del\x7f", "del\\x7F"},
        {"caf\xc3\xa9 \xc3\x9c", "caf\xc3\xa9 \xc3\x9c"},  // letters whose bytes include 0x9C
        {"latin1 caf\xe9", "latin1 caf\xe9"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeForTerminal(c.in), c.out) << c.out;

    // Through both executables: a name from the command line.
    TempDir dir;
    const fs::path hostile = dir / "x\x1b[2J\x9b.DAT";
    RunResult r = RunDisk({"list", hostile.string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "quilvan-disk: " + (dir / "x\\x1B[2J\\x9B.DAT").string() +
                         ": cannot read: No such file or directory\n");
    r = RunQuilvan({"--headless", "--data", dir.path().string(), "--record",
                    (dir / "no" / "r\x1b.wav").string()});
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("r\\x1B.wav"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quilvan::test

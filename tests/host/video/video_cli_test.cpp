// quilvan --video from the command line: the tour as an .mp4 that ffprobe
// reads, the mistakes refused before anything starts, and runs cut short.
#if QUILVAN_HAVE_VIDEO
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "control/startup.h"
#include "support/rig.h"
#include "support/video_reader.h"

namespace quilvan::test {
namespace {

const std::string kTour = std::string(QUILVAN_SOURCE_DIR) + "/examples/tour-640x480.txt";

std::string Probe(const std::filesystem::path& file, const std::string& entries,
                  const std::string& streams = "") {
    std::vector<std::string> args = {"-v", "error", "-show_entries", entries, "-of", "default=nw=1",
                                     file.string()};
    if (!streams.empty()) args.insert(args.begin(), {"-select_streams", streams});
    const RunResult r = RunProgram("ffprobe", args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// Gives seconds, or -1 if ffprobe printed no duration, which fails the comparisons made with it.
// The 9 is the length of "duration=".
double Duration(const std::filesystem::path& file) {
    const std::string out = Probe(file, "format=duration");
    const std::size_t at = out.find("duration=");
    return at == std::string::npos ? -1 : std::stod(out.substr(at + 9));
}

// How long the tour runs on the virtual clock, from a run without a video.
HostTime TourLength(const std::filesystem::path& disk) {
    std::ifstream in(kTour);
    std::stringstream text;
    text << in.rdbuf();
    HeadlessHost host(Script(text.str()));
    MachineOptions options;
    options.directory = disk;
    {
        // The host is declared outside this block, so its clock can still be read once the machine
        // and the program are gone.
        Machine machine(host, options);
        Program program{machine, {}};
        EXPECT_EQ(RunMusicdiskAndRestore(program), kExitNormal);
    }
    return host.Now();
}

TEST(VideoCommandLine, TheTourAsMp4HasItsLengthAndBothStreams) {
    TempDir dir;
    CopyDemoDisk(dir.path());
    const HostTime length = TourLength(dir.path());
    const std::filesystem::path video = dir / "tour.mp4";
    const RunResult r = RunQuilvan({"--headless", "--data", dir.path().string(), "--script", kTour,
                                    "--video", video.string(), "--video-scale", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress line when standard error is not a terminal";
    EXPECT_EQ(Probe(video, "stream=codec_type,codec_name,width,height,sample_rate,channels"),
              "codec_name=h264\ncodec_type=video\nwidth=640\nheight=480\n"
              "codec_name=aac\ncodec_type=audio\nsample_rate=44100\nchannels=2\n");
    // Tagged as what its pixels are: TV levels, BT.709 colours, sRGB's curve
    // (a player that took them for full range would show a washed-out picture).
    EXPECT_EQ(Probe(video, "stream=color_range,color_space,color_transfer,color_primaries", "v"),
              "color_range=tv\ncolor_space=bt709\ncolor_transfer=iec61966-2-1\ncolor_primaries=bt709\n");
    EXPECT_NEAR(Duration(video), double(length) / double(kSecond), 1.0 / 60);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir.path()))
        files += f.path().filename().string().rfind(".tour.mp4", 0) == 0;
    EXPECT_EQ(files, 0);
}

TEST(VideoCommandLine, MistakesEndTheRunBeforeItStartsWithOneLine) {
    TempDir dir;
    CopyDemoDisk(dir.path());
    std::filesystem::create_directory(dir / "folder.mp4");
    std::ofstream(dir / "script.mkv") << "wait 1\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::string d = dir.path().string() + "/";
    const Case cases[] = {
        {{"--video", d + "out.avi"}, d + "out.avi: unknown video container '.avi'"},
        {{"--video", d + "out"}, d + "out: unknown video container ''"},
        {{"--video", d + "out.mp4", "--video-lossless"}, "a lossless video is written as .mkv"},
        {{"--video", d + "folder.mp4"}, d + "folder.mp4: not written: it is a directory"},
        {{"--video", d + "missing/out.mp4"}, d + "missing/out.mp4: cannot create:"},
        {{"--video", d + "script.mkv", "--script", d + "script.mkv"},
         d + "script.mkv: not written: it is a file this run reads"},
        {{"--video", d + "out.mp4", "--video-scale", "0"}, "--video-scale needs a whole number"},
        {{"--video-scale", "3"}, "the --video-* options go with --video FILE"},
        {{"--video-rate", "60"}, "the --video-* options go with --video FILE"},
        {{"--video", d + "out.mp4", "--video-size", "720p"}, "--video-size needs 1080p, 1440p"},
        {{"--video", d + "out.mp4", "--video-frame", "16:9"}, "--video-frame 16:9 goes with"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = {"--headless", "--data", dir.path().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunQuilvan(args);
        EXPECT_EQ(r.exitCode, kExitMachineStopped);
        EXPECT_EQ(r.out, "") << "the program did not start";
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // A mistaken option is followed by the usage, as every option's is.
        if (c.says.rfind("--", 0) != 0) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    // Nothing was made, and the script is as it was.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.avi"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mp4"));
    EXPECT_EQ(std::filesystem::file_size(dir / "script.mkv"), 7u);
}

// The writer is a module loaded for --video alone: one that is not there,
// does not load or comes from another build ends the run before it starts,
// with one line that names it.
TEST(VideoCommandLine, AWriterModuleThatCannotBeUsedIsNamedInOneLine) {
    TempDir dir;
    CopyDemoDisk(dir.path());
    std::filesystem::create_directory(dir / "bin");
    // A copy, not a link: the module is looked for beside the executable itself.
    std::filesystem::copy_file(QUILVAN_BINARY, dir / "bin" / "quilvan");
    // The module is looked for here and in lib/quilvan next to bin, which this test leaves absent,
    // so the file placed at this path decides each case.
    const std::filesystem::path module = dir / "bin" / "quilvan-video.so";
    std::ofstream(dir / "s.txt") << "wait 5\n";
    struct Case {
        const char* what;
        const char* module;  // copied in as the module; null: none
        std::string says;
    };
    // The working module comes last because it leaves out.mp4 behind, and the cases before it
    // check that no such file exists. Its empty message marks it as the one that should succeed.
    const Case cases[] = {
        {"missing", nullptr, "the video module is not installed (neither " + (dir / "lib/quilvan/quilvan-video.so").string() +
                                 " nor " + module.string() + " exists)"},
        {"not a library", QUILVAN_SOURCE_DIR "/README.md", module.string() + ": cannot load the video module: "},
        {"another build", QUILVAN_WRONG_VIDEO_MODULE, module.string() + ": the video module has interface"},
        {"its own", QUILVAN_VIDEO_MODULE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The module of the case before must go first: the "missing" case needs the place empty,
        // and copy_file refuses to overwrite an existing file.
        std::filesystem::remove(module);
        if (c.module) std::filesystem::copy_file(c.module, module);
        const RunResult r = RunProgram((dir / "bin" / "quilvan").string(),
                                       {"--headless", "--data", dir.path().string(), "--video",
                                        (dir / "out.mp4").string(), "--script", (dir / "s.txt").string()});
        if (c.says.empty()) {
            // The build's own module, beside the copy, writes the video.
            EXPECT_EQ(r.err.find("video module"), std::string::npos) << r.err;
            EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out.mp4")) << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, kExitMachineStopped);
        EXPECT_EQ(r.out, "") << "the program did not start";
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.mp4"));
    }
}

TEST(VideoCommandLine, ARunCutShortLeavesAVideoThatPlays) {
    struct Case {
        const char* what;
        std::string command;  // after the quilvan command line
        int code;
        double atLeast, atMost;  // seconds of video
    };
    TempDir dir;
    CopyDemoDisk(dir.path());
    std::ofstream(dir / "short.txt") << "wait 20\n";
    const std::string quilvan = std::string(QUILVAN_BINARY) + " --headless --data '" +
                                dir.path().string() + "' --video '" + (dir / "cut.mp4").string() +
                                "' --script ";
    // Twenty frames last about 0.29 s at 70 Hz, which clears the lower limit of 0.2. In the second
    // case the signal comes after one second of real time, while the video runs on the virtual
    // clock, so the limits are wide. The shell reports a process ended by SIGTERM as 128 + 15 =
    // 143, and wait passes that on as the exit code.
    const Case cases[] = {
        {"the script ends while the program waits",
         quilvan + "'" + (dir / "short.txt").string() + "' >/dev/null 2>&1", kExitScriptEnded, 0.2,
         10},
        {"SIGTERM in the middle of the tour",
         quilvan + "'" + kTour + "' >/dev/null 2>&1 & p=$!; sleep 1; kill -TERM $p; wait $p", 143,
         0.5, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases write the same file, so the old one is removed; otherwise its presence would
        // prove nothing about this run.
        std::filesystem::remove(dir / "cut.mp4");
        const RunResult r = RunProgram("sh", {"-c", c.command});
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        // Stops the test here if there is no file, as the duration checks would then only repeat
        // the failure.
        ASSERT_TRUE(std::filesystem::exists(dir / "cut.mp4"));
        const double length = Duration(dir / "cut.mp4");
        EXPECT_GE(length, c.atLeast);
        EXPECT_LE(length, c.atMost);
    }
}

TEST(VideoCommandLine, AVideoThatCannotBeWrittenEndsTheRunWithOneLine) {
    // A file-size limit makes the video's writes fail part of the way through
    // (the disk's own temporary file is far smaller).
    TempDir dir;
    CopyDemoDisk(dir.path());
    // The limit is counted in blocks, 2 MiB where sh takes them as 512 bytes. With exec the
    // program replaces the shell, so the exit code is its own and the limit still applies to it.
    const RunResult r = RunProgram(
        "sh", {"-c", "ulimit -f 4096; exec '" + std::string(QUILVAN_BINARY) +
                         "' --headless --data '" + dir.path().string() + "' --script '" + kTour +
                         "' --video '" + (dir / "big.mp4").string() + "' >/dev/null"});
    // Going over the limit also raises SIGXFSZ, which ends a process by default. This exit code
    // and the message below therefore need the program to outlive the signal and see the failed
    // write.
    EXPECT_EQ(r.exitCode, kExitMachineStopped);
    EXPECT_NE(r.err.find((dir / "big.mp4").string() + ": cannot write the video: "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Neither the video nor its unfinished file is left.
    for (const auto& f : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(f.path().string().find("big.mp4"), std::string::npos) << f.path();
}

TEST(VideoCommandLine, TheDiskToolRefusesBeforeItRunsAnything) {
    TempDir dir;
    // The disk gets a folder of its own so that the outputs named in the cases can lie outside it.
    std::filesystem::create_directory(dir / "disk");
    CopyDemoDisk(dir / "disk");
    // A file that already lies in the disk's folder counts as something the run reads, so it may
    // not be the output, although its name has a valid ending.
    std::ofstream(dir / "disk" / "clip.mp4") << "kept";
    const std::string d = dir.path().string() + "/";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"video", d + "nothing", d + "out.mp4"}, "nothing: no QUILVAN.DAT there"},
        {{"video", d + "disk", d + "out.avi"}, "out.avi: unknown video container"},
        {{"video", d + "disk", d + "disk/clip.mp4"}, "not written: it is a file this run reads"},
    };
    for (const Case& c : cases) {
        // The third argument is the output path, which differs in each case.
        SCOPED_TRACE(c.args[2]);
        const RunResult r = RunProgram(QUILVAN_DISK_BINARY, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mp4"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.avi"));
    // Still the four bytes of "kept": the refusal came before the file was opened for writing.
    EXPECT_EQ(std::filesystem::file_size(dir / "disk" / "clip.mp4"), 4u);
}

// A script that chooses the Sound Blaster 16 in the 640x480 card menu, goes
// to the main screen and waits there with its music for frames frames.
std::string WaitOnTheMainScreen(int frames) {
    return "wait 20\nidle\nmouse 330 305\nwait 2\nclick left\nwait 5\nkey Esc\nwait 5\n"
           "key Esc\nidle\nmouse 60 277\nwait 2\nclick left\nidle\nwait " +
           std::to_string(frames) + "\n";
}

// The hidden files a writer of target leaves beside it.
std::vector<std::filesystem::path> HiddenFilesOf(const std::filesystem::path& target) {
    std::vector<std::filesystem::path> found;
    const std::string prefix = "." + target.filename().string() + ".";
    for (const auto& f : std::filesystem::directory_iterator(target.parent_path()))
        if (f.path().filename().string().rfind(prefix, 0) == 0) found.push_back(f.path());
    return found;
}

// Every frame and sample of a video decodes without a complaint; gives the
// end of its last picture, in seconds.
double DecodedLength(const std::filesystem::path& file) {
    const RunResult decoded =
        RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-i", file.string(), "-f", "null", "-"});
    EXPECT_EQ(decoded.exitCode, 0) << file;
    EXPECT_EQ(decoded.err, "") << file;
    const std::string packets = Probe(file, "packet=pts_time,duration_time", "v");
    double end = 0;
    std::istringstream lines(packets);
    double pts = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("pts_time=", 0) == 0) pts = std::atof(line.c_str() + 9);
        if (line.rfind("duration_time=", 0) == 0) end = std::max(end, pts + std::atof(line.c_str() + 14));
    }
    EXPECT_GT(end, 0) << file;
    return end;
}

// A signal at a moment drawn at random (how much of the video is in the
// file): the process is stopped there, the file as it is then is kept as the
// measure, and the signals are sent. The video ends within a second or so of
// that moment (what the encoder had queued and the fragment under way), and
// plays. A second signal on the way out changes nothing; after SIGKILL the
// hidden file plays up to its last second, and the next run removes it.
// (The 320x200 interface, whose card is chosen within the first second:
// until then the sound's format is not known, the file is not begun, and
// the pictures wait on the side.)
TEST(VideoCommandLine, ASignalAtAnyMomentKeepsTheVideoUpToIt) {
    TempDir dir;
    std::filesystem::create_directory(dir / "disk");
    CopyDemoDisk(dir / "disk");
    std::ofstream(dir / "long.txt") << "wait 20\nidle\nkey 1\nwait 36000\n";
    std::ofstream(dir / "short.txt") << "wait 30\n";
    struct Case {
        const char* signals;  // for kill, one after the other
        int code;
        int or_ = 0;  // two signals may reach the process together: then the lower comes first
    };
    const Case cases[] = {{"INT", 130},      {"TERM", 143},          {"HUP", 129},
                          {"INT INT", 130}, {"TERM INT", 143, 130}, {"KILL", 137}};
    std::mt19937 random(28);
    for (const Case& c : cases) {
        const double at = std::uniform_real_distribution<double>(1.5, 8)(random);
        SCOPED_TRACE(std::string(c.signals) + " at " + std::to_string(at) + " s");
        const std::filesystem::path target = dir / "cut.mp4", snap = dir / "snap.mp4";
        std::filesystem::remove(target);
        std::string kills;
        for (const char* s = c.signals; *s;) {
            const char* e = std::strchr(s, ' ');
            const std::string name = e ? std::string(s, e) : std::string(s);
            // The first while the process stands still at the measured moment.
            kills += "kill -" + name + " $p; " + (kills.empty() ? "kill -CONT $p; " : "");
            s = e ? e + 1 : s + name.size();
        }
        const std::string hidden = "'" + dir.path().string() + "'/.cut.mp4.*";
        const std::string script =
            "'" + std::string(QUILVAN_BINARY) + "' --headless --data '" + (dir / "disk").string() +
            "' --script '" + (dir / "long.txt").string() + "' --video '" + target.string() +
            "' --video-size 320x240 vga >/dev/null 2>&1 & p=$!\n"
            "until ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 " +
            hidden + " 2>/dev/null | awk -v at=" + std::to_string(at) +
            " 'END { exit !($1 >= at) }'; do kill -0 $p || exit 99; sleep 0.02; done\n"
            "kill -STOP $p; cp " + hidden + " '" + snap.string() + "'; " + kills +
            "wait $p";
        const RunResult r = RunProgram("sh", {"-c", script});
        ASSERT_TRUE(r.exitCode == c.code || (c.or_ && r.exitCode == c.or_)) << r.exitCode << r.err;
        const double before = DecodedLength(snap);
        if (c.code == 137) {
            // Killed outright: the hidden file is what was written, and plays.
            const auto left = HiddenFilesOf(target);
            ASSERT_EQ(left.size(), 1u);
            EXPECT_FALSE(std::filesystem::exists(target));
            EXPECT_GE(DecodedLength(left[0]), before);
            const RunResult again = RunQuilvan({"--headless", "--data", (dir / "disk").string(),
                                                "--script", (dir / "short.txt").string(),
                                                "--video", target.string(), "--video-scale", "1"});
            EXPECT_EQ(again.exitCode, kExitScriptEnded) << again.err;
            EXPECT_TRUE(std::filesystem::exists(target));
            EXPECT_TRUE(HiddenFilesOf(target).empty()) << "the next run removed the dead one's";
            continue;
        }
        EXPECT_TRUE(HiddenFilesOf(target).empty());
        const double length = DecodedLength(target);
        EXPECT_GE(length, before);
        EXPECT_LE(length, before + 1.5) << "the video ends at the signal, not after a backlog";
    }
}

// The peak resident memory of one run of quilvan, as the kernel counts it.
long PeakKilobytes(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        std::string binary = QUILVAN_BINARY;
        argv.push_back(binary.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitScriptEnded) << status;
    return usage.ru_maxrss;
}

// A still screen with music, ten seconds or ten minutes: the program runs
// far ahead of the encoder there, and waits for it rather than queueing the
// frames and the sound, so that the long wait needs no more memory than the
// short one.
TEST(VideoCommandLine, MemoryIsTheSameForAShortAndALongWait) {
    TempDir dir;
    CopyDemoDisk(dir.path());
    std::ofstream(dir / "short.txt") << WaitOnTheMainScreen(600);
    std::ofstream(dir / "long.txt") << WaitOnTheMainScreen(36000);
    // A sanitized build keeps what is freed in a quarantine of its own, which a
    // long run fills further than a short one: memory the program let go of.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        ::setenv("ASAN_OPTIONS", (std::string(asan) + ":quarantine_size_mb=0").c_str(), 1);
    long peak[2];
    for (int i = 0; i < 2; ++i)
        peak[i] = PeakKilobytes({"--headless", "--data", dir.path().string(), "--script",
                                 (dir / (i ? "long.txt" : "short.txt")).string(), "--video",
                                 (dir / "wait.mkv").string(), "--video-lossless",
                                 "--video-size", "160x120"});
    // Ten minutes of the card's sound alone would be 100 MB.
    EXPECT_LE(peak[1], peak[0] + 16 * 1024) << "KB: " << peak[0] << " then " << peak[1];
}

// A replaced video keeps the target's permissions; a new one gets those the
// umask gives, as any new file.
TEST(VideoCommandLine, AReplacedVideoKeepsItsFileMode) {
    TempDir dir;
    CopyDemoDisk(dir.path());
    std::ofstream(dir / "s.txt") << "wait 5\n";
    const mode_t mask = ::umask(022);
    struct Case {
        int before;  // -1: no file there
        int after;
    };
    const Case cases[] = {{0600, 0600}, {0640, 0640}, {0604, 0604}, {-1, 0644}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        const std::filesystem::path video = dir / "kept.mp4";
        std::filesystem::remove(video);
        if (c.before >= 0) {
            std::ofstream(video) << "old";
            ::chmod(video.c_str(), static_cast<mode_t>(c.before));
        }
        const RunResult r = RunQuilvan({"--headless", "--data", dir.path().string(), "--script",
                                        (dir / "s.txt").string(), "--video", video.string(),
                                        "--video-scale", "1"});
        EXPECT_EQ(r.exitCode, kExitScriptEnded) << r.err;
        struct stat st {};
        ASSERT_EQ(::stat(video.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(c.after));
        EXPECT_GT(st.st_size, 3);
    }
    ::umask(mask);
}

// quilvan-disk video: a signal keeps the video up to it and exits with 128
// + the signal; a video that cannot be written stops the command at once,
// before the second tour, with one line.
TEST(VideoCommandLine, TheDiskToolsVideoEndsAtASignalOrAFullDiskAtOnce) {
    TempDir dir;
    std::filesystem::create_directory(dir / "disk");
    CopyDemoDisk(dir / "disk");
    const std::filesystem::path target = dir / "tours.mp4";
    const std::string hidden = "'" + dir.path().string() + "'/.tours.mp4.*";
    const std::string tool = "'" + std::string(QUILVAN_DISK_BINARY) + "' video --video-size 320x240 '" +
                             (dir / "disk").string() + "' '" + target.string() + "'";
    const RunResult r = RunProgram(
        "sh", {"-c", tool + " >/dev/null 2>&1 & p=$!\n"
                     "until ffprobe -v error -select_streams v -show_entries packet=pts_time -of "
                     "csv=p=0 " + hidden + " 2>/dev/null | awk 'END { exit !($1 >= 20) }'; do "
                     "kill -0 $p || exit 99; sleep 0.02; done\nkill -INT $p; wait $p"});
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_TRUE(HiddenFilesOf(target).empty());
    const double length = DecodedLength(target);
    EXPECT_GE(length, 20);
    EXPECT_LT(length, 30);

    std::filesystem::remove(target);
    const RunResult full = RunProgram(
        "sh", {"-c", "ulimit -f 2048; exec " + tool});
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_EQ(full.out.find("tour-320x200"), std::string::npos) << full.out;
    EXPECT_NE(full.err.find(target.string() + ": cannot write the video: "), std::string::npos)
        << full.err;
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(HiddenFilesOf(target).empty());
}

}  // namespace
}  // namespace quilvan::test
#endif

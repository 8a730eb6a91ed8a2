// quilvan --video from the command line: the tour as an .mp4 that ffprobe
// reads, the mistakes refused before anything starts, and runs cut short.
#if QUILVAN_HAVE_VIDEO
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "control/startup.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

const std::string kTour = std::string(QUILVAN_SOURCE_DIR) + "/examples/tour-640x480.txt";

std::string Probe(const std::filesystem::path& file, const std::string& entries) {
    const RunResult r = RunProgram(
        "ffprobe", {"-v", "error", "-show_entries", entries, "-of", "default=nw=1", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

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
    const std::filesystem::path module = dir / "bin" / "quilvan-video.so";
    std::ofstream(dir / "s.txt") << "wait 5\n";
    struct Case {
        const char* what;
        const char* module;  // copied in as the module; null: none
        std::string says;
    };
    const Case cases[] = {
        {"missing", nullptr, "the video module is not installed (neither " + (dir / "lib/quilvan/quilvan-video.so").string() +
                                 " nor " + module.string() + " exists)"},
        {"not a library", QUILVAN_SOURCE_DIR "/README.md", module.string() + ": cannot load the video module: "},
        {"another build", QUILVAN_WRONG_VIDEO_MODULE, module.string() + ": the video module has interface"},
        {"its own", QUILVAN_VIDEO_MODULE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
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
        std::filesystem::remove(dir / "cut.mp4");
        const RunResult r = RunProgram("sh", {"-c", c.command});
        EXPECT_EQ(r.exitCode, c.code) << r.err;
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
    const RunResult r = RunProgram(
        "sh", {"-c", "ulimit -f 4096; exec '" + std::string(QUILVAN_BINARY) +
                         "' --headless --data '" + dir.path().string() + "' --script '" + kTour +
                         "' --video '" + (dir / "big.mp4").string() + "' >/dev/null"});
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
    std::filesystem::create_directory(dir / "disk");
    CopyDemoDisk(dir / "disk");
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
        SCOPED_TRACE(c.args[2]);
        const RunResult r = RunProgram(QUILVAN_DISK_BINARY, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mp4"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.avi"));
    EXPECT_EQ(std::filesystem::file_size(dir / "disk" / "clip.mp4"), 4u);
}

}  // namespace
}  // namespace quilvan::test
#endif

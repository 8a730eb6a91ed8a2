// video: the tour video of a disk, both interfaces one after the other in
// one file, from the tours that ship with quilvan, run headless on a copy of
// the disk (so that nothing of the maker's is touched).
#if QUILVAN_HAVE_VIDEO
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "archive/archive.h"
#include "control/startup.h"
#include "disk/scratch.h"
#include "disk/tool.h"
#include "disk/tours.h"
#include "host/headless/headless_host.h"
#include "host/script.h"
#include "host/video/video_tap.h"
#include "platform/machine.h"

namespace quilvan::disk {
namespace {

namespace fs = std::filesystem;



struct Tour {
    const char* name;
    const char* tail;
    const char* script;
};

// One run of a tour; with capture, into the video from start on. Gives the
// exit code and where the run ended on the video's clock.
int RunTour(const fs::path& disk, const Tour& tour, VideoCapture* capture, HostTime start,
            HostTime& end) {
    std::vector<ScriptCommand> script;
    std::string error;
    if (!ParseScript(tour.script, script, error))
        throw std::runtime_error(std::string("the shipped tour ") + tour.name + ": " + error);
    QuietStdout quiet;
    // Without a screen source, the tour's screenshots are not taken.
    HeadlessHost host(std::move(script));
    std::unique_ptr<VideoTap> tap;
    if (capture) tap = std::make_unique<VideoTap>(host, *capture, start, true);
    MachineOptions o;
    o.directory = disk;
    o.commandTail = tour.tail;
    int code;
    {
        Machine machine(tap ? static_cast<Host&>(*tap) : host, o);
        Program program{machine, {}};
        code = RunMusicdiskAndRestore(program);
    }
    end = tap ? tap->VideoNow() : start + host.Now();
    return code;
}

}  // namespace

int VideoCommand(const fs::path& disk, const fs::path& out) {
    std::error_code ec;
    if (!fs::is_regular_file(disk / kDataFile, ec)) {
        Fail(disk.string() + ": no " + kDataFile + " there");
        return kFailed;
    }
    std::string error;
    VideoSettings settings;
    settings.path = out;
    for (const auto& e : fs::directory_iterator(disk, ec)) settings.inputs.push_back(e.path());
    auto writer = VideoWriter::Open(settings, error);
    if (!writer) {
        Fail(error);
        return kFailed;
    }
    ScratchDir scratch("quilvan-video");
    if (const std::string failed = CopyDisk(disk, scratch.path()); !failed.empty()) {
        writer->Abandon();
        // The disk is intact; what could not be written is the copy the tours run on.
        Fail(out.string() + ": not made: " + failed);
        return kFailed;
    }
    const Tour tours[] = {{"tour-640x480.txt", "", kTour640x480},
                          {"tour-320x200.txt", "vga", kTour320x200}};
    // The runs are exact to the frame, so a run without a video (a fraction
    // of a second) tells how long the video will be.
    HostTime expected = 0;
    for (const Tour& t : tours) {
        HostTime length = 0;
        RunTour(scratch.path(), t, nullptr, 0, length);
        EndCleanlyOnSignals();
        expected += length;
    }
    VideoCapture capture(*writer);
    capture.SetExpectedLength(expected);
    capture.ShowProgress(::isatty(STDERR_FILENO) == 1);
    HostTime at = 0;
    int result = kOk;
    for (const Tour& t : tours) {
        HostTime end = at;
        const int code = RunTour(scratch.path(), t, &capture, at, end);
        // The tour's capture caught SIGINT and SIGTERM to finish the video;
        // from here on the tool's own way out holds again.
        EndCleanlyOnSignals();
        at = end;
        if (code == kExitNormal) continue;
        std::printf("%s: the tour %s ended with exit code %d\n", Shown(disk).c_str(), t.name, code);
        result = kProblems;
        // Ctrl+C or SIGTERM: what was made so far is kept, the rest not made.
        if (code > 128) {
            result = code;
            break;
        }
    }
    if (!capture.Finish(at, error)) {
        Fail(error);
        return kFailed;
    }
    std::printf("%s: %.1f s, %lld frames (%s)\n", Shown(out).c_str(), double(at) / double(kSecond),
                static_cast<long long>(capture.Frames()), writer->Codecs().c_str());
    return result;
}

}  // namespace quilvan::disk
#endif

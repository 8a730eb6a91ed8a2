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
#include "host/end_signals.h"
#include "host/headless/headless_host.h"
#include "host/script.h"
#include "host/video/video_tap.h"
#include "platform/machine.h"
#include "platform/native_file.h"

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
    // Without a screen source, the tour's screenshots are not taken. A run
    // without a video (the one that measures) ends at a signal too.
    class Host : public HeadlessHost {
      public:
        Host(std::vector<ScriptCommand> script, bool watch)
            : HeadlessHost(std::move(script)), watch_(watch) {}
        void SleepUntil(HostTime t) override {
            HeadlessHost::SleepUntil(t);
            if (const int n = watch_ ? EndSignals::Caught() : 0) {
                watch_ = false;
                throw ProgramExit{128 + n};
            }
        }

      private:
        bool watch_;
    } host(std::move(script), capture == nullptr);
    std::unique_ptr<VideoTap> tap;
    if (capture) tap = std::make_unique<VideoTap>(host, *capture, start, true);
    MachineOptions o;
    o.directory = disk;
    o.commandTail = tour.tail;
    int code;
    {
        Machine machine(tap ? static_cast<quilvan::Host&>(*tap) : static_cast<quilvan::Host&>(host), o);
        Program program{machine, {}};
        code = RunMusicdiskAndRestore(program);
    }
    end = tap ? tap->VideoNow() : start + host.Now();
    return code;
}

}  // namespace

int VideoCommand(const fs::path& disk, const fs::path& out, const VideoOptions& options) {
    std::error_code ec;
    if (!fs::is_regular_file(disk / kDataFile, ec)) {
        Fail(native::Utf8Of(disk) + ": no " + kDataFile + " there");
        return kFailed;
    }
    std::string error;
    VideoSettings settings;
    settings.path = out;
    settings.lossless = options.lossless;
    if (!ResolveVideoShape(options, settings.shape, error)) {
        Fail("video: " + error);
        return kFailed;
    }
    for (const auto& e : fs::directory_iterator(disk, ec)) settings.inputs.push_back(e.path());
    auto writer = VideoWriter::Open(settings, error);
    if (!writer) {
        Fail(error);
        return kFailed;
    }
    // Ctrl+C, SIGTERM and SIGHUP end the command with the video up to that
    // moment, and the exit code says which (128 + the signal).
    EndSignals signals;
    ScratchDir scratch("quilvan-video");
    if (const std::string failed = CopyDisk(disk, scratch.path()); !failed.empty()) {
        writer->Abandon();
        // The disk is intact; what could not be written is the copy the tours run on.
        Fail(native::Utf8Of(out) + ": not made: " + failed);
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
        expected += length;
    }
    VideoCapture capture(*writer, settings.shape.rate);
    capture.SetExpectedLength(expected);
    capture.ShowProgress(::isatty(STDERR_FILENO) == 1);
    HostTime at = 0;
    int result = kOk;
    for (const Tour& t : tours) {
        if (EndSignals::Caught()) break;
        HostTime end = at;
        const int code = RunTour(scratch.path(), t, &capture, at, end);
        at = end;
        if (code == kExitNormal) continue;
        // A video that cannot be written (a full disk) is said at once, not
        // after the next tour; a signal keeps what was made and stops.
        if (writer->Failed() || code > 128) break;
        std::printf("%s: the tour %s ended with exit code %d\n", Shown(disk).c_str(), t.name, code);
        result = kProblems;
    }
    if (!capture.Finish(at, error)) {
        Fail(error);
        return kFailed;
    }
    if (const int n = EndSignals::Caught()) {
        std::printf("%s: %.1f s, stopped by signal %d\n", Shown(out).c_str(),
                    double(at) / double(kSecond), n);
        return 128 + n;
    }
    std::printf("%s: %.1f s, %lld frames (%s)\n", Shown(out).c_str(), double(at) / double(kSecond),
                static_cast<long long>(capture.Frames()), writer->Codecs().c_str());
    return result;
}

}  // namespace quilvan::disk
#endif

// Every frame of a lossless video against the headless run of its script,
// for scripts/conformance.sh: the run is made again here, headless, and
// every picture the program presents is taken as a video shows it (the
// screen with its pointer, each pixel of the frame the source pixel under
// its centre). At the native rate each display frame of a mode (its own
// rate, from the moment the mode was set) shows the last picture presented
// in it or before; a frame that looks like the one before is not stored, the
// one before lasts longer. The video's frames, as FFmpeg's framemd5 lists
// them (start in milliseconds, MD5 of the RGB24 picture), must be exactly
// those, at those moments.
//
//   quilvan-video-frames FRAMEMD5 WIDTH HEIGHT QUILVAN-ARGUMENTS...
//
// QUILVAN-ARGUMENTS are the run's (--data, --script, a command tail, ...;
// --headless is implied). Exits 0 when every frame agrees, 1 with the first
// difference, 2 when something cannot be read.
extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "control/options.h"
#include "control/startup.h"
#include "host/headless/headless_host.h"
#include "host/script.h"
#include "platform/render.h"

using namespace quilvan;

namespace {

struct Digest {
    std::uint8_t bytes[16] = {};
    bool operator==(const Digest& o) const { return std::equal(bytes, bytes + 16, o.bytes); }
    std::string Hex() const {
        char s[33];
        for (int i = 0; i < 16; ++i) std::snprintf(s + 2 * i, 3, "%02x", bytes[i]);
        return s;
    }
};

class FrameTaker : public HeadlessHost {
  public:
    FrameTaker(std::vector<ScriptCommand> script, int width, int height)
        : HeadlessHost(std::move(script)), width_(width), height_(height) {
        rgb_.assign(static_cast<std::size_t>(width) * height * 3, 0);
        black_ = Md5(rgb_);
    }
    struct Mode {
        HostTime epoch;
        int rate;
        bool unused;  // nothing presented in it yet
    };
    struct Picture {
        std::size_t mode;      // in modes
        int modeSet;           // as the machine counts them
        std::int64_t frame;    // of the mode's clock
        Digest source;         // the screen as rendered, at its own size
        Digest digest;         // as the video shows it
    };
    std::vector<Mode> modes;  // in the order they were set
    std::vector<Picture> pictures;
    Digest black_;

    void ModeChanged(const DisplayTiming& timing) override {
        HeadlessHost::ModeChanged(timing);
        // A mode set again at the same moment leaves no frame of the one before.
        if (!modes.empty() && modes.back().epoch == timing.epoch && modes.back().unused)
            modes.back() = {timing.epoch, timing.rate, true};
        else
            modes.push_back({timing.epoch, timing.rate, true});
    }
    void Present(const Screen& screen) override {
        HeadlessHost::Present(screen);
        int w, h;
        RenderedSize(screen, w, h);
        source_.resize(static_cast<std::size_t>(w) * h);
        RenderXrgb(screen, source_.data(), w);
        for (int y = 0; y < height_; ++y) {
            const long sy = (2L * y + 1) * h / (2L * height_);
            for (int x = 0; x < width_; ++x) {
                const long sx = (2L * x + 1) * w / (2L * width_);
                const std::uint32_t c = source_[static_cast<std::size_t>(sy) * w + sx];
                std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
                p[0] = static_cast<std::uint8_t>(c >> 16);
                p[1] = static_cast<std::uint8_t>(c >> 8);
                p[2] = static_cast<std::uint8_t>(c);
            }
        }
        if (modes.empty()) modes.push_back({0, 70, true});
        modes.back().unused = false;
        const std::uint32_t size[2] = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
        Digest source;
        AVMD5* md5 = av_md5_alloc();
        av_md5_init(md5);
        av_md5_update(md5, reinterpret_cast<const std::uint8_t*>(size), sizeof size);
        av_md5_update(md5, reinterpret_cast<const std::uint8_t*>(source_.data()), source_.size() * 4);
        av_md5_final(md5, source.bytes);
        av_free(md5);
        pictures.push_back({modes.size() - 1, screen.modeSet, screen.frame, source, Md5(rgb_)});
    }

  private:
    int width_, height_;
    std::vector<std::uint32_t> source_;
    std::vector<std::uint8_t> rgb_;
    static Digest Md5(const std::vector<std::uint8_t>& data) {
        Digest d;
        av_md5_sum(d.bytes, data.data(), static_cast<int>(data.size()));
        return d;
    }
};

struct Frame {
    std::int64_t ms;
    std::string md5;
    std::string what;  // which display frame it is
    Digest source;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: quilvan-video-frames FRAMEMD5 WIDTH HEIGHT QUILVAN-ARGUMENTS...\n");
        return 2;
    }
    const std::string listPath = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    std::vector<std::string> args{"--headless"};
    args.insert(args.end(), argv + 4, argv + argc);
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(args, cl, error) || width <= 0 || height <= 0) {
        std::fprintf(stderr, "quilvan-video-frames: %s\n", error.empty() ? "no size" : error.c_str());
        return 2;
    }
    std::vector<ScriptCommand> script;
    if (!cl.scriptPath.empty()) {
        std::ifstream in(cl.scriptPath, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in || !ParseScript(text, script, error)) {
            std::fprintf(stderr, "quilvan-video-frames: %s: cannot read the script %s\n", cl.scriptPath.c_str(),
                         error.c_str());
            return 2;
        }
    }
    // The program's own lines are the run's, not this tool's.
    std::fflush(stdout);
    const int out = ::dup(1), null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, 1), ::close(null);
    FrameTaker host(std::move(script), width, height);
    if (cl.audioLatencyMs >= 0) host.SetAudioLatency(cl.audioLatencyMs * kMillisecond);
    MachineOptions options = cl.machine;
    options.recordPath.clear();
    {
        Machine machine(host, options);
        Program program{machine, {}};
        RunMusicdiskAndRestore(program);
    }
    const HostTime end = host.Now();
    std::fflush(stdout);
    if (out >= 0) ::dup2(out, 1), ::close(out);

    // What the video must hold: every display frame of every mode, down to
    // the ones whose picture differs from the frame before.
    std::vector<Frame> expected;
    std::size_t next = 0;  // the first picture not yet on the screen
    Digest shown = host.black_, shownSource;
    bool first = true;
    for (std::size_t m = 0; m < host.modes.size(); ++m) {
        const HostTime modeEnd = m + 1 < host.modes.size() ? host.modes[m + 1].epoch : end;
        DisplayTiming t;
        t.epoch = host.modes[m].epoch;
        t.rate = host.modes[m].rate;
        for (std::int64_t k = 0; t.FrameStart(k) < modeEnd; ++k) {
            while (next < host.pictures.size() &&
                   (host.pictures[next].mode < m ||
                    (host.pictures[next].mode == m && host.pictures[next].frame <= k))) {
                shown = host.pictures[next].digest;
                shownSource = host.pictures[next++].source;
            }
            // A picture like the one before is the frame before, lasting longer.
            if (!first && shownSource == expected.back().source) continue;
            first = false;
            char what[64];
            std::snprintf(what, sizeof what, "mode %zu of the run, frame %" PRId64, m + 1, k);
            const auto ms = static_cast<std::int64_t>(std::llround(double(t.FrameStart(k)) / 1e6));
            expected.push_back({ms, shown.Hex(), what, shownSource});
        }
    }
    // What is presented at the run's last moment is on no display frame: the
    // run ends there.

    // framemd5: "#" lines, then "stream, dts, pts, duration, size, hash" in
    // the stream's time base (Matroska's: milliseconds).
    std::ifstream list(listPath);
    if (!list) {
        std::fprintf(stderr, "quilvan-video-frames: %s: cannot read\n", listPath.c_str());
        return 2;
    }
    std::vector<Frame> got;
    for (std::string line; std::getline(list, line);) {
        if (line.rfind("#tb", 0) == 0 && line.find("1/1000") == std::string::npos) {
            std::fprintf(stderr, "quilvan-video-frames: %s: not in milliseconds (%s)\n", listPath.c_str(), line.c_str());
            return 2;
        }
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string f[6];
        for (std::string& s : f) {
            std::getline(fields, s, ',');
            s.erase(0, s.find_first_not_of(' '));
        }
        got.push_back({std::stoll(f[2]), f[5], "", {}});
    }
    for (std::size_t i = 0; i < std::max(expected.size(), got.size()); ++i) {
        if (i >= got.size()) {
            std::printf("the video ends after %zu frames; the next would be %s at %" PRId64 " ms\n", got.size(),
                        expected[i].what.c_str(), expected[i].ms);
            return 1;
        }
        if (i >= expected.size()) {
            std::printf("the video has %zu frames, the run shows %zu; frame %zu at %" PRId64 " ms is more\n",
                        got.size(), expected.size(), i + 1, got[i].ms);
            return 1;
        }
        // Matroska keeps milliseconds: a display frame's start is rounded.
        if (got[i].md5 != expected[i].md5 || std::llabs(got[i].ms - expected[i].ms) > 1) {
            std::printf("video frame %zu: at %" PRId64 " ms with picture %s; the run shows %s from %" PRId64
                        " ms (%s)\n",
                        i + 1, got[i].ms, got[i].md5.c_str(), expected[i].md5.c_str(), expected[i].ms,
                        expected[i].what.c_str());
            return 1;
        }
    }
    std::printf("%zu frames, each the run's picture at its moment\n", got.size());
    return 0;
}

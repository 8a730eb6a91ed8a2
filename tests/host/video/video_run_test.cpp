// Whole runs with --video: what the video shows and plays back, against the
// screenshots and the recording of the same run.
#if QUILVAN_HAVE_VIDEO
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "control/startup.h"
#include "host/video/video_tap.h"
#include "host/viewport.h"
#include "platform/video_options.h"
#include "platform/png.h"
#include "platform/render.h"
#include "support/rig.h"
#include "support/sound_fixtures.h"
#include "support/video_reader.h"

namespace quilvan::test {
namespace {

// A headless host that notes when the sound device opens and closes the
// program as a closed window would, at a chosen moment.
class StoppingHost : public HeadlessHost {
  public:
    StoppingHost(std::vector<ScriptCommand> script, HostTime stopAt)
        : HeadlessHost(std::move(script)), stopAt_(stopAt) {}
    HostTime audioOpened = -1;
    bool OpenAudio(const AudioFormat& format, AudioSource& source) override {
        if (audioOpened < 0) audioOpened = Now();
        return HeadlessHost::OpenAudio(format, source);
    }
    void PollEvents(std::vector<HostEvent>& out) override {
        HeadlessHost::PollEvents(out);
        if (Now() >= stopAt_) out.push_back({HostEvent::Kind::Quit});
    }

  private:
    HostTime stopAt_;
};

struct Shot {
    std::string path;
    HostTime at = 0;
    Cursor cursor;  // as the machine draws it over the frame buffer
};

// The picture a video frame must show for a screenshot: the PNG's pixels (its
// palette's colours for an indexed one), the cursor over them, each target
// pixel taken from the source pixel under its centre.
std::vector<std::uint32_t> Expected(const Shot& shot, int width, int height) {
    PngImage png;
    EXPECT_EQ(ReadPng(shot.path, png), "");
    std::vector<std::uint32_t> src(static_cast<std::size_t>(png.width) * png.height);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::uint8_t* c =
            png.indexed ? png.palette.colours[png.pixels[i]].data() : &png.pixels[3 * i];
        src[i] = std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
    }
    if (shot.cursor.visible)
        for (int r = 0; r < kCursorHeight; ++r)
            for (int c = 0; c < kCursorWidth; ++c) {
                const int x = shot.cursor.x + c, y = shot.cursor.y + r;
                const char p = kCursorShape[r][c];
                if (p != ' ' && x < png.width && y < png.height)
                    src[static_cast<std::size_t>(y) * png.width + x] = p == '#' ? 0 : 0xFFFFFF;
            }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const long sx = (2L * x + 1) * png.width / (2L * width);
            const long sy = (2L * y + 1) * png.height / (2L * height);
            out[static_cast<std::size_t>(y) * width + x] = src[sy * png.width + sx];
        }
    return out;
}

// A tap that notes the display's frame clock of every mode the machine
// sets, and every picture it presents, as the display got it.
class NotingTap : public VideoTap {
  public:
    using VideoTap::VideoTap;
    struct Presented {
        HostTime at;
        int width, height;
        std::vector<std::uint32_t> xrgb;
    };
    std::vector<DisplayTiming> modes;
    std::vector<Presented> presented;
    void ModeChanged(const DisplayTiming& timing) override {
        modes.push_back(timing);
        VideoTap::ModeChanged(timing);
    }
    void Present(const Screen& screen) override {
        Presented p{VideoNow(), 0, 0, {}};
        RenderedSize(screen, p.width, p.height);
        p.xrgb.resize(static_cast<std::size_t>(p.width) * p.height);
        RenderXrgb(screen, p.xrgb.data(), p.width);
        presented.push_back(std::move(p));
        VideoTap::Present(screen);
    }
};

struct RunCase {
    const char* what;
    std::string tail;
    std::string script;
    int scale;
    HostTime stopAt;
    // The card the script picks, before the run is stopped; none: the sound
    // track is silence in the best card's format.
    bool card;
    int rate, channels, bits;
};

struct LosslessRun {
    std::vector<Shot> shots;
    std::vector<DisplayTiming> modes;
    std::vector<NotingTap::Presented> presented;
    HostTime end = 0, audioAt = -1;
    std::filesystem::path video, wav;
};

// Runs a case into a lossless video at videoRate (0: each mode's own).
LosslessRun RunLossless(const RunCase& c, const TempDir& dir, int videoRate) {
    LosslessRun run;
    std::filesystem::create_directories(dir / "disk");
    CopyDemoDisk(dir / "disk");
    run.video = dir / "run.mkv";
    run.wav = dir / "run.wav";
    std::string error;
    VideoSettings settings;
    settings.path = run.video;
    settings.lossless = true;
    settings.shape.width = settings.shape.pictureWidth = 640 * c.scale;
    settings.shape.height = settings.shape.pictureHeight = 480 * c.scale;
    settings.shape.rate = videoRate;
    auto writer = VideoWriter::Open(settings, error);
    EXPECT_TRUE(writer) << error;
    if (!writer) return run;
    // Every screenshot a file of its own, in the order they are taken.
    std::string text;
    int shots = 0;
    for (std::size_t at = 0, line; at < c.script.size(); at = line + 1) {
        line = c.script.find('\n', at);
        if (line == std::string::npos) line = c.script.size();
        const std::string command = c.script.substr(at, line - at);
        text += command.rfind("shot ", 0) == 0
                    ? "shot " + (dir / ("shot" + std::to_string(shots++) + ".png")).string()
                    : command;
        text += "\n";
    }
    StoppingHost host(Script(text), c.stopAt);
    VideoCapture capture(*writer, videoRate);
    NotingTap tap(host, capture, 0, false);
    MachineOptions options;
    options.directory = dir / "disk";
    options.commandTail = c.tail;
    options.recordPath = run.wav;
    {
        Machine machine(tap, options);
        host.SetScreenSource([&] {
            Shot s;
            s.path = (dir / ("shot" + std::to_string(run.shots.size()))).string() + ".png";
            s.at = host.Now();
            s.cursor.visible = machine.mouse.installed && machine.mouse.visible &&
                               machine.display.Mode() == VideoMode::Svga640x480;
            s.cursor.x = machine.mouse.x;
            s.cursor.y = machine.mouse.y;
            run.shots.push_back(s);
            Cursor none;
            return machine.display.View(none);
        });
        Program program{machine, {}};
        EXPECT_EQ(RunMusicdiskAndRestore(program), kExitNormal);
    }
    run.end = tap.VideoNow();
    run.audioAt = host.audioOpened;
    run.modes = tap.modes;
    run.presented = std::move(tap.presented);
    EXPECT_TRUE(capture.Finish(run.end, error)) << error;
    return run;
}

// The sound: silence until the card was chosen, then the recording sample
// for sample, in the card's rate and channels.
void ExpectTheRecording(const RunCase& c, const LosslessRun& run, const DecodedVideo& v) {
    EXPECT_EQ(v.rate, c.rate);
    EXPECT_EQ(v.channels, c.channels);
    EXPECT_EQ(v.audioDelay, 0);
    const std::size_t frames = v.samples.size() / c.channels;
    EXPECT_NEAR(double(frames) / c.rate, double(run.end) / double(kSecond), 0.1);
    ASSERT_EQ(run.audioAt >= 0, c.card);
    if (!c.card) {
        EXPECT_TRUE(std::all_of(v.samples.begin(), v.samples.end(), [](int x) { return x == 0; }));
        return;
    }
    const Wav rec = ReadWav(run.wav);
    ASSERT_TRUE(rec.ok) << rec.error;
    EXPECT_EQ(rec.rate, c.rate);
    EXPECT_EQ(rec.channels, c.channels);
    EXPECT_EQ(rec.bits, c.bits);
    const std::size_t lead =
        static_cast<std::size_t>((run.audioAt * c.rate + kSecond / 2) / kSecond);
    ASSERT_GE(frames, lead + rec.Frames());
    std::size_t wrong = 0, first = 0;
    for (std::size_t f = 0; f < frames; ++f)
        for (int ch = 0; ch < c.channels; ++ch) {
            const int want = f >= lead && f - lead < rec.Frames() ? rec.Sample(f - lead, ch) : 0;
            if (v.samples[f * c.channels + ch] != want && wrong++ == 0) first = f;
        }
    EXPECT_EQ(wrong, 0u) << "first at sample frame " << first << " (the card came at " << lead
                         << ")";
    EXPECT_GT(rec.Peak(0, rec.Frames()), 1000) << "music was playing";
}

TEST(VideoRun, LosslessFramesAreTheScreenshotsAndTheSoundIsTheRecording) {
    const RunCase cases[] = {
        {"640x480: text mode, the card menu under the pointer, the opening", "",
         "wait 20\nshot a.png\nidle\nmouse 330 305\nwait 2\nshot b.png\nclick left\n"
         "wait 100\nshot c.png\n",
         1, 5 * kSecond, false, 44100, 2, 16},
        {"320x200: text mode, the card screen, a title picture", "vga",
         "wait 20\nshot a.png\nidle\nshot b.png\nkey 1\nwait 80\nshot c.png\n", 1, 5 * kSecond,
         true, 22050, 1, 8},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const LosslessRun run = RunLossless(c, dir, 0);
        ASSERT_EQ(run.shots.size(), 3u);

        // Each screenshot is on the frame the display showed at that moment,
        // or on the next one when the program drew it within the frame. A
        // repeated frame is not stored again: the one before lasts longer.
        const int w = 640 * c.scale, h = 480 * c.scale;
        std::vector<std::vector<std::uint32_t>> expected;
        for (const Shot& s : run.shots) expected.push_back(Expected(s, w, h));
        std::vector<int> matched(run.shots.size(), 0);
        std::vector<double> starts;
        std::vector<std::vector<std::uint32_t>> frames;
        const DecodedVideo v = ReadVideo(run.video, [&](const DecodedFrame& f) {
            ASSERT_EQ(f.width, w);
            ASSERT_EQ(f.height, h);
            if (!starts.empty()) { EXPECT_GT(f.start, starts.back()) << "frames in order"; }
            starts.push_back(f.start);
            frames.push_back(f.xrgb);
        });
        ASSERT_EQ(v.error, "");
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(v.videoCodec, "ffv1");
        EXPECT_EQ(v.audioCodec, "flac");
        for (std::size_t i = 0; i < run.shots.size(); ++i) {
            // Matroska keeps milliseconds.
            const double t = double(run.shots[i].at) / double(kSecond) + 0.0005;
            std::size_t on = 0;
            while (on + 1 < starts.size() && starts[on + 1] <= t) ++on;
            const bool same = frames[on] == expected[i] ||
                              (on + 1 < frames.size() && frames[on + 1] == expected[i]);
            EXPECT_TRUE(same) << "screenshot " << i << " at " << run.shots[i].at << " ns";
        }
        // Both display rates are in the one stream (text mode at 70, the
        // rest at the mode's own): every frame starts on a display frame.
        int rate60 = 0, rate70 = 0;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            const int ms = static_cast<int>((starts[i] - starts[i - 1]) * 1000 + 0.5);
            if (ms == 16 || ms == 17) ++rate60;  // 60 Hz, in whole milliseconds
            if (ms == 14 || ms == 15) ++rate70;  // 70 Hz
        }
        EXPECT_GT(rate70, 0);
        if (c.tail.empty()) { EXPECT_GT(rate60, 0); }
        // Far fewer than the display's frames: the still stretches cost nothing.
        EXPECT_LT(v.frames, run.end * 60 / kSecond);
        ExpectTheRecording(c, run, v);
    }
}

// At a constant 60 frames a second, each frame is the display frame that
// was on the screen at its start: across text mode's 70 Hz and the 640x480
// menu's 60 Hz, and through a 70 Hz fade in 320x200, where one display frame
// in seven is never seen. Every frame of the video is compared with what the
// machine had presented by the end of the display frame its moment falls in.
TEST(VideoRun, At60FramesASecondEachFrameIsTheDisplayFrameOnTheScreenAtItsStart) {
    const RunCase cases[] = {
        {"640x480: the report in text mode at 70 Hz, then the card menu at 60", "",
         "wait 20\nidle\nmouse 330 305\nwait 30\n", 1, 2 * kSecond, false, 44100, 2, 16},
        {"320x200: the card screen, then a title picture fading in at 70 Hz", "vga",
         "wait 20\nidle\nkey 1\nwait 200\n", 1, 5 * kSecond, true, 22050, 1, 8},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const LosslessRun run = RunLossless(c, dir, 60);
        ASSERT_FALSE(run.modes.empty());
        ASSERT_FALSE(run.presented.empty());
        std::set<int> rates;
        for (const DisplayTiming& m : run.modes) rates.insert(m.rate);
        EXPECT_EQ(rates, c.tail.empty() ? (std::set<int>{60, 70}) : (std::set<int>{70}));
        // The picture on the display at a moment: the last one presented
        // before the end of the display frame the moment falls in (or of the
        // mode, cut short by the next).
        auto shownAt = [&](HostTime t) -> const NotingTap::Presented* {
            std::size_t m = 0;
            while (m + 1 < run.modes.size() && run.modes[m + 1].epoch <= t) ++m;
            const DisplayTiming& mode = run.modes[m];
            HostTime end = mode.FrameStart(mode.FrameAt(t) + 1);
            if (m + 1 < run.modes.size()) end = std::min(end, run.modes[m + 1].epoch);
            const NotingTap::Presented* last = nullptr;
            for (const auto& p : run.presented)
                if (p.at < end) last = &p;
            return last;
        };
        const int w = 640 * c.scale, h = 480 * c.scale;
        std::vector<std::vector<std::uint32_t>> frames;
        std::vector<double> starts;
        const DecodedVideo v = ReadVideo(run.video, [&](const DecodedFrame& f) {
            starts.push_back(f.start);
            frames.push_back(f.xrgb);
        });
        ASSERT_EQ(v.error, "");
        ASSERT_FALSE(starts.empty());
        // Every stored frame starts on the 60 Hz grid (Matroska keeps
        // milliseconds); a repeat is the frame before lasting longer.
        for (double s : starts) EXPECT_NEAR(s * 60, std::round(s * 60), 0.07) << s;
        std::size_t on = 0;
        int wrong = 0, changes = 0;
        const NotingTap::Presented* before = nullptr;
        std::set<const NotingTap::Presented*> seen;
        for (std::int64_t k = 0; k * kSecond / 60 + kMillisecond < run.end; ++k) {
            while (on + 1 < starts.size() && starts[on + 1] * 60 < k + 0.5) ++on;
            // Where a display frame starts at the very moment, it is the one shown.
            const NotingTap::Presented* p = shownAt(k * kSecond / 60 + 1000);
            std::vector<std::uint32_t> want(static_cast<std::size_t>(w) * h, 0);
            if (p) ScaleNearest(p->xrgb.data(), p->width, p->height, p->width, want.data(), w, h, w);
            if (frames[on] != want && wrong++ < 5) ADD_FAILURE() << "the frame at " << k << "/60 s";
            changes += p != before;
            before = p;
            seen.insert(p);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(changes, 20) << "the moments cover changes on the screen";
        if (!c.tail.empty()) {
            // At 70 Hz some pictures were on the display too briefly for a 60 Hz frame.
            EXPECT_LT(seen.size(), run.presented.size());
        }
        ExpectTheRecording(c, run, v);
    }
}

// The site's sizes, lossless: every source pixel of every mode a block of
// whole pixels with sharp edges (its widths and heights differ by at most
// one where the size is no whole multiple), the picture centred, black
// around it.
TEST(VideoRun, EverySourcePixelIsABlockAtEverySize) {
    struct Case {
        const char* size;
        const char* frame;
        int sw, sh;
    };
    const Case cases[] = {
        {"1440x1080", "", 640, 480}, {"1440x1080", "", 320, 200}, {"1080p", "16:9", 640, 400},
        {"1440p", "", 320, 200},     {"800x800", "", 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + c.frame + " from " + std::to_string(c.sw) + "x" +
                     std::to_string(c.sh));
        TempDir dir;
        VideoOptions options;
        std::string error;
        options.lossless = true;
        ASSERT_TRUE(ApplyVideoOption("--video-size", c.size, options, error)) << error;
        if (*c.frame) { ASSERT_TRUE(ApplyVideoOption("--video-frame", c.frame, options, error)); }
        VideoSettings settings;
        settings.path = dir / "sizes.mkv";
        settings.lossless = true;
        ASSERT_TRUE(ResolveVideoShape(options, settings.shape, error)) << error;
        const VideoShape& shape = settings.shape;
        auto writer = VideoWriter::Open(settings, error);
        ASSERT_TRUE(writer) << error;
        // A checkerboard of single pixels in four colours: every pixel's
        // edges are visible on all four sides.
        auto picture = std::make_shared<VideoPicture>();
        picture->width = c.sw;
        picture->height = c.sh;
        const std::uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
        for (int y = 0; y < c.sh; ++y)
            for (int x = 0; x < c.sw; ++x) picture->xrgb.push_back(colours[(x & 1) + 2 * (y & 1)]);
        writer->Frame(0, VideoTimeline::kTicksPerSecond / 10, picture);
        ASSERT_TRUE(writer->Finish(kSecond / 10, error)) << error;
        int frames = 0;
        const DecodedVideo v = ReadVideo(settings.path, [&](const DecodedFrame& f) {
            ++frames;
            ASSERT_EQ(f.width, shape.width);
            ASSERT_EQ(f.height, shape.height);
            auto at = [&](int x, int y) { return f.xrgb[static_cast<std::size_t>(y) * f.width + x]; };
            // Black around the picture.
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    const bool inside = x >= shape.pictureX && x < shape.pictureX + shape.pictureWidth &&
                                        y >= shape.pictureY && y < shape.pictureY + shape.pictureHeight;
                    if (!inside && at(x, y) != 0) FAIL() << "not black at " << x << "," << y;
                }
            // Along a row and down a column: one run a source pixel, of the
            // source pixel's colour, all runs within one pixel of each other.
            auto runs = [&](bool across, int line) {
                std::vector<int> lengths;
                const int n = across ? shape.pictureWidth : shape.pictureHeight;
                std::uint32_t last = ~0u;
                for (int i = 0; i < n; ++i) {
                    const std::uint32_t p = across ? at(shape.pictureX + i, shape.pictureY + line)
                                                   : at(shape.pictureX + line, shape.pictureY + i);
                    if (p != last) lengths.push_back(0);
                    ++lengths.back();
                    last = p;
                }
                return lengths;
            };
            for (int line : {0, 1, shape.pictureHeight / 2, shape.pictureHeight - 1}) {
                const std::vector<int> across = runs(true, line);
                EXPECT_EQ(static_cast<int>(across.size()), c.sw) << "row " << line;
                const auto [lo, hi] = std::minmax_element(across.begin(), across.end());
                EXPECT_LE(*hi - *lo, 1) << "row " << line;
                EXPECT_EQ(*lo, shape.pictureWidth / c.sw);
            }
            for (int line : {0, 1, shape.pictureWidth / 2, shape.pictureWidth - 1}) {
                const std::vector<int> down = runs(false, line);
                EXPECT_EQ(static_cast<int>(down.size()), c.sh) << "column " << line;
                const auto [lo, hi] = std::minmax_element(down.begin(), down.end());
                EXPECT_LE(*hi - *lo, 1) << "column " << line;
                EXPECT_EQ(*lo, shape.pictureHeight / c.sh);
            }
            EXPECT_EQ(at(shape.pictureX, shape.pictureY), colours[0]);
            EXPECT_EQ(at(shape.pictureX + shape.pictureWidth - 1, shape.pictureY + shape.pictureHeight - 1),
                      colours[(c.sw - 1) % 2 + 2 * ((c.sh - 1) % 2)]);
        });
        EXPECT_EQ(v.error, "");
        EXPECT_EQ(frames, 1);
    }
}

}  // namespace
}  // namespace quilvan::test
#endif

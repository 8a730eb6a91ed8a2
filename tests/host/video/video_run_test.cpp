// Whole runs with --video: what the video shows and plays back, against the
// screenshots and the recording of the same run.
#if QUILVAN_HAVE_VIDEO
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "control/startup.h"
#include "host/video/video_tap.h"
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
        std::filesystem::create_directory(dir / "disk");
        CopyDemoDisk(dir / "disk");
        const std::filesystem::path video = dir / "run.mkv", wav = dir / "run.wav";
        std::vector<Shot> shots;
        HostTime end = 0, audioAt = -1;
        {
            std::string error;
            auto writer = VideoWriter::Open({video, c.scale, true, {}}, error);
            ASSERT_TRUE(writer) << error;
            std::string text = c.script;
            for (std::size_t at = 0; (at = text.find("shot ", at)) != std::string::npos; at += 5)
                text.insert(at + 5, (dir.path() / "").string());
            StoppingHost host(Script(text), c.stopAt);
            VideoCapture capture(*writer);
            VideoTap tap(host, capture, 0, false);
            MachineOptions options;
            options.directory = dir / "disk";
            options.commandTail = c.tail;
            options.recordPath = wav;
            {
                Machine machine(tap, options);
                host.SetScreenSource([&] {
                    Shot s;
                    s.path = (dir / std::string(1, char('a' + shots.size()))).string() + ".png";
                    s.at = host.Now();
                    s.cursor.visible = machine.mouse.installed && machine.mouse.visible &&
                                       machine.display.Mode() == VideoMode::Svga640x480;
                    s.cursor.x = machine.mouse.x;
                    s.cursor.y = machine.mouse.y;
                    shots.push_back(s);
                    Cursor none;
                    return machine.display.View(none);
                });
                Program program{machine, {}};
                EXPECT_EQ(RunMusicdiskAndRestore(program), kExitNormal);
            }
            end = tap.VideoNow();
            audioAt = host.audioOpened;
            ASSERT_TRUE(capture.Finish(end, error)) << error;
        }
        ASSERT_EQ(shots.size(), 3u);
        ASSERT_EQ(audioAt >= 0, c.card);

        // Each screenshot is on the frame the display showed at that moment,
        // or on the next one when the program drew it within the frame.
        const int w = 640 * c.scale, h = 480 * c.scale;
        std::vector<std::vector<std::uint32_t>> expected;
        for (const Shot& s : shots) expected.push_back(Expected(s, w, h));
        std::vector<int> tried(shots.size(), 0), matched(shots.size(), 0);
        std::vector<double> starts;
        const DecodedVideo v = ReadVideo(video, [&](const DecodedFrame& f) {
            ASSERT_EQ(f.width, w);
            ASSERT_EQ(f.height, h);
            if (!starts.empty()) { EXPECT_GT(f.start, starts.back()) << "frames in order"; }
            starts.push_back(f.start);
            for (std::size_t i = 0; i < shots.size(); ++i) {
                const double t = double(shots[i].at) / double(kSecond);
                // Matroska keeps milliseconds: a frame that began up to 17 ms
                // before t may be the one on the screen at t.
                if (matched[i] || tried[i] >= 2 || f.start <= t - 0.0175) continue;
                ++tried[i];
                if (f.xrgb == expected[i]) matched[i] = 1;
            }
        });
        ASSERT_EQ(v.error, "");
        EXPECT_EQ(v.videoCodec, "ffv1");
        EXPECT_EQ(v.audioCodec, "flac");
        for (std::size_t i = 0; i < shots.size(); ++i)
            EXPECT_TRUE(matched[i]) << "screenshot " << i << " at " << shots[i].at << " ns";
        // Both display rates are in the one stream (text mode at 70, the rest
        // at the mode's own), and the video lasts as long as the run.
        int rate60 = 0, rate70 = 0;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            const int ms = static_cast<int>((starts[i] - starts[i - 1]) * 1000 + 0.5);
            if (ms == 16 || ms == 17) ++rate60;  // 60 Hz, in whole milliseconds
            if (ms == 14 || ms == 15) ++rate70;  // 70 Hz
        }
        EXPECT_GT(rate70, 60);
        EXPECT_GT(c.tail.empty() ? rate60 : rate70, 100);
        EXPECT_EQ(rate60 + rate70 + 1, v.frames) << "a frame for every display frame";
        ASSERT_FALSE(starts.empty());
        EXPECT_NEAR(starts.back(), double(end) / double(kSecond), 1.0 / 60);

        EXPECT_EQ(v.rate, c.rate);
        EXPECT_EQ(v.channels, c.channels);
        EXPECT_EQ(v.audioDelay, 0);
        const std::size_t frames = v.samples.size() / c.channels;
        EXPECT_NEAR(double(frames) / c.rate, double(end) / double(kSecond), 0.1);
        if (!c.card) {
            EXPECT_TRUE(
                std::all_of(v.samples.begin(), v.samples.end(), [](int x) { return x == 0; }));
            continue;
        }
        // The sound: silence until the card was chosen, then the recording
        // sample for sample, in the card's rate and channels.
        const Wav rec = ReadWav(wav);
        ASSERT_TRUE(rec.ok) << rec.error;
        EXPECT_EQ(rec.rate, c.rate);
        EXPECT_EQ(rec.channels, c.channels);
        EXPECT_EQ(rec.bits, c.bits);
        const std::size_t lead =
            static_cast<std::size_t>((audioAt * c.rate + kSecond / 2) / kSecond);
        ASSERT_GE(frames, lead + rec.Frames());
        std::size_t wrong = 0, first = 0;
        for (std::size_t f = 0; f < frames; ++f)
            for (int ch = 0; ch < c.channels; ++ch) {
                const int want =
                    f >= lead && f - lead < rec.Frames() ? rec.Sample(f - lead, ch) : 0;
                if (v.samples[f * c.channels + ch] != want && wrong++ == 0) first = f;
            }
        EXPECT_EQ(wrong, 0u) << "first at sample frame " << first << " (the card came at " << lead
                             << ")";
        EXPECT_GT(rec.Peak(0, rec.Frames()), 1000) << "music was playing";
    }
}

}  // namespace
}  // namespace quilvan::test
#endif

// The --video-* options: the frame and the picture in it, the rate, the
// colour, and the combinations that say nothing sensible.
#include "platform/video_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace quilvan {
namespace {

// Applies the options in the order given and stops at the first one refused, leaving its message
// in `error`. The options returned then hold just what came before it, so callers look at `error`
// first.
VideoOptions Given(const std::vector<std::pair<std::string, std::string>>& options,
                   std::string& error) {
    VideoOptions o;
    for (const auto& [name, value] : options)
        if (!ApplyVideoOption(name, value, o, error)) break;
    return o;
}

TEST(VideoOptions, SizesFramesAndRates) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> options;
        VideoShape shape;
    };
    // The picture is 4:3 and centred: 1080p gives 1440x1080, and in a 1920 wide frame (1920 -
    // 1440) / 2 = 240 is left on each side. At 642x480 the margin would be 1, yet 0 is expected,
    // so offsets are kept even. Rate 0 stands for native, which lossless picks unless a rate is
    // given as well.
    const Case cases[] = {
        {{}, {1280, 960, 0, 0, 1280, 960, 60, false}},
        {{{"--video-scale", "1"}}, {640, 480, 0, 0, 640, 480, 60, false}},
        {{{"--video-size", "1080p"}}, {1440, 1080, 0, 0, 1440, 1080, 60, false}},
        {{{"--video-size", "1080p"}, {"--video-frame", "16:9"}},
         {1920, 1080, 240, 0, 1440, 1080, 60, false}},
        {{{"--video-size", "1440p"}, {"--video-frame", "16:9"}},
         {2560, 1440, 320, 0, 1920, 1440, 60, false}},
        {{{"--video-size", "2160p"}}, {2880, 2160, 0, 0, 2880, 2160, 60, false}},
        {{{"--video-size", "2160p"}, {"--video-frame", "16:9"}},
         {3840, 2160, 480, 0, 2880, 2160, 60, false}},
        {{{"--video-size", "1440p"}, {"--video-frame", "4:3"}},
         {1920, 1440, 0, 0, 1920, 1440, 60, false}},
        // A frame of any other shape holds the largest 4:3 picture, centred.
        {{{"--video-size", "1920x1080"}}, {1920, 1080, 240, 0, 1440, 1080, 60, false}},
        {{{"--video-size", "800x800"}}, {800, 800, 0, 100, 800, 600, 60, false}},
        {{{"--video-size", "642x480"}}, {642, 480, 0, 0, 640, 480, 60, false}},
        {{{"--video-rate", "70"}}, {1280, 960, 0, 0, 1280, 960, 70, false}},
        {{{"--video-rate", "native"}}, {1280, 960, 0, 0, 1280, 960, 0, false}},
        {{{"--video-lossless", ""}}, {1280, 960, 0, 0, 1280, 960, 0, false}},
        {{{"--video-lossless", ""}, {"--video-rate", "60"}}, {1280, 960, 0, 0, 1280, 960, 60, false}},
        {{{"--video-chroma", "444"}}, {1280, 960, 0, 0, 1280, 960, 60, true}},
    };
    for (const Case& c : cases) {
        // Built from the case's options so that a failure names them; the case with none leaves it
        // blank.
        std::string trace;
        for (const auto& [n, v] : c.options) trace += n + " " + v + " ";
        SCOPED_TRACE(trace);
        std::string error;
        const VideoOptions o = Given(c.options, error);
        // Separates the two stages: each option must be accepted by itself before the combination
        // is resolved into a shape.
        ASSERT_EQ(error, "");
        VideoShape s;
        // ASSERT, because a shape that was not resolved would fail all eight comparisons below and
        // bury the message.
        ASSERT_TRUE(ResolveVideoShape(o, s, error)) << error;
        EXPECT_EQ(s.width, c.shape.width);
        EXPECT_EQ(s.height, c.shape.height);
        EXPECT_EQ(s.pictureX, c.shape.pictureX);
        EXPECT_EQ(s.pictureY, c.shape.pictureY);
        EXPECT_EQ(s.pictureWidth, c.shape.pictureWidth);
        EXPECT_EQ(s.pictureHeight, c.shape.pictureHeight);
        EXPECT_EQ(s.rate, c.shape.rate);
        EXPECT_EQ(s.chroma444, c.shape.chroma444);
    }
}

TEST(VideoOptions, WhatCannotBeMadeIsOneLine) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> options;
        // A part of the expected message, not the whole: it is searched for, so a case can name
        // just the words that matter.
        std::string says;
    };
    // The sizes fail for different reasons: 1441 is odd, 16 is even but below 64, and 9000 is
    // wider than 7680. The cases with two options pair values that are fine alone but do not go
    // together.
    const Case cases[] = {
        {{{"--video-size", "720p"}}, "--video-size needs 1080p, 1440p, 2160p or WIDTHxHEIGHT"},
        {{{"--video-size", "1441x1080"}}, "--video-size 1441x1080: each side must be even"},
        {{{"--video-size", "16x16"}}, "each side must be even, from 64 to 7680x4320"},
        {{{"--video-size", "9000x4000"}}, "each side must be even, from 64 to 7680x4320"},
        {{{"--video-size", "x1080"}}, "--video-size needs"},
        {{{"--video-frame", "21:9"}}, "--video-frame needs 4:3 or 16:9"},
        {{{"--video-rate", "50"}}, "--video-rate needs 60, 70 or native"},
        {{{"--video-chroma", "422"}}, "--video-chroma needs 420 or 444"},
        {{{"--video-scale", "9"}}, "--video-scale needs a whole number from 1 to 8"},
        {{{"--video-scale", "2"}, {"--video-size", "1080p"}}, "give one"},
        {{{"--video-frame", "16:9"}}, "--video-frame 16:9 goes with --video-size 1080p"},
        {{{"--video-size", "1920x1080"}, {"--video-frame", "16:9"}}, "goes with --video-size 1080p"},
        {{{"--video-lossless", ""}, {"--video-chroma", "444"}}, "a lossless one keeps every colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::string error;
        const VideoOptions o = Given(c.options, error);
        VideoShape s;
        // A refusal may come from the single option or from the combination. Resolving is tried
        // when every option was taken, and must then fail; otherwise the message already in
        // `error` is the one to check.
        if (error.empty()) {
            EXPECT_FALSE(ResolveVideoShape(o, s, error));
        }
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The message must stay on one line, with no line end of its own.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace quilvan

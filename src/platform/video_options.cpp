/*
 * Turns video options into the measurements of a frame in two stages. ApplyVideoOption checks one
 * option's value by itself and stores it in a VideoOptions; ResolveVideoShape then takes the whole
 * set, refuses combinations that contradict each other and fills a VideoShape. Options can
 * therefore come in any order, and conflicts between them show only in the second stage. Both give
 * false with the reason in error.
 */
#include "platform/video_options.h"

#include <charconv>

namespace quilvan {

const char* const kVideoOptionsHelp = QUILVAN_VIDEO_OPTIONS_HELP;

namespace {

// The whole string must be the number: "12x" fails because ptr stops before the end, though v
// already holds 12 by then. Leading spaces and a plus sign fail too.
bool ToInt(const std::string& s, int& v) {
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && ptr == s.data() + s.size();
}

constexpr int kLeast = 64, kMostWidth = 7680, kMostHeight = 4320;

}  // namespace

// takesValue comes out true for unknown names as well, so it means something only when the result
// is true.
bool IsVideoOption(const std::string& name, bool& takesValue) {
    takesValue = name != "--video-lossless";
    return name == "--video-scale" || name == "--video-size" || name == "--video-frame" ||
           name == "--video-rate" || name == "--video-chroma" || name == "--video-lossless";
}

bool ApplyVideoOption(const std::string& name, const std::string& v, VideoOptions& o,
                      std::string& error) {
    if (name == "--video-scale") {
        if (!ToInt(v, o.scale) || o.scale < 1 || o.scale > 8) {
            error = "--video-scale needs a whole number from 1 to 8";
            return false;
        }
    } else if (name == "--video-size") {
        o.size = v;
        // A copy holding just the size goes through the full check, so a scale given earlier
        // cannot make a well-formed size fail here.
        VideoOptions alone;
        alone.size = v;
        VideoShape ignored;
        if (!ResolveVideoShape(alone, ignored, error)) return false;
    } else if (name == "--video-frame") {
        if (v != "4:3" && v != "16:9") {
            error = "--video-frame needs 4:3 or 16:9";
            return false;
        }
        o.frame = v;
    } else if (name == "--video-rate") {
        if (v != "60" && v != "70" && v != "native") {
            error = "--video-rate needs 60, 70 or native";
            return false;
        }
        o.rate = v;
    } else if (name == "--video-chroma") {
        if (v != "420" && v != "444") {
            error = "--video-chroma needs 420 or 444";
            return false;
        }
        o.chroma = v;
    } else if (name == "--video-lossless") {
        o.lossless = true;
    } else {
        error = name + ": not a video option";
        return false;
    }
    return true;
}

bool ResolveVideoShape(const VideoOptions& o, VideoShape& s, std::string& error) {
    // Filled in as the checks go on, so s is complete only when the result is true.
    s = VideoShape{};
    if (o.scale && !o.size.empty()) {
        error = "--video-scale and --video-size are two ways to say one thing: give one";
        return false;
    }
    const bool wide = o.frame == "16:9";
    int height = 0;
    if (o.size == "1080p") height = 1080;
    if (o.size == "1440p") height = 1440;
    if (o.size == "2160p") height = 2160;
    if (height) {
        s.pictureHeight = s.height = height;
        s.pictureWidth = height * 4 / 3;
        s.width = wide ? height * 16 / 9 : s.pictureWidth;
    } else if (!o.size.empty()) {
        const std::size_t x = o.size.find('x');
        int w = 0, h = 0;
        if (x == std::string::npos || !ToInt(o.size.substr(0, x), w) ||
            !ToInt(o.size.substr(x + 1), h)) {
            error = "--video-size needs 1080p, 1440p, 2160p or WIDTHxHEIGHT (such as 1440x1080)";
            return false;
        }
        if (w < kLeast || h < kLeast || w > kMostWidth || h > kMostHeight || w % 2 || h % 2) {
            error = "--video-size " + o.size + ": each side must be even, from " +
                    std::to_string(kLeast) + " to " + std::to_string(kMostWidth) + "x" +
                    std::to_string(kMostHeight);
            return false;
        }
        s.width = w;
        s.height = h;
        // The largest 4:3 picture that fits, in even numbers.
        if (w * 3 >= h * 4) {
            // The height limits the picture: 1920x1080 gives 5760 >= 4320, so 1440x1080.
            s.pictureHeight = h;
            s.pictureWidth = (h * 4 / 3) & ~1;
        } else {
            // The width limits it: 1000x1000 gives 3000 < 4000, so 1000x750.
            s.pictureWidth = w;
            s.pictureHeight = (w * 3 / 4) & ~1;
        }
    } else {
        const int scale = o.scale ? o.scale : 2;
        s.width = s.pictureWidth = 640 * scale;
        s.height = s.pictureHeight = 480 * scale;
    }
    // height is nonzero only for the three named sizes.
    if (wide && !height) {
        error = "--video-frame 16:9 goes with --video-size 1080p, 1440p or 2160p "
                "(a WIDTHxHEIGHT size is the frame itself)";
        return false;
    }
    // Centred, then rounded down to even: a 750 high picture in 1000 lines starts at 124, not 125.
    // With 420 chroma one colour sample covers two pixels each way, and an odd start would split
    // it.
    s.pictureX = ((s.width - s.pictureWidth) / 2) & ~1;
    s.pictureY = ((s.height - s.pictureHeight) / 2) & ~1;
    // A rate of 0 stands for native, which lossless video also gets when no rate was given;
    // otherwise 60 is the default.
    if (o.rate == "native" || (o.rate.empty() && o.lossless))
        s.rate = 0;
    else
        s.rate = o.rate == "70" ? 70 : 60;
    if (o.chroma == "444" && o.lossless) {
        error = "--video-chroma goes with a compressed video; a lossless one keeps every colour";
        return false;
    }
    s.chroma444 = o.chroma == "444";
    return true;
}

}  // namespace quilvan

#pragma once
// The --video-* options, shared by quilvan and quilvan-disk video: how large
// the video's frame is and where the 4:3 picture sits in it, how many frames
// a second it has, and how its colour is sampled.

#include <string>

namespace quilvan {

struct VideoOptions {
    int scale = 0;           // --video-scale N; 0: not given
    std::string size;        // --video-size as given; empty: not given
    std::string frame;       // --video-frame 4:3 or 16:9; empty: not given
    std::string rate;        // --video-rate 60, 70 or native; empty: not given
    std::string chroma;      // --video-chroma 420 or 444; empty: not given
    bool lossless = false;   // --video-lossless
    bool Any() const {
        return scale || !size.empty() || !frame.empty() || !rate.empty() || !chroma.empty() ||
               lossless;
    }
};

// What the options come to. The picture is 4:3 and sits centred in the
// frame; every number is even, as 4:2:0 colour needs.
struct VideoShape {
    int width = 1280, height = 960;             // the frame
    int pictureX = 0, pictureY = 0;             // the picture inside it
    int pictureWidth = 1280, pictureHeight = 960;
    int rate = 60;  // frames a second; 0: each mode's own (60 or 70)
    bool chroma444 = false;
};

// Whether name is one of the options, and whether a value follows it.
bool IsVideoOption(const std::string& name, bool& takesValue);
// Takes one option (value empty for --video-lossless). False with a line
// that says what the option takes.
bool ApplyVideoOption(const std::string& name, const std::string& value, VideoOptions& options,
                      std::string& error);
// The shape the options give, or false with a line (sizes that clash, a
// frame without a named size, a size too small or too large).
bool ResolveVideoShape(const VideoOptions& options, VideoShape& shape, std::string& error);

// The lines --help gives for the options (a literal, for the help texts).
#define QUILVAN_VIDEO_OPTIONS_HELP \
    "  --video-size S     the video's frame: 1080p, 1440p, 2160p (4:3: 1440x1080,\n" \
    "                     1920x1440, 2880x2160) or WxH (the 4:3 picture centred)\n" \
    "  --video-frame 16:9 a named size as a 16:9 frame, the picture pillar-boxed\n" \
    "  --video-scale N    the video's frame is N x 640x480 (default 2)\n" \
    "  --video-rate R     60 or 70 frames a second, or native (each mode's own\n" \
    "                     rate); default 60, native with --video-lossless\n" \
    "  --video-chroma C   420 (default) or 444: colour at every pixel (H.264 High\n" \
    "                     4:4:4 or VP9 profile 1; not every player takes it)\n" \
    "  --video-lossless   FFV1 and FLAC in .mkv, every pixel and sample as it was\n"
extern const char* const kVideoOptionsHelp;

}  // namespace quilvan

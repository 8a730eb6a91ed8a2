#pragma once
// Which container and codecs a video file gets, from its name: .mp4 is H.264
// and AAC, .mkv and .webm are VP9 (or AV1) and Opus, and the lossless choice
// is FFV1 and FLAC in .mkv.

#include <filesystem>
#include <string>
#include <vector>

namespace quilvan {

struct VideoFormatChoice {
    std::string muxer;                       // libavformat's name for the container
    std::vector<std::string> videoEncoders;  // in order of preference
    std::vector<std::string> audioEncoders;
    std::string videoKind, audioKind;  // what to call them in a message
};

// The choice for a file name, or false with a line that says which names work.
bool ChooseVideoFormat(const std::filesystem::path& path, bool lossless, VideoFormatChoice& out,
                       std::string& error);

// The encoders quilvan can write with, of those this FFmpeg has.
std::vector<std::string> AvailableVideoEncoders();

}  // namespace quilvan

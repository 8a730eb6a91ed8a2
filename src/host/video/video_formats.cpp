/*
 * Turns a file name's extension and the lossless flag into a container with candidate encoders,
 * and separately asks libavcodec which of the encoders named here it has. The choice itself makes
 * no such query, so it can name an encoder that is absent. Both functions draw on the same two
 * lists of web encoders.
 */
#include "host/video/video_formats.h"

#include <algorithm>

#include "platform/native_file.h"
#include "platform/text.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace quilvan {
namespace {

const std::vector<std::string> kWebVideo = {"libvpx-vp9", "libsvtav1", "libaom-av1"};
const std::vector<std::string> kWebAudio = {"libopus"};

}  // namespace

bool ChooseVideoFormat(const std::filesystem::path& path, bool lossless, VideoFormatChoice& out,
                       std::string& error) {
    // Lower case lets CLIP.MP4 match; a name without an extension gives an empty string and ends
    // in the error below.
    const std::string ext = AsciiLower(native::Utf8Of(path.extension()));
    if (lossless) {
        // Tested before the lossy table because .mkv serves both; on failure out is left as it
        // was.
        if (ext != ".mkv") {
            error = native::Utf8Of(path) + ": a lossless video is written as .mkv (FFV1 and FLAC)";
            return false;
        }
        out = {"matroska", {"ffv1"}, {"flac"}, "FFV1", "FLAC"};
        return true;
    }
    if (ext == ".mp4") {
        out = {"mp4", {"libx264"}, {"aac"}, "H.264", "AAC"};
    } else if (ext == ".mkv") {
        out = {"matroska", kWebVideo, kWebAudio, "VP9 or AV1", "Opus"};
    } else if (ext == ".webm") {
        out = {"webm", kWebVideo, kWebAudio, "VP9 or AV1", "Opus"};
    } else {
        error = native::Utf8Of(path) + ": unknown video container '" + ext +
                "'; the name must end in .mp4 (H.264, AAC), .mkv or .webm (VP9 or AV1, Opus)";
        return false;
    }
    return true;
}

std::vector<std::string> AvailableVideoEncoders() {
    std::vector<std::string> names = {"libx264", "aac", "ffv1", "flac"};
    names.insert(names.end(), kWebVideo.begin(), kWebVideo.end());
    names.insert(names.end(), kWebAudio.begin(), kWebAudio.end());
    std::vector<std::string> have;
    // The result keeps the order of names, with absent encoders dropped.
    for (const std::string& n : names)
        if (avcodec_find_encoder_by_name(n.c_str())) have.push_back(n);
    return have;
}

}  // namespace quilvan

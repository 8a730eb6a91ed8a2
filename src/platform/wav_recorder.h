#pragma once
// A WAV file that grows as sound is mixed: a PCM header whose sizes are
// written again when the file is closed, so a finished recording always says
// how long it is.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/host.h"

namespace quilvan {

class WavRecorder {
  public:
    WavRecorder() = default;
    ~WavRecorder();
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Creates (or empties) the file and writes a header for an empty recording.
    // False with the reason when the file cannot be written.
    bool Open(const std::filesystem::path& path, const AudioFormat& format, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    const AudioFormat& Format() const { return format_; }

    // Appends samples in the file's format. A failed write is remembered and
    // reported by Close; what follows it is dropped.
    void Write(const std::uint8_t* samples, std::size_t bytes);

    // Puts the sizes into the header and closes the file. False with the
    // reason when any write since Open failed.
    bool Close(std::string& error);

  private:
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    AudioFormat format_;
    std::uint64_t dataBytes_ = 0;
    int writeError_ = 0;
    bool WriteHeader();
};

}  // namespace quilvan

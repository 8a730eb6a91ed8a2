#pragma once
// A WAV file that grows as sound is mixed. Its header is written again about
// once a second of sound and at the end, so that a recording cut short (a
// full disk, a size limit, a killed process) is still a true WAV of what was
// recorded up to then.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/safe_output.h"

namespace quilvan {

class WavRecorder {
  public:
    WavRecorder() = default;
    ~WavRecorder();
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Creates the file (a new one, which replaces the old at once) and writes
    // a header for an empty recording. False with the reason when the file
    // may not or cannot be written; inputs are the files the run reads.
    bool Open(const std::filesystem::path& path, const AudioFormat& format, std::string& error,
              const std::vector<std::filesystem::path>& inputs = {});
    bool IsOpen() const { return out_.IsOpen(); }
    const AudioFormat& Format() const { return format_; }

    // Appends samples in the file's format. A failed write is remembered and
    // reported by Close; what follows it is dropped.
    void Write(const std::uint8_t* samples, std::size_t bytes);

    // Whether a write since Open failed (Close then gives the reason).
    bool Failed() const { return !writeError_.empty(); }

    // Puts the sizes into the header and closes the file. False with the
    // reason when any write since Open failed.
    bool Close(std::string& error);

  private:
    SafeOutput out_;
    AudioFormat format_;
    std::uint64_t dataBytes_ = 0;
    std::uint64_t headerBytes_ = 0;  // the data size the header says now
    std::string writeError_;
    bool WriteHeader(std::uint64_t data, std::string& error);
};

}  // namespace quilvan

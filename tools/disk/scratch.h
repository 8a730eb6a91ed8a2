#pragma once
// What the commands that run the musicdisk or assemble a disk on the side
// share: a directory of their own, and quiet on standard output.

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/native_file.h"
#include "platform/native_places.h"

namespace quilvan::disk {

// A directory of our own under the system's temporary directory, removed on destruction.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& prefix = "quilvan-disk") {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        if (native::MakeTemporaryDirectory(base / prefix, "scratch", path_) != 0)
            throw std::runtime_error(base.string() + ": cannot make a temporary directory");
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Keeps the musicdisk's text-mode echo off our standard output for a while.
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int null = native::Open(native::kNullDevice, O_WRONLY);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 1);
        if (null >= 0) native::Close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, 1);
            ::close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace quilvan::disk

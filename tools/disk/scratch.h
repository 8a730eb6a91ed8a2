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
#include <vector>

#include "platform/native_file.h"
#include "platform/native_places.h"

namespace quilvan::disk {

// SIGINT, SIGTERM and SIGHUP end the tool at once with 128 + the signal,
// after every leftover (see AddLeftover) is removed: the hidden files of the
// outputs it was writing, its scratch and staging directories. A target is
// then as it was before the command.
void EndCleanlyOnSignals();

// A directory of our own under the system's temporary directory, removed on
// destruction (and by a signal that ends the tool).
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& prefix = "quilvan-disk");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    int leftover_ = -1;
};

// Copies the regular files of a disk (not its temporary file) into copy.
// Gives the reason when one cannot be read or written, or an empty string.
std::string CopyDisk(const std::filesystem::path& disk, const std::filesystem::path& copy);

// A directory output, all or nothing: written under a hidden name beside the
// target and put in the target's place only once it is complete, so that a
// full disk, a failure or a signal never leaves half of it, and the command
// can simply be run again.
class StagedDirectory {
  public:
    // Throws std::runtime_error with a line when the staging directory cannot be made.
    explicit StagedDirectory(const std::filesystem::path& target);
    ~StagedDirectory();
    StagedDirectory(const StagedDirectory&) = delete;
    StagedDirectory& operator=(const StagedDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // A target that is not there, or empty, is replaced by the whole directory
    // at once; into one that holds files already (a disk or a site the command
    // made before) each file is moved over its namesake, never over one of
    // inputs. Throws std::runtime_error with a line.
    void Commit(const std::vector<std::filesystem::path>& inputs = {});

  private:
    std::filesystem::path target_, path_;
    int leftover_ = -1;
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

#pragma once
// One player per disk. Every player writes its items into the same temporary
// file beside the data file, so two on one disk would show each other's
// pictures; the first one takes the disk, any other stops at once. The lock
// is the kernel's (flock on the disk's directory; on Windows, LockFileEx on a
// lock file there), so a player that dies, by a crash or SIGKILL, never
// leaves the disk locked.

#include <filesystem>
#include <string>

namespace quilvan {

class DiskLock {
  public:
    DiskLock() = default;
    DiskLock(DiskLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    DiskLock& operator=(DiskLock&& other) noexcept;
    DiskLock(const DiskLock&) = delete;
    DiskLock& operator=(const DiskLock&) = delete;
    ~DiskLock() { Release(); }

    enum class Result { Taken, Busy, NoLock };
    // Busy: another player has the disk (error holds the line to print).
    // NoLock: the directory cannot be opened or locked (it is missing, or the
    // file system has no locks); the run goes on and meets the problem, if
    // any, where it would anyway.
    Result Take(const std::filesystem::path& directory, std::string& error);
    bool Held() const { return fd_ >= 0; }
    void Release();

  private:
    int fd_ = -1;
};

}  // namespace quilvan

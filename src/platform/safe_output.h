#pragma once
// Every file that quilvan and quilvan-disk write goes through SafeOutput, and
// every outside file the disk tool reads through ReadRegularFile. A user's
// typo or a hostile path must never turn an output into the loss of
// something else: a device, a pipe or a directory is not written over, nor a
// file that the same run reads; the bytes go to a new file beside the target
// that takes the target's name only once it is complete.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_file.h"

namespace quilvan {

// Whether two paths name the same file: the same device and inode when both
// exist, the same directory and name when neither does yet (a temporary file
// that comes and goes). Symbolic links are followed.
bool SamePlace(const std::filesystem::path& a, const std::filesystem::path& b);

// The files a run reads or writes (its data file, temporary file, modules,
// recording): an output the user asks for never lands on one of them.
class FilesInUse {
  public:
    void Add(const std::filesystem::path& path);
    std::vector<std::filesystem::path> Paths() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> paths_;
};

// What a program that a signal stops removes on its way out: the hidden
// files of the outputs it is still writing, and its scratch directories.
// AddLeftover gives a slot (-1 when all are taken: the path is then simply
// not removed); RemoveRegisteredLeftovers uses only calls that are safe in a signal
// handler. Between making a leftover and adding it, hold the signals
// (HeldSignals) so that none is made and missed.
int AddLeftover(const std::string& path, bool directory);
void DropLeftover(int slot);
void RemoveRegisteredLeftovers();
// Keeps SIGINT, SIGTERM and SIGHUP from this thread while it lives.
class HeldSignals {
  public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    unsigned char saved_[128];
};

class SafeOutput {
  public:
    SafeOutput() = default;
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Why target may not be written, or an empty string: it exists and is not
    // a regular file, or it is one of inputs. The reason is a whole line that
    // names the target.
    static std::string Refusal(const std::filesystem::path& target,
                               const std::vector<std::filesystem::path>& inputs);

    // Starts writing target: a new file, created exclusively (never through a
    // link) under a hidden name in the target's directory. With allowStdout,
    // "-" writes to standard output instead. False with the reason.
    bool Open(const std::filesystem::path& target, const std::vector<std::filesystem::path>& inputs,
              std::string& error, bool allowStdout = false);
    bool IsOpen() const { return fd_ >= 0; }
    const std::filesystem::path& Target() const { return target_; }
    // The hidden file the bytes go to until Commit (empty for standard
    // output): for a library that must read back what it wrote.
    const std::string& TemporaryPath() const { return temp_; }

    // Writes all n bytes at the end, or at pos. False with the reason (the
    // system's error number in LastError()).
    bool Write(const void* data, std::size_t n, std::string& error);
    bool WriteAt(std::int64_t pos, const void* data, std::size_t n, std::string& error);
    int LastError() const { return lastError_; }

    // Gives the file the target's name now, while it is still written: a
    // recording that grows, which is worth keeping if the run is cut short.
    bool Publish(std::string& error);
    // Closes the file and puts it in the target's place. False with the
    // reason; the target is then as it was (unless already published).
    bool Commit(std::string& error);
    // Closes and removes the unfinished file (a published one stays).
    void Abandon();

    // Removes what a writer of target that died (SIGKILL, a power cut) left
    // under a hidden name beside it. A writer holds a lock on its hidden file
    // for as long as it lives, so a file whose lock can be taken is no one's.
    // Open does this itself; gives how many were removed.
    static int RemoveLeftovers(const std::filesystem::path& target);

  private:
    std::filesystem::path target_;
    std::string temp_;
    int fd_ = -1;
    bool toStdout_ = false;
    bool published_ = false;
    int lastError_ = 0;
    int mode_ = -1;  // the permissions of the file it replaces, if any
    int leftover_ = -1;
    std::string Failed(const char* what, int error);
};

// rename(2) and unlink(2), tried again when a signal interrupts them.
int Renamed(const std::filesystem::path& from, const std::filesystem::path& to);
int Unlinked(const std::filesystem::path& path);

// Where a file of a directory (the disk's) really is when it is read: a
// symbolic link is followed only while it stays inside the directory. The
// real path, or an empty path with the reason: kLeavesTheDirectory, or the
// system's error number for a link that leads nowhere.
constexpr int kLeavesTheDirectory = EXDEV;
std::filesystem::path ResolveInside(const std::filesystem::path& directory,
                                    const std::filesystem::path& path, int& error);

// Opens path for reading only when it is a regular file: a FIFO or a device
// is turned away without waiting for it. The descriptor, or -1 with the reason.
int OpenRegularFile(const std::filesystem::path& path, std::string& error);

// A regular file whole, refused with the reason when it holds more than limit
// bytes (nothing beyond limit + 1 is read).
bool ReadRegularFile(const std::filesystem::path& path, std::size_t limit,
                     std::vector<std::uint8_t>& bytes, std::string& error);

// A name or message made safe to print on a terminal: the C0 and C1 control
// codes (raw 0x80..0x9F bytes as well as their UTF-8 forms) and DEL become
// \xNN, so that a file name cannot move the cursor or talk to the terminal.
std::string EscapeForTerminal(std::string_view text);
// A name or a path as every line of both programs prints it.
inline std::string Shown(const std::string& text) { return EscapeForTerminal(text); }
inline std::string Shown(const std::filesystem::path& path) { return EscapeForTerminal(native::Utf8Of(path)); }

}  // namespace quilvan

#pragma once
// The operating system's files as the rest of quilvan uses them: descriptors
// that are always binary and never inherited by a child, a file's identity,
// its kind, and the atomic replacement of one file by another. POSIX systems
// in native_file.cpp, Windows in native_file_windows.cpp (wide paths, the
// volume serial number and file index, MoveFileExW).

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quilvan::native {

// The program's text is UTF-8: the command line, scripts, the lines it
// prints. A path is the system's own (UTF-16 on Windows, where a
// std::string would otherwise pass through the ANSI code page and lose
// every name outside it). Bytes that are not UTF-8 become U+FFFD there.
std::filesystem::path PathFromUtf8(std::string_view text);
std::string Utf8Of(const std::filesystem::path& path);

// Flags for Open beside O_RDONLY, O_WRONLY, O_RDWR, O_CREAT, O_EXCL, O_TRUNC.
// A name that is a symbolic link is not followed; a FIFO's open does not
// wait for its other end; the path must be a directory. Windows has no FIFO
// or device behind an ordinary path that an open would wait for, and no
// descriptor for a directory: there they ask nothing.
#ifdef _WIN32
inline constexpr int kNoFollow = 0, kNonBlocking = 0, kDirectory = 0;
#else
inline constexpr int kNoFollow = O_NOFOLLOW, kNonBlocking = O_NONBLOCK, kDirectory = O_DIRECTORY;
#endif

// A descriptor (binary, not inherited, retried when a signal interrupts) or
// -1 with errno.
int Open(const std::filesystem::path& path, int flags, int mode = 0666);
// Reads and writes block again after an open with kNonBlocking.
void ClearNonBlocking(int fd);
int Close(int fd);
// At most n bytes where the descriptor is: the count or -1 with errno.
long Read(int fd, void* buffer, std::size_t n);
long Write(int fd, const void* buffer, std::size_t n);
inline constexpr int kStandardOutput = 1;
// Where written bytes go to nothing.
#ifdef _WIN32
inline constexpr const char* kNullDevice = "NUL";
#else
inline constexpr const char* kNullDevice = "/dev/null";
#endif
// At most n bytes at pos, the descriptor's own position untouched: the count
// or -1 with errno.
long ReadAt(int fd, void* buffer, std::size_t n, std::int64_t pos);
long WriteAt(int fd, const void* buffer, std::size_t n, std::int64_t pos);
// Cuts the file to length bytes: 0 or -1 with errno.
int Truncate(int fd, std::int64_t length);
// The bytes on the disk itself, for a file that must outlive a crash.
int Sync(int fd);

enum class Kind { Missing, Regular, Directory, Device, Pipe, Socket, Link, Other };
// What is at path; with followLinks false a symbolic link is Link.
Kind KindOf(const std::filesystem::path& path, bool followLinks = true);
Kind KindOf(int fd);
// "a directory", "a device", ... for a line that says why a path is refused.
const char* KindName(Kind kind);

// A file's identity, the same for every name and descriptor of it.
struct Identity {
    std::uint64_t volume = 0, file = 0;
    bool operator==(const Identity&) const = default;
};
bool IdentityOf(const std::filesystem::path& path, Identity& id);
bool IdentityOf(int fd, Identity& id);
// How many names the file has (hard links); 1 where that cannot be known.
int NameCount(int fd);
std::int64_t SizeOf(int fd);

// The permission bits of path (-1 when it does not exist), and given to fd.
int ModeOf(const std::filesystem::path& path);
int SetMode(int fd, int mode);

// from takes to's name in one step, to replaced if it exists: 0 or an errno.
// from must be closed first (Windows does not rename an open file).
int Replace(const std::filesystem::path& from, const std::filesystem::path& to);
// 0, or an errno (ENOENT when there was nothing to remove).
int Remove(const std::filesystem::path& path);

// A lock on the open file, held while the process lives: the mark of a
// writer that is alive (nothing happens when it cannot be taken).
void MarkAlive(int fd);
// Removes path when it is a regular file of this user's that no live writer
// holds (MarkAlive), never through a link. Whether it was removed.
bool RemoveIfAbandoned(const std::filesystem::path& path);

// Where path leads in the end, every symbolic link on the way followed; an
// empty path with errno when it leads nowhere.
std::filesystem::path RealPath(const std::filesystem::path& path);
// The size, or false where it cannot be had (no size of 0 then).
bool SizeOf(int fd, std::int64_t& size);

// Keeps the signals that end a program (SIGINT, SIGTERM, SIGHUP) from this
// thread, and gives them back; nothing on Windows, which has none of them.
using SignalMask = unsigned char[128];
void HoldEndSignals(SignalMask& saved);
void ReleaseEndSignals(const SignalMask& saved);
// Removes a file, or with directory a whole tree, with calls that are safe
// in a signal handler (the way out of a program a signal ends).
void RemoveInSignalHandler(const char* path, bool directory);

int ProcessId();
// Whether the descriptor is a terminal (a console on Windows).
bool IsTerminal(int fd);

}  // namespace quilvan::native

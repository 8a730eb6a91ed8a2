#pragma once
// DOS as the program used it: the command tail, files opened by name in the
// current directory, and the text console. A failed file operation has no
// handler in the program; the machine stops it with one line naming the file.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_file.h"

namespace quilvan {

class Machine;

enum class OpenMode { Read, Create, Write };

// An open file; closed when it goes out of scope.
class DosFile {
public:
    DosFile() = default;
    DosFile(Machine* machine, std::string name, int fd) : machine_(machine), name_(std::move(name)), fd_(fd) {}
    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    ~DosFile();

    bool IsOpen() const { return fd_ >= 0; }
    int Handle() const { return fd_; }
    std::int64_t Size() const;

    // Reads up to n bytes at pos; returns how many were there (0 at the end).
    // Small reads are served from a few kilobytes read ahead at once.
    std::size_t ReadAt(std::int64_t pos, void* buffer, std::size_t n);
    // Writes all n bytes at pos, or stops the program. Writes that follow one
    // another are gathered and reach the file together (a copy made a byte at
    // a time is one system call, not thousands): at Flush, at Close, or when a
    // write elsewhere or a read comes.
    void WriteAt(std::int64_t pos, const void* buffer, std::size_t n);
    void Flush();
    // Closes without writing what is still gathered: for a file about to be thrown away.
    void Abandon();
    // One text line from the read position, without its CR LF or LF; nullopt at the end.
    std::optional<std::string> ReadLine();
    bool AtEnd();
    void Close();

private:
    Machine* machine_ = nullptr;
    std::string name_;
    int fd_ = -1;
    std::vector<std::uint8_t> pending_;
    std::int64_t pendingAt_ = 0;
    std::vector<std::uint8_t> ahead_;
    std::int64_t aheadAt_ = 0;
    std::size_t ReadDirect(std::int64_t pos, void* buffer, std::size_t n);
    std::int64_t linePos_ = 0;
    std::vector<char> lineBuffer_;
    std::size_t lineStart_ = 0;
    bool lineEof_ = false;
    void FillLineBuffer();
};

// A file name as DOS found it in a directory, where letter case never
// mattered: the exact name when a file of that name is there, else the entry
// whose name differs from it only in the case of the letters A..Z. When
// several do, the first in byte order is taken and the others are listed.
// Without any match, or for a name with a directory part, the name as given.
struct FoundName {
    std::string name;
    std::vector<std::string> alsoMatching;
};
FoundName FindFileName(const std::filesystem::path& directory, std::string_view name);

class Dos {
public:
    Dos(Machine& machine, std::filesystem::path directory, std::string commandTail);

    const std::string& CommandTail() const { return commandTail_; }
    const std::filesystem::path& Directory() const { return directory_; }
    std::filesystem::path PathOf(std::string_view name) const { return directory_ / native::PathFromUtf8(name); }

    // Opens or stops the program with a line that names the file and the reason.
    // Create truncates; it never follows a symbolic link, which could point
    // anywhere, nor overwrites a file that has another name.
    DosFile Open(std::string_view name, OpenMode mode);
    // Opens, or gives the system error number (kNotARegularFile for a pipe,
    // a socket or a device, which are never opened as files; kHasOtherNames
    // for a file to be created over that has hard links, which is left alone).
    DosFile TryOpen(std::string_view name, OpenMode mode, int& error);
    static constexpr int kNotARegularFile = EINVAL;
    static constexpr int kHasOtherNames = EMLINK;
    // The reason to print for an error of TryOpen.
    static std::string OpenErrorText(int error);
    // The name to open for a file the disk names (its data file, its modules):
    // FindFileName in the disk's directory, once the host has the file there
    // (Host::AwaitDiskFile). When the choice was not plain, one
    // line on standard error says which file was taken, once for each name.
    std::string FindName(std::string_view name);
    // Deletes a file; a file that is not there is no error.
    void Delete(std::string_view name);
    // Deletes a file on the way out of a failure already reported: a file
    // that cannot be deleted then is left as it is, without a second message.
    void Discard(std::string_view name);

    // The text console: one line on the 80x25 screen and on standard output.
    void PrintLine(std::string_view text);

private:
    Machine& machine_;
    std::filesystem::path directory_;
    std::string commandTail_;
    std::set<std::string> reported_;
};

}  // namespace quilvan

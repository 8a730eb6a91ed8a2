#include "platform/dos.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/machine.h"
#include "platform/native_file.h"
#include "platform/native_places.h"
#include "platform/safe_output.h"

namespace quilvan {

DosFile::DosFile(DosFile&& other) noexcept { *this = std::move(other); }

DosFile& DosFile::operator=(DosFile&& other) noexcept {
    if (this != &other) {
        Close();
        machine_ = other.machine_;
        name_ = std::move(other.name_);
        fd_ = other.fd_;
        pending_ = std::move(other.pending_);
        pendingAt_ = other.pendingAt_;
        other.pending_.clear();
        ahead_ = std::move(other.ahead_);
        aheadAt_ = other.aheadAt_;
        other.ahead_.clear();
        linePos_ = other.linePos_;
        lineBuffer_ = std::move(other.lineBuffer_);
        lineStart_ = other.lineStart_;
        lineEof_ = other.lineEof_;
        other.fd_ = -1;
    }
    return *this;
}

// Unwinding past an open file must not stop the program a second time: what
// was not flushed by then belongs to a run that is ending anyway.
DosFile::~DosFile() { Abandon(); }

void DosFile::Close() {
    Flush();
    Abandon();
}

void DosFile::Abandon() {
    pending_.clear();
    ahead_.clear();
    if (fd_ >= 0) native::Close(fd_);
    fd_ = -1;
}

std::int64_t DosFile::Size() const {
    if (fd_ < 0) return 0;
    // A size that cannot be had is no size of 0: the file is not "too short".
    std::int64_t size = 0;
    if (!native::SizeOf(fd_, size)) machine_->Fail(name_ + ": cannot read: " + std::strerror(errno));
    const std::int64_t pendingEnd = pending_.empty() ? 0 : pendingAt_ + std::int64_t(pending_.size());
    return std::max<std::int64_t>(size, pendingEnd);
}

std::size_t DosFile::ReadAt(std::int64_t pos, void* buffer, std::size_t n) {
    Flush();
    // An empty read may come with no buffer at all (an empty vector's data()).
    if (n == 0) return 0;
    constexpr std::size_t kSmall = 256, kAhead = 4096;
    if (n > kSmall) return ReadDirect(pos, buffer, n);
    const bool inside = !ahead_.empty() && pos >= aheadAt_ &&
                        pos + std::int64_t(n) <= aheadAt_ + std::int64_t(ahead_.size());
    if (!inside) {
        ahead_.resize(kAhead);
        ahead_.resize(ReadDirect(pos, ahead_.data(), kAhead));
        aheadAt_ = pos;
    }
    const std::int64_t skip = pos - aheadAt_;
    const std::size_t have = std::min<std::size_t>(n, ahead_.size() - static_cast<std::size_t>(skip));
    // An empty read may come with no buffer at all (the data of an empty vector).
    if (have != 0) std::memcpy(buffer, ahead_.data() + skip, have);
    return have;
}

std::size_t DosFile::ReadDirect(std::int64_t pos, void* buffer, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const long got = native::ReadAt(fd_, static_cast<char*>(buffer) + done, n - done, pos + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) machine_->Fail(name_ + ": cannot read: " + std::strerror(errno));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void DosFile::WriteAt(std::int64_t pos, const void* buffer, std::size_t n) {
    constexpr std::size_t kGather = 64 * 1024;
    ahead_.clear();
    const bool follows = !pending_.empty() && pos == pendingAt_ + std::int64_t(pending_.size());
    if (!follows || pending_.size() + n > kGather) Flush();
    if (pending_.empty()) pendingAt_ = pos;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    pending_.insert(pending_.end(), bytes, bytes + n);
    if (pending_.size() >= kGather) Flush();
}

void DosFile::Flush() {
    if (pending_.empty() || fd_ < 0) return;
    // Taken out first: a failed write stops the program, and what is left
    // must not be written again on the way out.
    std::vector<std::uint8_t> data;
    data.swap(pending_);
    std::size_t done = 0;
    const std::size_t n = data.size();
    while (done < n) {
        const long put = native::WriteAt(fd_, data.data() + done, n - done, pendingAt_ + std::int64_t(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : ENOSPC;
            machine_->Fail(name_ + ": cannot write: " + std::strerror(error));
        }
        done += static_cast<std::size_t>(put);
    }
}

void DosFile::FillLineBuffer() {
    lineBuffer_.erase(lineBuffer_.begin(), lineBuffer_.begin() + lineStart_);
    lineStart_ = 0;
    char chunk[4096];
    std::size_t got = ReadAt(linePos_, chunk, sizeof chunk);
    if (got == 0) lineEof_ = true;
    linePos_ += got;
    lineBuffer_.insert(lineBuffer_.end(), chunk, chunk + got);
}

bool DosFile::AtEnd() {
    if (lineStart_ < lineBuffer_.size()) return false;
    if (!lineEof_) FillLineBuffer();
    return lineStart_ >= lineBuffer_.size();
}

std::optional<std::string> DosFile::ReadLine() {
    if (AtEnd()) return std::nullopt;
    std::string line;
    for (;;) {
        while (lineStart_ < lineBuffer_.size()) {
            char c = lineBuffer_[lineStart_++];
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            line.push_back(c);
        }
        if (lineEof_) break;
        FillLineBuffer();
        if (lineStart_ >= lineBuffer_.size() && lineEof_) break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

}  // namespace

FoundName FindFileName(const std::filesystem::path& directory, std::string_view name) {
    FoundName found{std::string(name), {}};
    if (name.empty() || name.find('/') != std::string_view::npos) return found;
    if (native::KindOf(directory / native::PathFromUtf8(found.name), false) != native::Kind::Missing) {
        // A file system that ignores case finds the name in any spelling.
        found.name = native::StoredName(directory, found.name);
        return found;
    }
    std::vector<std::string> matches;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = native::Utf8Of(it->path().filename());
        if (SameIgnoringCase(entry, name)) matches.push_back(std::move(entry));
    }
    if (matches.empty()) return found;
    std::sort(matches.begin(), matches.end());
    found.name = matches.front();
    found.alsoMatching.assign(matches.begin() + 1, matches.end());
    return found;
}

Dos::Dos(Machine& machine, std::filesystem::path directory, std::string commandTail)
    : machine_(machine), directory_(std::move(directory)), commandTail_(std::move(commandTail)) {}

DosFile Dos::TryOpen(std::string_view name, OpenMode mode, int& error) {
    // Without O_NONBLOCK the open of a FIFO (or of some devices) waits for a
    // writer that never comes; with it the open returns and the check below
    // turns the thing away. Regular files do not notice the flag.
    int flags = native::kNonBlocking;
    switch (mode) {
        case OpenMode::Read: flags |= O_RDONLY | native::kNoFollow; break;
        // Truncated below, once it is known to be a file of its own.
        case OpenMode::Create: flags |= O_RDWR | O_CREAT | native::kNoFollow; break;
        case OpenMode::Write: flags |= O_RDWR | native::kNoFollow; break;
    }
    // What is read may be reached through a symbolic link that stays on the
    // disk (a song under two names); one that leaves it is not followed.
    std::filesystem::path path = PathOf(name);
    if (mode == OpenMode::Read) {
        path = ResolveInside(directory_, path, error);
        if (error != 0) return {};
        // Opening some devices has effects of its own: they are not opened at all.
        const native::Kind before = native::KindOf(path);
        if (before != native::Kind::Regular && before != native::Kind::Missing) {
            error = before == native::Kind::Directory ? EISDIR : kNotARegularFile;
            return {};
        }
    }
    const int fd = native::Open(path, flags, 0644);
    if (fd < 0) {
        error = errno;
        return {};
    }
    // A directory or a device is no file for the musicdisk.
    const native::Kind kind = native::KindOf(fd);
    if (kind != native::Kind::Regular) {
        error = kind == native::Kind::Directory ? EISDIR : kNotARegularFile;
        native::Close(fd);
        return {};
    }
    // A file with a second name is a second file too (a disk may come with
    // its temporary name linked to its data file): it is not overwritten.
    const bool otherNames = mode == OpenMode::Create && native::NameCount(fd) > 1;
    if (mode == OpenMode::Create && (otherNames || native::Truncate(fd, 0) != 0)) {
        error = otherNames ? kHasOtherNames : errno;
        native::Close(fd);
        return {};
    }
    native::ClearNonBlocking(fd);
    error = 0;
    machine_.filesInUse.Add(PathOf(name));
    // The file keeps its whole path: a failed read or write names it in full.
    return DosFile(&machine_, native::Utf8Of(PathOf(name)), fd);
}

DosFile Dos::Open(std::string_view name, OpenMode mode) {
    int error = 0;
    DosFile file = TryOpen(name, mode, error);
    if (!file.IsOpen()) {
        const std::string reason = OpenErrorText(error);
        const char* what = mode == OpenMode::Read ? "cannot open" : "cannot create";
        machine_.Fail(native::Utf8Of(PathOf(name)) + ": " + what + ": " + reason);
    }
    return file;
}

std::string Dos::OpenErrorText(int error) {
    if (error == ELOOP) return "is a symbolic link, which is not followed";
    if (error == kLeavesTheDirectory)
        return "is a symbolic link that leads out of the disk's directory, which is not followed";
    if (error == kNotARegularFile) return "is not a regular file (a pipe, a socket or a device)";
    if (error == kHasOtherNames) return "the file has another name too (a hard link), so it is not overwritten";
    return std::strerror(error);
}

std::string Dos::FindName(std::string_view name) {
    machine_.host.AwaitDiskFile(name);
    FoundName found = FindFileName(directory_, name);
    if (!found.alsoMatching.empty() && reported_.insert(std::string(name)).second) {
        std::string others;
        for (const std::string& o : found.alsoMatching) others += (others.empty() ? "" : ", ") + o;
        machine_.Report(native::Utf8Of(PathOf(name)) + ": no file of exactly this name; took " + found.name +
                        " (also there, differing only in letter case: " + others + ")");
    }
    return found.name;
}

void Dos::Delete(std::string_view name) {
    if (const int error = native::Remove(PathOf(name)); error != 0 && error != ENOENT)
        machine_.Fail(native::Utf8Of(PathOf(name)) + ": cannot delete: " + std::strerror(error));
}

void Dos::Discard(std::string_view name) { native::Remove(PathOf(name)); }

void Dos::PrintLine(std::string_view text) {
    machine_.display.TextWrite(text);
    machine_.display.TextNewLine();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    machine_.Remember(false, std::string(text));
}

}  // namespace quilvan

#include "platform/safe_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

namespace quilvan {
namespace {

std::filesystem::path DirectoryOf(const std::filesystem::path& p) {
    return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
}

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

constexpr int kTempEnding = 8;

// A name no one else uses: the target's, hidden, with a random ending.
std::string TempNameFor(const std::filesystem::path& target) {
    static std::mt19937_64 random{std::random_device{}() ^
                                  static_cast<std::uint64_t>(::getpid()) << 32};
    static std::mutex mutex;
    std::uint64_t n;
    {
        std::lock_guard lock(mutex);
        n = random();
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < kTempEnding; ++i, n /= 62) suffix += kLetters[n % 62];
    return (DirectoryOf(target) / ("." + target.filename().string() + "." + suffix)).string();
}

}  // namespace

bool SamePlace(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {}, sb {};
    const bool hasA = ::stat(a.c_str(), &sa) == 0, hasB = ::stat(b.c_str(), &sb) == 0;
    if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (hasA || hasB) return false;
    if (a.filename() != b.filename() || a.filename().empty()) return false;
    struct stat da {}, db {};
    return ::stat(DirectoryOf(a).c_str(), &da) == 0 && ::stat(DirectoryOf(b).c_str(), &db) == 0 &&
           da.st_dev == db.st_dev && da.st_ino == db.st_ino;
}

void FilesInUse::Add(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    for (const auto& p : paths_)
        if (p == path) return;
    paths_.push_back(path);
}

std::vector<std::filesystem::path> FilesInUse::Paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

SafeOutput::~SafeOutput() { Abandon(); }

std::string SafeOutput::Refusal(const std::filesystem::path& target,
                                const std::vector<std::filesystem::path>& inputs) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return target.string() + ": not written: it is " + KindOf(st.st_mode) +
               ", and only a regular file is replaced";
    for (const auto& input : inputs)
        if (SamePlace(target, input)) {
            const std::string which = input == target ? "" : " (" + input.string() + ")";
            return target.string() + ": not written: it is a file this run reads" + which;
        }
    return {};
}

std::string SafeOutput::Failed(const char* what, int error) {
    lastError_ = error;
    return target_.string() + ": " + what + ": " + std::strerror(error);
}

bool SafeOutput::Open(const std::filesystem::path& target,
                      const std::vector<std::filesystem::path>& inputs, std::string& error,
                      bool allowStdout) {
    Abandon();
    target_ = target;
    published_ = false;
    lastError_ = 0;
    if (allowStdout && target == "-") {
        // What the shell redirected standard output to was opened before we
        // ran; still, it must not be what is read (an append to the input).
        struct stat out {};
        if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode))
            for (const auto& input : inputs) {
                struct stat in {};
                if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
                    in.st_ino == out.st_ino) {
                    error = "standard output: not written: it is " + input.string() +
                            ", which this run reads";
                    return false;
                }
            }
        toStdout_ = true;
        fd_ = STDOUT_FILENO;
        return true;
    }
    error = Refusal(target, inputs);
    if (!error.empty()) return false;
    RemoveLeftovers(target);
    struct stat st {};
    mode_ = ::stat(target.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = TempNameFor(target);
        // O_EXCL makes a new file or nothing: a link planted under the name is not followed.
        do fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        temp_.clear();
        error = Failed("cannot create", errno);
        return false;
    }
    // Held until the process ends: the mark of a writer that is alive.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    if (mode_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) {
        error = Failed("cannot create", errno);
        Abandon();
        return false;
    }
    return true;
}

namespace {

// Every byte or an error: at pos when there is one (pwrite), else where the file is.
bool PutAll(int fd, const void* data, std::size_t n, std::optional<std::int64_t> pos,
                   int& failure) {
    std::size_t done = 0;
    while (done < n) {
        const char* from = static_cast<const char*>(data) + done;
        const ssize_t put =
            pos ? ::pwrite(fd, from, n - done, static_cast<off_t>(*pos + std::int64_t(done)))
                : ::write(fd, from, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            failure = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

bool SafeOutput::Write(const void* data, std::size_t n, std::string& error) {
    int failure = 0;
    if (PutAll(fd_, data, n, std::nullopt, failure)) return true;
    error = Failed("cannot write", failure);
    return false;
}

bool SafeOutput::WriteAt(std::int64_t pos, const void* data, std::size_t n, std::string& error) {
    int failure = 0;
    if (PutAll(fd_, data, n, pos, failure)) return true;
    error = Failed("cannot write", failure);
    return false;
}

bool SafeOutput::Publish(std::string& error) {
    if (toStdout_ || published_) return true;
    // The target may have become something else since it was looked at.
    error = Refusal(target_, {});
    if (error.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0)
        error = Failed("cannot create", errno);
    if (!error.empty()) {
        Abandon();
        return false;
    }
    published_ = true;
    return true;
}

bool SafeOutput::Commit(std::string& error) {
    if (fd_ < 0) {
        error = target_.string() + ": cannot write: not open";
        return false;
    }
    if (toStdout_) {
        fd_ = -1;
        toStdout_ = false;
        return true;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        error = Failed("cannot write", errno);
        Abandon();
        return false;
    }
    if (published_) {
        temp_.clear();
        return true;
    }
    error = Refusal(target_, {});
    if (error.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0)
        error = Failed("cannot create", errno);
    if (!error.empty()) {
        Abandon();
        return false;
    }
    temp_.clear();
    return true;
}

void SafeOutput::Abandon() {
    if (fd_ >= 0 && !toStdout_) ::close(fd_);
    fd_ = -1;
    toStdout_ = false;
    if (!temp_.empty() && !published_) ::unlink(temp_.c_str());
    temp_.clear();
}

int SafeOutput::RemoveLeftovers(const std::filesystem::path& target) {
    const std::string prefix = "." + target.filename().string() + ".";
    if (prefix.size() <= 2) return 0;
    const std::filesystem::path dir = DirectoryOf(target);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + kTempEnding || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool ours = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i)
            ours = ours && std::isalnum(static_cast<unsigned char>(name[i]));
        if (!ours) continue;
        const std::filesystem::path path = dir / name;
        // Only a regular file of this user's, never through a link.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {}, now {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &now) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(d);
    return removed;
}

int OpenRegularFile(const std::filesystem::path& path, std::string& error) {
    int fd;
    // Non-blocking, so that the open of a FIFO returns and the check below turns it away.
    do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "is " + KindOf(st.st_mode) + ", not a file to read";
        if (S_ISDIR(st.st_mode)) error = "is a directory";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadRegularFile(const std::filesystem::path& path, std::size_t limit,
                     std::vector<std::uint8_t>& bytes, std::string& error) {
    const int fd = OpenRegularFile(path, error);
    if (fd < 0) return false;
    struct stat st {};
    ::fstat(fd, &st);
    // The size is only a hint (the file may grow while it is read); the limit
    // is what counts, so a sparse file of gigabytes costs nothing.
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        ::close(fd);
        error = "is too large (" + std::to_string(st.st_size) + " bytes; at most " +
                std::to_string(limit) + " are read)";
        return false;
    }
    bytes.clear();
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > limit) break;
            bytes.resize(std::min(limit + 1, bytes.size() * 2 + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > limit) {
        error = "is too large (more than " + std::to_string(limit) + " bytes)";
        return false;
    }
    bytes.resize(got);
    return true;
}

std::string EscapeForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char c) {
        static const char kHex[] = "0123456789ABCDEF";
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    };
    auto continuation = [&](std::size_t i) {
        return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence passes, unless it encodes a C1 control.
        std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                                                  : 0;
        for (std::size_t k = 1; k < length; ++k)
            if (!continuation(i + k)) length = 0;
        if (length >= 3) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
                (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F))
                length = 0;
        }
        if (length == 0) {
            // A stray byte: 0x80..0x9F is a C1 control (0x9B starts a command) to
            // an 8-bit terminal; the rest is printable in any 8-bit code page.
            if (c <= 0x9F)
                escape(c);
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            escape(c);
            escape(static_cast<unsigned char>(text[i + 1]));
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace quilvan

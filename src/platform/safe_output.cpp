/*
 * Writes output files under a hidden name and renames them into place, and reads regular files up
 * to a size limit. Open checks the target, clears what dead writers left, creates the hidden file
 * and enters it in a fixed table that a signal handler can walk. Write and WriteAt fill it, Commit
 * closes and renames it, Publish renames it early, and Abandon, which Open and the destructor also
 * run, drops whatever is unfinished. The helpers at the end resolve links inside a directory, open
 * and read inputs, and escape text for a terminal.
 */
#include "platform/safe_output.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#include "platform/native_file.h"

namespace quilvan {
namespace {

// A bare name such as "a.bin" has an empty parent path, which could not be looked up or listed, so
// it becomes ".".
std::filesystem::path DirectoryOf(const std::filesystem::path& p) {
    return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
}

std::string KindOf(native::Kind kind) { return native::KindName(kind); }

// TempNameFor makes endings of this length and RemoveLeftovers recognises them by it, so both must
// keep using the same constant.
constexpr int kTempEnding = 8;

// A name no one else uses: the target's, hidden, with a random ending.
std::string TempNameFor(const std::filesystem::path& target) {
    static std::mt19937_64 random{std::random_device{}() ^
                                  static_cast<std::uint64_t>(native::ProcessId()) << 32};
    // The generator is shared by all threads and is not thread-safe itself, so each draw is made
    // under this lock.
    static std::mutex mutex;
    std::uint64_t n;
    {
        std::lock_guard lock(mutex);
        n = random();
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    // Each round takes one base-62 digit of n; eight digits need about 48 of its 64 bits. The
    // target "out/a.bin" gives "out/.a.bin." plus eight letters or digits. Staying in the target's
    // directory keeps the later rename within one file system.
    for (int i = 0; i < kTempEnding; ++i, n /= 62) suffix += kLetters[n % 62];
    return native::Utf8Of(DirectoryOf(target) /
                          native::PathFromUtf8("." + native::Utf8Of(target.filename()) + "." + suffix));
}

}  // namespace

// Identity decides when both exist, so a hard link or another spelling still matches. If just one
// exists they cannot be the same file. If neither does, the names must be equal and both parent
// directories must exist and be the same one; an empty name, as in "dir/", never matches.
bool SamePlace(const std::filesystem::path& a, const std::filesystem::path& b) {
    native::Identity ia, ib;
    const bool hasA = native::IdentityOf(a, ia), hasB = native::IdentityOf(b, ib);
    if (hasA && hasB) return ia == ib;
    if (hasA || hasB) return false;
    if (a.filename() != b.filename() || a.filename().empty()) return false;
    native::Identity da, db;
    return native::IdentityOf(DirectoryOf(a), da) && native::IdentityOf(DirectoryOf(b), db) && da == db;
}

// Only an identical path counts as a duplicate here. Two spellings of one file are both kept, and
// SamePlace sorts them out when a target is checked.
void FilesInUse::Add(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    for (const auto& p : paths_)
        if (p == path) return;
    paths_.push_back(path);
}

// Returns a copy, so the caller can walk the list without the lock while other threads add to it.
std::vector<std::filesystem::path> FilesInUse::Paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

SafeOutput::~SafeOutput() { Abandon(); }

std::string SafeOutput::Refusal(const std::filesystem::path& target,
                                const std::vector<std::filesystem::path>& inputs) {
    const native::Kind kind = native::KindOf(target);
    if (kind != native::Kind::Missing && kind != native::Kind::Regular)
        return native::Utf8Of(target) + ": not written: it is " + KindOf(kind) +
               ", and only a regular file is replaced";
    for (const auto& input : inputs)
        if (SamePlace(target, input)) {
            // The input is named only when it is spelled differently from the target, to show
            // which file a link or alias led to.
            const std::string which = input == target ? "" : " (" + native::Utf8Of(input) + ")";
            return native::Utf8Of(target) + ": not written: it is a file this run reads" + which;
        }
    return {};
}

// Takes the error number as an argument because later calls, such as the clean-up in Abandon, may
// change errno. Callers therefore build the message before they call Abandon.
std::string SafeOutput::Failed(const char* what, int error) {
    lastError_ = error;
    return native::Utf8Of(target_) + ": " + what + ": " + std::strerror(error);
}

bool SafeOutput::Open(const std::filesystem::path& target,
                      const std::vector<std::filesystem::path>& inputs, std::string& error,
                      bool allowStdout) {
    // An object can be reused: an output still in progress is dropped first. published_ is reset
    // only afterwards, because Abandon reads it to decide whether the file stays.
    Abandon();
    target_ = target;
    published_ = false;
    lastError_ = 0;
    if (allowStdout && target == "-") {
        // What the shell redirected standard output to was opened before we
        // ran; still, it must not be what is read (an append to the input).
        native::Identity out;
        // Only a regular file is compared with the inputs; a terminal may well be both read and
        // written.
        if (native::KindOf(native::kStandardOutput) == native::Kind::Regular &&
            native::IdentityOf(native::kStandardOutput, out))
            for (const auto& input : inputs) {
                native::Identity in;
                if (native::IdentityOf(input, in) && in == out) {
                    error = "standard output: not written: it is " + native::Utf8Of(input) +
                            ", which this run reads";
                    return false;
                }
            }
        toStdout_ = true;
        fd_ = native::kStandardOutput;
        return true;
    }
    error = Refusal(target, inputs);
    if (!error.empty()) return false;
    RemoveLeftovers(target);
    // Taken from the existing target, since the rename will put a new file with its own
    // permissions in that place.
    mode_ = native::ModeOf(target);
    // Covers the span from creating the file to registering it, and lasts until Open returns. A
    // signal in between would otherwise leave a hidden file that the table does not know.
    const HeldSignals held;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = TempNameFor(target);
        // O_EXCL makes a new file or nothing: a link planted under the name is not followed.
        fd_ = native::Open(native::PathFromUtf8(temp_), O_WRONLY | O_CREAT | O_EXCL | native::kNoFollow, 0666);
        // Only a name already taken is worth another try; any other error would come back with
        // every name.
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        temp_.clear();
        error = Failed("cannot create", errno);
        return false;
    }
    leftover_ = AddLeftover(temp_, false);
    // Held until the process ends: the mark of a writer that is alive.
    native::MarkAlive(fd_);
    // The mode given at creation is cut down by the umask, so the old file's permissions are set
    // explicitly. With a negative mode_ the new file keeps what creation gave it.
    if (mode_ >= 0 && native::SetMode(fd_, mode_) != 0) {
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
    // A call may take fewer bytes than asked, so done moves both the source and the position. With
    // pos 100 and n 10, a first write of 4 bytes is followed by one of 6 bytes at 104.
    std::size_t done = 0;
    while (done < n) {
        const char* from = static_cast<const char*>(data) + done;
        const long put = pos ? native::WriteAt(fd, from, n - done, *pos + std::int64_t(done))
                             : native::Write(fd, from, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write of 0 bytes sets no errno and would loop forever if retried, so it is
            // reported as a full disk.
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

// The descriptor stays open, so writing goes on after the rename. A second call does nothing, and
// neither does one for standard output. On failure the whole output is abandoned, not just the
// rename.
bool SafeOutput::Publish(std::string& error) {
    if (toStdout_ || published_) return true;
    // The target may have become something else since it was looked at.
    error = Refusal(target_, {});
    if (error.empty())
        if (const int failure = native::Replace(native::PathFromUtf8(temp_), target_); failure != 0)
            error = Failed("cannot create", failure);
    if (!error.empty()) {
        Abandon();
        return false;
    }
    published_ = true;
    // The slot number is forgotten as it is freed. Another output may take the slot at once, and a
    // later Abandon here must not free it again.
    DropLeftover(std::exchange(leftover_, -1));
    return true;
}

bool SafeOutput::Commit(std::string& error) {
    if (fd_ < 0) {
        error = native::Utf8Of(target_) + ": cannot write: not open";
        return false;
    }
    // Standard output belongs to the process, so it is let go of without being closed.
    if (toStdout_) {
        fd_ = -1;
        toStdout_ = false;
        return true;
    }
    const int fd = fd_;
    // Cleared before the close, so that Abandon on the failure path does not close the same number
    // twice.
    fd_ = -1;
    // Closing comes before the rename because a delayed write error can surface here, while the
    // old target is still untouched.
    if (native::Close(fd) != 0) {
        error = Failed("cannot write", errno);
        Abandon();
        return false;
    }
    // The file already has the target's name, so there is nothing left to rename or remove.
    if (published_) {
        temp_.clear();
        return true;
    }
    error = Refusal(target_, {});
    if (error.empty())
        if (const int failure = native::Replace(native::PathFromUtf8(temp_), target_); failure != 0)
            error = Failed("cannot create", failure);
    if (!error.empty()) {
        Abandon();
        return false;
    }
    DropLeftover(std::exchange(leftover_, -1));
    temp_.clear();
    return true;
}

// Can be called in any state and repeatedly: each field is put back to its empty value. The file
// is removed before its slot is freed, so a signal between the two finds at worst a name that is
// already gone.
void SafeOutput::Abandon() {
    if (fd_ >= 0 && !toStdout_) native::Close(fd_);
    fd_ = -1;
    toStdout_ = false;
    if (!temp_.empty() && !published_) native::Remove(native::PathFromUtf8(temp_));
    DropLeftover(std::exchange(leftover_, -1));
    temp_.clear();
}

namespace {

// The state is what makes an entry valid: path and directory are written only in state 1 and read
// by the handler only in state 2. The fixed array means the handler needs no allocation or lock.
struct Leftover {
    std::atomic<int> state{0};  // 0 free, 1 being filled in, 2 to remove
    bool directory = false;
    char path[4096] = {};
};
Leftover gLeftovers[64];

}  // namespace

int AddLeftover(const std::string& path, bool directory) {
    // The terminating zero must fit too, so the longest path accepted is 4095 bytes.
    if (path.size() >= sizeof gLeftovers[0].path) return -1;
    for (int i = 0; i < 64; ++i) {
        // Reset for each slot, because a failed exchange overwrites it with the state it found.
        int expected = 0;
        if (!gLeftovers[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(gLeftovers[i].path, path.c_str(), path.size() + 1);
        gLeftovers[i].directory = directory;
        // Stored last, so a handler that sees 2 also sees the complete path.
        gLeftovers[i].state.store(2);
        return i;
    }
    return -1;
}

void DropLeftover(int slot) {
    if (slot >= 0 && slot < 64) gLeftovers[slot].state.store(0);
}

void RemoveRegisteredLeftovers() {
    for (Leftover& l : gLeftovers)
        if (l.state.load() == 2) native::RemoveInSignalHandler(l.path, l.directory);
}

HeldSignals::HeldSignals() { native::HoldEndSignals(saved_); }
HeldSignals::~HeldSignals() { native::ReleaseEndSignals(saved_); }

// Turns the error number that native::Replace returns into the -1 and errno convention of
// rename(2).
int Renamed(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (const int failure = native::Replace(from, to); failure != 0) {
        errno = failure;
        return -1;
    }
    return 0;
}

int Unlinked(const std::filesystem::path& path) {
    if (const int failure = native::Remove(path); failure != 0) {
        errno = failure;
        return -1;
    }
    return 0;
}

std::filesystem::path ResolveInside(const std::filesystem::path& directory,
                                    const std::filesystem::path& path, int& error) {
    error = 0;
    if (native::KindOf(path, false) != native::Kind::Link) return path;
    const std::filesystem::path target = native::RealPath(path);
    if (target.empty()) {
        error = errno;
        return {};
    }
    const std::filesystem::path real = native::RealPath(directory);
    if (real.empty()) {
        error = errno;
        return {};
    }
    std::string inside = native::Utf8Of(real);
    // The closing slash keeps a sibling out: with "/d/disk/" as prefix, "/d/disk2/x" does not
    // match. The root already ends in one, and there the size test turns away a link to the root
    // itself.
    if (inside.back() != '/') inside += '/';
    const std::string t = native::Utf8Of(target);
    if (t.compare(0, inside.size(), inside) != 0 || t.size() == inside.size()) {
        error = kLeavesTheDirectory;
        return {};
    }
    // The resolved path is returned rather than the link, so the caller opens what was checked.
    return target;
}

int SafeOutput::RemoveLeftovers(const std::filesystem::path& target) {
    const std::string prefix = "." + native::Utf8Of(target.filename()) + ".";
    // An empty file name gives "..", which names no target, so nothing is searched.
    if (prefix.size() <= 2) return 0;
    const std::filesystem::path dir = DirectoryOf(target);
    int removed = 0;
    std::error_code ec;
    // The error_code forms do not throw on a directory that cannot be read; the loop ends and the
    // count so far stands.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = native::Utf8Of(it->path().filename());
        // For "a.bin" the prefix ".a.bin." has 7 characters, so only names of exactly 15 go on to
        // the check of the ending.
        if (name.size() != prefix.size() + kTempEnding || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool ours = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i)
            ours = ours && std::isalnum(static_cast<unsigned char>(name[i]));
        if (ours && native::RemoveIfAbandoned(it->path())) ++removed;
    }
    return removed;
}

int OpenRegularFile(const std::filesystem::path& path, std::string& error) {
    int fd;
    // Non-blocking, so that the open of a FIFO returns and the check below turns it away.
    fd = native::Open(path, O_RDONLY | native::kNonBlocking);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    // Asks the open descriptor, not the path, so the answer holds for the very file that will be
    // read.
    const native::Kind kind = native::KindOf(fd);
    if (kind != native::Kind::Regular) {
        error = "is " + KindOf(kind) + ", not a file to read";
        if (kind == native::Kind::Directory) error = "is a directory";
        native::Close(fd);
        return -1;
    }
    native::ClearNonBlocking(fd);
    return fd;
}

bool ReadRegularFile(const std::filesystem::path& path, std::size_t limit,
                     std::vector<std::uint8_t>& bytes, std::string& error) {
    const int fd = OpenRegularFile(path, error);
    if (fd < 0) return false;
    const std::int64_t size = native::SizeOf(fd);
    // The size is only a hint (the file may grow while it is read); the limit
    // is what counts, so a sparse file of gigabytes costs nothing.
    if (static_cast<std::uint64_t>(size) > limit) {
        native::Close(fd);
        error = "is too large (" + std::to_string(size) + " bytes; at most " +
                std::to_string(limit) + " are read)";
        return false;
    }
    bytes.clear();
    // One byte more than the size lets a file that has not grown reach its end without another
    // resize: 100 bytes fill 100 of 101, and the next read returns 0.
    bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // A full buffer of limit + 1 bytes already proves the file too large, so reading stops
            // and the check after the loop refuses it.
            if (bytes.size() > limit) break;
            bytes.resize(std::min(limit + 1, bytes.size() * 2 + 4096));
        }
        const long n = native::Read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            native::Close(fd);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    native::Close(fd);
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
        // One missing continuation byte, or the end of the text, sets length to 0, which also ends
        // this loop.
        for (std::size_t k = 1; k < length; ++k)
            if (!continuation(i + k)) length = 0;
        if (length >= 3) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // These second bytes would make an overlong form (E0, F0), a surrogate (ED) or a value
            // above U+10FFFF (F4).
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
            // Only the lead byte is consumed, so the bytes after it are judged afresh: E2 82 41
            // gives the raw E2, then "\x82", then "A".
            ++i;
            continue;
        }
        // U+0080 to U+009F are encoded as C2 80 to C2 9F; U+009B comes out as "\xC2\x9B".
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

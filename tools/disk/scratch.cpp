/*
 * Keeps half-finished work from staying on the user's disk. Each of the two directory classes
 * makes a temporary directory and registers it as a leftover; its destructor removes the directory
 * and drops the entry. When a signal ends the program no destructor runs, so the handler set up by
 * EndCleanlyOnSignals clears the registered leftovers instead. For output, a caller fills the
 * staged directory and then calls Commit, which moves the result to the target; without Commit the
 * work is thrown away.
 */
#include "disk/scratch.h"

#include <signal.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <csignal>
#include <cstring>
#include <utility>

#include "demo/disk.h"
#include "platform/native_file.h"
#include "platform/native_places.h"
#include "platform/safe_output.h"

namespace quilvan::disk {

namespace fs = std::filesystem;

namespace {

// _exit skips destructors and the flushing of stdio, so the leftovers have to be removed first.
// The code follows the shell's custom: SIGINT, number 2, ends with 130.
extern "C" void EndOnSignal(int number) {
    RemoveRegisteredLeftovers();
    ::_exit(128 + number);
}

// A temporary directory is the owner's alone; an output gets what a new
// directory would have had.
void AsANewDirectory(const fs::path& dir) {
#ifndef _WIN32
    // The mask can only be read by setting it, so it is put back at once; it belongs to the whole
    // process. A mask of 022 gives the directory mode 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(dir.c_str(), 0777 & ~mask);
#else
    (void)dir;
#endif
}

}  // namespace

void EndCleanlyOnSignals() {
#ifndef _WIN32
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = EndOnSignal;
    sigemptyset(&action.sa_mask);
    // One signal at a time: a second one waits until the first has cleaned up.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
#else
    std::signal(SIGINT, EndOnSignal);
    std::signal(SIGTERM, EndOnSignal);
#endif
}

ScratchDir::ScratchDir(const std::string& prefix) {
    const fs::path base = fs::temp_directory_path();
    // Covers the time from making the directory to registering it: a signal in between would leave
    // a directory the handler knows nothing of.
    const HeldSignals held;
    if (const int failure = native::MakeTemporaryDirectory(base / native::PathFromUtf8(prefix), "scratch", path_); failure != 0)
        throw std::runtime_error(native::Utf8Of(base) + ": cannot make a temporary directory: " +
                                 std::strerror(failure));
    leftover_ = AddLeftover(native::Utf8Of(path_), true);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Removed before the entry is dropped, so a signal during the removal still finds it
    // registered. Errors go to ec because a destructor must not throw.
    fs::remove_all(path_, ec);
    DropLeftover(leftover_);
}

// Returns an empty string on success, else a message for the first failure. Only regular files
// directly in disk are copied, each up to 1 GiB.
std::string CopyDisk(const fs::path& disk, const fs::path& copy) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(disk, ec)) {
        if (!e.is_regular_file(ec) || e.path().filename() == "!TEMP!.TMP") continue;
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!ReadRegularFile(e.path(), std::size_t(1) << 30, bytes, error))
            return native::Utf8Of(e.path()) + ": cannot read: " + error;
        try {
            demo::WriteFileAtomically(copy / e.path().filename(), bytes);
        } catch (const std::runtime_error& failure) {
            return failure.what();
        }
    }
    if (ec) return native::Utf8Of(disk) + ": cannot read: " + ec.message();
    return {};
}

StagedDirectory::StagedDirectory(const fs::path& target) : target_(target) {
    // "disk/" has an empty last part and becomes "disk". The staging directory is made in the same
    // parent, so that Commit can rename instead of copying.
    if (target_.filename().empty()) target_ = target_.parent_path();
    const fs::path parent = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) throw std::runtime_error(native::Utf8Of(parent) + ": cannot make the directory: " + ec.message());
    const HeldSignals held;
    if (const int failure = native::MakeTemporaryDirectory(parent / target_.filename(),
                                                           "new", path_);
        failure != 0)
        throw std::runtime_error(native::Utf8Of(target_) + ": cannot make the directory: " +
                                 std::strerror(failure));
    leftover_ = AddLeftover(native::Utf8Of(path_), true);
    AsANewDirectory(path_);
}

StagedDirectory::~StagedDirectory() {
    // Commit clears path_ once it has succeeded, so there is nothing left to remove.
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    DropLeftover(leftover_);
}

void StagedDirectory::Commit(const std::vector<fs::path>& inputs) {
    std::error_code ec;
    // symlink_status does not follow links, so a target that is a link, even to an empty
    // directory, goes to the other branch and is refused there.
    const bool replaceWhole = !fs::exists(fs::symlink_status(target_, ec)) ||
                              (fs::is_directory(fs::symlink_status(target_, ec)) &&
                               fs::is_empty(target_, ec));
    if (replaceWhole) {
        // A rename replaces an empty directory as well as none at all.
        if (const int failure = native::RenameDirectory(path_, target_); failure != 0)
            throw std::runtime_error(native::Utf8Of(target_) + ": cannot make the directory: " +
                                     std::strerror(failure));
    } else {
        if (!fs::is_directory(fs::symlink_status(target_, ec)))
            throw std::runtime_error(native::Utf8Of(target_) + ": exists and is not a directory");
        // Every file is checked before any is moved, so that a refusal leaves
        // the target as it was.
        std::vector<fs::path> files;
        // Directories are only checked, not listed, so an empty one is not carried over to an
        // existing target.
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path rel = fs::relative(it->path(), path_, ec);
            if (it->is_directory(ec)) {
                if (fs::is_symlink(target_ / rel, ec) ||
                    (fs::exists(target_ / rel, ec) && !fs::is_directory(target_ / rel, ec)))
                    throw std::runtime_error(native::Utf8Of(target_ / rel) + ": exists and is not a directory");
                continue;
            }
            if (const std::string refusal = SafeOutput::Refusal(target_ / rel, inputs); !refusal.empty())
                throw std::runtime_error(refusal);
            files.push_back(rel);
        }
        if (ec) throw std::runtime_error(native::Utf8Of(path_) + ": cannot read: " + ec.message());
        for (const fs::path& rel : files) {
            fs::create_directories((target_ / rel).parent_path(), ec);
            // A file of the same name is replaced, and what else the target holds stays.
            if (Renamed(path_ / rel, target_ / rel) != 0)
                throw std::runtime_error(native::Utf8Of(target_ / rel) + ": cannot create: " +
                                         std::strerror(errno));
        }
        fs::remove_all(path_, ec);
    }
    // Reached only on success. After a throw path_ is still set, and the destructor removes what
    // remains of the staging directory.
    DropLeftover(std::exchange(leftover_, -1));
    path_.clear();
}

}  // namespace quilvan::disk

// Which disk quilvan plays, and the user's own copy of the demo disk.
#include "control/launcher.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos.h"
#include "platform/native_file.h"
#include "platform/native_places.h"
#include "platform/safe_output.h"

namespace quilvan {
namespace fs = std::filesystem;

namespace {

// Chooses the directory to play from and keeps a private copy of the demo disk whole. ChooseDisk
// works through its cases in order and calls MakeWholeCopy only when both an installed demo and a
// place for the user's copy are known. The copy is compared byte by byte with the installed files,
// and on any difference it is rebuilt in a sibling directory and renamed into place. Failures
// travel back as finished message lines in an error string, so the helpers themselves print
// nothing.
const char* const kDataFileName = "QUILVAN.DAT";
const char* const kTempFileName = "!TEMP!.TMP";

// The data file as the musicdisk finds it: in any letter case.
fs::path DataFileIn(const fs::path& dir) { return dir / native::PathFromUtf8(FindFileName(dir, kDataFileName).name); }

// Only a regular file counts, also through a link; a directory of that name or a failed lookup
// gives false.
bool HasDisk(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(DataFileIn(dir), ec);
}

// A directory as the start-up lines name it: whole, so that the user can find it.
std::string ShownWhole(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    if (ec) return Shown(p);
    a = a.lexically_normal();
    if (a.has_parent_path() && a.filename().empty()) a = a.parent_path();
    return Shown(a);
}

std::string Reason(const fs::path& p, int error) {
    return "quilvan: " + Shown(p) + ": " + std::strerror(error) + "\n";
}

// The disk's own files: what the copy has to hold. The temporary file is the
// musicdisk's scratch space, never part of a disk.
std::vector<fs::path> DiskFiles(const fs::path& dir) {
    std::vector<fs::path> names;
    std::error_code ec;
    // A directory that cannot be opened yields no entries here, so the list comes back empty;
    // FirstDifference takes that as a difference. Subdirectories are left out, so a disk is a flat
    // set of files.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::error_code typeError;
        if (e.is_regular_file(typeError) && e.path().filename() != kTempFileName)
            names.push_back(e.path().filename());
    }
    return names;
}

long ReadSome(int fd, char* buffer, std::size_t n) {
    long got;
    do got = native::Read(fd, buffer, n);
    while (got < 0 && errno == EINTR);
    return got;
}

// Equal bytes, both regular files; the copy's file is not followed through a link.
bool SameFile(const fs::path& a, const fs::path& b) {
    const int fa = native::Open(a, O_RDONLY | native::kNonBlocking);
    const int fb = native::Open(b, O_RDONLY | native::kNonBlocking | native::kNoFollow);
    bool same = fa >= 0 && fb >= 0;
    if (same) same = native::KindOf(fa) == native::Kind::Regular &&
                     native::KindOf(fb) == native::Kind::Regular &&
                     native::SizeOf(fa) == native::SizeOf(fb);
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (same) {
        const long na = ReadSome(fa, ba.data(), ba.size());
        if (na <= 0) {
            same = na == 0 && ReadSome(fb, bb.data(), 1) == 0;
            break;
        }
        long nb = 0;
        while (nb < na) {
            const long more = ReadSome(fb, bb.data() + nb, std::size_t(na - nb));
            if (more <= 0) break;
            nb += more;
        }
        same = nb == na && std::memcmp(ba.data(), bb.data(), std::size_t(na)) == 0;
    }
    if (fa >= 0) native::Close(fa);
    if (fb >= 0) native::Close(fb);
    return same;
}

// The first of the installed disk's files that the copy lacks or holds
// otherwise; empty when the copy is whole.
std::string FirstDifference(const fs::path& installed, const fs::path& copy) {
    const std::vector<fs::path> names = DiskFiles(installed);
    if (names.empty()) return kDataFileName;
    for (const fs::path& name : names)
        if (!SameFile(installed / name, copy / name)) return Shown(name);
    return {};
}

bool CopyOneFile(const fs::path& from, const fs::path& to, std::string& error) {
    const int in = native::Open(from, O_RDONLY | native::kNonBlocking);
    if (in < 0) {
        error = Reason(from, errno);
        return false;
    }
    const int out = native::Open(to, O_WRONLY | O_CREAT | O_EXCL | native::kNoFollow, 0644);
    if (out < 0) {
        error = Reason(to, errno);
        native::Close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    int failure = 0;
    fs::path failed = to;
    for (;;) {
        const long got = ReadSome(in, buffer.data(), buffer.size());
        if (got < 0) {
            failure = errno;
            failed = from;
            break;
        }
        if (got == 0) break;
        for (long done = 0; done < got && !failure;) {
            const long put = native::Write(out, buffer.data() + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) failure = put < 0 ? errno : ENOSPC;
            else done += put;
        }
        if (failure) break;
    }
    if (!failure && native::Sync(out) != 0) failure = errno;
    if (native::Close(out) != 0 && !failure) failure = errno;
    native::Close(in);
    if (failure) error = Reason(failed, failure);
    return failure == 0;
}

// A fresh directory beside `copy`, named so that nobody mistakes it for a disk.
bool NewSibling(const fs::path& copy, const char* what, fs::path& made, std::string& error) {
    if (const int failure = native::MakeTemporaryDirectory(copy, what, made); failure != 0) {
        error = Reason(copy.parent_path(), failure);
        return false;
    }
    return true;
}

// What is left of a damaged copy once a whole one stands in its place: its
// disk files and its temporary file go; anything else the user put there
// stays where it now is, and that is said.
std::string ClearAway(const fs::path& old, const fs::path& installed) {
    std::error_code ec;
    for (const fs::path& name : DiskFiles(installed)) fs::remove(old / name, ec);
    fs::remove(old / kTempFileName, ec);
    if (const int failure = native::RemoveEmptyDirectory(old); failure == 0 || failure == ENOENT) return {};
    return "quilvan: the other files of the damaged copy are kept in " + Shown(old) + "\n";
}

}  // namespace

std::vector<fs::path> InstalledDemoPlaces(const fs::path& executable) {
    if (executable.empty()) return {};
    const fs::path bin = executable.parent_path();
    return {(bin / QUILVAN_DEMO_FROM_BIN).lexically_normal(), bin / "demo"};
}

fs::path InstalledDemoFor(const fs::path& executable) {
    // The order of the places decides: a disk found at the path fixed by the build wins over demo/
    // beside the executable.
    for (const fs::path& candidate : InstalledDemoPlaces(executable))
        if (HasDisk(candidate)) return candidate;
    return {};
}

fs::path UserDemoCopy() {
    // The state directory, not the data directory: an installation in the
    // user's own data directory (--prefix ~/.local) puts the installed demo
    // disk where a copy there would be, and the musicdisk would then write
    // its temporary file into the installed tree.
    const fs::path state = native::UserStateDirectory();
    if (state.empty()) return {};
    return state / "quilvan" / "demo";
}

bool MakeWholeCopy(const fs::path& installed, const fs::path& copy, std::string& made, std::string& error) {
    made.clear();
    const std::string damage = FirstDifference(installed, copy);
    if (damage.empty()) return true;

    const native::Kind kind = native::KindOf(copy, false);
    const bool exists = kind != native::Kind::Missing;
    if (exists && kind != native::Kind::Directory) {
        error = "quilvan: " + Shown(copy) +
                " is in the way of the demo disk's copy (it is not a directory); move it away\n";
        return false;
    }
    std::error_code ec;
    fs::create_directories(copy.parent_path(), ec);
    if (ec) {
        error = Reason(copy.parent_path(), ec.value());
        return false;
    }
    fs::path fresh;
    if (!NewSibling(copy, "new", fresh, error)) return false;
    auto fail = [&](std::string why) {
        fs::remove_all(fresh, ec);
        error = std::move(why);
        return false;
    };
    for (const fs::path& name : DiskFiles(installed))
        if (!CopyOneFile(installed / name, fresh / name, error)) return fail(error);
    if (const std::string bad = FirstDifference(installed, fresh); !bad.empty())
        return fail("quilvan: " + Shown(fresh / native::PathFromUtf8(bad)) + ": reads back unlike the installed file\n");
    native::SyncDirectory(fresh);

    if (!exists) {
        if (const int why = native::RenameDirectory(fresh, copy); why != 0) {
            fs::remove_all(fresh, ec);
            // Another launch put its own whole copy there first.
            if ((why == EEXIST || why == ENOTEMPTY) && FirstDifference(installed, copy).empty())
                return true;
            error = Reason(copy, why);
            return false;
        }
        made = "quilvan: made your copy of the demo disk in " + Shown(copy) + " (from " + Shown(installed) +
               ")\n";
    } else {
        // Swapped in one step where the file system can; else the damaged
        // copy is moved aside first, so the name is empty only for a moment.
        fs::path old = fresh;
        if (native::ExchangeDirectories(fresh, copy) != 0) {
            if (!NewSibling(copy, "damaged", old, error)) return fail(error);
            // The empty directory just made steps aside for the damaged copy.
            if (const int why = native::RenameDirectory(copy, old); why != 0) {
                fs::remove(old, ec);
                return fail(Reason(copy, why));
            }
            if (const int why = native::RenameDirectory(fresh, copy); why != 0) {
                native::RenameDirectory(old, copy);
                return fail(Reason(copy, why));
            }
        }
        made = "quilvan: your copy of the demo disk in " + Shown(copy) + " was damaged (" + damage +
               "); made it afresh from " + Shown(installed) + "\n" + ClearAway(old, installed);
    }
    native::SyncDirectory(copy.parent_path());
    return true;
}

DiskChoice ChooseDisk(const CommandLine& cl, const DiskPlaces& places) {
    DiskChoice c;
    if (cl.dataGiven) {
        c.directory = cl.machine.directory;
        std::error_code ec;
        if (!cl.headless && !fs::exists(DataFileIn(c.directory), ec)) {
            const bool isDirectory = fs::is_directory(c.directory, ec);
            c.error = "quilvan: " + ShownWhole(c.directory) +
                      (isDirectory ? ": no data file in this directory (looked for "
                                   : ": no such directory (looked for ") +
                      std::string(kDataFileName) + " in any letter case)\n";
            return c;
        }
        c.ok = true;
        return c;
    }
    if (!cl.demo && HasDisk(places.currentDirectory)) {
        c.ok = true;
        c.directory = places.currentDirectory;
        c.note = "quilvan: playing the disk in the current directory, " + ShownWhole(c.directory) +
                 "; --data DIR plays another, --demo the demo disk\n";
        return c;
    }
    const std::string howToMake =
        "quilvan: make a disk and play it with: quilvan-disk demo ~/quilvan-demo && quilvan --data "
        "~/quilvan-demo\n";
    const std::string lookedIn =
        cl.demo ? std::string() : "quilvan: no " + std::string(kDataFileName) + " in the current directory, " +
                                      ShownWhole(places.currentDirectory) + "\n";
    if (places.installedDemo.empty() && !places.userDemo.empty() && HasDisk(places.userDemo)) {
        // The copy outlives a build tree or an installation that moved away.
        c.ok = true;
        c.directory = places.userDemo;
    } else if (places.installedDemo.empty()) {
        c.error = lookedIn + "quilvan: no demo disk was installed with quilvan (looked in " +
                             EscapeForTerminal(places.demoSought) + ")\n" + howToMake;
        return c;
    } else if (places.userDemo.empty()) {
        c.error = lookedIn + "quilvan: no home directory to keep the copy of the demo disk in (set " +
                  std::string(native::UserStateDirectoryVariables()) + ")\n" + howToMake;
        return c;
    }
    std::string made;
    if (!c.ok) {
        // The installed tree is never played itself, so the temporary file
        // never lands in it: a copy's place that is the installed disk (an
        // XDG_STATE_HOME pointed into the installation) is refused.
        std::error_code ec;
        if (fs::equivalent(places.installedDemo, places.userDemo, ec)) {
            c.error = lookedIn + "quilvan: the place for your copy of the demo disk, " + Shown(places.userDemo) +
                      ", is the installed demo disk itself; set " + std::string(native::UserStateDirectoryVariables()) +
                      " to lead elsewhere\n" + howToMake;
            return c;
        }
        if (!MakeWholeCopy(places.installedDemo, places.userDemo, made, c.error)) {
            c.error = lookedIn + c.error +
                      "quilvan: the demo disk could not be copied; play a copy of your own: cp -r " +
                      Shown(places.installedDemo) + " ~/quilvan-demo && quilvan --data ~/quilvan-demo\n";
            return c;
        }
        c.ok = true;
        c.directory = places.userDemo;
    }
    c.note = made + "quilvan: playing the demo disk in " + ShownWhole(c.directory) +
             (cl.demo ? "" : " (no " + std::string(kDataFileName) + " in the current directory)") +
             "; --data DIR plays another disk\n";
    return c;
}

}  // namespace quilvan

/*
 * Gives each fuzz input a fresh machine and a private directory to run in. The directory is made
 * on first use and shared by the whole process, so a target clears it, writes its files and then
 * builds a FuzzMachine, whose options point at the same place. Failed writes stop the run, while
 * errors during clearing and removal are ignored.
 */
#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "archive/archive.h"
#include "archive/items.h"

namespace quilvan::fuzz {

namespace {

std::filesystem::path MakeWorkDirectory() {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) base = std::filesystem::temp_directory_path(ec);
    std::string pattern = (base / "quilvan-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so pattern holds the real name afterwards.
    if (!::mkdtemp(pattern.data())) {
        std::perror("quilvan fuzz: cannot make a work directory");
        std::abort();
    }
    return pattern;
}

std::filesystem::path* workDirectory = nullptr;

void RemoveWorkDirectory() {
    std::error_code ec;
    if (workDirectory) std::filesystem::remove_all(*workDirectory, ec);
}

void WriteAt(int fd, std::int64_t at, Input bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may take fewer bytes than asked, so the rest is written from where it stopped.
        const ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + done);
        QUILVAN_FUZZ_CHECK(put > 0, "cannot write a work file");
        done += static_cast<std::size_t>(put);
    }
}

int CreateWorkFile(const std::string& name) {
    const std::string path = (WorkDirectory() / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QUILVAN_FUZZ_CHECK(fd >= 0, "cannot create a work file");
    return fd;
}

}  // namespace

const std::filesystem::path& WorkDirectory() {
    static std::once_flag once;
    std::call_once(once, [] {
        workDirectory = new std::filesystem::path(MakeWorkDirectory());
        std::atexit(RemoveWorkDirectory);
    });
    return *workDirectory;
}

void ClearWorkDirectory() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(WorkDirectory(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

void WriteWorkFile(const std::string& name, Input bytes, std::int64_t at) {
    const int fd = CreateWorkFile(name);
    // Sizing the new file to at makes the hole of zeros; with at = 0 it stays empty.
    QUILVAN_FUZZ_CHECK(::ftruncate(fd, at) == 0, "cannot size a work file");
    WriteAt(fd, at, bytes);
    ::close(fd);
}

void WriteSparseArchive(const std::vector<std::pair<int, Input>>& items) {
    const int fd = CreateWorkFile(kDataFile);
    QUILVAN_FUZZ_CHECK(::ftruncate(fd, kArchiveSize) == 0, "cannot size the archive");
    for (const auto& [item, bytes] : items) {
        QUILVAN_FUZZ_CHECK(bytes.size() <= std::size_t(kArchiveItems[item].length),
                           "item too long");
        WriteAt(fd, kArchiveItems[item].offset, bytes);
    }
    ::close(fd);
}

namespace {
MachineOptions InWorkDirectory() {
    MachineOptions options;
    options.directory = WorkDirectory();
    return options;
}
}  // namespace

// Members are built in the order the struct declares them: machine needs host, and program needs
// machine.
FuzzMachine::FuzzMachine() : host({}), machine(host, InWorkDirectory()), program{machine, {}} {}

int ExitCodeOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    // Exceptions other than ProgramExit pass through to the caller.
    return -1;
}

}  // namespace quilvan::fuzz

/*
 * Gives each fuzz input a private directory, the files in it and a new machine that runs there.
 * The first call of WorkDirectory makes the directory and registers its removal; the later ones
 * share it through one process-wide pointer. Files are sized first and then filled at an offset,
 * which leaves zeros wherever nothing is written. A program stop arrives as an exception and is
 * turned into a plain code for the targets to check.
 */
#include "harness.h"

#include <mutex>

#include "archive/archive.h"
#include "archive/items.h"
#include "platform/native_file.h"
#include "platform/native_places.h"

namespace quilvan::fuzz {

namespace {

std::filesystem::path MakeWorkDirectory() {
    std::error_code ec;
    // Memory rather than a disk, where the system has it.
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path(ec);
    std::filesystem::path made;
    if (native::MakeTemporaryDirectory(base / "quilvan-fuzz", "work", made) != 0) {
        std::perror("quilvan fuzz: cannot make a work directory");
        std::abort();
    }
    return made;
}

// Never deleted, so the path is still valid when the exit handler reads it.
std::filesystem::path* workDirectory = nullptr;

void RemoveWorkDirectory() {
    std::error_code ec;
    if (workDirectory) std::filesystem::remove_all(*workDirectory, ec);
}

void WriteAt(int fd, std::int64_t at, Input bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes: if 4096 of 10000 go out, the next starts at at
        // + 4096. A result of 0 must stop the run, or the loop would never end.
        const long put = native::WriteAt(fd, bytes.data() + done, bytes.size() - done, at + done);
        QUILVAN_FUZZ_CHECK(put > 0, "cannot write a work file");
        done += static_cast<std::size_t>(put);
    }
}

int CreateWorkFile(const std::string& name) {
    const int fd = native::Open(WorkDirectory() / name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    // Sets the length even when bytes is empty: with at 5000 the file is then 5000 zeros.
    QUILVAN_FUZZ_CHECK(native::Truncate(fd, at) == 0, "cannot size a work file");
    WriteAt(fd, at, bytes);
    native::Close(fd);
}

void WriteSparseArchive(const std::vector<std::pair<int, Input>>& items) {
    const int fd = CreateWorkFile(kDataFile);
    QUILVAN_FUZZ_CHECK(native::Truncate(fd, kArchiveSize) == 0, "cannot size the archive");
    for (const auto& [item, bytes] : items) {
        // Keeps an item from running past its own place in the archive.
        QUILVAN_FUZZ_CHECK(bytes.size() <= std::size_t(kArchiveItems[item].length),
                           "item too long");
        WriteAt(fd, kArchiveItems[item].offset, bytes);
    }
    native::Close(fd);
}

namespace {
MachineOptions InWorkDirectory() {
    MachineOptions options;
    options.directory = WorkDirectory();
    return options;
}
}  // namespace

// Members are built in the order the struct declares them, so host must stay before machine, and
// machine before program.
FuzzMachine::FuzzMachine() : host({}), machine(host, InWorkDirectory()), program{machine, {}} {}

int ExitCodeOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

}  // namespace quilvan::fuzz

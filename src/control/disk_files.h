#pragma once
// The files that make up a disk, known before the musicdisk starts.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quilvan {

// The data file, its temporary file, the start-up module and every module the
// information text names, each by the name the machine will find it under
// and with what it is to the disk ("the disk's QUILVAN.DAT", "a song the
// disk's information text names"). No output of the run may land on one, by
// any of its names, whether the run has opened it yet or not. A data file
// that cannot be read gives no songs: the run ends at it anyway.
std::vector<std::pair<std::string, std::filesystem::path>> DiskFiles(
    const std::filesystem::path& directory);

}  // namespace quilvan

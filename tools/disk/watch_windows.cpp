// watch follows the source folder through Linux's inotify and runs the
// musicdisk beside itself; the Windows build has neither, and says so.
#include "disk/tool.h"

namespace quilvan::disk {

int WatchCommand(const std::filesystem::path&, const std::string&, const std::filesystem::path&,
                 const demo::PictureOptions&) {
    Fail("watch: not in the Windows build (it follows the folder with Linux's inotify); "
         "run pack and preview after a change instead");
    return kFailed;
}

}  // namespace quilvan::disk

// Finds and loads the video writer's module: it sits where the installation
// puts it relative to the executable (so a moved installation still finds
// it), or beside the executable in a build tree.
#include <mutex>

#include "host/module/module_file.h"
#include "host/video/video_writer.h"

namespace quilvan {
namespace {

// Loaded once and kept to the end: writers, their threads and their code
// live in it.
VideoModuleOpenFn* LoadModule(std::string& error) {
    static std::mutex mutex;
    static VideoModuleOpenFn* open = nullptr;
    static std::string failure;
    std::lock_guard lock(mutex);
    if (open || !failure.empty()) {
        error = failure;
        return open;
    }
    ModuleFile file;
    failure = LoadModuleFile(QUILVAN_VIDEO_MODULE_FROM_BIN, kVideoModuleFile, "video", "cannot write videos", file);
    if (failure.empty()) {
        auto* interface = reinterpret_cast<VideoModuleInterfaceFn*>(ModuleSymbol(file, kVideoModuleInterfaceSymbol));
        auto* opener = reinterpret_cast<VideoModuleOpenFn*>(ModuleSymbol(file, kVideoModuleOpenSymbol));
        if (!interface || !opener)
            failure = file.path + ": not a video module of quilvan's (no " + kVideoModuleInterfaceSymbol + ")";
        else if (const int n = interface(); n != kVideoModuleInterface)
            failure = file.path + ": the video module has interface " + std::to_string(n) +
                      ", this quilvan needs " + std::to_string(kVideoModuleInterface) +
                      " (module and program are from different builds)";
        else
            open = opener;
        if (!open) UnloadModuleFile(file);
    }
    error = failure;
    return open;
}

}  // namespace

std::unique_ptr<VideoWriter> VideoWriter::Open(const VideoSettings& settings, std::string& error) {
    VideoModuleOpenFn* open = LoadModule(error);
    if (!open) return nullptr;
    // The caller owns the writer. What the opener puts in error is not remembered, so a later Open
    // calls it again with its own settings.
    return std::unique_ptr<VideoWriter>(open(settings, error));
}

}  // namespace quilvan

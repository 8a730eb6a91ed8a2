// Finds and loads the video writer's module: it sits where the installation
// puts it relative to the executable (so a moved installation still finds
// it), or beside the executable in a build tree.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "host/video/video_writer.h"
#include "platform/native_file.h"

namespace quilvan {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> ModulePlaces() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    const fs::path bin = self.parent_path();
    return {(bin / QUILVAN_VIDEO_MODULE_FROM_BIN / kVideoModuleFile).lexically_normal(),
            bin / kVideoModuleFile};
}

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
    const std::vector<fs::path> places = ModulePlaces();
    fs::path file;
    std::error_code ec;
    for (const fs::path& p : places)
        if (fs::exists(p, ec)) {
            file = p;
            break;
        }
    if (file.empty()) {
        std::string sought;
        for (const fs::path& p : places) sought += (sought.empty() ? "" : " nor ") + native::Utf8Of(p);
        failure = "cannot write videos: the video module is not installed (" +
                  (sought.empty() ? std::string("the executable's directory is unknown")
                                  : "neither " + sought + " exists") + ")";
        error = failure;
        return nullptr;
    }
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        failure = native::Utf8Of(file) + ": cannot load the video module: " + (why ? why : "unknown error");
    } else {
        auto* interface = reinterpret_cast<VideoModuleInterfaceFn*>(::dlsym(handle, kVideoModuleInterfaceSymbol));
        auto* opener = reinterpret_cast<VideoModuleOpenFn*>(::dlsym(handle, kVideoModuleOpenSymbol));
        if (!interface || !opener)
            failure = native::Utf8Of(file) + ": not a video module of quilvan's (no " + kVideoModuleInterfaceSymbol + ")";
        else if (const int n = interface(); n != kVideoModuleInterface)
            failure = native::Utf8Of(file) + ": the video module has interface " + std::to_string(n) +
                      ", this quilvan needs " + std::to_string(kVideoModuleInterface) +
                      " (module and program are from different builds)";
        else
            open = opener;
        if (!open) ::dlclose(handle);
    }
    error = failure;
    return open;
}

}  // namespace

std::unique_ptr<VideoWriter> VideoWriter::Open(const VideoSettings& settings, std::string& error) {
    VideoModuleOpenFn* open = LoadModule(error);
    if (!open) return nullptr;
    return std::unique_ptr<VideoWriter>(open(settings, error));
}

}  // namespace quilvan

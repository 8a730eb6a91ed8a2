// The program's side of the window module: found where the installation
// puts it relative to the executable (so a moved installation still finds
// it), or beside the executable in a build tree; loaded on the first call
// and kept to the end, since the host and its threads live in it.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "host/sdl/module/sdl_module.h"
#include "platform/native_file.h"

namespace quilvan {
namespace {

namespace fs = std::filesystem;

struct SdlModule {
    SdlModuleMakeHostFn* makeHost = nullptr;
    SdlModuleShowEndMessageFn* showEndMessage = nullptr;
    std::string failure;
};

std::vector<fs::path> ModulePlaces() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    const fs::path bin = self.parent_path();
    return {(bin / QUILVAN_SDL_MODULE_FROM_BIN / kSdlModuleFile).lexically_normal(), bin / kSdlModuleFile};
}

std::string Load(SdlModule& m) {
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
        return "cannot open a window: the window module is not installed (" +
               (sought.empty() ? std::string("the executable's directory is unknown")
                               : "neither " + sought + " exists") +
               "); --headless runs without it";
    }
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return native::Utf8Of(file) + ": cannot load the window module: " + (why ? why : "unknown error") +
               "; --headless runs without it";
    }
    auto* interface = reinterpret_cast<SdlModuleInterfaceFn*>(::dlsym(handle, kSdlModuleInterfaceSymbol));
    auto* makeHost = reinterpret_cast<SdlModuleMakeHostFn*>(::dlsym(handle, kSdlModuleMakeHostSymbol));
    auto* show = reinterpret_cast<SdlModuleShowEndMessageFn*>(::dlsym(handle, kSdlModuleShowEndMessageSymbol));
    std::string failure;
    if (!interface || !makeHost || !show)
        failure = native::Utf8Of(file) + ": not a window module of quilvan's (no " + kSdlModuleInterfaceSymbol + ")";
    else if (const std::string name = interface(); name != SdlModuleInterfaceName())
        failure = native::Utf8Of(file) + ": the window module is " + name + ", this is " + SdlModuleInterfaceName() +
                  " (module and program are from different builds)";
    if (!failure.empty()) {
        ::dlclose(handle);
        return failure;
    }
    m.makeHost = makeHost;
    m.showEndMessage = show;
    return {};
}

SdlModule& Module() {
    static std::once_flag once;
    static SdlModule module;
    std::call_once(once, [] { module.failure = Load(module); });
    return module;
}

}  // namespace

std::unique_ptr<Host> MakeSdlHost(const SdlHostSettings& settings, std::vector<ScriptCommand> script,
                                  std::string& error) {
    SdlModule& m = Module();
    if (!m.makeHost) {
        error = m.failure;
        return nullptr;
    }
    return std::unique_ptr<Host>(m.makeHost(settings, script, error));
}

// Where the module cannot be loaded there is no box to show: the lines are
// on standard error already.
void ShowEndMessage(const std::string& lines) {
    SdlModule& m = Module();
    if (m.showEndMessage) m.showEndMessage(lines);
}

}  // namespace quilvan

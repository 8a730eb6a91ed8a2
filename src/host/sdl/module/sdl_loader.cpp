// The program's side of the window module: found where the installation
// puts it relative to the executable (so a moved installation still finds
// it), or beside the executable in a build tree; loaded on the first call
// and kept to the end, since the host and its threads live in it.
#include <mutex>

#include "host/module/module_file.h"
#include "host/sdl/module/sdl_module.h"

namespace quilvan {
namespace {

struct SdlModule {
    SdlModuleMakeHostFn* makeHost = nullptr;
    SdlModuleShowEndMessageFn* showEndMessage = nullptr;
    std::string failure;
};

std::string Load(SdlModule& m) {
    ModuleFile file;
    if (std::string failure = LoadModuleFile(QUILVAN_SDL_MODULE_FROM_BIN, kSdlModuleFile, "window",
                                             "cannot open a window", file);
        !failure.empty())
        return failure + "; --headless runs without it";
    auto* interface = reinterpret_cast<SdlModuleInterfaceFn*>(ModuleSymbol(file, kSdlModuleInterfaceSymbol));
    auto* makeHost = reinterpret_cast<SdlModuleMakeHostFn*>(ModuleSymbol(file, kSdlModuleMakeHostSymbol));
    auto* show = reinterpret_cast<SdlModuleShowEndMessageFn*>(ModuleSymbol(file, kSdlModuleShowEndMessageSymbol));
    std::string failure;
    if (!interface || !makeHost || !show)
        failure = file.path + ": not a window module of quilvan's (no " + kSdlModuleInterfaceSymbol + ")";
    else if (const std::string name = interface(); name != SdlModuleInterfaceName())
        failure = file.path + ": the window module is " + name + ", this is " + SdlModuleInterfaceName() +
                  " (module and program are from different builds)";
    if (!failure.empty()) {
        UnloadModuleFile(file);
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

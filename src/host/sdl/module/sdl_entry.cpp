// The window module's doors: everything else in it is hidden.
#include <type_traits>

#include "host/sdl/module/sdl_module.h"

using namespace quilvan;

extern "C" {

__attribute__((visibility("default"))) const char* quilvan_sdl_module_interface() {
    static const std::string name = SdlModuleInterfaceName();
    return name.c_str();
}

__attribute__((visibility("default"))) Host* quilvan_sdl_module_make_host(
    const SdlHostSettings& settings, std::vector<ScriptCommand>& script, std::string& error) {
    return MakeSdlHost(settings, std::move(script), error).release();
}

__attribute__((visibility("default"))) void quilvan_sdl_module_show_end_message(const std::string& lines) {
    ShowEndMessage(lines);
}

}  // extern "C"

// The signatures above are the ones the program calls through.
static_assert(std::is_same_v<decltype(quilvan_sdl_module_interface), SdlModuleInterfaceFn>);
static_assert(std::is_same_v<decltype(quilvan_sdl_module_make_host), SdlModuleMakeHostFn>);
static_assert(std::is_same_v<decltype(quilvan_sdl_module_show_end_message), SdlModuleShowEndMessageFn>);

#pragma once
// The window host as a module of its own (quilvan-sdl.so): runs without a
// window (--headless, --version, --help, scripts) then never load SDL and the
// desktop's libraries behind it. The program calls MakeSdlHost and
// ShowEndMessage as ever; in a build with the module they load it on first
// use (sdl_loader.cpp), in a build without (QUILVAN_SDL_MODULE=OFF, a static
// build) they are the host's own.

#include <string>
#include <vector>

#include "host/script.h"
#include "host/sdl/sdl_host.h"
#include "platform/host.h"

namespace quilvan {

inline constexpr const char* kSdlModuleFile = "quilvan-sdl.so";
// The module and the program pass C++ objects to each other, so they must
// come from the same build: the module answers with the version and this
// number, which changes with anything that crosses between them.
inline constexpr int kSdlModuleInterface = 1;

// The module's extern "C" functions.
using SdlModuleInterfaceFn = const char*();
using SdlModuleMakeHostFn = Host*(const SdlHostSettings& settings, std::vector<ScriptCommand>& script,
                                  std::string& error);
using SdlModuleShowEndMessageFn = void(const std::string& lines);
inline constexpr const char* kSdlModuleInterfaceSymbol = "quilvan_sdl_module_interface";
inline constexpr const char* kSdlModuleMakeHostSymbol = "quilvan_sdl_module_make_host";
inline constexpr const char* kSdlModuleShowEndMessageSymbol = "quilvan_sdl_module_show_end_message";

// What the module answers, and what the program expects.
inline std::string SdlModuleInterfaceName() {
    return std::string("quilvan ") + QUILVAN_VERSION + ", window interface " +
           std::to_string(kSdlModuleInterface);
}

}  // namespace quilvan

/*
 * Finds a shared library relative to the running executable, opens it and hands back its handle
 * and path in a ModuleFile. An empty string from LoadModuleFile means success, and only then is
 * the handle set; ModuleSymbol and UnloadModuleFile both accept a ModuleFile without one.
 */
#include "host/module/module_file.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

namespace quilvan {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> ModulePlaces(const char* fromBin, const char* fileName) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    const fs::path bin = self.parent_path();
    // In order of preference: for an executable in /opt/q/bin, "../lib" and "m.so" give
    // /opt/q/lib/m.so, then /opt/q/bin/m.so.
    return {(bin / fromBin / fileName).lexically_normal(), bin / fileName};
}

}  // namespace

std::string LoadModuleFile(const char* fromBin, const char* fileName, const char* noun, const char* cannot,
                           ModuleFile& module) {
    module = {};
    const std::vector<fs::path> places = ModulePlaces(fromBin, fileName);
    fs::path file;
    std::error_code ec;
    for (const fs::path& p : places)
        if (fs::exists(p, ec)) {
            file = p;
            break;
        }
    if (file.empty()) {
        std::string sought;
        for (const fs::path& p : places) sought += (sought.empty() ? "" : " nor ") + p.string();
        return std::string(cannot) + ": the " + noun + " module is not installed (" +
               (sought.empty() ? std::string("the executable's directory is unknown")
                               : "neither " + sought + " exists") +
               ")";
    }
    // RTLD_NOW makes an unresolved function fail here, where the reason can be reported, instead
    // of at its first call; RTLD_LOCAL keeps the module's symbols out of later libraries' lookups.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return file.string() + ": cannot load the " + noun + " module: " + (why ? why : "unknown error");
    }
    module.handle = handle;
    module.path = file.string();
    return {};
}

void* ModuleSymbol(const ModuleFile& module, const char* symbol) {
    return module.handle ? ::dlsym(module.handle, symbol) : nullptr;
}

void UnloadModuleFile(ModuleFile& module) {
    if (module.handle) ::dlclose(module.handle);
    module = {};
}

}  // namespace quilvan

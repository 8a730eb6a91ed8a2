#pragma once

#include <string>

namespace quilvan {

// One of quilvan's own modules (the window, the video writer), found where
// the installation puts it relative to the executable (so a moved
// installation still finds it) or beside the executable in a build tree.
struct ModuleFile {
    void* handle = nullptr;
    std::string path;
};

// Loads FILE_NAME from FROM_BIN (relative to the executable's directory) or
// from beside the executable. On failure the module stays unloaded and the
// reason comes back, worded for the user: `cannot` says what cannot be done
// ("cannot write videos"), `noun` names the module ("video").
std::string LoadModuleFile(const char* fromBin, const char* fileName, const char* noun, const char* cannot,
                           ModuleFile& module);

// The symbol's address, or null.
void* ModuleSymbol(const ModuleFile& module, const char* symbol);

// For a module that turned out not to be the one wanted.
void UnloadModuleFile(ModuleFile& module);

}  // namespace quilvan

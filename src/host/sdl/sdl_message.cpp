#include <SDL.h>

#include "host/sdl/sdl_host.h"

namespace quilvan {

void ShowEndMessage(const std::string& lines) {
    std::string text = lines;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) return;
    std::string first = text.substr(0, text.find('\n'));
    const std::string prefix = "quilvan: ";
    if (first.compare(0, prefix.size(), prefix) == 0) first.erase(0, prefix.size());
    constexpr std::size_t kLongestTitle = 120;
    if (first.size() > kLongestTitle) first = first.substr(0, kLongestTitle - 3) + "...";
    const std::string title = "Quilvan: " + first;
    // Also before SDL_Init and after SDL_Quit; it fails (and is ignored)
    // where there is no display to show it on.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

}  // namespace quilvan

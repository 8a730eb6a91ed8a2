#pragma once
// Letter case as DOS knew it: only the 26 ASCII letters have two cases, so a
// name's other bytes compare and fold as they are, in any locale.

#include <string>
#include <string_view>

namespace quilvan {

inline std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace quilvan

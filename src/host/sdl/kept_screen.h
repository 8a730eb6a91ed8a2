#pragma once
// Screenshots of the window: F12 and scripted shots show what the user saw,
// so the host keeps a copy of what it last presented.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display.h"

namespace quilvan {

class KeptScreen {
  public:
    void Keep(const Screen& s);
    // Writes the kept picture as a PNG, never over one of inputs (the files
    // the run uses); with announce, says where on stdout.
    using Inputs = std::vector<std::filesystem::path>;
    // False (the reason said on standard error) when it could not be written.
    bool Write(const std::string& path, bool announce, const Inputs& inputs) const;
    // Writes it under the next free name, quilvan-001.png and on: an earlier
    // screenshot is never written over.
    void WriteNext(const Inputs& inputs) const;

  private:
    bool valid_ = false;
    Screen screen_;
    std::vector<std::uint8_t> pixels_;
    std::vector<TextCell> cells_;
    Dac dac_{};
};

}  // namespace quilvan

#pragma once
// The musicdisk as the desktop's media controls see it: the song that plays
// and the disk it is on, and each request (play, pause, next, previous, quit)
// as the clicks or keys a person would give in the menu that waits.

#include <filesystem>
#include <string>

#include "control/state.h"
#include "platform/media.h"

namespace quilvan {

// The disk's first title picture, for the desktop's player widget: RGB
// pixels, and a hash of the picture's bytes to name a copy of it by. False
// when the data file has no such picture.
struct TitleArt {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint64_t hash = 0;
};
bool ReadTitleArt(const std::filesystem::path& dataFile, TitleArt& art);

class MusicdiskMedia : public MediaSource {
  public:
    // album: the disk's name; artUrl: its title picture, or "".
    MusicdiskMedia(Program& p, std::string album, std::string artUrl)
        : p_(p), album_(std::move(album)), artUrl_(std::move(artUrl)) {}

    MediaState Current() override;
    void Inputs(MediaRequest request, std::vector<HostEvent>& out) override;
    void Continue(std::vector<HostEvent>& out) override;

  private:
    Program& p_;
    std::string album_, artUrl_;
    // A request in the 320x200 Play Menu: the entry to move the highlight to
    // and carry out, one key at a time, each once the menu has taken the one
    // before (it throws away keys that come while it draws).
    std::int16_t target_ = 0;
    std::int16_t keyFrom_ = 0;  // the highlight when the last key went, 0 when none is on its way
    int keysLeft_ = 0;          // a bound, should the menu not answer as it should

    std::int16_t NextSong(int direction) const;
    std::int16_t TargetOf(MediaRequest request) const;
};

// Stands in for the musicdisk's media until it exists: the window opens
// before the program is made, and asks nothing of it until the program polls.
class MediaRelay : public MediaSource {
  public:
    void Set(MediaSource* source) { source_ = source; }
    MediaState Current() override { return source_ ? source_->Current() : MediaState{}; }
    void Inputs(MediaRequest request, std::vector<HostEvent>& out) override {
        if (source_) source_->Inputs(request, out);
    }
    void Continue(std::vector<HostEvent>& out) override {
        if (source_) source_->Continue(out);
    }

  private:
    MediaSource* source_ = nullptr;
};

}  // namespace quilvan

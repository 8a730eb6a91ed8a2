#pragma once
// The desktop's media controls (the player widget, media keys, a phone's lock
// screen) and the musicdisk, through a host: the host tells the desktop what
// the musicdisk plays, and asks the program's side for the inputs a person
// would give for each request. The host knows neither the program nor its
// screens; what is playing and what a request means come from the source.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace quilvan {

struct MediaState {
    bool playing = false;  // a song is loaded (paused or not)
    bool paused = false;
    std::string trackId;      // changes with every song chosen
    std::string title;        // the song's caption
    std::string album;        // the disk's name
    std::string comment;      // the module's own title and tracker, where they differ from the title
    std::int64_t lengthUs = 0;  // 0: unknown
    std::string artUrl;       // file:// of the disk's title picture, or ""
    // What the screen that is up accepts.
    bool canPlayPause = false, canNext = false, canPrevious = false, canQuit = false;

    bool operator==(const MediaState&) const = default;
};

enum class MediaRequest { PlayPause, Play, Pause, Next, Previous, Quit };

class MediaSource {
  public:
    virtual ~MediaSource() = default;
    // What is playing now and what the screen accepts; asked at every poll
    // of the program, on the program's thread.
    virtual MediaState Current() = 0;
    // The inputs a person would give for the request on the screen that is
    // up (none where the screen does not accept it), for the host to queue
    // like its own input.
    virtual void Inputs(MediaRequest request, std::vector<HostEvent>& out) = 0;
    // At every poll: the next input of a request that takes several (a
    // keyboard menu stepped one key at a time, each once the program has
    // taken the one before).
    virtual void Continue(std::vector<HostEvent>& out) = 0;
};

}  // namespace quilvan

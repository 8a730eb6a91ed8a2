#pragma once
// The window on the desktop's media controls: MPRIS (org.mpris.MediaPlayer2)
// on the session bus, served by a thread of its own so that the program's
// waits need not watch the bus. What the desktop asks for is queued for the
// program's thread, which is woken; what plays is published from there.

#include <functional>
#include <memory>
#include <vector>

#include "platform/media.h"

namespace quilvan {

class MprisService {
  public:
    // Null, quietly, where there is no session bus to be had: the media
    // controls are a courtesy of the desktop, never a reason not to play.
    // wake is called on the bus's thread when a request is queued.
    static std::unique_ptr<MprisService> Start(std::function<void()> wake);
    virtual ~MprisService() = default;

    // On the program's thread: what plays now (sent to the desktop when it
    // changed), and the requests that came since the last call.
    virtual void Publish(const MediaState& state) = 0;
    virtual std::vector<MediaRequest> TakeRequests() = 0;
};

}  // namespace quilvan

#pragma once
// A wait for the window's input that ends on the precise clock: where SDL's
// own wait counts whole milliseconds (so that the host woke early and slept
// the rest again) and pumps the desktop's events five times over before it
// sleeps, this one watches the desktop's connection itself and wakes at its
// deadline to the microsecond, or at once for input: one wakeup.

#include <SDL.h>

#include "platform/host.h"

namespace quilvan {

class PreciseWait {
  public:
    PreciseWait() = default;
    PreciseWait(const PreciseWait&) = delete;
    PreciseWait& operator=(const PreciseWait&) = delete;
    ~PreciseWait();

    // Finds the connection the window's events come over. False (and every
    // wait left to SDL) on a desktop whose connection it does not know.
    bool Open(SDL_Window* window);
    bool Available() const { return connection_ >= 0 && timer_ >= 0; }

    // Sleeps until something arrives on the connection or on wakeFd (a
    // signal's byte, -1 for none), or until due on the monotonic clock.
    // The caller has taken every event SDL already had. False at due.
    bool Until(HostTime due, int wakeFd);

  private:
    int connection_ = -1;
    int timer_ = -1;
};

}  // namespace quilvan

/*
 * Offers the program's playback to the desktop's media controls as an MPRIS player on the session
 * bus, served from a thread of its own. State flows in through Publish, which stores it under
 * mutex_ and wakes the thread through an eventfd; the thread then announces the change and answers
 * property reads from copies. Requests flow back: a method call is queued on the bus thread, the
 * wake callback is called, and the owner collects the queue with TakeRequests. Start returns a
 * service once the thread has a name on the bus, and destruction stops and joins that thread.
 */
#include "host/sdl/sdl_mpris.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace quilvan {
namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// The bus connection exists only inside thread_, since sd-bus connections may not be shared freely
// between threads. Other threads reach it through the fields under mutex_, stop_ and wakeFd_.
class SdBusMpris final : public MprisService {
  public:
    explicit SdBusMpris(std::function<void()> wake) : wake_(std::move(wake)) {}
    ~SdBusMpris() override;
    bool Run();

    void Publish(const MediaState& state) override;
    std::vector<MediaRequest> TakeRequests() override;

  private:
    // Called on the bus thread, so it must be fit to run there while the owner is busy elsewhere.
    std::function<void()> wake_;
    std::thread thread_;
    // Opened before thread_ starts and closed after it is joined, so Serve never polls a closed
    // descriptor.
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};

    // Guards state_, changed_ and requests_, which the owner and the bus thread both touch.
    std::mutex mutex_;
    MediaState state_;
    // Set by Publish, cleared by Serve. Several publishes before the thread comes round merge into
    // one announcement of the latest state.
    bool changed_ = false;
    std::vector<MediaRequest> requests_;

    void Serve(sd_bus* bus);
    MediaState Snapshot() {
        std::lock_guard lock(mutex_);
        return state_;
    }
    // The lock ends before wake_ runs: a callback that called TakeRequests directly would
    // otherwise lock the same mutex twice.
    void Queue(MediaRequest r) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
        }
        wake_();
    }

    // userdata is the this pointer registered with the tables in Run; their property offsets are
    // 0, so sd-bus hands it on unshifted.
    static SdBusMpris& Self(void* userdata) { return *static_cast<SdBusMpris*>(userdata); }
    static int Method(sd_bus_message* m, void* userdata, sd_bus_error*);
    static int Property(sd_bus* bus, const char* path, const char* interface, const char* property,
                        sd_bus_message* reply, void* userdata, sd_bus_error*);
    static int Metadata(sd_bus* bus, const char* path, const char* interface, const char* property,
                        sd_bus_message* reply, void* userdata, sd_bus_error*);
    static const sd_bus_vtable kRootTable[];
    static const sd_bus_vtable kPlayerTable[];
};

// Runs on the bus thread from within sd_bus_process. The caller gets its empty reply once the
// request is queued, not once it is carried out.
int SdBusMpris::Method(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const std::string name = sd_bus_message_get_member(m);
    SdBusMpris& self = Self(userdata);
    if (name == "PlayPause") self.Queue(MediaRequest::PlayPause);
    else if (name == "Play") self.Queue(MediaRequest::Play);
    else if (name == "Pause" || name == "Stop") self.Queue(MediaRequest::Pause);
    else if (name == "Next") self.Queue(MediaRequest::Next);
    else if (name == "Previous") self.Queue(MediaRequest::Previous);
    else if (name == "Quit") self.Queue(MediaRequest::Quit);
    // Raise, Seek, SetPosition, OpenUri: nothing a musicdisk can do.
    return sd_bus_reply_method_return(m, nullptr);
}

// One getter serves both interfaces, which works because they share no property name. A property
// added to a table needs a branch here too, or reading it fails with -EINVAL.
int SdBusMpris::Property(sd_bus*, const char*, const char*, const char* property,
                         sd_bus_message* reply, void* userdata, sd_bus_error*) {
    const MediaState s = Self(userdata).Snapshot();
    const std::string p = property;
    auto boolean = [&](bool b) { return sd_bus_message_append(reply, "b", b ? 1 : 0); };
    if (p == "Identity") return sd_bus_message_append(reply, "s", "Quilvan");
    if (p == "DesktopEntry") return sd_bus_message_append(reply, "s", "quilvan");
    if (p == "SupportedUriSchemes" || p == "SupportedMimeTypes")
        return sd_bus_message_append(reply, "as", 0);
    if (p == "CanQuit") return boolean(s.canQuit);
    if (p == "CanRaise" || p == "HasTrackList" || p == "CanSeek") return boolean(false);
    // Not playing wins over paused: with playing false and paused true the answer is still
    // "Stopped".
    if (p == "PlaybackStatus")
        return sd_bus_message_append(reply, "s",
                                     !s.playing ? "Stopped" : s.paused ? "Paused" : "Playing");
    if (p == "Rate" || p == "MinimumRate" || p == "MaximumRate" || p == "Volume")
        return sd_bus_message_append(reply, "d", 1.0);
    // The cast matters: "x" takes 64 bits from the variable arguments, and a plain 0 would pass an
    // int.
    if (p == "Position") return sd_bus_message_append(reply, "x", std::int64_t(0));
    if (p == "CanGoNext") return boolean(s.canNext);
    if (p == "CanGoPrevious") return boolean(s.canPrevious);
    if (p == "CanPlay" || p == "CanPause") return boolean(s.canPlayPause);
    if (p == "CanControl") return boolean(true);
    return -EINVAL;
}

// Builds the a{sv} dictionary. r keeps the first error, after which the remaining entries do
// nothing and the read fails as a whole.
int SdBusMpris::Metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                         void* userdata, sd_bus_error*) {
    const MediaState s = Self(userdata).Snapshot();
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    // type is used twice, as the variant's signature and as the format for values, so the
    // arguments must match it exactly: "as" wants a count first, then that many strings.
    auto entry = [&](const char* key, const char* type, auto... values) {
        if (r < 0) return;
        r = sd_bus_message_open_container(reply, 'e', "sv");
        if (r >= 0) r = sd_bus_message_append(reply, "s", key);
        if (r >= 0) r = sd_bus_message_open_container(reply, 'v', type);
        if (r >= 0) r = sd_bus_message_append(reply, type, values...);
        if (r >= 0) r = sd_bus_message_close_container(reply);
        if (r >= 0) r = sd_bus_message_close_container(reply);
    };
    // An empty string is no valid object path, so a missing id is replaced by the NoTrack path.
    entry("mpris:trackid", "o", s.trackId.empty() ? "/org/mpris/MediaPlayer2/TrackList/NoTrack"
                                                   : s.trackId.c_str());
    if (!s.title.empty()) entry("xesam:title", "s", s.title.c_str());
    if (!s.album.empty()) entry("xesam:album", "s", s.album.c_str());
    if (!s.comment.empty()) entry("xesam:comment", "as", 1, s.comment.c_str());
    if (s.lengthUs > 0) entry("mpris:length", "x", s.lengthUs);
    if (!s.artUrl.empty()) entry("mpris:artUrl", "s", s.artUrl.c_str());
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

// Properties declared with this are the ones Serve names when it announces a change; keep the two
// lists in step.
#define QUILVAN_PROPERTY(name, type, getter) \
    SD_BUS_PROPERTY(name, type, getter, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE)

const sd_bus_vtable SdBusMpris::kRootTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", Method, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", Method, SD_BUS_VTABLE_UNPRIVILEGED),
    QUILVAN_PROPERTY("CanQuit", "b", Property),
    SD_BUS_PROPERTY("CanRaise", "b", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("DesktopEntry", "s", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// Seek, SetPosition and OpenUri are listed although Method ignores them: callers get an empty
// reply instead of an unknown-method error.
const sd_bus_vtable SdBusMpris::kPlayerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", Method, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", Method, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", Method, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", Method, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", Method, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", Method, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", Method, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", Method, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", Method, SD_BUS_VTABLE_UNPRIVILEGED),
    QUILVAN_PROPERTY("PlaybackStatus", "s", Property),
    SD_BUS_PROPERTY("Rate", "d", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    QUILVAN_PROPERTY("Metadata", "a{sv}", Metadata),
    SD_BUS_PROPERTY("Volume", "d", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Position", "x", Property, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    QUILVAN_PROPERTY("CanGoNext", "b", Property),
    QUILVAN_PROPERTY("CanGoPrevious", "b", Property),
    QUILVAN_PROPERTY("CanPlay", "b", Property),
    QUILVAN_PROPERTY("CanPause", "b", Property),
    SD_BUS_PROPERTY("CanSeek", "b", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanControl", "b", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// Blocks until the thread reports whether it got onto the bus, so a failure is known before Start
// returns.
bool SdBusMpris::Run() {
    // No session bus named: nothing is tried (sd-bus would otherwise guess a
    // socket under XDG_RUNTIME_DIR).
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return false;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return false;
    std::promise<bool> ready;
    std::future<bool> started = ready.get_future();
    thread_ = std::thread([this, ready = std::move(ready)]() mutable {
        sd_bus* bus = nullptr;
        // The objects are added before the name is requested, so a client that sees the name
        // appear finds them in place.
        bool ok = sd_bus_open_user(&bus) >= 0 &&
                  sd_bus_add_object_vtable(bus, nullptr, kPath, kRoot, kRootTable, this) >= 0 &&
                  sd_bus_add_object_vtable(bus, nullptr, kPath, kPlayer, kPlayerTable, this) >= 0;
        // A second quilvan on the same desktop takes an instance name, as
        // the standard has it.
        if (ok && sd_bus_request_name(bus, "org.mpris.MediaPlayer2.quilvan", 0) < 0) {
            const std::string instance =
                "org.mpris.MediaPlayer2.quilvan.instance" + std::to_string(getpid());
            ok = sd_bus_request_name(bus, instance.c_str(), 0) >= 0;
        }
        // Must be reached on success and failure alike, as Run waits for it, and before Serve,
        // which runs until the service ends.
        ready.set_value(ok);
        if (ok) Serve(bus);
        if (bus) sd_bus_flush_close_unref(bus);
    });
    if (started.get()) return true;
    thread_.join();
    return false;
}

// Each round announces changes, then lets sd-bus do one step, and sleeps only when no step was
// left to do.
void SdBusMpris::Serve(sd_bus* bus) {
    while (!stop_) {
        bool emit = false;
        {
            // The flag is taken under the lock but announced outside it: emitting calls the
            // property getters, whose Snapshot locks mutex_ again.
            std::lock_guard lock(mutex_);
            std::swap(emit, changed_);
        }
        if (emit) {
            sd_bus_emit_properties_changed(bus, kPath, kPlayer, "PlaybackStatus", "Metadata",
                                           "CanGoNext", "CanGoPrevious", "CanPlay", "CanPause",
                                           nullptr);
            sd_bus_emit_properties_changed(bus, kPath, kRoot, "CanQuit", nullptr);
        }
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) return;  // the bus went away: the controls go quiet
        if (r > 0) continue;
        std::uint64_t timeout = 0;
        int ms = -1;
        if (sd_bus_get_timeout(bus, &timeout) >= 0 && timeout != UINT64_MAX) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const std::uint64_t nowUs = std::uint64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
            // sd-bus gives an absolute monotonic time in microseconds. Rounded up, 1500 us left
            // becomes (1500 + 999) / 1000 = 2 ms; rounded down, poll would return early and the
            // loop would spin until the time came.
            ms = timeout <= nowUs ? 0 : int((timeout - nowUs + 999) / 1000);
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0},
                         {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, ms) < 0 && errno != EINTR) return;
        if (fds[1].revents) {
            std::uint64_t n;
            // One read resets the counter however many writes went in; left unread, it would make
            // every poll return at once. changed_ is checked after this, so a publish that comes
            // in between is not lost.
            [[maybe_unused]] const ssize_t got = read(wakeFd_, &n, sizeof n);
        }
    }
}

SdBusMpris::~SdBusMpris() {
    // Set before the write, so that the thread sees it when it wakes.
    stop_ = true;
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (wakeFd_ >= 0) close(wakeFd_);
}

void SdBusMpris::Publish(const MediaState& state) {
    {
        std::lock_guard lock(mutex_);
        // An unchanged state wakes nobody and sends no signal on the bus.
        if (state == state_) return;
        state_ = state;
        changed_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = write(wakeFd_, &one, sizeof one);
}

std::vector<MediaRequest> SdBusMpris::TakeRequests() {
    std::lock_guard lock(mutex_);
    std::vector<MediaRequest> taken;
    // The swap hands over the requests in order of arrival and leaves the queue empty, so none is
    // given out twice.
    taken.swap(requests_);
    return taken;
}

}  // namespace

std::unique_ptr<MprisService> MprisService::Start(std::function<void()> wake) {
    auto service = std::make_unique<SdBusMpris>(std::move(wake));
    if (!service->Run()) return nullptr;
    return service;
}

}  // namespace quilvan

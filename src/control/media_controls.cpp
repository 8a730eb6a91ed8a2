/*
 * Reads the disk's title picture as RGB and turns desktop media requests into the input events of
 * whichever menu waits. Current reports the song and which requests can work now, and TargetOf
 * picks the entry a request means; both ask NextSong, so an offered skip has an entry to land on.
 * The main menu gets its whole answer from Inputs at once, a click or Esc. The Play Menu needs
 * Continue called again after Inputs, since each call sends at most one key and the progress stays
 * in target_, keyFrom_ and keysLeft_.
 */
#include "control/media_controls.h"

#include "archive/formats.h"
#include "archive/items.h"
#include "lores/lores.h"
#include "platform/keyboard.h"
#include "platform/pcx.h"
#include "platform/safe_output.h"

namespace quilvan {
namespace {

// The songs come first in the entry table; the last seven entries are the
// commands and their spacers.
constexpr int kCommandEntries = 7;

// Entries count from 1, so with 20 of them the songs are 1 to 13, the commands 14 to 20, and this
// gives 18.
std::int16_t PauseEntry(const State& s) {
    return static_cast<std::int16_t>(s.EntryCount - 2);
}

void Key(std::vector<HostEvent>& out, std::uint8_t ascii, std::uint8_t scan) {
    HostEvent e;
    e.kind = HostEvent::Kind::KeyDown;
    e.ascii = ascii;
    e.scan = scan;
    out.push_back(e);
    e.kind = HostEvent::Kind::KeyUp;
    out.push_back(e);
}

// A left click in the middle of a row's first letter, inside the row's click
// zone whatever the label's length.
void ClickRow(const State& s, std::int16_t entry, std::vector<HostEvent>& out) {
    // One event is reused for all three steps, so press and release keep the point of the move.
    // With CharWidth 8 and RowHeight 16, entry 3 is clicked at x 14, y 243 + 48 + 8 = 299.
    HostEvent e;
    e.kind = HostEvent::Kind::PointerMove;
    e.x = 10 + s.CharWidth / 2;
    e.y = 243 + entry * s.RowHeight + s.RowHeight / 2;
    out.push_back(e);
    e.kind = HostEvent::Kind::ButtonDown;
    e.button = 1;
    out.push_back(e);
    e.kind = HostEvent::Kind::ButtonUp;
    out.push_back(e);
}

}  // namespace

// Writes to art only after the picture has decoded with a palette, so a false return leaves it as
// it was.
bool ReadTitleArt(const std::filesystem::path& dataFile, TitleArt& art) {
    constexpr int kTitleItem = 8;
    const ArchiveItem& item = kArchiveItems[kTitleItem];
    std::vector<std::uint8_t> archive;
    std::string error;
    if (!ReadRegularFile(dataFile, kArchiveSize, archive, error) ||
        archive.size() < std::size_t(item.offset + item.length))
        return false;
    const std::span<const std::uint8_t> bytes(archive.data() + item.offset, std::size_t(item.length));
    PcxImage image;
    if (!DecodePcx(bytes, image, error, true) || !image.hasPalette) return false;
    // FNV-1a.
    art.hash = 14695981039346656037ull;
    for (const std::uint8_t b : bytes) art.hash = (art.hash ^ b) * 1099511628211ull;
    const Palette dac = PcxPaletteToDac(image.palette);
    art.width = image.width;
    art.height = image.height;
    art.rgb.resize(image.pixels.size() * 3);
    // Scales the palette's 0 to 63 up to 0 to 255, multiplying first so that integer division
    // keeps the precision: 63 gives 255, 32 gives 129.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            art.rgb[3 * i + c] = static_cast<std::uint8_t>(dac[3 * image.pixels[i] + c] * 255 / 63);
    return true;
}

// Skips entries with a blank caption and stops at either end instead of wrapping. 0 can mean
// "none" because entries start at 1.
std::int16_t MusicdiskMedia::NextSong(int direction) const {
    const State& s = p_.state;
    const int songs = s.EntryCount - kCommandEntries;
    for (int e = s.PlayingEntry + direction; e >= 1 && e <= songs; e += direction)
        if (!Trim(s.EntryTable[e].caption).empty()) return static_cast<std::int16_t>(e);
    return 0;
}

MediaState MusicdiskMedia::Current() {
    const State& s = p_.state;
    MediaState m;
    const SoundKit::SongInfo song = p_.machine.sound.LoadedSong();
    m.playing = s.MusicLoaded == 1 && song.loaded;
    m.paused = s.MusicPaused != 0;
    m.album = album_;
    m.artUrl = artUrl_;
    if (m.playing) {
        m.trackId = "/org/quilvan/song/" + std::to_string(s.PlayingEntry);
        const std::string caption =
            s.PlayingEntry > 0 ? Trim(s.EntryTable[s.PlayingEntry].caption) : std::string();
        const std::string own = Trim(song.title);
        m.title = !caption.empty() ? caption : !own.empty() ? own : "Quilvan";
        if (!own.empty() && own != m.title)
            m.comment = own + (song.format.empty() ? "" : " (" + song.format + ")");
        else
            m.comment = song.format;
        m.lengthUs = song.lengthMs * 1000;
    }
    // Inputs sends nothing unless a menu waits, so no request is offered at other times.
    const bool waiting = s.MenuWaiting != kNoMenuWaiting;
    m.canPlayPause = waiting && m.playing;
    m.canNext = waiting && NextSong(+1) != 0;
    m.canPrevious = waiting && NextSong(-1) != 0;
    // Esc ends the 640x480 interface; the Play Menu has no such key.
    m.canQuit = s.MenuWaiting == kMainMenuWaiting;
    return m;
}

// Returns 0 when there is nothing to do. Pausing and resuming share one entry, so Play on a song
// already playing must give 0 or it would choose that entry needlessly.
std::int16_t MusicdiskMedia::TargetOf(MediaRequest request) const {
    const State& s = p_.state;
    switch (request) {
        case MediaRequest::PlayPause:
            return s.MusicLoaded == 1 ? PauseEntry(s) : 0;
        case MediaRequest::Play:
            return s.MusicLoaded == 1 && s.MusicPaused ? PauseEntry(s) : 0;
        case MediaRequest::Pause:
            return s.MusicLoaded == 1 && !s.MusicPaused ? PauseEntry(s) : 0;
        case MediaRequest::Next:
            return NextSong(+1);
        case MediaRequest::Previous:
            return NextSong(-1);
        case MediaRequest::Quit:
            return 0;
    }
    return 0;
}

void MusicdiskMedia::Inputs(MediaRequest request, std::vector<HostEvent>& out) {
    const State& s = p_.state;
    if (s.MenuWaiting == kMainMenuWaiting) {
        if (request == MediaRequest::Quit) {
            Key(out, 27, scan::kEsc);
        } else if (const std::int16_t entry = TargetOf(request)) {
            ClickRow(s, entry, out);
        }
    } else if (s.MenuWaiting == kPlayMenuWaiting) {
        target_ = TargetOf(request);
        keyFrom_ = 0;
        // Allows 22 keys for 20 entries, more than one full round of the menu.
        keysLeft_ = s.EntryCount + 2;
        Continue(out);
    }
}

void MusicdiskMedia::Continue(std::vector<HostEvent>& out) {
    const State& s = p_.state;
    if (target_ == 0) return;
    // With a key under way the menu may just be busy with it, so the target is kept until it waits
    // again.
    if (s.MenuWaiting != kPlayMenuWaiting) {
        // Another screen came up (the user's own key): the request lapses.
        if (keyFrom_ == 0) target_ = 0;
        return;
    }
    if (keyFrom_ != 0) {
        if (s.Selected == keyFrom_) return;  // the key is still on its way
        keyFrom_ = 0;
    }
    if (s.Selected == target_ || keysLeft_-- <= 0) {
        if (s.Selected == target_) Key(out, 13, scan::kEnter);
        target_ = 0;
        return;
    }
    // The shorter way round, as the menu wraps at both ends.
    int down = 0;
    // Counts the steps each way by StepSelection, giving up past EntryCount if the target is never
    // met. With 7 steps down and 3 up, Up is sent; a tie goes down.
    for (std::int16_t at = s.Selected; at != target_ && down <= s.EntryCount; ++down)
        at = StepSelection(s, at, +1);
    int up = 0;
    for (std::int16_t at = s.Selected; at != target_ && up <= s.EntryCount; ++up)
        at = StepSelection(s, at, -1);
    const bool goDown = down <= up;
    Key(out, 0, goDown ? scan::kDown : scan::kUp);
    keyFrom_ = s.Selected;
}

}  // namespace quilvan

/*
 * Hands media requests to a MusicdiskMedia over a State filled in by hand, and compares the mouse
 * and key events it gives back, turned into text, with the expected ones. No menu runs here: the
 * tests set MenuWaiting, PlayingEntry, MusicPaused and Selected themselves. Inputs starts a
 * request, and Continue carries it on once the state shows that the last key was taken. The last
 * test reads from Current what a player may offer.
 */
#include <gtest/gtest.h>

#include "control/media_controls.h"
#include "platform/keyboard.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

// Three songs (the second without a caption, which no one can choose), then
// the seven command entries.
void FillTable(State& s) {
    // The index is the entry number, so slot 0 is a filler: songs are 1 to 3, commands 4 to 10.
    const char* captions[] = {"", "One", "", "Three", "", "Scroll up", "Scroll down", "", "Pause music",
                              "", "Quit"};
    s.EntryCount = 10;
    for (int i = 1; i <= s.EntryCount; ++i) {
        s.EntryTable[i].caption = captions[i];
        s.MenuLabels[i] = captions[i];
    }
    s.RowHeight = 14;
    s.CharWidth = 8;
    s.MusicLoaded = 1;
}

// Puts a blank after each event, the last one too, which is why the expected strings end in one.
std::string Describe(const std::vector<HostEvent>& events) {
    std::string d;
    for (const HostEvent& e : events) {
        switch (e.kind) {
            case HostEvent::Kind::PointerMove:
                d += "move " + std::to_string(e.x) + "," + std::to_string(e.y) + " ";
                break;
            case HostEvent::Kind::ButtonDown:
                d += "down ";
                break;
            case HostEvent::Kind::ButtonUp:
                d += "up ";
                break;
            case HostEvent::Kind::KeyDown:
                d += "key " + std::to_string(e.scan) + " ";
                break;
            default:
                break;
        }
    }
    return d;
}

TEST(MediaControls, RequestsBecomeTheMenusOwnInputsAndNothingElsewhere) {
    struct Case {
        const char* what;
        std::int16_t menu, playing, paused;
        MediaRequest request;
        const char* inputs;
    };
    // The pause entry is row 8: 243 + 14 * 8 = 355, and 7 more gives the 362 of its middle. In the
    // Play Menu, Up from row 1 wraps to 10 and then reaches 8, two steps, against four Down
    // through 3, 5, 6 and 8.
    const Case cases[] = {
        // Row i of the 640x480 menu: y 243 + 14 i .. + 13, the click in its middle.
        {"pause on the main screen: the pause row", kMainMenuWaiting, 1, 0, MediaRequest::Pause,
         "move 14,362 down up "},
        {"play while playing: nothing", kMainMenuWaiting, 1, 0, MediaRequest::Play, ""},
        {"play while paused: the pause row", kMainMenuWaiting, 1, -1, MediaRequest::Play,
         "move 14,362 down up "},
        {"next from the start-up music: the first song", kMainMenuWaiting, 0, 0, MediaRequest::Next,
         "move 14,264 down up "},
        {"next from song 1 steps over the uncaptioned song", kMainMenuWaiting, 1, 0,
         MediaRequest::Next, "move 14,292 down up "},
        {"next from the last song: nothing", kMainMenuWaiting, 3, 0, MediaRequest::Next, ""},
        {"previous from the first song: nothing", kMainMenuWaiting, 1, 0, MediaRequest::Previous, ""},
        {"quit on the main screen: Esc", kMainMenuWaiting, 1, 0, MediaRequest::Quit, "key 1 "},
        {"no menu waits (a fade, the meters): nothing", kNoMenuWaiting, 1, 0, MediaRequest::PlayPause,
         ""},
        {"quit in the Play Menu, which has no Esc: nothing", kPlayMenuWaiting, 1, 0,
         MediaRequest::Quit, ""},
        {"pause in the Play Menu from row 1: the first key, Up (the shorter way round)",
         kPlayMenuWaiting, 1, 0, MediaRequest::Pause, "key 72 "},
    };
    for (const Case& c : cases) {
        // A new rig and media object for each case, so that a request left half done, as in the
        // Play Menu after its first key, cannot reach the next case.
        Rig rig;
        State& s = rig.s();
        FillTable(s);
        s.MenuWaiting = c.menu;
        s.PlayingEntry = c.playing;
        s.MusicPaused = c.paused;
        s.Selected = 1;
        MusicdiskMedia media(rig.p(), "disk", "");
        std::vector<HostEvent> out;
        media.Inputs(c.request, out);
        EXPECT_EQ(Describe(out), c.inputs) << c.what;
    }
}

TEST(MediaControls, ThePlayMenuIsSteppedOneKeyAtATimeAsItTakesThem) {
    Rig rig;
    State& s = rig.s();
    FillTable(s);
    s.MenuWaiting = kPlayMenuWaiting;
    s.PlayingEntry = 1;
    s.Selected = 1;
    MusicdiskMedia media(rig.p(), "disk", "");
    std::vector<HostEvent> out;
    media.Inputs(MediaRequest::Next, out);  // to entry 3: Down skips the uncaptioned 2
    EXPECT_EQ(Describe(out), "key 80 ");
    out.clear();
    media.Continue(out);
    EXPECT_EQ(Describe(out), "") << "the Down is still on its way";
    // Selected is all that changes between these two Continue calls, and it turns the empty answer
    // into Enter.
    s.Selected = 3;  // the menu took it
    media.Continue(out);
    EXPECT_EQ(Describe(out), "key 28 ") << "Enter on the song";
    out.clear();
    media.Continue(out);
    EXPECT_EQ(Describe(out), "") << "the request is done";
}

TEST(MediaControls, WhatThePlayerShowsAndOffers) {
    Rig rig;
    State& s = rig.s();
    FillTable(s);
    MusicdiskMedia media(rig.p(), "disk", "file:///art.png");
    // No module loaded in the kit: nothing plays, nothing is offered.
    s.MenuWaiting = kMainMenuWaiting;
    // With 10 entries, 7 of them commands, song 3 is the last.
    s.PlayingEntry = 3;
    MediaState m = media.Current();
    EXPECT_FALSE(m.playing);
    EXPECT_FALSE(m.canPlayPause);
    EXPECT_TRUE(m.canPrevious) << "the songs are there to choose";
    EXPECT_FALSE(m.canNext) << "entry 3 is the last song";
    EXPECT_TRUE(m.canQuit);
    EXPECT_EQ(m.album, "disk");
    s.MenuWaiting = kPlayMenuWaiting;
    // m does not follow s, so it is fetched again after each change of MenuWaiting.
    m = media.Current();
    EXPECT_FALSE(m.canQuit) << "the Play Menu has no Esc";
    s.MenuWaiting = kNoMenuWaiting;
    m = media.Current();
    EXPECT_FALSE(m.canPrevious || m.canNext || m.canQuit) << "no menu waits";
}

}  // namespace
}  // namespace quilvan::test

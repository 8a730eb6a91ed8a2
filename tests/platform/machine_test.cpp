#include <gtest/gtest.h>

#include <algorithm>

#include <utility>

#include "support/rig.h"

namespace quilvan::test {
namespace {

TEST(Mouse, AClickBetweenTwoPollsIsSeenOnce) {
    Rig rig({}, Script("press left\nrelease left\nwait 5\n"));
    rig.machine.gfx.SetMode640();
    rig.machine.gfx.MouseEnter();
    int x, y, buttons;
    rig.machine.WaitRetraceStart();  // the script presses and releases in one go
    rig.machine.gfx.MouseStatus(x, y, buttons);
    EXPECT_EQ(buttons & 1, 1);
    rig.machine.gfx.MouseStatus(x, y, buttons);
    EXPECT_EQ(buttons & 1, 0);
}

TEST(Display, TheColourTableKeepsSixBitsAndWrapsAfterColour255) {
    Rig rig;
    Display& d = rig.machine.display;
    d.Out(0x3C8, 255);
    for (std::uint8_t v : {std::uint8_t(0xFF), std::uint8_t(64), std::uint8_t(0x7F)}) d.Out(0x3C9, v);
    for (std::uint8_t v : {std::uint8_t(1), std::uint8_t(2), std::uint8_t(3)}) d.Out(0x3C9, v);
    d.Out(0x3C7, 255);
    const int expected[] = {63, 0, 63, 1, 2, 3};  // colour 255, then colour 0
    for (int v : expected) EXPECT_EQ(d.In(0x3C9), v);
    d.SetColour(7, 200, 64, 63);
    d.Out(0x3C7, 7);
    EXPECT_EQ(d.In(0x3C9), 200 & 63);
    EXPECT_EQ(d.In(0x3C9), 0);
    EXPECT_EQ(d.In(0x3C9), 63);
    // An entry changes on its third write only; a new write index drops the part written.
    const auto eight = d.Colours()[8];
    d.Out(0x3C8, 7);
    d.Out(0x3C9, 10);
    d.Out(0x3C9, 20);
    EXPECT_EQ(d.Colours()[7], (std::array<std::uint8_t, 3>{8, 0, 63}));
    d.Out(0x3C8, 7);
    for (std::uint8_t v : {std::uint8_t(30), std::uint8_t(31), std::uint8_t(32)}) d.Out(0x3C9, v);
    EXPECT_EQ(d.Colours()[7], (std::array<std::uint8_t, 3>{30, 31, 32}));
    EXPECT_EQ(d.Colours()[8], eight);
}

TEST(Keyboard, TheBufferHoldsFifteenKeysAndTheLastScanCodeStillChanges) {
    Keyboard k;
    for (int i = 0; i < 17; ++i) k.Press(static_cast<std::uint8_t>('a' + i), static_cast<std::uint8_t>(16 + i));
    EXPECT_EQ(k.LastScanCode(), 16 + 16) << "a dropped key still reaches the controller";
    for (int i = 0; i < 15; ++i) EXPECT_EQ(k.Take(), std::string(1, char('a' + i))) << i;
    EXPECT_EQ(k.Take(), "") << "keys 16 and 17 were dropped";
    k.Press(0, 0x3B | 0x80);
    EXPECT_EQ(k.LastScanCode(), 0x3B) << "a press is seen without the release bit";
}

// A host that remembers where the mouse driver put the pointer.
class PlacingHost : public HeadlessHost {
public:
    PlacingHost() : HeadlessHost({}) {}
    std::vector<std::pair<int, int>> placed;
    void PointerPlaced(int x, int y) override { placed.push_back({x, y}); }
};

TEST(Mouse, TheHostIsToldWhereTheDriverPutsThePointer) {
    PlacingHost host;
    Machine machine(host, {});
    machine.gfx.SetMode640();
    machine.gfx.MouseEnter();
    machine.gfx.MouseRange(3, 3, 636, 476);
    machine.gfx.MouseShow();
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(host.placed, (P{{319, 239}, {319, 239}}));
    // Back from a 320x200 screen: the driver is installed again and resets.
    machine.gfx.MouseExit();
    machine.SetVideoMode(VideoMode::Vga320x200);
    machine.SetVideoMode(VideoMode::Text80x25);
    machine.gfx.SetMode640();
    host.placed.clear();
    machine.gfx.MouseEnter();
    EXPECT_EQ(host.placed, (P{{319, 239}}));
}

TEST(Display, TextRowsAreTheirOwnCopies) {
    Rig rig;
    Display& d = rig.machine.display;
    d.TextWrite("first line  ");
    d.TextNewLine();
    d.TextWrite("second");
    // Both held at once, and past a change of the screen.
    const auto first = d.TextRow(0);
    const auto second = d.TextRow(1);
    d.TextClear();
    EXPECT_EQ(first, "first line");
    EXPECT_EQ(second, "second");
    EXPECT_EQ(d.TextRow(0), "");
}

TEST(HeadlessHost, TheLastEventOfAScriptIsStillActedOn) {
    Rig rig({}, Script("mouse 100 50\n"));
    rig.machine.gfx.SetMode640();
    rig.machine.gfx.MouseEnter();
    int x = 0, y = 0, buttons = 0;
    const int code = ExitCodeOf([&] {
        for (;;) {
            rig.machine.gfx.MouseStatus(x, y, buttons);
            if (x == 100) break;
        }
    });
    EXPECT_EQ(code, -1) << "the run ended before the program saw the pointer move";
    EXPECT_EQ(y, 50);
    // Then the script has nothing more to give: polling ends the run.
    EXPECT_EQ(ExitCodeOf([&] { for (;;) rig.machine.ReadKey(); }), kExitScriptEnded);
}

TEST(FrameClock, SeventyAndSixtyHertzWithoutDrift) {
    Rig rig;
    const HostTime start = rig.host.Now();
    for (int i = 0; i < 7000; ++i) rig.machine.WaitRetraceStart();
    EXPECT_NEAR(double(rig.host.Now() - start), 100.0 * kSecond, 1.0e6);
    rig.machine.gfx.SetMode640();
    const HostTime start640 = rig.host.Now();
    for (int i = 0; i < 6000; ++i) rig.machine.WaitRetraceStart();
    EXPECT_NEAR(double(rig.host.Now() - start640), 100.0 * kSecond, 17.0e6);
}

// The retrace is a sixteenth of the frame of the mode it is in, and the host
// hears of the same clock that the machine keeps.
TEST(FrameClock, EachModeHasItsOwnRetrace) {
    struct Case {
        VideoMode mode;
        int width, rate;
        HostTime retrace;
    };
    const Case cases[] = {{VideoMode::Svga640x480, 640, 60, 1'041'666},
                          {VideoMode::Vga320x200, 320, 70, 892'857},
                          {VideoMode::Svga640x480, 640, 60, 1'041'666},
                          {VideoMode::Text80x25, 80, 70, 892'857}};
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        rig.machine.WaitRetraceStart();
        rig.machine.SetVideoMode(c.mode);
        ASSERT_FALSE(rig.host.modes.empty());
        const DisplayTiming told = rig.host.modes.back();
        EXPECT_EQ(told.width, c.width);
        EXPECT_EQ(told.rate, c.rate);
        EXPECT_EQ(told.epoch, rig.host.Now());
        EXPECT_EQ(told.retrace, c.retrace);
        rig.machine.WaitRetraceStart();
        const HostTime start = rig.host.Now();
        EXPECT_EQ(start, told.FrameStart(1));
        EXPECT_TRUE(rig.machine.InRetrace());
        rig.machine.WaitRetraceEnd();
        EXPECT_EQ(rig.host.Now() - start, c.retrace);
        EXPECT_FALSE(rig.machine.InRetrace());
    }
}

// A poll tells the host the next frame start when the machine has something
// to do then whatever the input: a program that counts
// frames (an animation that waits for the retrace between its polls, also
// when its drawing ran into the next frame); a screen that only waits for
// input gives none, so that the window can sleep until the user acts.
TEST(FrameClock, APollGivesADeadlineOnlyWhenTheMachineHasOne) {
    Rig rig({}, Script("wait 1000\n"));
    Machine& m = rig.machine;
    std::vector<std::optional<HostTime>>& told = rig.host.deadlines;
    m.WaitRetraceStart();
    // The first screen is shown, and the frame in which the clock was last
    // looked at goes by (each headless poll is a millisecond).
    for (int i = 0; i < 20; ++i) m.Yield();
    told.clear();
    for (int i = 0; i < 3; ++i) m.Yield();
    EXPECT_EQ(told, std::vector<std::optional<HostTime>>(3, std::nullopt)) << "nothing to do";

    // An animation: wait for the retrace, draw past the frame's end, poll.
    for (int frame = 0; frame < 3; ++frame) {
        m.WaitRetraceStart();
        rig.host.SleepUntil(rig.host.Now() + m.Timing().Period() + kMillisecond);
        m.display.Touch();
        told.clear();
        m.Yield();  // shows the picture at once: the display is clean again
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].has_value()) << "frame " << frame;
    }
}

// A host on a clock of its own that a test sets: a poll comes back a set time
// after the deadline it was given, as a loaded desktop's may, or at once when
// the deadline is past, and says so; a present may take a while.
class LateHost : public HeadlessHost {
public:
    LateHost() : HeadlessHost({}) {}
    std::optional<HostTime> wakeAfter;  // none: the headless pace
    HostTime presentTakes = 0;          // for the next present only
    bool Yield(std::optional<HostTime> deadline) override {
        if (deadline && wakeAfter) {
            SleepUntil(*deadline + *wakeAfter);
            return true;
        }
        if (deadline && *deadline <= Now()) return true;
        return HeadlessHost::Yield(deadline);
    }
    void Present(const Screen& screen) override {
        HeadlessHost::Present(screen);
        SleepUntil(Now() + std::exchange(presentTakes, 0));
    }
};

// The PC never slept in a poll and its display took none of the program's
// time: a host that wakes late from a poll, or whose present runs into the
// next frame, must not cost the program the retrace it was about to wait for.
// The frames that went by whole meanwhile are lost (the wait ends in a later
// frame), and no frame is shown twice. The headless host's own millisecond
// steps are its pace, so that its runs stay as they are.
TEST(FrameClock, TheHostsLatenessDoesNotCostTheRetraceOfItsFrame) {
    const HostTime period = kSecond / 70, retrace = period / 16;
    struct Case {
        const char* what;
        bool end;  // waits for the retrace's end rather than its start
        HostTime presentTakes;  // the present at frame 1
        HostTime pollAt;  // after frame 1 began
        std::optional<HostTime> wakeAfter;
        std::int64_t frame;  // where the wait ends: this frame's start plus offset
        HostTime offset;
    };
    const Case cases[] = {
        {"on time", false, 0, 0, std::nullopt, 2, 0},
        {"a little late", false, 0, 0, 100'000, 2, 100'000},
        {"half a frame late", false, 0, 0, period / 2, 2, period / 2},
        {"more than a frame late: frame 2 is lost", false, 0, 0, period + kMillisecond, 3, kMillisecond},
        {"headless step across the frame start", false, 0, period - 500'000, std::nullopt, 3, 0},
        {"a present into the next frame", false, period + period / 4, 0, std::nullopt, 2, period / 4},
        {"a present past the next frame", false, 2 * period + period / 4, 0, std::nullopt, 3, period / 4},
        {"end: on time", true, 0, 0, std::nullopt, 2, retrace},
        {"end: late inside the retrace", true, 0, 0, retrace / 2, 2, retrace},
        {"end: late after the retrace", true, 0, 0, period / 2, 2, period / 2},
        {"end: more than a frame late", true, 0, 0, period + kMillisecond, 3, kMillisecond},
        {"end: more than a frame late, inside a retrace", true, 0, 0, period + retrace / 2, 3, retrace},
        {"end: a present into the next frame", true, period + period / 4, 0, std::nullopt, 2, period / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LateHost host;
        Machine m(host, {});
        const DisplayTiming& t = m.Timing();
        m.display.Touch();
        host.presentTakes = c.presentTakes;
        m.WaitRetraceStart();
        ASSERT_EQ(host.Now(), t.FrameStart(1) + c.presentTakes);
        host.SleepUntil(t.FrameStart(1) + c.pollAt);
        m.display.Touch();
        const std::int64_t shown = host.FramesPresented();
        host.wakeAfter = c.wakeAfter;
        m.Yield();
        host.wakeAfter.reset();
        if (c.end) m.WaitRetraceEnd();
        else m.WaitRetraceStart();
        EXPECT_EQ(host.Now(), t.FrameStart(c.frame) + c.offset);
        EXPECT_EQ(host.FramesPresented(), shown + 1) << "the new picture is shown once, by then";
        // The next wait is an ordinary one again.
        const HostTime before = host.Now();
        m.WaitRetraceStart();
        EXPECT_EQ(host.Now(), t.NextFrameStart(before));
    }
}

// A program that draws after a retrace's end (the level meters) is woken for
// that end: its poll sleeps to it, and its wait for the end then comes back
// at once, one sleep a frame where a poll to the frame start and a wait from
// there to the retrace's end made two. A program that draws at the start is
// woken for the start, and its wait comes back at once as well.
TEST(FrameClock, APollSleepsToTheRetraceEdgeTheProgramWaitsFor) {
    for (const bool end : {false, true}) {
        SCOPED_TRACE(end ? "waits for ends" : "waits for starts");
        LateHost host;
        Machine m(host, {});
        const DisplayTiming& t = m.Timing();
        auto wait = [&] { end ? m.WaitRetraceEnd() : m.WaitRetraceStart(); };
        wait();
        for (int frame = 0; frame < 3; ++frame) {
            m.display.Touch();
            host.SleepUntil(host.Now() + kMillisecond);  // drawing
            const HostTime edge = t.FrameStart(t.FrameAt(host.Now()) + 1) + (end ? t.retrace : 0);
            const std::int64_t shown = host.FramesPresented();
            host.wakeAfter = 0;  // a poll sleeps exactly to its deadline
            m.Yield();
            host.wakeAfter.reset();
            EXPECT_EQ(host.Now(), edge) << "frame " << frame << ": the poll's sleep";
            wait();
            EXPECT_EQ(host.Now(), edge) << "frame " << frame << ": the wait comes back at once";
            EXPECT_EQ(host.FramesPresented(), shown + 1) << "frame " << frame;
        }
    }
}

// A window's first picture comes with the program's first wait for a
// retrace: the beat is set there, and kept from then on; the frame number the
// program read before stays. Any other host keeps the beat from the machine's
// start. A later mode's beat starts with the mode set, as always.
TEST(FrameClock, AWindowsBeatIsSetByTheProgramsFirstWait) {
    class BeatHost : public ProbeHost {
    public:
        bool beat = true;
        bool BeatFromFirstWait() const override { return beat; }
    };
    const HostTime period = kSecond / 70;
    struct Case {
        const char* what;
        bool beat;
        bool end;         // the first wait is for a retrace's end
        HostTime waitAt;  // after the machine started
    };
    const Case cases[] = {
        {"a window, early in frame 0", true, false, 3 * kMillisecond},
        {"a window, in frame 2", true, false, 2 * period + 5 * kMillisecond},
        {"a window, a retrace's end", true, true, 3 * kMillisecond},
        {"the machine's beat", false, false, 3 * kMillisecond},
        {"the machine's beat, a retrace's end", false, true, 2 * period + 5 * kMillisecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BeatHost host;
        host.beat = c.beat;
        Machine m(host, {});
        const DisplayTiming started = m.Timing();
        host.SleepUntil(started.epoch + c.waitAt);
        m.display.Touch();
        const std::int64_t frame = m.FrameNumber();
        const HostTime waitAt = host.Now();
        if (c.end) m.WaitRetraceEnd();
        else m.WaitRetraceStart();
        EXPECT_EQ(host.FramesPresented(), 1);
        const DisplayTiming& t = m.Timing();
        const HostTime retraceAt = c.beat ? waitAt + 1 : started.FrameStart(frame + 1);
        EXPECT_EQ(host.Now(), retraceAt + (c.end ? t.retrace : 0));
        EXPECT_EQ(t.FrameAt(waitAt), frame);
        EXPECT_EQ(t.FrameStart(frame + 1), retraceAt);
        ASSERT_FALSE(host.modes.empty());
        EXPECT_EQ(host.modes.back().epoch, t.epoch) << "the host hears of the beat it keeps";
        // The beat holds: the next waits end a frame apart, on it.
        m.WaitRetraceStart();
        EXPECT_EQ(host.Now(), t.FrameStart(frame + 2));
        m.WaitRetraceStart();
        EXPECT_EQ(host.Now(), t.FrameStart(frame + 3));
        m.gfx.SetMode640();
        const HostTime modeAt = host.Now();
        m.WaitRetraceStart();
        EXPECT_EQ(host.Now(), m.Timing().FrameStart(1));
        EXPECT_EQ(m.Timing().epoch, modeAt);
    }
}

TEST(Keyboard, ExtendedKeysAndTheLastScanCode) {
    Rig rig({}, Script("key F1\nkey a\nwait 2\n"));
    rig.machine.WaitRetraceStart();
    // F1 came and went; 'a' is held down now.
    EXPECT_EQ(rig.machine.keyboard.LastScanCode(), 30);
    rig.machine.WaitRetraceStart();
    EXPECT_EQ(rig.machine.keyboard.LastScanCode(), 30 | 0x80) << "the release of 'a'";
    EXPECT_EQ(rig.machine.ReadKey(), std::string("\0;", 2));
    EXPECT_EQ(rig.machine.ReadKey(), "a");
    EXPECT_EQ(rig.machine.ReadKey(), "");
}

}  // namespace
}  // namespace quilvan::test

namespace quilvan::test {
namespace {

// Writes are gathered, but a read, the size and the file after Close always
// see every byte written, in the order written, wherever it went.
TEST(DosFile, GatheredWritesAreSeenByReadsSizeAndTheFile) {
    TempDir dir;
    MachineOptions o;
    o.directory = dir.path();
    Rig rig(o);
    DosFile f = rig.machine.dos.Open("OUT.BIN", OpenMode::Create);
    std::vector<std::uint8_t> expected(2000);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>(i * 13);
    f.WriteAt(0, expected.data(), 768);
    for (std::size_t i = 768; i < 1500; ++i) f.WriteAt(std::int64_t(i), &expected[i], 1);
    EXPECT_EQ(f.Size(), 1500);
    std::uint8_t b = 0;
    ASSERT_EQ(f.ReadAt(1499, &b, 1), 1u);
    EXPECT_EQ(b, expected[1499]);
    // Out of order: a write before what was gathered, then after it again.
    f.WriteAt(1900, &expected[1900], 100);
    f.WriteAt(1500, &expected[1500], 400);
    ASSERT_EQ(f.ReadAt(1950, &b, 1), 1u) << "a small read after the write ahead of it";
    EXPECT_EQ(b, expected[1950]);
    f.WriteAt(10, &expected[10], 1);
    f.Close();
    EXPECT_EQ(ReadFile(dir / "OUT.BIN"), expected);
}

}  // namespace
}  // namespace quilvan::test

namespace quilvan::test {
namespace {

// The host may sleep until the user acts only once the screen shows what the
// program drew and the program has come round its wait loop to the same poll
// with nothing new. Steps: M a mouse status poll, R a key poll, D a drawing
// (shown at the next poll), I input found; each poll's deadline is f (the next frame start) or w (none:
// wait for input).
TEST(PollRule, TheHostMaySleepOnlyAfterAQuietPassOfTheSamePoll) {
    struct Case {
        const char* what;
        const char* steps;
        const char* deadlines;
    };
    const Case cases[] = {
        {"a quiet loop", "MRMR", "wwww"},
        {"input: the loop goes round once before it sleeps", "IMRMR", "ffww"},
        // ChooseMenuItem after a click: it empties the key buffer, shows the
        // pointer, polls both and only then redraws its labels.
        {"a menu that draws after both polls", "IRDMRDMRMR", "fffffww"},
        {"one look on the way, then a loop of the other", "IRMMM", "ffww"},
        {"a drawing between two looks of one loop", "MRDMRMR", "wwffww"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig({}, Script("wait 10000\n"));
        Machine& m = rig.machine;
        m.gfx.SetMode640();
        m.gfx.MouseEnter();
        int x, y, b;
        m.WaitRetraceStart();
        // Long enough that the last look at the clock is over a frame ago.
        for (int i = 0; i < 20; ++i) {
            m.gfx.MouseStatus(x, y, b);
            m.ReadKey();
        }
        std::string got;
        for (const char* s = c.steps; *s; ++s) {
            const std::size_t before = rig.host.deadlines.size();
            switch (*s) {
                case 'M': m.gfx.MouseStatus(x, y, b); break;
                case 'R': m.ReadKey(); break;
                case 'D':
                    // Drawn, and the next poll is in a frame of its own, which shows it.
                    m.gfx.FillBox(kDrawCopy, static_cast<std::uint8_t>(got.size() + 1), 0, 0, 9, 9);
                    rig.host.SleepUntil(m.Timing().NextFrameStart(rig.host.Now()));
                    break;
                case 'I': m.InputSeen(); break;
            }
            if (rig.host.deadlines.size() > before) got += rig.host.deadlines.back() ? 'f' : 'w';
        }
        EXPECT_EQ(got, c.deadlines);
    }
}

// A host that hands the machine a whole keystroke or click at once, as a
// desktop does when both came between two polls.
class BurstHost : public HeadlessHost {
public:
    BurstHost() : HeadlessHost({}) {}
    std::vector<HostEvent> next;
    std::vector<std::optional<HostTime>> deadlines;
    void PollEvents(std::vector<HostEvent>& out) override {
        out.insert(out.end(), next.begin(), next.end());
        next.clear();
    }
    bool Yield(std::optional<HostTime> deadline) override {
        deadlines.push_back(deadline);
        return HeadlessHost::Yield(deadline);
    }
};

// A release that comes with its press is held back until a frame after the
// press (keys and both buttons alike, on every host), and what came after
// it waits with it; the host is told when it falls due.
TEST(HeldRelease, AQuickReleaseWaitsAFrameAfterItsPress) {
    struct Case {
        const char* what;
        HostEvent::Kind press, release;
        int button;
    };
    const Case cases[] = {
        {"a key", HostEvent::Kind::KeyDown, HostEvent::Kind::KeyUp, 0},
        {"the left button", HostEvent::Kind::ButtonDown, HostEvent::Kind::ButtonUp, 1},
        {"the right button", HostEvent::Kind::ButtonDown, HostEvent::Kind::ButtonUp, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BurstHost host;
        Machine m(host, {});
        m.gfx.SetMode640();
        m.gfx.MouseEnter();
        const HostTime period = m.Timing().Period();
        HostEvent down, up, after;
        down.kind = c.press;
        up.kind = c.release;
        down.scan = up.scan = 30;
        down.ascii = 'a';
        down.button = up.button = c.button;
        after.kind = HostEvent::Kind::KeyDown;
        after.scan = 48;
        after.ascii = 'b';
        const HostTime at = host.Now();
        down.at = up.at = after.at = at;
        host.next = {down, up, after};
        const auto isDown = [&] {
            return c.button ? (m.mouse.buttons & c.button) != 0 : m.keyboard.LastScanCode() == 30;
        };
        m.PumpEvents();
        EXPECT_TRUE(isDown());
        // The polls in between see it down; the host is woken for the release.
        while (host.Now() < at + period) {
            EXPECT_TRUE(isDown()) << (host.Now() - at) << " ns after the press";
            EXPECT_EQ(m.keyboard.LastScanCode() == 48, false) << "the key after it came early";
            m.Yield();
            if (host.Now() < at + period) m.PumpEvents();
        }
        m.PumpEvents();
        EXPECT_FALSE(isDown()) << "released a frame after the press";
        EXPECT_EQ(m.keyboard.LastScanCode(), 48) << "the key after it follows";
    }
    // The host hears of the release's moment as the poll's deadline.
    BurstHost host;
    Machine m(host, {});
    HostEvent down, up;
    down.kind = HostEvent::Kind::KeyDown;
    up.kind = HostEvent::Kind::KeyUp;
    down.scan = up.scan = 30;
    host.SleepUntil(m.Timing().FrameStart(3) + kMillisecond);
    down.at = up.at = host.Now();
    host.next = {down, up};
    m.PumpEvents();
    // Polls with nothing else to do sleep to the release's own moment.
    for (int i = 0; i < 40 && m.keyboard.LastScanCode() == 30; ++i) m.Yield();
    EXPECT_EQ(m.keyboard.LastScanCode(), 30 | 0x80);
    EXPECT_LT(host.Now(), down.at.value() + m.Timing().Period() + 2 * kMillisecond);
    const HostTime due = down.at.value() + m.Timing().Period();
    EXPECT_NE(std::find(host.deadlines.begin(), host.deadlines.end(), std::optional<HostTime>(due)),
              host.deadlines.end())
        << "the host was never woken for the release";
}

}  // namespace
}  // namespace quilvan::test

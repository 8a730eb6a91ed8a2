/*
 * Checks the script language and the player that turns it into input events. ParseScript makes a
 * list of commands or an error that names the line; ScriptPlayer then works through the list
 * whenever Run is called with the current time, adding the events that are due to the caller's
 * list. The program under test reports back through Polled, Busy and GotInput, from which the
 * player judges whether an idle command is over. All times are passed in by hand, so nothing here
 * really waits.
 */
#include <gtest/gtest.h>

#include "host/script.h"
#include "platform/keyboard.h"

namespace quilvan::test {
namespace {

TEST(Script, ParsesEveryCommand) {
    std::vector<ScriptCommand> c;
    std::string error;
    // A # opens a comment, except where key expects its argument: the first # on that line is the
    // key and the second starts the comment.
    ASSERT_TRUE(ParseScript("# a tour\n\nwait 5\nidle\nkey 1\nkey #  # the hash key\nkey F10\n"
                            "mouse 10 20\nclick left\npress right\nrelease right\nshot a.png\n",
                            c, error))
        << error;
    ASSERT_EQ(c.size(), 10u);
    EXPECT_EQ(c[0].kind, ScriptCommand::Kind::Wait);
    EXPECT_EQ(c[0].count, 5);
    EXPECT_EQ(c[2].ascii, '1');
    EXPECT_EQ(c[2].scan, 2);
    EXPECT_EQ(c[3].ascii, '#');
    // A function key has no character, so the scan code alone identifies it.
    EXPECT_EQ(c[4].ascii, 0);
    EXPECT_EQ(c[4].scan, scan::kF10);
    EXPECT_EQ(c[5].x, 10);
    EXPECT_EQ(c[5].y, 20);
    EXPECT_EQ(c[6].button, 1);
    EXPECT_EQ(c[7].button, 2);
    EXPECT_EQ(c[9].path, "a.png");
    EXPECT_EQ(c[9].line, 12);
}

TEST(Script, MalformedLinesNameTheirLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"wait\n", "line 1"},        {"idle\nwait x\n", "line 2"}, {"key\n", "line 1"},
        {"key F13\n", "line 1"},     {"mouse 1\n", "line 1"},      {"mouse -1 4\n", "line 1"},
        {"click middle\n", "line 1"}, {"shot\n", "line 1"},        {"\n\nfly\n", "line 3"},
    };
    for (auto [text, where] : cases) {
        std::vector<ScriptCommand> c;
        std::string error;
        EXPECT_FALSE(ParseScript(text, c, error)) << text;
        EXPECT_NE(error.find(where), std::string::npos) << text << " -> " << error;
    }
}

TEST(ScriptPlayer, KeysAndClicksAreHeldForOneFrame) {
    std::vector<ScriptCommand> c;
    std::string error;
    ASSERT_TRUE(ParseScript("key Esc\nclick left\nwait 2\nmouse 3 4\n", c, error));
    ScriptPlayer player(c, nullptr);
    player.SetFrameRate(70);
    std::vector<HostEvent> out;
    player.Run(0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, HostEvent::Kind::KeyDown);
    EXPECT_EQ(out[0].ascii, 27);
    const HostTime frame = kSecond / 70;
    ASSERT_TRUE(player.Deadline());
    EXPECT_EQ(*player.Deadline(), frame);
    // The key is released and the next command starts within the same Run, so two events arrive at
    // once.
    player.Run(frame, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].kind, HostEvent::Kind::KeyUp);
    EXPECT_EQ(out[2].kind, HostEvent::Kind::ButtonDown);
    player.Run(2 * frame, out);
    EXPECT_EQ(out.size(), 4u);  // the release, then the wait begins
    // The wait began at frame 2 and lasts two frames, so frame 3 brings nothing and the move comes
    // at frame 4.
    player.Run(3 * frame, out);
    EXPECT_EQ(out.size(), 4u);
    player.Run(4 * frame, out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[4].kind, HostEvent::Kind::PointerMove);
    EXPECT_TRUE(player.Finished());
}

TEST(ScriptPlayer, IdleWaitsForQuietPolling) {
    std::vector<ScriptCommand> c;
    std::string error;
    ASSERT_TRUE(ParseScript("idle\nkey a\n", c, error));
    ScriptPlayer player(c, nullptr);
    std::vector<HostEvent> out;
    // Idle ends after 100 ms of polling without a break, counted from the first poll of the quiet
    // stretch.
    player.Polled(0);
    player.Run(50 * kMillisecond, out);
    EXPECT_TRUE(out.empty());
    player.Busy();  // the program waited for a frame: not idle
    player.Polled(60 * kMillisecond);
    // This is 150 ms after the first poll but just 90 ms after the one that followed Busy, which
    // started the count again.
    player.Run(150 * kMillisecond, out);
    EXPECT_TRUE(out.empty());
    // A host that sleeps until input must wake when the quiet is long enough.
    EXPECT_EQ(player.WakeDeadline(), std::optional<HostTime>(160 * kMillisecond));
    player.Run(160 * kMillisecond, out);
    EXPECT_EQ(out.size(), 1u);
    // The key's release, one frame on; then nothing is left to wake for.
    EXPECT_EQ(player.WakeDeadline(), std::optional<HostTime>(160 * kMillisecond + kSecond / 70));
    player.Run(kSecond, out);
    EXPECT_EQ(player.WakeDeadline(), std::nullopt);
}

}  // namespace
}  // namespace quilvan::test

namespace quilvan::test {
namespace {

TEST(ScriptPlayer, IdleAfterAMoveWaitsUntilTheProgramHasPolledAgain) {
    std::vector<ScriptCommand> c;
    std::string error;
    ASSERT_TRUE(ParseScript("mouse 5 5\nidle\nkey a\n", c, error));
    ScriptPlayer player(c, nullptr);
    std::vector<HostEvent> out;
    player.Polled(0);  // the program had been quiet for a long time already
    player.Run(200 * kMillisecond, out);
    EXPECT_EQ(out.size(), 1u) << "the key must not come in the same breath as the move";
    // Taking the input starts the quiet afresh: the poll at 201 ms opens it, and 100 ms later the
    // key may come.
    player.GotInput();
    player.Polled(201 * kMillisecond);
    player.Run(301 * kMillisecond, out);
    EXPECT_EQ(out.size(), 2u);
}

}  // namespace
}  // namespace quilvan::test

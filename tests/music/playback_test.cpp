/*
 * Checks pausing, resuming and stopping the music on a rig whose frames and sound blocks the tests
 * advance themselves. A pause silences the song and keeps its order position, but the song runs on
 * unheard until a resume jumps back. PauseMusic and ResumeMusic read MusicPaused without changing
 * it, so the caller flips the flag afterwards.
 */
#include <gtest/gtest.h>

#include "music/music.h"
#include "support/music_rig.h"

namespace quilvan::test {
namespace {

// The pause entry as both interfaces run it, without its label and icon.
void Toggle(MusicRig& r) {
    if (r.s().MusicPaused) {
        ResumeMusic(r.p());
    } else {
        PauseMusic(r.p());
    }
    // Flipped only after the call, because each half checks the flag and does nothing in the wrong
    // state. The complement switches between 0 and -1.
    r.s().MusicPaused = static_cast<std::int16_t>(~r.s().MusicPaused);
}

// Lets the song run until it reaches this order entry.
void RunTo(MusicRig& r, int position) {
    // The limit of 2000 frames turns a song that never gets there into a failed check instead of
    // an endless loop.
    for (int i = 0; i < 2000 && r.kit().SongOrderPosition(255) != position; ++i) r.Frames(1);
    ASSERT_EQ(r.kit().SongOrderPosition(255), position);
}

TEST(Pause, ThenResumeComesBackWhereItWasPaused) {
    MusicRig r;
    r.StartMusic();
    RunTo(r, 1);
    Toggle(r);
    EXPECT_EQ(r.s().MusicPaused, kTrue);
    EXPECT_EQ(r.s().KeptOrderPosition, 1);
    EXPECT_EQ(r.kit().SongVolume(), 0);
    EXPECT_TRUE(r.Silent(r.Pull()));
    // Paused for long: the silent song runs on to its third entry.
    RunTo(r, 3);
    Toggle(r);
    EXPECT_EQ(r.s().MusicPaused, kFalse);
    EXPECT_EQ(r.kit().SongVolume(), 63);
    r.Pull();
    EXPECT_EQ(r.kit().SongOrderPosition(255), 1);
    EXPECT_FALSE(r.Silent(r.Pull()));
}

TEST(Pause, EachHalfOnlyActsInItsOwnState) {
    MusicRig r;
    r.StartMusic();
    RunTo(r, 2);
    // Differs from the current entry 2, so a resume that acted would show as a jump.
    r.s().KeptOrderPosition = 1;
    ResumeMusic(r.p());  // not paused: nothing moves
    r.Pull();
    EXPECT_EQ(r.kit().SongOrderPosition(255), 2);
    r.s().MusicPaused = kTrue;
    r.kit().SetSongVolume(40);
    PauseMusic(r.p());  // already paused: nothing changes
    EXPECT_EQ(r.s().KeptOrderPosition, 1);
    EXPECT_EQ(r.kit().SongVolume(), 40);
}

TEST(Pause, ANewSongWhilePausedTakesTheKeptPositionOnResume) {
    MusicRig r;
    r.StartMusic();
    RunTo(r, 1);
    Toggle(r);
    // Loading starts the new song audibly but leaves the pause flag set, so the next toggle is
    // still a resume and applies entry 1, kept from the old song.
    LoadSong(r.p(), "SONG2.GDM", 1);
    EXPECT_EQ(r.s().MusicPaused, kTrue);
    EXPECT_EQ(r.kit().SongVolume(), 63);
    EXPECT_EQ(r.kit().SongOrderPosition(255), 0);
    Toggle(r);
    r.Pull();
    EXPECT_EQ(r.kit().SongOrderPosition(255), 1);
    EXPECT_EQ(r.kit().SongVolume(), 63);
    // A kept position the new song does not have leaves it where it is.
    MusicRig q;
    q.StartMusic();
    RunTo(q, 3);
    Toggle(q);
    LoadSong(q.p(), "SONG2.GDM", 1);
    Toggle(q);
    q.Pull();
    EXPECT_EQ(q.kit().SongOrderPosition(255), 0);
    EXPECT_FALSE(q.Silent(q.Pull()));
}

TEST(StopAllMusic, FadesStopsAndReleasesEverything) {
    MusicRig r;
    r.StartMusic();
    r.s().FadeScreenWithMusic = kTrue;
    const std::int64_t before = r.m().FrameNumber();
    StopAllMusic(r.p());
    EXPECT_EQ(r.m().FrameNumber() - before, 64);
    EXPECT_FALSE(r.kit().DriverLoaded());
    EXPECT_TRUE(r.Silent(r.Pull()));
    for (const auto& c : r.m().display.Colours())
        EXPECT_EQ(c, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(StopAllMusic, WhilePausedAtOnce) {
    MusicRig r;
    r.StartMusic();
    Toggle(r);
    const std::int64_t before = r.m().FrameNumber();
    StopAllMusic(r.p());
    // The paused song is already at volume 0, so the 64-frame fade is skipped, yet the driver is
    // still released.
    EXPECT_EQ(r.m().FrameNumber(), before);
    EXPECT_FALSE(r.kit().DriverLoaded());
}

TEST(StopAllMusic, NothingBeforeTheFirstSong) {
    MusicRig r;
    LoadDriverForCard(r.p());
    const std::int64_t before = r.m().FrameNumber();
    StopAllMusic(r.p());
    EXPECT_EQ(r.m().FrameNumber(), before);
    EXPECT_TRUE(r.kit().DriverLoaded()) << "left to the kit's own release at the end";
}

}  // namespace
}  // namespace quilvan::test

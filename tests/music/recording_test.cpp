// What a user hears, from the recording of a headless run of the music
// procedures: the driver, a song, a pause, a resume, a switch, the end.
#include <gtest/gtest.h>

#include "music/music.h"
#include "support/music_rig.h"

namespace quilvan::test {
namespace {

TEST(Recording, SilenceMusicPauseAndTheFadeOfASwitch) {
    TempDir out;
    const std::filesystem::path wav = out / "run.wav";
    HostTime driverAt = 0, songAt = 0, pausedAt = 0, resumedAt = 0, switchAt = 0, switchedAt = 0,
             endAt = 0;
    {
        MachineOptions o;
        o.recordPath = wav;
        MusicRig r(o);
        auto now = [&] { return r.rig->host.Now(); };
        driverAt = now();
        LoadDriverForCard(r.p());
        r.Frames(30);
        songAt = now();
        LoadSong(r.p(), "QUILVAN.GDM", 1);
        r.Frames(60);
        pausedAt = now();
        PauseMusic(r.p());
        r.s().MusicPaused = kTrue;
        r.Frames(60);
        resumedAt = now();
        ResumeMusic(r.p());
        r.s().MusicPaused = kFalse;
        r.Frames(60);
        switchAt = now();
        LoadSong(r.p(), "SONG2.GDM", 1);
        switchedAt = now();
        r.Frames(60);
        endAt = now();
        // The program's end: main releases the driver.
        r.kit().ReleaseSoundDriver();
    }
    const Wav w = ReadWav(wav);
    ASSERT_TRUE(w.ok) << w.error;
    ASSERT_EQ(w.rate, 44100);
    // The device pulls 512-frame blocks as they fall due, so a call takes
    // effect from the start of the block in which it was made.
    auto at = [&](HostTime t) {
        return static_cast<std::size_t>((t - driverAt) * w.rate / kSecond) / 512 * 512;
    };
    EXPECT_EQ(w.Frames(), at(endAt));

    EXPECT_EQ(w.Peak(0, at(songAt)), 0) << "before the first song";
    const int playing = w.Peak(at(songAt), at(pausedAt));
    EXPECT_GT(playing, 10000) << "the first song";
    for (std::size_t f = at(songAt); f < at(pausedAt); f += 512)
        ASSERT_GT(w.Peak(f, f + 512), playing / 2) << "a gap in the first song at " << f;
    EXPECT_EQ(w.Peak(at(pausedAt), at(resumedAt)), 0) << "paused";
    EXPECT_GT(w.Peak(at(resumedAt), at(resumedAt) + 512), playing / 2) << "resumed at once";
    EXPECT_EQ(w.Peak(at(resumedAt), at(switchAt)), playing);

    // The switch: the volume falls by one step a frame from 63 for 64
    // frames, then the new song comes at full volume.
    EXPECT_NEAR(double(switchedAt - switchAt), 64.0 * kSecond / 70, double(kMillisecond));
    std::vector<int> fade;
    for (std::size_t f = at(switchAt); f < at(switchedAt); f += 512)
        fade.push_back(w.Peak(f, f + 512));
    // 64 frames at 70 Hz are 78.75 blocks.
    ASSERT_GE(fade.size(), 78u);
    ASSERT_LE(fade.size(), 80u);
    for (std::size_t k = 1; k < fade.size(); ++k)
        EXPECT_LE(fade[k], fade[k - 1] + playing / 100) << "block " << k << " of the fade";
    EXPECT_GE(fade.front(), playing * 62 / 63 - playing / 100);
    EXPECT_NEAR(fade[fade.size() / 2], playing / 2, playing / 10);
    EXPECT_LE(fade.back(), playing * 3 / 63);
    EXPECT_GT(w.Peak(at(switchedAt), at(switchedAt) + 512), 10000) << "the new song";
}

}  // namespace
}  // namespace quilvan::test

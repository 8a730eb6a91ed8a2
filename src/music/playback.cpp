// Pause, resume and the last stop. A pause only silences the song: it runs
// on, and the resume jumps back to the order entry that was playing.
#include "music/music.h"

namespace quilvan {

void PauseMusic(Program& p) {
    State& s = p.state;
    if (s.MusicPaused) return;
    s.KeptOrderPosition = p.machine.sound.SongOrderPosition(255);
    p.machine.sound.SetSongVolume(0);
}

void ResumeMusic(Program& p) {
    State& s = p.state;
    if (!s.MusicPaused) return;
    p.machine.sound.SongOrderPosition(static_cast<std::uint8_t>(s.KeptOrderPosition));
    p.machine.sound.SetSongVolume(63);
}

void StopAllMusic(Program& p) {
    if (p.state.MusicLoaded != 1) return;
    FadeOutSong(p);
    SoundKit& kit = p.machine.sound;
    kit.StopSong();
    kit.StopMixer();
    kit.ReleaseModule();
    kit.ReleaseSoundDriver();
}

}  // namespace quilvan

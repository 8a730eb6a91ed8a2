// The page's side of the web host's calls (linked with --js-library). The
// page itself (quilvan-page.js) keeps its state in Module.quilvanPage.
mergeInto(LibraryManager.library, {
  quilvan_js_now: function () {
    return Module.quilvanPage.now();
  },
  quilvan_js_wait: function (milliseconds, wakeOnInput) {
    Asyncify.handleSleep(function (wakeUp) {
      Module.quilvanPage.wait(milliseconds, wakeOnInput !== 0, wakeUp);
    });
  },
  quilvan_js_present: function (rgba, width, height) {
    Module.quilvanPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  quilvan_js_frames_wanted: function () {
    return Module.quilvanPage.frameTap ? 1 : 0;
  },
  quilvan_js_frame: function (line) {
    if (Module.quilvanPage.frameTap) Module.quilvanPage.frameTap(UTF8ToString(line).trim());
  },
  quilvan_js_audio_open: function (rate, channels, blockFrames, fed) {
    return Module.quilvanPage.openAudio(rate, channels, blockFrames, fed !== 0) ? 1 : 0;
  },
  quilvan_js_audio_hand: function (planar, frames) {
    const at = planar >> 2;
    Module.quilvanPage.handAudio(HEAPF32.slice(at, at + frames), HEAPF32.slice(at + frames, at + 2 * frames));
  },
  quilvan_js_audio_over: function () {
    return Module.quilvanPage.audioOver();
  },
  quilvan_js_audio_latency: function () {
    return Module.quilvanPage.audioLatency();
  },
  quilvan_js_script_key: function (down, scan, ascii) {
    Module.quilvanPage.scriptKey(down !== 0, scan, ascii);
  },
  quilvan_js_file_coming: function (name) {
    return Module.quilvanPage.fileComing(UTF8ToString(name)) ? 1 : 0;
  },
  quilvan_js_live: function () {
    Module.quilvanPage.live = true;
  },
  quilvan_js_audio_rest: function (rest) {
    Module.quilvanPage.restAudio(rest !== 0);
  },
  quilvan_js_media: function (track, title, album, comment, playing, paused, canPlayPause, canNext, canPrevious) {
    if (Module.quilvanPage.media) {
      Module.quilvanPage.media({
        track: UTF8ToString(track), title: UTF8ToString(title), album: UTF8ToString(album), comment: UTF8ToString(comment),
        playing: playing !== 0, paused: paused !== 0, canPlayPause: canPlayPause !== 0,
        canNext: canNext !== 0, canPrevious: canPrevious !== 0,
      });
    }
  },
  quilvan_js_media_art: function (rgb, width, height) {
    if (Module.quilvanPage.mediaArt) {
      Module.quilvanPage.mediaArt(HEAPU8.slice(rgb, rgb + width * height * 3), width, height);
    }
  },
  quilvan_js_audio_close: function () {
    Module.quilvanPage.closeAudio();
  },
  quilvan_js_shot: function (name, width, height, indexed, pixels, palette) {
    const count = indexed ? width * height : width * height * 3;
    Module.quilvanPage.shot({
      name: UTF8ToString(name),
      width: width,
      height: height,
      indexed: indexed !== 0,
      pixels: HEAPU8.slice(pixels, pixels + count),
      palette: indexed ? HEAPU8.slice(palette, palette + 768) : null,
    });
  },
});

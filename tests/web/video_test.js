// The video of the 320x200 tour played in the browser on its 60 Hz clock:
// at 60 frames a second (the .mp4's default) the browser shows every frame;
// the same stretch at a constant 70 frames a second, the rate of the
// 320x200 screens, loses about one frame in seven, which shows that the
// browser's count sees lost frames at all. The stretch played is the level
// meters and the plasma, where every frame is new.
//
//   node --test tests/web/video_test.js     (QUILVAN_BUILD: native build tree)
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const h = require('./harness.js');

const source = path.resolve(__dirname, '../..');
const build = path.resolve(process.env.QUILVAN_BUILD || path.join(source, 'build'));
const quilvan = path.join(build, 'quilvan');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvan-video-test-'));

// The 320x200 tour's card and titles, then the level meters and the plasma,
// each for four seconds of their 70 Hz frames.
const script = 'wait 20\nidle\nkey 4\nwait 200\nwait 420\nidle\nkey Down\nkey Down\nkey Enter\nidle\n' +
  'key F1\nwait 280\nkey Space\nidle\nkey F5\nwait 280\nkey Space\nidle\n';
// Where the meters begin, well past the card screen and the titles (their
// 620 frames at 70 Hz are 8.9 s), and how long is played from there.
const from = 9.5, seconds = 6;

function makeVideo(name, rate) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  fs.cpSync(path.join(build, 'demo'), path.join(dir, 'data'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'script.txt'), script);
  const r = spawnSync(quilvan, ['--headless', '--script', 'script.txt', '--data', 'data', '--video', 'tour.mp4',
    '--video-scale', '1', '--video-rate', rate, 'vga'], { cwd: dir, encoding: 'latin1' });
  // The script ends the run (exit code 3) once its last line is done.
  assert.ok(r.status === 0 || r.status === 3, `quilvan ${rate}: exit ${r.status}: ${r.stderr}`);
  return path.join(dir, 'tour.mp4');
}

// getVideoPlaybackQuality's counts are Chromium's to ask for here.
const chromiumOnly = h.browserName() === 'chromium' ? {} : { skip: 'Chromium only' };
let served, browser;
test.before(async () => {
  if (chromiumOnly.skip) return;
  fs.mkdirSync(path.join(work, 'site'));
  for (const [name, rate] of [['at60', '60'], ['at70', '70']])
    fs.copyFileSync(makeVideo(name, rate), path.join(work, 'site', name + '.mp4'));
  fs.writeFileSync(path.join(work, 'site', 'index.html'), '<!doctype html><video muted playsinline></video>');
  served = await h.serve(path.join(work, 'site'), { types: { '.mp4': 'video/mp4' } });
  browser = await h.launch(['--autoplay-policy=no-user-gesture-required']);
});
test.after(async () => {
  if (browser) await browser.close();
  if (served) served.server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Plays the stretch and gives the browser's counts for it: the whole file
// as a blob, so that seeking needs nothing of the server.
async function play(file) {
  const page = await browser.newPage();
  await page.goto(served.url + 'index.html');
  const counts = await page.evaluate(async (url, from, seconds) => {
    const video = document.querySelector('video');
    const blob = await (await fetch(url)).blob();
    video.src = URL.createObjectURL(blob);
    await new Promise((resolve, reject) => {
      video.onloadeddata = resolve;
      video.onerror = () => reject(new Error('the video does not load: ' + (video.error && video.error.message)));
    });
    video.currentTime = from;
    await new Promise((resolve) => (video.onseeked = resolve));
    const before = video.getVideoPlaybackQuality();
    await video.play();
    await new Promise((resolve) => {
      const look = () => (video.currentTime >= from + seconds || video.ended ? resolve() : setTimeout(look, 50));
      look();
    });
    video.pause();
    const after = video.getVideoPlaybackQuality();
    return {
      total: after.totalVideoFrames - before.totalVideoFrames,
      dropped: after.droppedVideoFrames - before.droppedVideoFrames,
      played: video.currentTime - from,
    };
  }, served.url + file, from, seconds);
  await page.close();
  return counts;
}

test('the 60 fps video plays on a 60 Hz clock without a dropped frame', chromiumOnly, async () => {
  const c = await play('at60.mp4');
  console.log(`60 fps: ${c.dropped} of ${c.total} frames dropped in ${c.played.toFixed(2)} s`);
  assert.ok(c.played >= seconds - 0.1, `played ${c.played} s`);
  assert.ok(c.total >= 60 * (seconds - 0.5), `only ${c.total} frames counted in ${c.played} s`);
  assert.strictEqual(c.dropped, 0, `${c.dropped} of ${c.total} frames dropped`);
});

test('the same stretch at 70 frames a second loses frames on that clock', chromiumOnly, async () => {
  const c = await play('at70.mp4');
  console.log(`70 fps: ${c.dropped} of ${c.total} frames dropped in ${c.played.toFixed(2)} s`);
  assert.ok(c.dropped >= c.total / 14, `only ${c.dropped} of ${c.total} frames dropped`);
});

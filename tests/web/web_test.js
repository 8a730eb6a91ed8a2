// The musicdisk in a real browser (Debian's chromium, headless), against the
// native program: the tours give the same pictures, the page's mouse and keys
// reach the program, Web Audio plays at the card's rate, and bad disks and
// addresses end with the program's own lines on the page.
//
//   node --test tests/web/web_test.js     (QUILVAN_BUILD: native build tree,
//   QUILVAN_WEB_SITE: the demo site of scripts/build-web.sh)
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');
const h = require('./harness.js');

const source = path.resolve(__dirname, '../..');
const build = path.resolve(process.env.QUILVAN_BUILD || path.join(source, 'build'));
const demoSite = path.resolve(process.env.QUILVAN_WEB_SITE || path.join(source, 'build-web/demo-site'));
const quilvan = path.join(build, 'quilvan');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvan-web-test-'));
const site = path.join(work, 'site');
fs.cpSync(demoSite, site, { recursive: true });
const scripts = {
  // As the tours do: past the start-up report, which also polls the keyboard.
  'card-menu.txt': 'wait 20\nidle\n',
  // Up to the 640x480 main screen: the card by the script, the opening, both titles.
  'main-screen.txt': 'wait 20\nidle\nmouse 330 305\nwait 2\nclick left\nwait 270\nwait 830\nwait 440\nidle\n',
  // Up to the 320x200 Play Menu.
  'play-menu.txt': 'wait 20\nidle\nkey 4\nwait 200\nwait 420\nidle\n',
  'card-4.txt': 'wait 20\nidle\nkey 4\n',
};
scripts['plasma.txt'] = scripts['main-screen.txt'] + 'key F3\n';
for (const [name, text] of Object.entries(scripts)) fs.writeFileSync(path.join(site, name), text);
// A disk whose start-up module is missing, and one whose data file is short.
fs.cpSync(path.join(site, 'disk'), path.join(site, 'no-module'), { recursive: true });
// (The page takes a file's gzip copy in its place: the copies go too.)
fs.rmSync(path.join(site, 'no-module/QUILVAN.GDM'));
fs.rmSync(path.join(site, 'no-module/QUILVAN.GDM.gz'), { force: true });
fs.cpSync(path.join(site, 'disk'), path.join(site, 'short'), { recursive: true });
fs.truncateSync(path.join(site, 'short/QUILVAN.DAT'), 1000);
fs.rmSync(path.join(site, 'short/QUILVAN.DAT.gz'), { force: true });
// A disk whose list names no data file.
fs.mkdirSync(path.join(site, 'no-data'));
fs.writeFileSync(path.join(site, 'no-data/disk.json'), JSON.stringify({ files: [] }));

// The native program, headless, on a copy of the site's disk.
function native(name, scriptText, tail, diskDir = 'disk') {
  const dir = path.join(work, 'native-' + name);
  fs.mkdirSync(dir);
  fs.cpSync(path.join(site, diskDir), path.join(dir, 'data'), { recursive: true });
  fs.rmSync(path.join(dir, 'data/disk.json'), { force: true });
  fs.writeFileSync(path.join(dir, 'script.txt'), scriptText);
  // WebAssembly cannot ask the processor what it is, so the browser's
  // musicdisk reports a 686 (its start-up report shows it): so does this run.
  const r = spawnSync(quilvan, ['--headless', '--cpu', '686', '--script', 'script.txt', '--data', 'data', ...tail],
    { cwd: dir, encoding: 'latin1' });
  return { dir, code: r.status, stdout: r.stdout, stderr: r.stderr };
}

// A script as fast as the page goes: these tests look at pictures and
// input, not at a script's sound (tests/web/conformance.js does).
const fast = (query) => (/[?&]script=/.test(query) ? query + '&fast' : query);

let served, browser;
const requested = [];
test.before(async () => {
  served = await h.serve(site);
  served.server.on('request', (req) => requested.push(req.url));
  browser = await h.launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (served) served.server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// The page's frame until it equals the native picture (the program settles in
// real time); the difference of the last look when it never does.
async function settlesTo(page, file, width = Infinity, timeoutMs = 6000) {
  const native = h.readPng(file);
  const end = Date.now() + timeoutMs;
  let difference;
  do {
    await new Promise((r) => setTimeout(r, 250));
    const [frame] = await h.pageShots(page, 'frame');
    difference = frame ? h.compareShots(native, frame, width) : 'no frame';
  } while (difference !== null && Date.now() < end);
  return difference;
}

async function open(query) {
  const page = await browser.newPage();
  await page.goto(served.url + 'index.html' + fast(query));
  return page;
}

// Without a script the page waits for the visitor's click on its first
// screen; a page that refused to load shows none.
async function startOnClick(page) {
  await h.until(page, () => window.quilvan.messages.length > 0 || !document.getElementById('cover').hidden,
    10000, 'the first screen');
  if (await page.evaluate(() => !document.getElementById('cover').hidden)) await page.click('#cover');
}

const tours = [
  { file: 'tour-640x480.txt', tail: [] },
  { file: 'tour-320x200.txt', tail: ['vga'] },
];
for (const tour of tours) {
  test(`${tour.file}: every screenshot in the browser equals the native one`, async () => {
    const text = fs.readFileSync(path.join(source, 'examples', tour.file), 'utf8');
    const names = [...text.matchAll(/^shot (\S+)/gm)].map((m) => m[1]);
    const nat = native(tour.file, text, tour.tail);
    assert.strictEqual(nat.code, 0, nat.stderr);
    const page = await open(`?script=tours/${tour.file}` + (tour.tail.length ? '&tail=' + tour.tail.join('+') : ''));
    await h.until(page, (n) => window.quilvan.shots.length >= n, 15000, 'the shots', names.length);
    const shots = await h.pageShots(page);
    assert.deepStrictEqual(shots.map((s) => s.name), names);
    for (const shot of shots) {
      const difference = h.compareShots(h.readPng(path.join(nat.dir, shot.name)), shot);
      assert.strictEqual(difference, null, shot.name + ': ' + difference);
    }
    await page.close();
  });
}

test('640x480 at scale 2: a click on the fourth row of the card menu plays music at 44,100 Hz stereo', async () => {
  const page = await open('?script=card-menu.txt&scale=2');
  await h.until(page, () => window.quilvan.live, 10000, 'the card menu');
  await new Promise((r) => setTimeout(r, 300));
  assert.strictEqual(await page.evaluate(() => window.quilvan.audio), null);
  const box = await (await page.$('#screen')).boundingBox();
  assert.strictEqual(Math.round(box.width), 1280);
  await page.mouse.click(box.x + 330 * 2 + 1, box.y + 305 * 2 + 1);
  // The sound starts after the opening animation, some nine seconds on.
  await h.until(page, () => window.quilvan.audio && window.quilvan.audio.loudBlocks > 2, 16000, 'music');
  const audio = await page.evaluate(() => window.quilvan.audio);
  assert.strictEqual(audio.rate, 44100);
  assert.strictEqual(audio.channels, 2);
  await page.close();
});

test('640x480 at scale 2: a click on the second row of the main screen plays that song', async () => {
  const nat = native('main', fs.readFileSync(path.join(site, 'main-screen.txt'), 'utf8') +
    'mouse 60 277\nwait 2\nclick left\nidle\nmouse 60 278\nwait 2\nshot main.png\n', []);
  const page = await open('?script=main-screen.txt&scale=2');
  await h.until(page, () => window.quilvan.live, 10000, 'the main screen');
  await new Promise((r) => setTimeout(r, 300));
  const box = await (await page.$('#screen')).boundingBox();
  await page.mouse.click(box.x + 60 * 2 + 1, box.y + 277 * 2 + 1);
  // As the native script's `idle`: the song change is over once the program
  // has been waiting for input again for a while; only then does the pointer move.
  await new Promise((r) => setTimeout(r, 300));
  await h.until(page, () => window.quilvan.waitingForInputSince !== null &&
    window.quilvan.now() - window.quilvan.waitingForInputSince >= 300, 15000, 'the menu waiting again');
  await page.mouse.move(box.x + 60 * 2 + 1, box.y + 278 * 2 + 1);
  assert.strictEqual(await settlesTo(page, path.join(nat.dir, 'main.png')), null);
  await page.close();
});

test('the Media Session shows the song and the disk, and its actions are the menu\'s clicks and keys', async () => {
  for (const [script, tail] of [['main-screen.txt', ''], ['play-menu.txt', '&tail=vga']]) {
    const page = await open(`?script=${script}${tail}`);
    await h.until(page, () => window.quilvan.live && window.quilvan.mediaActions.nexttrack, 30000,
      script + ': the menu waits, next offered');
    const meta = () => page.evaluate(() => {
      const m = navigator.mediaSession.metadata;
      return { title: m && m.title, album: m && m.album, art: m ? m.artwork.length : 0,
        state: navigator.mediaSession.playbackState, track: window.quilvan.mediaState.title };
    });
    let m = await meta();
    assert.strictEqual(m.album, 'disk', script);
    assert.strictEqual(m.state, 'playing', script);
    await h.until(page, () => navigator.mediaSession.metadata.artwork.length === 1, 5000, 'the title picture as artwork');
    const act = (action) => page.evaluate((a) => window.quilvan.mediaActions[a](), action);
    await act('pause');
    await h.until(page, () => navigator.mediaSession.playbackState === 'paused', 30000, script + ': paused');
    await h.until(page, () => window.quilvan.mediaActions.play, 30000, script + ': play offered');
    await act('play');
    await h.until(page, () => navigator.mediaSession.playbackState === 'playing', 30000, script + ': playing again');
    // From the start-up music: next is the first song's row, then the second's.
    await h.until(page, () => window.quilvan.mediaActions.nexttrack, 30000, script + ': next offered');
    await act('nexttrack');
    await h.until(page, () => window.quilvan.mediaState.track === '/org/quilvan/song/1' &&
      window.quilvan.mediaActions.nexttrack, 30000, script + ': the first song');
    assert.strictEqual((await meta()).title, 'Quilvan', script);
    await act('nexttrack');
    await h.until(page, () => navigator.mediaSession.metadata.title === 'Night Flight' &&
      window.quilvan.mediaActions.previoustrack, 30000, script + ': the second song');
    await act('previoustrack');
    await h.until(page, () => navigator.mediaSession.metadata.title === 'Quilvan', 30000, script + ': back to the first');
    m = await meta();
    assert.strictEqual(m.state, 'playing', script);
    await page.close();
  }
});

test('the plasma goes on drawing on the page\'s clock, and a key ends it', async () => {
  const page = await open('?script=plasma.txt');
  await h.until(page, () => window.quilvan.live, 10000, 'the plasma');
  const before = await page.evaluate(() => window.quilvan.framesShown);
  await new Promise((r) => setTimeout(r, 1000));
  const drawn = (await page.evaluate(() => window.quilvan.framesShown)) - before;
  // 70 frames a second; a timer-driven page may miss a few.
  assert.ok(drawn >= 40 && drawn <= 72, drawn + ' frames in a second');
  await page.keyboard.press('Enter');
  await new Promise((r) => setTimeout(r, 3000));
  const after = await page.evaluate(() => window.quilvan.framesShown);
  await new Promise((r) => setTimeout(r, 500));
  assert.ok((await page.evaluate(() => window.quilvan.framesShown)) - after < 5, 'the plasma did not end');
  await page.close();
});

test('320x200: the page\'s keys choose the card and reach the Play Menu', async () => {
  const nat = native('menu', scripts['play-menu.txt'] + 'key Down\nkey Down\nkey Enter\nidle\nshot menu.png\n', ['vga']);
  const page = await open('?tail=vga&script=play-menu.txt');
  await h.until(page, () => window.quilvan.live, 10000, 'the Play Menu');
  await new Promise((r) => setTimeout(r, 300));
  for (const k of ['ArrowDown', 'ArrowDown', 'Enter']) {
    await page.keyboard.press(k);
    await new Promise((r) => setTimeout(r, 100));
  }
  // The menu and the information window; the level meters on the right move
  // with the music, which the page plays in real time.
  assert.strictEqual(await settlesTo(page, path.join(nat.dir, 'menu.png'), 480), null);
  await page.close();

  // The card screen answers a typed 1: the Sound Blaster 1.xx, 8-bit mono at 22,050 Hz.
  const cards = await open('?tail=vga&script=card-menu.txt');
  await h.until(cards, () => window.quilvan.live, 10000, 'the card screen');
  await new Promise((r) => setTimeout(r, 300));
  await cards.keyboard.press('1');
  await h.until(cards, () => window.quilvan.audio && window.quilvan.audio.loudBlocks > 5, 10000, 'music');
  const audio = await cards.evaluate(() => window.quilvan.audio);
  assert.strictEqual(audio.rate, 22050);
  assert.strictEqual(audio.channels, 1);
  await cards.close();
});

test('a disk without its start-up module shows the musicdisk\'s message on the page', async () => {
  const nat = native('no-module', scripts['card-4.txt'], ['vga'], 'no-module');
  assert.strictEqual(nat.code, 1);
  const fatal = nat.stdout.trim().split('\n').pop();
  const page = await open('?disk=no-module&tail=vga&script=card-4.txt');
  await h.until(page, () => window.quilvan.exitCode !== null, 10000, 'the end');
  const state = await page.evaluate(() => ({ code: window.quilvan.exitCode, text: document.getElementById('messages').textContent }));
  assert.strictEqual(state.code, 1);
  assert.ok(state.text.includes(fatal), state.text);
  assert.ok(state.text.includes('QUILVAN.GDM: cannot open'), state.text);
  await page.close();
});

test('bad addresses: the machine\'s line for a missing or short disk, nothing outside the site', async () => {
  const cases = [
    { query: '?disk=nosuch', line: /disk "nosuch": no disk of this site \(nosuch\/disk\.json is not there\)/, code: null },
    { query: '?disk=no-data', line: /quilvan: no-data\/QUILVAN\.DAT: cannot open/, code: 2 },
    { query: '?disk=short', line: /quilvan: short\/QUILVAN\.DAT: too short for item/, code: 2 },
    { query: '?disk=../etc', line: /not a directory of this site/, code: null },
    { query: '?disk=/etc', line: /not a directory of this site/, code: null },
    { query: '?disk=disk&script=https://example.com/x.txt', line: /not a file of this site/, code: null },
    { query: '?disk=disk&script=tours/../../secret.txt', line: /not a file of this site/, code: null },
    { query: '?script=missing.txt', line: /missing\.txt: cannot open the script/, code: 2 },
  ];
  for (const c of cases) {
    requested.length = 0;
    const page = await open(c.query);
    await startOnClick(page);
    await h.until(page, () => window.quilvan.messages.length > 0, 10000, c.query);
    await h.until(page, (code) => code === null || window.quilvan.exitCode !== null, 10000, 'the end', c.code);
    const state = await page.evaluate(() => ({ code: window.quilvan.exitCode, text: window.quilvan.messages.join('\n') }));
    assert.match(state.text, c.line, c.query);
    assert.strictEqual(state.code, c.code, c.query);
    for (const url of requested.map((u) => u.split('?')[0]))
      assert.ok(!url.includes('..') && !url.includes('etc') && !url.includes('secret'), c.query + ' asked for ' + url);
    await page.close();
  }
});

test('a hidden tab: no frames, no sound, the clock stands still; shown again, all go on from there', async () => {
  const page = await open('?script=plasma.txt');
  await h.until(page, () => window.quilvan.live, 10000, 'the plasma');
  // A key the program has no use for lets the page sound.
  await page.keyboard.press('Shift');
  await h.until(page, () => window.quilvan.audio && window.quilvan.audio.state === 'running' &&
    window.quilvan.audio.blocks > 2, 5000, 'the sound');
  const look = () => page.evaluate(() => ({
    hidden: document.hidden, frames: window.quilvan.framesShown, now: window.quilvan.now(),
    blocks: window.quilvan.audio.blocks, state: window.quilvan.audio.state, exit: window.quilvan.exitCode,
  }));
  const other = await browser.newPage();
  await other.bringToFront();
  await h.until(page, () => document.hidden && window.quilvan.audio.state === 'suspended', 5000, 'the tab hidden');
  const hidden = await look();
  await new Promise((r) => setTimeout(r, 1500));
  const later = await look();
  assert.strictEqual(later.frames, hidden.frames, 'frames drawn while hidden');
  assert.strictEqual(later.blocks, hidden.blocks, 'sound asked for while hidden');
  assert.strictEqual(later.state, 'suspended');
  assert.strictEqual(later.now, hidden.now, 'the clock went on while hidden');

  await page.bringToFront();
  await h.until(page, () => !document.hidden && window.quilvan.audio.state === 'running', 5000, 'the tab shown');
  await new Promise((r) => setTimeout(r, 500));
  const shown = await look();
  assert.strictEqual(shown.exit, null);
  assert.ok(shown.frames > later.frames + 10, 'no frames after showing again');
  assert.ok(shown.blocks > later.blocks, 'no sound after showing again');
  // Where it was: the clock goes on from its value at hiding, not from the time now.
  assert.ok(shown.now - later.now >= 300 && shown.now - later.now < 1200, `the clock moved ${shown.now - later.now} ms`);
  await other.close();
  await page.close();
});

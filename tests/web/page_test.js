// The page around the musicdisk, in a real browser: the picture's size and
// crispness at the windows people have, the first screen and playing again,
// the keys left to the browser, the files it fetches and what it refuses,
// the loading it shows, the sound under a busy page, a phone's touches and
// keys, and the sites quilvan-disk web makes.
//
//   node --test tests/web/page_test.js     (QUILVAN_BUILD: native build tree,
//   QUILVAN_WEB_SITE: the demo site of scripts/build-web.sh, QUILVAN_BROWSER:
//   chromium (default) or firefox)
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { KnownDevices } = require('puppeteer-core');
const h = require('./harness.js');

const source = path.resolve(__dirname, '../..');
const build = path.resolve(process.env.QUILVAN_BUILD || path.join(source, 'build'));
const demoSite = path.resolve(process.env.QUILVAN_WEB_SITE || path.join(source, 'build-web/demo-site'));
const quilvan = path.join(build, 'quilvan');
const quilvanDisk = path.join(build, 'quilvan-disk');
const firefox = h.browserName() === 'firefox';
const chromiumOnly = firefox ? { skip: 'needs Chromium\'s DevTools protocol' } : {};

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvan-page-test-'));
const site = path.join(work, 'site');
fs.cpSync(demoSite, site, { recursive: true });
const scripts = {
  'card-menu.txt': 'wait 20\nidle\n',
  'main-screen.txt': 'wait 20\nidle\nmouse 330 305\nwait 2\nclick left\nwait 270\nwait 830\nwait 440\nidle\n',
  'play-menu.txt': 'wait 20\nidle\nkey 4\nwait 200\nwait 420\nidle\n',
  // The 320x200 card screen refuses a 7: the musicdisk ends with its line.
  'no-card.txt': 'wait 20\nidle\nkey 7\n',
  // The card chosen: the start-up module is loaded.
  'card-4.txt': 'wait 20\nidle\nkey 4\n',
};
for (const [name, text] of Object.entries(scripts)) fs.writeFileSync(path.join(site, name), text);

// Files with names a URL would take apart, and a secret above the disk.
const odd = path.join(site, 'odd');
fs.cpSync(path.join(site, 'disk'), odd, { recursive: true });
fs.writeFileSync(path.join(site, 'secret.txt'), 'the secret above the disk');
const oddFiles = { 'track#1.mod': 'a hash in the name', 'what?.it': 'a question mark in the name',
  '%2e%2e%2fsecret.txt': 'a file whose name only looks like a way up' };
for (const [name, text] of Object.entries(oddFiles)) fs.writeFileSync(path.join(odd, name), text);
// A data file longer than any data file, and a module that never ends, both
// listed with sizes no disk has.
fs.appendFileSync(path.join(odd, 'QUILVAN.DAT'), Buffer.alloc(5000, 7));
const oddList = JSON.parse(fs.readFileSync(path.join(odd, 'disk.json'), 'utf8'));
oddList.files = oddList.files.map(([n, s]) => [n, n === 'QUILVAN.DAT' ? 3e9 : s]);
for (const [name, text] of Object.entries(oddFiles)) oddList.files.push([name, text.length]);
oddList.files.push(['ENDLESS.GDM', 3e9]);
fs.writeFileSync(path.join(odd, 'disk.json'), JSON.stringify(oddList));

function native(name, scriptText, tail, without = []) {
  const dir = path.join(work, 'native-' + name);
  fs.mkdirSync(dir);
  fs.cpSync(path.join(site, 'disk'), path.join(dir, 'data'), { recursive: true });
  for (const f of ['disk.json', ...without]) fs.rmSync(path.join(dir, 'data', f), { force: true });
  fs.writeFileSync(path.join(dir, 'script.txt'), scriptText);
  const r = spawnSync(quilvan, ['--headless', '--cpu', '686', '--script', 'script.txt', '--data', 'data', ...tail],
    { cwd: dir, encoding: 'latin1' });
  return { dir, code: r.status, stdout: r.stdout, stderr: r.stderr };
}

// A script as fast as the page goes: these tests look at pictures and
// input, not at a script's sound (tests/web/conformance.js does).
const fast = (query) => (/[?&]script=/.test(query) ? query + '&fast' : query);

let served, browser;
const requested = [];
// Site paths whose answer waits, with the promise it waits for.
const holds = new Map();
function hold(paths) {
  let release;
  const answer = new Promise((r) => (release = r));
  for (const p of paths) holds.set(p, answer);
  return release;
}
test.before(async () => {
  served = await h.serve(site, { endless: ['/odd/ENDLESS.GDM'], hold: (p) => holds.get(p) });
  served.server.on('request', (req) => requested.push(decodeURIComponent(req.url.split('?')[0])));
  browser = await h.launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (served) served.server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function open(query, viewport, base = served.url) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  await page.goto(base + 'index.html' + fast(query));
  return page;
}
async function startOnClick(page) {
  await h.until(page, () => window.quilvan.messages.length > 0 || !document.getElementById('cover').hidden,
    15000, 'the first screen');
  await page.click('#cover');
}

// The fraction of pixels of two indexed pictures with the same colour index.
function sameFraction(a, b) {
  let same = 0;
  for (let i = 0; i < a.pixels.length; i++) if (a.pixels[i] === b.pixels[i]) same++;
  return same / a.pixels.length;
}

test('the picture fills the window at 4:3, centred on whole device pixels, scrolling below 640x480', async () => {
  const sizes = [
    // width, height, device pixel ratio, the least picture height (CSS pixels)
    { width: 1920, height: 955, dpr: 1, least: 900 },
    { width: 1366, height: 768, dpr: 1, least: 700 },
    { width: 1280, height: 960, dpr: 1, least: 900 },
    { width: 1536, height: 754, dpr: 1.25, least: 690 },
    { width: 500, height: 400, dpr: 1, least: 480 },
  ];
  for (const s of sizes) {
    const what = `${s.width}x${s.height} at ${s.dpr}`;
    const page = await open('?script=card-menu.txt', { width: s.width, height: s.height, deviceScaleFactor: s.dpr });
    await h.until(page, () => window.quilvan.live, 15000, 'the card menu ' + what);
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { x: r.left + scrollX, y: r.top + scrollY, width: r.width, height: r.height,
        scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
        bar: document.getElementById('bar').getBoundingClientRect().height };
    });
    const device = (v) => v * s.dpr;
    assert.ok(Math.abs(device(box.width) * 3 - device(box.height) * 4) < 4, what + ': not 4:3: ' + JSON.stringify(box));
    assert.ok(box.height >= s.least, what + ': the picture is ' + box.height + ' high');
    for (const v of [box.x, box.y, box.width, box.height])
      assert.ok(Math.abs(device(v) - Math.round(device(v))) < 0.01, what + ': off the device pixels: ' + JSON.stringify(box));
    assert.ok(box.x >= 0 && box.y >= 0, what + ': cut off');
    if (s.width >= 640 && s.height - box.bar >= 480) {
      assert.ok(box.x + box.width <= s.width && box.y + box.height + box.bar <= s.height + 1, what + ': larger than the window');
      assert.ok(Math.abs(box.x + box.width / 2 - s.width / 2) <= 1, what + ': not centred: ' + JSON.stringify(box));
    } else {
      // Smaller than the picture at one pixel a pixel: the page scrolls to all of it.
      assert.strictEqual(box.width, 640, what);
      assert.ok(box.scrollWidth >= box.x + 640 && box.scrollHeight >= box.y + 480, what + ': cannot scroll to it');
    }
    await page.close();
  }
});

test('crisp at a size that is no whole multiple: every pixel edge blurred by at most one device pixel', async () => {
  // Over three times the picture, so that there are pixels away from the edges.
  const page = await open('?script=card-menu.txt', { width: 2560, height: 1600, deviceScaleFactor: 1 });
  await h.until(page, () => window.quilvan.live, 15000, 'the card menu');
  // The program's own pointer, which a frame leaves out, goes into the corner.
  const corner = await (await page.$('#screen')).boundingBox();
  await page.mouse.move(corner.x + corner.width - 1, corner.y + corner.height - 1);
  await sleep(500);
  const [frame] = await h.pageShots(page, 'frame');
  const clip = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  assert.ok(clip.height % 480 !== 0, 'the size is a whole multiple: ' + clip.height);
  const shot = h.readPng(await page.screenshot({ clip, type: 'png' }));
  const colour = (x, y) => {
    const k = frame.pixels[y * 640 + x] * 3;
    return [frame.palette[k], frame.palette[k + 1], frame.palette[k + 2]];
  };
  const scaleX = shot.width / 640, scaleY = shot.height / 480;
  let checked = 0, wrong = 0, first = null, edges = 0;
  for (let y = 1; y < shot.height - 1; y += 7) {
    const sy = Math.floor((y + 0.5) / scaleY);
    const edgeY = Math.abs((y + 0.5) - Math.round((y + 0.5) / scaleY) * scaleY) < 1;
    for (let x = 1; x < shot.width - 1; x++) {
      const sx = Math.floor((x + 0.5) / scaleX);
      if (sx >= 600 && sy >= 440) continue;
      const edgeX = Math.abs((x + 0.5) - Math.round((x + 0.5) / scaleX) * scaleX) < 1;
      if (edgeX || edgeY) {
        edges++;
        continue;
      }
      const want = colour(sx, sy);
      const at = (y * shot.width + x) * shot.channels;
      checked++;
      if (Math.abs(shot.pixels[at] - want[0]) > 2 || Math.abs(shot.pixels[at + 1] - want[1]) > 2 ||
          Math.abs(shot.pixels[at + 2] - want[2]) > 2) {
        wrong++;
        if (!first) first = { x, y, got: [...shot.pixels.subarray(at, at + 3)], want };
      }
    }
  }
  assert.ok(checked > 50000, `checked ${checked}, near the edges ${edges}`);
  assert.strictEqual(wrong, 0, `${wrong} of ${checked} pixels away from the edges are not their pixel's colour: ` +
    JSON.stringify(first));
  await page.close();
});

test('the first screen: nothing runs before a click or a key, which starts it; the pointer is hidden over the canvas', async () => {
  for (const how of ['click', 'key']) {
    const page = await open('');
    await h.until(page, () => !document.getElementById('cover').hidden, 15000, 'the first screen');
    const text = await page.$eval('#cover', (e) => e.textContent);
    assert.match(text, /click or press a key to start \(with sound\)/i);
    assert.match(text, /a click during the opening skips it/i);
    await sleep(300);
    assert.strictEqual(await page.evaluate(() => window.quilvan.framesShown), 0, 'frames before the start');
    if (how === 'click') await page.click('#cover');
    else await page.keyboard.press('Enter');
    await h.until(page, () => window.quilvan.framesShown > 0 && document.getElementById('cover').hidden, 10000, 'the start by ' + how);
    assert.strictEqual(await page.$eval('#screen', (e) => getComputedStyle(e).cursor), 'none');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.close();
  }
});

test('the end offers to play again, and the next run needs nothing loaded again', async () => {
  const page = await open('?tail=vga&script=no-card.txt');
  await h.until(page, () => window.quilvan.exitCode !== null, 15000, 'the end');
  assert.strictEqual(await page.evaluate(() => window.quilvan.exitCode), 1);
  assert.match(await page.$eval('#messages', (e) => e.textContent), /sound card is required/);
  const loads = requested.length;
  const button = await page.waitForSelector('#cover button', { visible: true });
  assert.match(await page.evaluate((b) => b.textContent, button), /play again/i);
  await button.click();
  await h.until(page, () => window.quilvan.runs === 2 && window.quilvan.exitCode !== null, 15000, 'the second end');
  const state = await page.evaluate(() => ({ code: window.quilvan.exitCode, frames: window.quilvan.framesShown }));
  assert.strictEqual(state.code, 1);
  assert.deepStrictEqual(requested.slice(loads), [], 'fetched again');
  await page.close();
});

test('keys reach the program only while the canvas has the focus; the browser keeps its shortcuts', async () => {
  const page = await open('?tail=vga&script=card-menu.txt');
  await h.until(page, () => window.quilvan.live, 15000, 'the card screen');
  await page.evaluate(() => {
    window.seen = [];
    window.addEventListener('keydown', (e) => window.seen.push({ code: e.code, prevented: e.defaultPrevented }));
  });
  const shortcuts = [['Control', 'KeyF'], ['Control', 'KeyP'], ['Control', 'KeyR'], ['Control', 'Equal'],
    ['Alt', 'ArrowLeft'], ['Meta', 'KeyL'], [null, 'Tab']];
  for (const [modifier, key] of shortcuts) {
    await page.focus('#screen');
    if (modifier) await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    if (modifier) await page.keyboard.up(modifier);
  }
  let state = await page.evaluate(() => ({ seen: window.seen, sent: window.quilvan.keysSent }));
  for (const [, key] of shortcuts) {
    const e = state.seen.find((s) => s.code === key);
    assert.ok(e && !e.prevented, key + ': taken from the browser: ' + JSON.stringify(state.seen));
  }
  assert.strictEqual(state.sent, 0, 'the program was given a shortcut');
  // Without the focus the card screen's 1 goes nowhere.
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('Digit1');
  await sleep(500);
  state = await page.evaluate(() => ({ seen: window.seen, sent: window.quilvan.keysSent, audio: window.quilvan.audio }));
  assert.strictEqual(state.sent, 0);
  assert.strictEqual(state.audio, null);
  // With it, the program has the 1 and plays.
  await page.focus('#screen');
  await page.keyboard.press('Digit1');
  await h.until(page, () => window.quilvan.audio !== null, 5000, 'the card');
  state = await page.evaluate(() => ({ seen: window.seen, sent: window.quilvan.keysSent }));
  assert.strictEqual(state.sent, 1);
  assert.ok(state.seen[state.seen.length - 1].prevented);
  await page.close();
});

test('file names are fetched as themselves, never above the disk, and each file only as far as the musicdisk reads', async () => {
  requested.length = 0;
  const page = await open('?disk=odd&tail=vga&script=card-menu.txt');
  await h.until(page, () => window.quilvan.live && window.quilvan.diskLoaded, 30000, 'the card screen and the disk');
  const files = Object.fromEntries((await page.evaluate(() => window.quilvan.files)).map((f) => [f.name, f.size]));
  for (const [name, text] of Object.entries(oddFiles)) assert.strictEqual(files[name], text.length, name);
  assert.strictEqual(files['QUILVAN.DAT'], 718509);
  // A module over the sound kit's limit is kept as one byte over it: the
  // musicdisk refuses it by its size, as natively.
  assert.strictEqual(files['ENDLESS.GDM'], (64 << 20) + 1);
  // It stopped reading (what the network had already buffered aside).
  assert.ok(served.sent['/odd/ENDLESS.GDM'] < 2 * (64 << 20) + (32 << 20), 'sent ' + served.sent['/odd/ENDLESS.GDM']);
  for (const url of requested) assert.ok(url.startsWith('/odd/') || !url.includes('secret'), 'asked for ' + url);
  assert.ok(!requested.includes('/secret.txt'));
  for (const name of Object.keys(oddFiles)) assert.ok(requested.includes('/odd/' + name), name + ' was not asked for');
  // A progress bar that believed the list would stand still near its start.
  assert.ok(await page.evaluate(() => document.getElementById('progress').max < 2e8));
  await page.close();
});

test('one progress bar for the runtime and the disk, shown at once on a slow link', chromiumOnly, async () => {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
    { offline: false, latency: 40, downloadThroughput: 2 * 1024 * 1024, uploadThroughput: 1024 * 1024 });
  await page.goto(served.url + 'index.html');
  await h.until(page, () => window.quilvan.firstProgressAt !== null, 5000, 'the progress');
  const looks = [];
  for (;;) {
    const l = await page.evaluate(() => ({ hidden: document.getElementById('progress').hidden,
      value: document.getElementById('progress').value, max: document.getElementById('progress').max,
      cover: !document.getElementById('cover').hidden, disk: window.quilvan.diskLoaded }));
    looks.push(l);
    if (l.hidden || looks.length > 200) break;
    await sleep(50);
  }
  // What comes over the network: the runtime, and each disk file's gzip copy
  // where there is one (the page unpacks it).
  const sizes = ['quilvan.js', 'quilvan.wasm', ...JSON.parse(fs.readFileSync(path.join(site, 'disk/disk.json'))).files
    .map(([n]) => 'disk/' + n + (fs.existsSync(path.join(site, 'disk', n + '.gz')) ? '.gz' : ''))]
    .reduce((sum, f) => sum + fs.statSync(path.join(site, f)).size, 0);
  const shown = looks.filter((l) => !l.hidden);
  assert.ok(shown.length >= 3, 'the bar was seen ' + shown.length + ' times');
  assert.ok(shown.some((l) => l.value > 0 && l.value < l.max), 'no bar part way: ' + JSON.stringify(shown));
  for (let i = 1; i < shown.length; i++) assert.ok(shown[i].value >= shown[i - 1].value, 'the bar went back');
  assert.ok(shown[shown.length - 1].max >= sizes, `the bar counts ${shown[shown.length - 1].max} of ${sizes} bytes`);
  // The first screen may come before the songs; the bar stays until they are in.
  assert.ok(looks[looks.length - 1].hidden && looks[looks.length - 1].disk, JSON.stringify(looks[looks.length - 1]));
  await page.close();
});

// The start-up module, and its gzip copy, which the page asks for first.
const startupModule = ['/disk/QUILVAN.GDM', '/disk/QUILVAN.GDM.gz'];

test('a module that comes late: the program starts without it, waits where it needs it, and goes on as natively', async () => {
  const tour = 'tour-320x200.txt';
  const text = fs.readFileSync(path.join(source, 'examples', tour), 'utf8');
  const names = [...text.matchAll(/^shot (\S+)/gm)].map((m) => m[1]);
  const nat = native('late', text, ['vga']);
  assert.strictEqual(nat.code, 0, nat.stderr);
  const release = hold(startupModule);
  try {
    const page = await open(`?script=tours/${tour}&tail=vga`);
    await h.until(page, () => window.quilvan.waitingForFile !== null, 15000, 'the wait for the module');
    const waiting = await page.evaluate(() => ({ file: window.quilvan.waitingForFile, frames: window.quilvan.framesShown,
      shots: window.quilvan.shots.length, loaded: window.quilvan.diskLoaded }));
    assert.strictEqual(waiting.file.toUpperCase(), 'QUILVAN.GDM');
    assert.ok(waiting.frames > 0, 'no frame before the module came');
    assert.ok(waiting.shots < names.length);
    assert.strictEqual(waiting.loaded, false);
    // While it waits, the script's clock stands still: no shot is taken.
    await sleep(500);
    assert.strictEqual(await page.evaluate(() => window.quilvan.shots.length), waiting.shots);
    release();
    await h.until(page, (n) => window.quilvan.shots.length >= n, 30000, 'the shots', names.length);
    const shots = await h.pageShots(page);
    assert.deepStrictEqual(shots.map((s) => s.name), names);
    for (const shot of shots) {
      const difference = h.compareShots(h.readPng(path.join(nat.dir, shot.name)), shot);
      assert.strictEqual(difference, null, shot.name + ': ' + difference);
    }
    assert.ok(await page.evaluate(() => window.quilvan.diskLoaded && document.getElementById('progress').hidden));
    await page.close();
  } finally {
    release();
    for (const p of startupModule) holds.delete(p);
  }
});

test('a module that fails to come while the program waits for it: the line of a missing file, as natively', async () => {
  const nat = native('gone', scripts['card-4.txt'], ['vga'], ['QUILVAN.GDM']);
  assert.strictEqual(nat.code, 1);
  // What the native program says of its disk "data", the page says of "disk".
  const lines = nat.stderr.trim().split('\n').map((l) => l.replace(/\bdata\//g, 'disk/'));
  assert.ok(lines.some((l) => l.includes('QUILVAN.GDM: cannot open')), nat.stderr);
  const fatal = nat.stdout.trim().split('\n').pop();
  // An error from the server, and a connection broken half way.
  for (const how of [503, 'cut']) {
    const release = hold(startupModule);
    try {
      const page = await open('?tail=vga&script=card-4.txt');
      await h.until(page, () => window.quilvan.waitingForFile !== null, 15000, 'the wait for the module');
      release(how);
      await h.until(page, () => window.quilvan.exitCode !== null, 10000, 'the end');
      const state = await page.evaluate(() => ({ code: window.quilvan.exitCode, messages: window.quilvan.messages }));
      assert.strictEqual(state.code, nat.code, String(how));
      for (const line of [...lines, fatal]) assert.ok(state.messages.includes(line), how + ': ' + line + ' in ' + state.messages);
      await page.close();
    } finally {
      release();
      for (const p of startupModule) holds.delete(p);
    }
  }
});

test('a page from file:// and a server with the wrong type for WebAssembly say so on the page', async () => {
  const page = await browser.newPage();
  await page.goto('file://' + path.join(site, 'index.html'));
  await h.until(page, () => window.quilvan.messages.length > 0, 10000, 'the message');
  assert.match((await page.evaluate(() => window.quilvan.messages)).join('\n'), /file:\/\/.*web server/);
  await page.close();

  const wrong = await h.serve(site, { types: { '.wasm': 'application/octet-stream' } });
  try {
    const p = await open('', null, wrong.url);
    await h.until(p, () => !document.getElementById('cover').hidden, 15000, 'the first screen');
    assert.match((await p.evaluate(() => window.quilvan.messages)).join('\n'), /quilvan\.wasm as "application\/octet-stream".*"application\/wasm"/);
    await p.close();
  } finally {
    wrong.server.close();
  }
});

test('a main thread busy for 250 ms every second: the output neither repeats nor drops a sample', async () => {
  const page = await open('?tail=vga&script=card-menu.txt');
  await h.until(page, () => window.quilvan.live, 15000, 'the card screen');
  // Everything handed to the output, and everything the output played.
  await page.evaluate(() => {
    const keep = (list) => (left) => list.push(left);
    window.handed = [];
    window.played = [];
    window.quilvan.audioTap = keep(window.handed);
    window.quilvan.audioPlayedTap = keep(window.played);
  });
  await page.focus('#screen');
  await page.keyboard.press('Digit4');
  await h.until(page, () => window.quilvan.audio && window.quilvan.audio.state === 'running' &&
    window.quilvan.audio.loudBlocks > 3, 10000, 'music');
  const start = await page.evaluate(() => window.quilvan.audio.underruns);
  await page.evaluate(() => new Promise((done) => {
    let n = 0;
    const busy = setInterval(() => {
      const until = performance.now() + 250;
      while (performance.now() < until);
      if (++n === 6) {
        clearInterval(busy);
        done();
      }
    }, 1000);
  }));
  await sleep(500);
  const result = await page.evaluate(() => {
    const join = (list) => {
      const all = new Float32Array(list.reduce((n, a) => n + a.length, 0));
      let at = 0;
      for (const a of list) {
        all.set(a, at);
        at += a.length;
      }
      return all;
    };
    const handed = join(window.handed), played = join(window.played);
    let differ = -1;
    for (let i = 0; i < played.length; i++)
      if (played[i] !== handed[i]) {
        differ = i;
        break;
      }
    return { handed: handed.length, played: played.length, differ, underruns: window.quilvan.audio.underruns,
      worklet: window.quilvan.audio.worklet, rate: window.quilvan.audio.rate };
  });
  assert.ok(result.worklet, 'no AudioWorklet');
  assert.ok(result.played > result.rate * 6, 'played ' + result.played);
  assert.strictEqual(result.differ, -1, 'the output played something else than it was given at sample ' + result.differ);
  assert.strictEqual(result.underruns - start, 0, 'quanta the output could not fill');
  await page.close();
});

test('a phone: the page fits its width, a tap plays a song, a long press opens the meters', chromiumOnly, async () => {
  const phone = KnownDevices['iPhone 13'];
  const nat = native('phone', scripts['main-screen.txt'] + 'mouse 60 277\nwait 2\nclick left\nidle\nshot main.png\n' +
    'mouse 300 200\nwait 2\nclick right\nwait 120\nshot meters.png\n', []);
  assert.strictEqual(nat.code, 3, nat.stderr);
  const page = await browser.newPage();
  await page.emulate(phone);
  await page.goto(served.url + 'index.html' + fast('?script=main-screen.txt'));
  await h.until(page, () => window.quilvan.live, 20000, 'the main screen');
  const box = await (await page.$('#screen')).boundingBox();
  assert.ok(box.width >= phone.viewport.width - 2 && box.width <= phone.viewport.width, 'the picture is ' + box.width + ' wide');
  assert.ok(await page.$eval('#keys', (e) => !e.hidden && e.getBoundingClientRect().height > 0), 'no key row');
  await sleep(300);
  const at = (x, y) => [box.x + ((x + 0.5) * box.width) / 640, box.y + ((y + 0.5) * box.height) / 480];
  await page.touchscreen.tap(...at(60, 277));
  await sleep(300);
  await h.until(page, () => window.quilvan.waitingForInputSince !== null &&
    window.quilvan.now() - window.quilvan.waitingForInputSince >= 300, 15000, 'the menu waiting again');
  const [afterTap] = await h.pageShots(page, 'frame');
  const main = h.readPng(path.join(nat.dir, 'main.png'));
  // The pointer is no part of a frame; the song's row and its text are.
  assert.strictEqual(h.compareShots(main, afterTap), null, 'the tap did not play the second song');
  await page.touchscreen.touchStart(...at(300, 200));
  await sleep(800);
  await page.touchscreen.touchEnd();
  await sleep(2500);
  const [meters] = await h.pageShots(page, 'frame');
  const want = h.readPng(path.join(nat.dir, 'meters.png'));
  assert.ok(sameFraction(meters, want) > 0.9, 'not the meters: ' + sameFraction(meters, want));
  assert.ok(sameFraction(meters, main) < 0.5, 'still the main screen');
  await page.close();
});

test('a phone with ?tail=vga: the on-screen keys choose the card and work the Play Menu', chromiumOnly, async () => {
  const nat = native('phone-menu', scripts['play-menu.txt'] + 'key Down\nkey Down\nkey Enter\nidle\nshot menu.png\n', ['vga']);
  const page = await browser.newPage();
  await page.emulate(KnownDevices['Pixel 5']);
  await page.goto(served.url + 'index.html?tail=vga');
  await h.until(page, () => !document.getElementById('cover').hidden, 15000, 'the first screen');
  await page.touchscreen.tap(200, 200);
  await h.until(page, () => window.quilvan.framesShown > 0, 10000, 'the start');
  const tapKey = async (code) => {
    const b = await page.$(`#keys button[data-code="${code}"]`);
    assert.ok(b, 'no key ' + code);
    await b.tap();
    await sleep(150);
  };
  // Past the start-up report to the card screen, as the scripts wait; then
  // the titles to the Play Menu.
  const idle = () => h.until(page, () => window.quilvan.waitingForInputSince !== null &&
    window.quilvan.now() - window.quilvan.waitingForInputSince >= 300, 25000, 'the program waiting for a key');
  await sleep(1000);
  await idle();
  await tapKey('Digit4');
  await h.until(page, () => window.quilvan.audio !== null, 10000, 'the card');
  await sleep(1000);
  await idle();
  for (const code of ['ArrowDown', 'ArrowDown', 'Enter']) await tapKey(code);
  const native320 = h.readPng(path.join(nat.dir, 'menu.png'));
  let difference = 'no frame';
  for (let i = 0; i < 24 && difference !== null; i++) {
    await sleep(250);
    const [frame] = await h.pageShots(page, 'frame');
    difference = frame ? h.compareShots(native320, frame, 480) : 'no frame';
  }
  assert.strictEqual(difference, null);
  await page.close();
});

test('quilvan-disk web: a disk with names in mixed case, published and played', async () => {
  const disk = path.join(work, 'Mixed Case');
  fs.cpSync(path.join(build, 'demo'), disk, { recursive: true });
  fs.rmSync(path.join(disk, '!TEMP!.TMP'), { force: true });
  for (const f of fs.readdirSync(disk)) {
    const renamed = f === 'QUILVAN.DAT' ? 'quilvan.dat' : f[0] + f.slice(1).toLowerCase();
    fs.renameSync(path.join(disk, f), path.join(disk, renamed));
  }
  const out = path.join(work, 'mixed-site');
  const r = spawnSync(quilvanDisk, ['web', disk, out], { encoding: 'utf8',
    env: { ...process.env, QUILVAN_WEB_RUNTIME: path.join(demoSite, '..', 'runtime') } });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.match(r.stdout, /6 files/);
  fs.copyFileSync(path.join(site, 'main-screen.txt'), path.join(out, 'main-screen.txt'));
  const s = await h.serve(out);
  try {
    const page = await open('?script=main-screen.txt', null, s.url);
    assert.strictEqual(await page.title(), 'Mixed Case');
    await h.until(page, () => window.quilvan.live, 20000, 'the main screen');
    const box = await (await page.$('#screen')).boundingBox();
    await page.mouse.click(box.x + ((60.5 * box.width) / 640), box.y + ((277.5 * box.height) / 480));
    await sleep(3000);
    const state = await page.evaluate(() => ({ exit: window.quilvan.exitCode, messages: window.quilvan.messages }));
    assert.deepStrictEqual(state, { exit: null, messages: [] });
    await page.close();
  } finally {
    s.server.close();
  }
});

test('quilvan-disk web: two disks on one site, each reached from the index', async () => {
  const out = path.join(work, 'two-site');
  const second = path.join(work, 'second');
  fs.cpSync(path.join(build, 'demo'), second, { recursive: true });
  const r = spawnSync(quilvanDisk, ['web', path.join(build, 'demo'), second, out], { encoding: 'utf8',
    env: { ...process.env, QUILVAN_WEB_RUNTIME: path.join(demoSite, '..', 'runtime') } });
  assert.strictEqual(r.status, 0, r.stderr);
  const s = await h.serve(out);
  try {
    const index = await browser.newPage();
    await index.goto(s.url + 'index.html');
    const links = await index.$$eval('a', (list) => list.map((a) => ({ href: a.getAttribute('href'), text: a.textContent,
      image: a.querySelector('img') && a.querySelector('img').naturalWidth })));
    assert.deepStrictEqual(links.map((l) => [l.href, l.text]),
      [['player.html?disk=demo', 'demo'], ['player.html?disk=second', 'second']]);
    assert.ok(links.every((l) => l.image === 640), 'a title picture is missing: ' + JSON.stringify(links));
    for (const name of ['demo', 'second']) {
      await index.goto(s.url + 'index.html');
      await Promise.all([index.waitForNavigation(), index.click(`a[href="player.html?disk=${name}"]`)]);
      await startOnClick(index);
      await h.until(index, () => window.quilvan.framesShown > 10, 15000, name + ' playing');
      assert.deepStrictEqual(await index.evaluate(() => window.quilvan.messages), []);
      assert.strictEqual(await index.title(), name);
    }
    await index.close();
  } finally {
    s.server.close();
  }
});

// The web page against the headless run, for scripts/conformance.sh: each
// script plays in the page (on the program's virtual clock, its sound handed
// to Web Audio as it is mixed) and must give what the headless run gave:
// every frame the page is given to show, with its mode and frame number, is
// the line of the headless --frame-log; every sample handed to the output,
// turned back into the card's own format, is the --record WAV's, from the
// moment the card opens to the end.
//
//   node tests/web/conformance.js BROWSER SITE WORK NAME...
//
// BROWSER is chromium or firefox; SITE the demo site of scripts/build-web.sh;
// WORK/NAME holds the script (script.txt), its command tail (tail, may be
// empty) and the headless run's frames.log and sound.wav. Prints "ok: NAME,
// BROWSER" or "FAIL: NAME, BROWSER: why" for each; exits 1 when one failed.
// QUILVAN_CONFORMANCE_JOBS browsers run at once (default 4), each its share
// of the scripts one after the other.
'use strict';
const fs = require('fs');
const path = require('path');
const h = require('./harness.js');

const [browserName, siteDir, work, ...names] = process.argv.slice(2);
if (!browserName || !siteDir || !work || names.length === 0) {
  console.error('usage: conformance.js BROWSER SITE WORK NAME...');
  process.exit(2);
}
process.env.QUILVAN_BROWSER = browserName;
const jobs = Math.max(1, Number(process.env.QUILVAN_CONFORMANCE_JOBS) || 4);

// The site with the scripts beside it.
const site = path.join(work, 'site-' + browserName);
fs.rmSync(site, { recursive: true, force: true });
fs.cpSync(siteDir, site, { recursive: true });
fs.mkdirSync(path.join(site, 'conformance'));
for (const name of names) fs.copyFileSync(path.join(work, name, 'script.txt'), path.join(site, 'conformance', name + '.txt'));

// A WAV file's format and sample data (the recorder writes a 44-byte header).
function readWav(file) {
  const b = fs.readFileSync(file);
  return { channels: b.readUInt16LE(22), rate: b.readUInt32LE(24), bits: b.readUInt16LE(34), data: b.subarray(44) };
}

// What the page saw, collected from before its own script runs: the frame
// lines and the sound handed to the output while the script played.
function taps() {
  let page;
  const seen = { frames: [], left: [], right: [] };
  window.conformance = seen;
  Object.defineProperty(window, 'quilvan', {
    configurable: true,
    get() { return page; },
    set(p) {
      page = p;
      p.frameTap = (line) => { if (!p.live) seen.frames.push(line); };
      p.audioTap = (left, right) => {
        if (p.live) return;
        seen.left.push(left);
        seen.right.push(right);
      };
    },
  });
}

// In the page: the handed samples in the card's format (8-bit unsigned or
// 16-bit signed little-endian, interleaved), as base64 pieces; a mono card's
// right side must be its left.
function cardBytes(bits, channels) {
  const seen = window.conformance;
  const frames = seen.left.reduce((n, a) => n + a.length, 0);
  const width = bits / 8;
  const out = new Uint8Array(frames * channels * width);
  let at = 0, mono = -1, frame = 0;
  for (let k = 0; k < seen.left.length; k++) {
    const l = seen.left[k], r = seen.right[k];
    for (let i = 0; i < l.length; i++, frame++) {
      if (channels === 1 && r[i] !== l[i] && mono < 0) mono = frame;
      for (let c = 0; c < channels; c++) {
        const v = c === 0 ? l[i] : r[i];
        if (bits === 8) {
          out[at++] = Math.max(0, Math.min(255, Math.round(v * 128 + 128)));
        } else {
          const s = Math.max(-32768, Math.min(32767, Math.round(v * 32768)));
          out[at++] = s & 255;
          out[at++] = (s >> 8) & 255;
        }
      }
    }
  }
  const pieces = [];
  for (let i = 0; i < out.length; i += 1 << 20) {
    let s = '';
    const piece = out.subarray(i, i + (1 << 20));
    for (let j = 0; j < piece.length; j += 8192) s += String.fromCharCode.apply(null, piece.subarray(j, j + 8192));
    pieces.push(btoa(s));
  }
  return { pieces, mono };
}

async function check(browser, served, name) {
  const dir = path.join(work, name);
  const tail = fs.readFileSync(path.join(dir, 'tail'), 'utf8').trim().split(/\s+/).filter((w) => w);
  const ref = readWav(path.join(dir, 'sound.wav'));
  const refFrames = fs.readFileSync(path.join(dir, 'frames.log'), 'utf8').split('\n').filter((l) => l);
  const seconds = ref.data.length / (ref.rate * ref.channels * (ref.bits / 8));
  const page = await browser.newPage();
  try {
    await page.evaluateOnNewDocument(taps);
    const query = `?script=conformance/${name}.txt` + (tail.length ? '&tail=' + tail.join('+') : '');
    await page.goto(served.url + 'index.html' + query);
    // Paced by the output from the card's opening on: the run takes about
    // as long as its sound, plus what comes before the card.
    // The headless run ended with its script: the page must too, not run
    // out of script (and go on with the visitor's input).
    await h.until(page, () => window.quilvan && (window.quilvan.exitCode !== null || window.quilvan.live),
      60000 + 3000 * seconds, 'the end of the run');
    const end = await page.evaluate(() => ({ code: window.quilvan.exitCode, audio: window.quilvan.audio,
      messages: window.quilvan.messages, frames: window.conformance.frames }));
    for (let i = 0; i < Math.max(refFrames.length, end.frames.length); i++) {
      if (refFrames[i] !== end.frames[i] && end.frames[i] === undefined && end.code === null)
        return `the script ran out in the page at frame line ${i + 1}, where the headless run went on ("${refFrames[i]}")`;
      if (refFrames[i] !== end.frames[i])
        return `frame line ${i + 1}: headless "${refFrames[i] || 'no more frames'}", the page "${end.frames[i] || 'no more frames'}"`;
    }
    if (end.code === null) return 'the script ran out in the page before the program ended (the headless run ended with it)';
    if (end.code !== 0) return `the page ended with ${end.code}: ${end.messages.join(' / ')}`;
    if (!end.audio || !end.audio.fed) return 'the page handed no sound to its output during the script';
    if (end.audio.dropped) return `the page dropped ${end.audio.dropped} sample frames`;
    if (end.audio.rate !== ref.rate) return `the output runs at ${end.audio.rate} Hz, the card at ${ref.rate}`;
    const got = await page.evaluate(cardBytes, ref.bits, ref.channels);
    if (got.mono >= 0) return `a mono card's right side differs from its left at sample ${got.mono}`;
    const bytes = Buffer.concat(got.pieces.map((p) => Buffer.from(p, 'base64')));
    const frameBytes = ref.channels * (ref.bits / 8);
    const n = Math.min(bytes.length, ref.data.length);
    for (let i = 0; i < n; i++) {
      if (bytes[i] !== ref.data[i]) {
        const frame = Math.floor(i / frameBytes);
        return `the sound differs from the recording at sample frame ${frame} (${(frame / ref.rate).toFixed(3)} s ` +
          `after the card opened): recorded ${ref.data[i]}, handed ${bytes[i]} (byte ${i % frameBytes} of the frame)`;
      }
    }
    if (bytes.length !== ref.data.length)
      return `the page handed ${bytes.length / frameBytes} sample frames, the recording has ${ref.data.length / frameBytes}`;
    return null;
  } finally {
    await page.close();
  }
}

async function worker(served, list, results) {
  if (list.length === 0) return;
  const browser = await h.launch(['--autoplay-policy=no-user-gesture-required'], { autoplay: true });
  try {
    for (const name of list) {
      let why;
      try {
        why = await check(browser, served, name);
      } catch (e) {
        why = e.message;
      }
      results[name] = why;
      console.log(why === null ? `ok: ${name}, ${browserName}` : `FAIL: ${name}, ${browserName}: ${why}`);
    }
  } finally {
    await browser.close();
  }
}

(async () => {
  const served = await h.serve(site);
  const results = {};
  const shares = Array.from({ length: Math.min(jobs, names.length) }, () => []);
  names.forEach((name, i) => shares[i % shares.length].push(name));
  try {
    await Promise.all(shares.map((list) => worker(served, list, results)));
  } finally {
    served.server.close();
  }
  process.exit(names.every((n) => results[n] === null) ? 0 : 1);
})().catch((e) => {
  console.error('conformance.js: ' + e.message);
  process.exit(1);
});

// What the browser tests and the benchmark share: a static server on
// 127.0.0.1, Debian's chromium driven by puppeteer-core, and a reader for the
// native program's PNG screenshots.
'use strict';
const http = require('http');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.json': 'application/json', '.txt': 'text/plain',
};

// Serves root, and nothing outside it. options: gzip (compress the runtime
// on the way), types (MIME types by extension, in place of the right ones),
// endless (site paths that send zero bytes until the page stops reading),
// hold (a function of a site path: nothing, or a promise that the answer
// waits for, which resolves to nothing for the file, to a status to send
// instead, or to 'cut' for half the file and then a broken connection).
// The server's sent counts the bytes sent by path.
function serve(root, options = {}) {
  return new Promise((resolve) => {
    const sent = {};
    const server = http.createServer((req, res) => {
      const url = new URL(req.url, 'http://127.0.0.1');
      const pathname = decodeURIComponent(url.pathname);
      if (options.endless && options.endless.includes(pathname)) {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        const piece = Buffer.alloc(1 << 20);
        sent[pathname] = 0;
        const more = () => {
          while (!res.destroyed && res.write(piece)) sent[pathname] += piece.length;
          if (!res.destroyed) sent[pathname] += piece.length;
        };
        res.on('drain', more);
        res.on('close', () => res.removeListener('drain', more));
        more();
        return;
      }
      const file = path.normalize(path.join(root, pathname));
      if (!file.startsWith(path.resolve(root) + path.sep)) {
        res.writeHead(403).end();
        return;
      }
      const held = options.hold && options.hold(pathname);
      if (held) held.then((how) => answer(how));
      else answer();
      function answer(how) {
        if (typeof how === 'number') {
          res.writeHead(how).end();
          return;
        }
        fs.readFile(file, (err, data) => {
          if (err) {
            res.writeHead(404).end();
            return;
          }
          if (how === 'cut') {
            res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': data.length });
            res.write(data.subarray(0, data.length >> 1), () => res.destroy());
            return;
          }
          const ext = path.extname(file);
          const headers = { 'Content-Type': (options.types && options.types[ext]) || types[ext] || 'application/octet-stream' };
          sent[pathname] = (sent[pathname] || 0) + data.length;
          if (options.gzip && /\.(js|wasm|html)$/.test(file) && /gzip/.test(req.headers['accept-encoding'] || '')) {
            data = zlib.gzipSync(data);
            headers['Content-Encoding'] = 'gzip';
          }
          res.writeHead(200, headers).end(data);
        });
      }
    });
    server.listen(0, '127.0.0.1', () => resolve({ server, sent, url: 'http://127.0.0.1:' + server.address().port + '/' }));
  });
}

// The browser the tests drive: QUILVAN_BROWSER=chromium (the default) or firefox.
function browserName() {
  return process.env.QUILVAN_BROWSER === 'firefox' ? 'firefox' : 'chromium';
}

// Headless Firefox plays sound only to a sound server: a PulseAudio of its
// own with a sink that goes nowhere, for as long as the browser runs.
async function soundServer() {
  const { spawn } = require('child_process');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvan-pulse-'));
  const socket = path.join(dir, 'native');
  const env = { ...process.env, XDG_RUNTIME_DIR: dir, HOME: dir, PULSE_RUNTIME_PATH: dir };
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '--disable-shm=yes', '--system=no', '--log-target=stderr', '--log-level=error',
    '--load=module-null-sink sink_name=quilvan', '--load=module-native-protocol-unix socket=' + socket + ' auth-anonymous=1'],
  { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let why = '';
  server.stderr.on('data', (d) => (why += d));
  for (let i = 0; i < 100 && !fs.existsSync(socket); i++) {
    if (server.exitCode !== null) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  if (!fs.existsSync(socket)) {
    server.kill();
    throw new Error('pulseaudio did not start: ' + why);
  }
  return {
    env: { PULSE_SERVER: 'unix:' + socket },
    stop() {
      server.kill();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

async function launchFirefox(options) {
  const sound = await soundServer();
  const prefs = {
    // Let pages sound without a click only where the caller asks for it.
    'media.autoplay.default': options.autoplay ? 0 : 1,
    'media.autoplay.blocking_policy': 0,
    'browser.shell.checkDefaultBrowser': false,
  };
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr', headless: true,
      extraPrefsFirefox: prefs, defaultViewport: { width: 1400, height: 1100 },
      env: { ...process.env, ...sound.env, MOZ_HEADLESS: '1' },
    });
  } catch (e) {
    sound.stop();
    throw e;
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      sound.stop();
    }
  };
  return browser;
}

// extraArgs are Chromium's; Firefox takes { autoplay } from options.
async function launch(extraArgs = [], options = {}) {
  if (browserName() === 'firefox')
    return launchFirefox({ autoplay: options.autoplay || extraArgs.includes('--autoplay-policy=no-user-gesture-required') });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvan-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile,
    '--autoplay-policy=user-gesture-required', ...extraArgs];
  // Chromium's sandbox cannot run as root (CI); anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args,
    ignoreDefaultArgs: ['--headless=new'], defaultViewport: { width: 1400, height: 1100 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Resolves when cond() in the page is truthy; rejects after timeoutMs.
async function until(page, cond, timeoutMs, what, ...args) {
  try {
    return await page.waitForFunction(cond, { timeout: timeoutMs, polling: 50 }, ...args);
  } catch (e) {
    const state = await page.evaluate(() => JSON.stringify({
      exit: window.quilvan && window.quilvan.exitCode, shots: window.quilvan && window.quilvan.shots.length,
      messages: window.quilvan && window.quilvan.messages, audio: window.quilvan && window.quilvan.audio,
      live: window.quilvan && window.quilvan.live,
    }));
    throw new Error('timed out waiting for ' + what + ': ' + state);
  }
}

// An 8-bit PNG (indexed or RGB) as { width, height, indexed, pixels, palette }.
function readPng(file) {
  const buf = Buffer.isBuffer(file) || file instanceof Uint8Array ? Buffer.from(file) : fs.readFileSync(file);
  let at = 8, width, height, depth, type, palette = null;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const kind = buf.toString('latin1', at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0); height = data.readUInt32BE(4); depth = data[8]; type = data[9];
      if (data[12] !== 0) throw new Error(file + ': interlaced');
    } else if (kind === 'PLTE') palette = Uint8Array.from(data);
    else if (kind === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  if (depth !== 8 || (type !== 3 && type !== 2 && type !== 6)) throw new Error(file + ': not an 8-bit indexed, RGB or RGBA PNG');
  const bpp = type === 3 ? 1 : type === 2 ? 3 : 4;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bpp;
  const pixels = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? pixels[y * stride + x - bpp] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? pixels[(y - 1) * stride + x - bpp] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 255;
    }
  }
  return { width, height, indexed: type === 3, channels: bpp, pixels, palette };
}

// Where two pictures differ, or null when every pixel is the same: the same
// colour index and the same colour. With width, only the columns left of it count.
function compareShots(native, web, width = Infinity) {
  if (native.width !== web.width || native.height !== web.height)
    return `size ${web.width}x${web.height}, natively ${native.width}x${native.height}`;
  if (native.indexed !== web.indexed) return 'indexed ' + web.indexed + ', natively ' + native.indexed;
  const bpp = native.indexed ? 1 : 3;
  let differ = 0, first = -1;
  for (let i = 0; i < native.pixels.length; i++) {
    if (Math.floor(i / bpp) % native.width >= width) continue;
    let same = native.pixels[i] === web.pixels[i];
    if (same && native.indexed) {
      const k = native.pixels[i] * 3;
      const pal = native.palette;
      same = (pal ? pal[k] : 0) === web.palette[k] && (pal ? pal[k + 1] : 0) === web.palette[k + 1] &&
        (pal ? pal[k + 2] : 0) === web.palette[k + 2];
    }
    if (!same) {
      if (first < 0) first = i;
      differ++;
    }
  }
  if (!differ) return null;
  const p = Math.floor(first / bpp);
  return `${differ} of ${native.pixels.length} values differ, the first at (${p % native.width}, ${Math.floor(p / native.width)})`;
}

// The page's screenshots from index first (or the frame as it is now, with
// index 'frame'), their bytes carried out as base64.
async function pageShots(page, first = 0) {
  const shots = await page.evaluate((first) => {
    const b64 = (a) => {
      if (!a) return null;
      let s = '';
      for (let i = 0; i < a.length; i += 8192) s += String.fromCharCode.apply(null, a.subarray(i, i + 8192));
      return btoa(s);
    };
    const list = first === 'frame' ? [window.quilvan.frame()] : window.quilvan.shots.slice(first);
    return list.filter((x) => x).map((x) => ({ ...x, pixels: b64(x.pixels), palette: b64(x.palette) }));
  }, first);
  const arr = (s) => (s ? new Uint8Array(Buffer.from(s, 'base64')) : null);
  return shots.map((x) => ({ ...x, pixels: arr(x.pixels), palette: arr(x.palette) }));
}

module.exports = { serve, launch, browserName, until, readPng, compareShots, pageShots };

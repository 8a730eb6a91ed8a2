// Figures of the web page (not a test): the runtime's size, the picture's
// size in common windows, the loading on a simulated "Fast 3G" link, the
// sound under a busy main thread, and the processor time of the whole
// browser (every one of its processes: the canvas is composited in another
// process than the page's) on the idle main screen and in the plasma, beside
// bare floor pages (floor.html) in the same browser, alternated over rounds.
//
//   node tests/web/measure.js [--seconds N] [--rounds N] [--site DIR] [--browser chromium|firefox|both]
//                             [--only picture,loading,sound,cost]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { PredefinedNetworkConditions } = require('puppeteer-core');
const h = require('./harness.js');

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : fallback;
};
const seconds = Number(option('--seconds', '20'));
const rounds = Math.max(1, Number(option('--rounds', '3')));
const site = path.resolve(option('--site', path.join(__dirname, '../../build-web/demo-site')));
const browsers = option('--browser', 'chromium') === 'both' ? ['chromium', 'firefox'] : [option('--browser', 'chromium')];
// Which figures: any of picture, loading, sound, cost (default all).
const only = new Set(option('--only', 'picture,loading,sound,cost').split(','));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ticks = 100;  // USER_HZ of /proc/PID/stat

// The processor seconds of each thread of a process, to the nanosecond
// (the kernel's schedstat; a process's ticks are hundredths, too coarse for a
// page that needs a twentieth of a core), by thread id; null where the
// kernel keeps no schedstat.
function threadSeconds(pid) {
  try {
    const out = new Map();
    for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
      try {
        out.set(tid, Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'latin1').split(' ')[0]) / 1e9);
      } catch (e) {
        // A thread that ended.
      }
    }
    return out;
  } catch (e) {
    return null;
  }
}

// Every process of the tree below root (the browser: its GPU, network,
// audio and renderer processes), each as pid:starttime (a pid that is used
// again is another process), with its own processor seconds so far: each of
// its threads (pid:starttime/tid) where the kernel counts them finely, else
// the process's ticks.
function treeProcesses(root) {
  const children = new Map();
  const info = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      info.set(Number(entry), { key: entry + ':' + fields[19], seconds: (Number(fields[11]) + Number(fields[12])) / ticks });
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch (e) {
      // A process that ended.
    }
  }
  const found = new Map();
  const walk = (pid) => {
    const i = info.get(pid);
    const threads = i ? threadSeconds(pid) : null;
    if (threads && threads.size > 0) for (const [tid, s] of threads) found.set(i.key + '/' + tid, s);
    else if (i) found.set(i.key, i.seconds);
    for (const c of children.get(pid) || []) walk(c);
  };
  walk(root);
  return found;
}

// The processor time of the browser over a window: each process's (each
// thread's) own change, from when the window began (or it started) to the
// last time it was seen, sampled often so that one that ends inside the
// window (a closed page's renderer) still counts what it did there and no
// more.
function browserClock(root) {
  const first = treeProcesses(root);
  const last = new Map(first);
  const sample = () => {
    for (const [key, s] of treeProcesses(root)) {
      if (!first.has(key)) first.set(key, 0);
      last.set(key, s);
    }
  };
  const timer = setInterval(sample, 250);
  return {
    stop() {
      clearInterval(timer);
      sample();
      let seconds = 0;
      for (const [key, s] of last) seconds += s - first.get(key);
      return { seconds, processes: new Set([...last.keys()].map((k) => k.split('/')[0])).size };
    },
  };
}

async function measure(browser, address, ready, what) {
  const page = await browser.newPage();
  await page.goto(address);
  await h.until(page, ready, 30000, what);
  await sleep(1000);
  const probe = () => {
    const p = window.quilvan || window.floor;
    return { frames: p.framesShown, underruns: p.audio ? p.audio.underruns : 0 };
  };
  const stateBefore = await page.evaluate(probe);
  const clock = browserClock(browser.process().pid);
  await sleep(seconds * 1000);
  const used = clock.stop();
  const state = await page.evaluate(probe);
  await page.close();
  return {
    cpu: (100 * used.seconds) / seconds,
    processes: used.processes,
    frames: state.frames - stateBefore.frames,
    underruns: state.underruns - stateBefore.underruns,
  };
}

const kb = (n) => (n / 1024).toFixed(0) + ' KB';
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function figures(name, url, plainUrl) {
  // The measured pages play their sound without a click.
  process.env.QUILVAN_BROWSER = name;
  const browser = await h.launch(['--autoplay-policy=no-user-gesture-required'], { autoplay: true });
  try {
    console.log(`== ${name}`);
    // The picture in common windows.
    for (const [width, height] of only.has('picture') ? [[1920, 955], [1366, 768]] : []) {
      const page = await browser.newPage();
      await page.setViewport({ width, height });
      await page.goto(url + 'index.html?script=measure-menu.txt');
      await h.until(page, () => window.quilvan.live, 30000, 'the card menu');
      const box = await page.$eval('#screen', (e) => e.getBoundingClientRect().height);
      console.log(`picture in a ${width}x${height} window: ${box} px high`);
      await page.close();
    }

    if (name === 'chromium' && only.has('loading')) {
      // Loading over a simulated "Fast 3G", the runtime compressed by the server
      // as most are, then by a server that compresses nothing; the visitor
      // clicks as soon as the first screen is there.
      for (const [server, base] of [['the runtime compressed by the server', url], ['a server that compresses nothing', plainUrl]]) {
        const shown = [], progress = [], frames = [];
        for (let i = 0; i < 3; i++) {
          const page = await browser.newPage();
          await page.emulateNetworkConditions(PredefinedNetworkConditions['Fast 3G']);
          await page.goto(base + 'index.html');
          await h.until(page, () => window.quilvan && !document.getElementById('cover').hidden, 60000, 'the first screen');
          await page.click('#cover');
          await h.until(page, () => window.quilvan.firstFrameAt !== null, 20000, 'the first frame');
          // The bar is part of the page's HTML, moving without a value from the
          // first paint until it counts the first bytes that came; both counted
          // from the HTML's arrival. Nothing can come before the link's latency.
          const t = await page.evaluate(() => {
            const html = performance.getEntriesByType('navigation')[0].responseEnd;
            const paint = performance.getEntriesByName('first-contentful-paint')[0];
            return { frame: window.quilvan.firstFrameAt, shown: paint ? paint.startTime - html : NaN,
              progress: window.quilvan.firstProgressAt - html };
          });
          shown.push(t.shown);
          progress.push(t.progress);
          frames.push(t.frame);
          await page.close();
        }
        const ms = (list) => list.map((f) => f.toFixed(0)).join(', ');
        console.log(`"Fast 3G" (latency ${PredefinedNetworkConditions['Fast 3G'].latency} ms), ${server}: the bar shown, ` +
          `moving, ${median(shown).toFixed(0)} ms after the page's HTML came (${ms(shown)}); its first bytes counted ` +
          `${median(progress).toFixed(0)} ms after (${ms(progress)}); first frame ${median(frames).toFixed(0)} ms after the ` +
          `navigation began (${ms(frames)}); medians of 3`);
      }
    }

    // The sound while the main thread is busy once a second.
    for (const task of only.has('sound') ? [100, 250] : []) {
      const page = await browser.newPage();
      await page.goto(url + 'index.html?tail=vga&script=measure-card.txt');
      await h.until(page, () => window.quilvan.live, 30000, 'the card screen');
      await page.evaluate(() => {
        window.handed = [];
        window.played = [];
        window.quilvan.audioTap = (left) => window.handed.push(left);
        window.quilvan.audioPlayedTap = (left) => window.played.push(left);
      });
      await page.focus('#screen');
      await page.keyboard.press('Digit4');
      await h.until(page, () => window.quilvan.audio && window.quilvan.audio.loudBlocks > 3, 15000, 'music');
      const start = await page.evaluate(() => window.quilvan.audio.underruns);
      await page.evaluate((task, seconds) => new Promise((done) => {
        let n = 0;
        const busy = setInterval(() => {
          const until = performance.now() + task;
          while (performance.now() < until);
          if (++n === seconds) {
            clearInterval(busy);
            done();
          }
        }, 1000);
      }), task, seconds);
      await sleep(500);
      const r = await page.evaluate(() => {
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
        // Quanta of 128 samples that are not what was handed at their place.
        let wrong = 0;
        for (let q = 0; q + 128 <= played.length; q += 128) {
          for (let i = q; i < q + 128; i++)
            if (played[i] !== handed[i]) {
              wrong++;
              break;
            }
        }
        return { quanta: Math.floor(played.length / 128), wrong, underruns: window.quilvan.audio.underruns };
      });
      console.log(`${task} ms main-thread task once a second for ${seconds} s: ${r.wrong} of ${r.quanta} quanta ` +
        `replayed or dropped, ${r.underruns - start} underruns on the audio thread`);
      await page.close();
    }

    // The whole browser's processor time, alternating quilvan and its floors.
    const live = () => window.quilvan.live;
    const floorUp = () => window.floor && (!window.floor.audio || window.floor.audio.played > 0);
    const cases = [
      { what: '640x480 main screen, no input', page: 'index.html?script=measure-menu.txt',
        floor: ['the same Web Audio output only', 'measure-floor.html?audio=44100'] },
      { what: 'plasma', page: 'index.html?script=measure-plasma.txt',
        floor: ['a 320x200 picture at 70 Hz and the same Web Audio output', 'measure-floor.html?picture=70&audio=44100'] },
    ];
    for (const c of only.has('cost') ? cases : []) {
      const ratios = [], ours = [], floors = [];
      for (let r = 0; r < rounds; r++) {
        const runs = [['quilvan', c.page, live], ['floor', c.floor[1], floorUp]];
        if (r % 2 === 0) runs.reverse();
        const got = {};
        for (const [who, address, ready] of runs) got[who] = await measure(browser, url + address, ready, c.what);
        ours.push(got.quilvan);
        floors.push(got.floor);
        ratios.push(got.quilvan.cpu / got.floor.cpu);
        console.log(`  ${c.what}, round ${r + 1} (${r % 2 === 0 ? 'floor' : 'quilvan'} first): quilvan ` +
          `${got.quilvan.cpu.toFixed(1)} % of a core, ${got.quilvan.frames} frames, ${got.quilvan.underruns} underruns; ` +
          `floor ${got.floor.cpu.toFixed(1)} %, ${got.floor.frames} frames; ratio ${ratios[r].toFixed(2)} ` +
          `(${got.quilvan.processes} processes)`);
      }
      const sum = (list) => list.reduce((s, m) => s + m.cpu, 0);
      console.log(`${c.what}: the whole browser ${(sum(ours) / rounds).toFixed(1)} % of a core against ` +
        `${(sum(floors) / rounds).toFixed(1)} % for the floor (${c.floor[0]}): ${(sum(ours) / sum(floors)).toFixed(2)} x over ` +
        `${rounds} alternated rounds (each round ${ratios.map((x) => x.toFixed(2)).join(', ')})`);
    }
  } finally {
    await browser.close();
  }
}

(async () => {
  let raw = 0, gz = 0;
  for (const f of ['quilvan.js', 'quilvan.wasm', 'quilvan-page.js', 'index.html']) {
    const bytes = fs.readFileSync(path.join(site, f));
    raw += bytes.length;
    gz += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  console.log(`runtime (page, JavaScript, WebAssembly): ${kb(raw)} (${raw} bytes), ${kb(gz)} with gzip -9`);
  let diskBytes = 0, wire = 0;
  for (const [name, size] of JSON.parse(fs.readFileSync(path.join(site, 'disk/disk.json'))).files) {
    diskBytes += size;
    const copy = path.join(site, 'disk', name + '.gz');
    wire += fs.existsSync(copy) ? fs.statSync(copy).size : size;
  }
  console.log(`the disk: ${kb(diskBytes)} (${diskBytes} bytes), ${kb(wire)} (${wire} bytes) as the page fetches it (its gzip copies)`);

  const added = {
    'measure-card.txt': 'wait 20\nidle\n',
    'measure-menu.txt': 'wait 20\nidle\nmouse 330 305\nwait 2\nclick left\nwait 270\nwait 830\nwait 440\nidle\n',
    'measure-floor.html': fs.readFileSync(path.join(__dirname, 'floor.html')),
  };
  added['measure-plasma.txt'] = added['measure-menu.txt'] + 'key F3\n';
  for (const [name, text] of Object.entries(added)) fs.writeFileSync(path.join(site, name), text);
  const { server, url } = await h.serve(site, { gzip: true });
  const plain = await h.serve(site);
  try {
    for (const b of browsers) await figures(b, url, plain.url);
    console.log(`each figure over ${seconds} s; load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  } finally {
    server.close();
    plain.server.close();
    for (const name of Object.keys(added)) fs.rmSync(path.join(site, name), { force: true });
  }
})().catch((e) => {
  console.error('measure.js: ' + e.message);
  process.exit(1);
});

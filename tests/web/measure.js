// Figures of the web runtime (not a test): its size, the first frame after
// the page's load, the renderer's processor time on an idle menu and in the
// plasma, and the Web Audio blocks that came too late during the plasma. The
// processor times are printed beside those of a bare page (floor.html) in the
// same browser, on the same canvas, doing only the least the screen needs: the
// same Web Audio output for the idle menu, a 320x200 picture at 70 Hz for the
// plasma (with and without that sound); and split by the renderer's threads.
//
//   node tests/web/measure.js [--seconds N] [--site DIR]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const h = require('./harness.js');

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : fallback;
};
const seconds = Number(option('--seconds', '60'));
const site = path.resolve(option('--site', path.join(__dirname, '../../build-web/demo-site')));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ticks = 100;  // USER_HZ of /proc/PID/task/TID/stat

async function renderers(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  return processInfo.filter((p) => p.type === 'renderer');
}

// Processor time of every renderer's threads, in seconds, by thread name
// (threads of one name added up; one page is open at a time).
function threadTimes(pids) {
  const times = {};
  for (const pid of pids) {
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${pid}/task`);
    } catch (e) {
      continue;
    }
    for (const tid of tasks) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'latin1');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')).replace(/\d+$/, '');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        times[name] = (times[name] || 0) + (Number(fields[11]) + Number(fields[12])) / ticks;
      } catch (e) {
        // A thread that ended.
      }
    }
  }
  return times;
}

async function measure(browser, address, ready, what) {
  const page = await browser.newPage();
  await page.goto(address);
  await h.until(page, ready, 20000, what);
  await sleep(1000);
  const probe = () => {
    const p = window.quilvan || window.floor;
    return { frames: p.framesShown, audio: p.audio && { ...p.audio } };
  };
  const pids = (await renderers(browser)).map((p) => p.id);
  const before = await renderers(browser);
  const threadsBefore = threadTimes(pids);
  const stateBefore = await page.evaluate(probe);
  await sleep(seconds * 1000);
  const after = await renderers(browser);
  const threadsAfter = threadTimes(pids);
  const state = await page.evaluate(probe);
  await page.close();
  const sum = (list) => list.reduce((s, p) => s + p.cpuTime, 0);
  const threads = {};
  for (const [name, t] of Object.entries(threadsAfter)) threads[name] = (100 * (t - (threadsBefore[name] || 0))) / seconds;
  return {
    cpu: (100 * (sum(after) - sum(before))) / seconds,
    threads,
    frames: state.frames - stateBefore.frames,
    audio: state.audio && {
      rate: state.audio.rate,
      blocks: state.audio.blocks - stateBefore.audio.blocks,
      late: state.audio.underruns - stateBefore.audio.underruns,
    },
  };
}

function describe(m) {
  let s = `${m.cpu.toFixed(1)} % of a core, ${m.frames} frames shown`;
  if (m.audio) s += `; Web Audio at ${m.audio.rate} Hz: ${m.audio.blocks} blocks, ${m.audio.late} too late`;
  const busy = Object.entries(m.threads).filter(([, v]) => v >= 0.05).sort((a, b) => b[1] - a[1]);
  s += '\n      by thread: ' + busy.map(([n, v]) => `${n} ${v.toFixed(1)}`).join(', ');
  return s;
}

(async () => {
  const kb = (n) => (n / 1024).toFixed(0) + ' KB';
  let raw = 0, gz = 0;
  for (const f of ['quilvan.js', 'quilvan.wasm', 'quilvan-page.js', 'index.html']) {
    const bytes = fs.readFileSync(path.join(site, f));
    raw += bytes.length;
    gz += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  console.log(`runtime (page, JavaScript, WebAssembly): ${kb(raw)}, ${kb(gz)} with gzip -9`);

  const added = {
    'measure-menu.txt': 'wait 20\nidle\nmouse 330 305\nwait 2\nclick left\nwait 270\nwait 830\nwait 440\nidle\n',
    'measure-floor.html': fs.readFileSync(path.join(__dirname, 'floor.html')),
  };
  added['measure-plasma.txt'] = added['measure-menu.txt'] + 'key F3\n';
  for (const [name, text] of Object.entries(added)) fs.writeFileSync(path.join(site, name), text);
  const { server, url } = await h.serve(site);
  // The measured pages play their sound without a click.
  const browser = await h.launch(['--autoplay-policy=no-user-gesture-required']);
  try {
    const firsts = [];
    for (let i = 0; i < 5; i++) {
      const page = await browser.newPage();
      await page.goto(url + 'index.html');
      await h.until(page, () => window.quilvan.firstFrameAt !== null, 10000, 'the first frame');
      firsts.push(await page.evaluate(() => window.quilvan.firstFrameAt));
      await page.close();
    }
    firsts.sort((a, b) => a - b);
    console.log(`first frame after the page's navigation began: median ${firsts[2].toFixed(0)} ms ` +
      `(${firsts.map((f) => f.toFixed(0)).join(', ')} ms over 5 loads)`);

    const live = () => window.quilvan.live;
    const floorUp = () => window.floor && (!window.floor.audio || window.floor.audio.blocks > 0);
    const cases = [
      {
        what: '640x480 main screen, no input',
        page: ['index.html?script=measure-menu.txt', live],
        floors: [['the same Web Audio output only', 'measure-floor.html?audio=44100']],
      },
      {
        what: 'plasma',
        page: ['index.html?script=measure-plasma.txt', live],
        floors: [
          ['a 320x200 picture at 70 Hz only', 'measure-floor.html?picture=70'],
          ['the picture and the same Web Audio output', 'measure-floor.html?picture=70&audio=44100'],
        ],
      },
    ];
    for (const c of cases) {
      const floors = [];
      for (const [name, address] of c.floors) floors.push([name, await measure(browser, url + address, floorUp, name)]);
      const m = await measure(browser, url + c.page[0], c.page[1], c.what);
      console.log(`${c.what}: renderer ${describe(m)}`);
      for (const [name, f] of floors) {
        console.log(`  floor, ${name}: ${describe(f)}`);
        console.log(`  quilvan / floor: ${(m.cpu / f.cpu).toFixed(2)}`);
      }
    }
    console.log(`over ${seconds} s each; load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  } finally {
    await browser.close();
    server.close();
    for (const name of Object.keys(added)) fs.rmSync(path.join(site, name), { force: true });
  }
})().catch((e) => {
  console.error('measure.js: ' + e.message);
  process.exit(1);
});

// Figures of the web runtime (not a test): its size, the first frame after
// the page's load, the renderer's processor time on an idle menu and in the
// plasma, and the Web Audio blocks that came too late during the plasma.
//
//   node tests/web/measure.js [--seconds N] [--site DIR]
'use strict';
const fs = require('fs');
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

async function rendererCpu(browser) {
  // Every renderer's processor time, in seconds (one page is open at a time).
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  return processInfo.filter((p) => p.type === 'renderer').reduce((s, p) => s + p.cpuTime, 0);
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

  const scripts = {
    'measure-menu.txt': 'wait 20\nidle\nmouse 330 305\nwait 2\nclick left\nwait 270\nwait 830\nwait 440\nidle\n',
  };
  scripts['measure-plasma.txt'] = scripts['measure-menu.txt'] + 'key F3\n';
  for (const [name, text] of Object.entries(scripts)) fs.writeFileSync(path.join(site, name), text);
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

    for (const [what, script] of [['640x480 main screen, no input', 'measure-menu.txt'], ['plasma', 'measure-plasma.txt']]) {
      const page = await browser.newPage();
      await page.goto(url + 'index.html?script=' + script);
      await h.until(page, () => window.quilvan.live, 20000, what);
      await sleep(1000);
      const before = await rendererCpu(browser);
      const audioBefore = await page.evaluate(() => ({ ...window.quilvan.audio }));
      const framesBefore = await page.evaluate(() => window.quilvan.framesShown);
      await sleep(seconds * 1000);
      const cpu = (await rendererCpu(browser)) - before;
      const audio = await page.evaluate(() => ({ ...window.quilvan.audio }));
      const frames = (await page.evaluate(() => window.quilvan.framesShown)) - framesBefore;
      console.log(`${what}: renderer ${(100 * cpu / seconds).toFixed(1)} % of a core over ${seconds} s, ` +
        `${frames} frames shown; Web Audio at ${audio.rate} Hz: ${audio.blocks - audioBefore.blocks} blocks, ` +
        `${audio.underruns - audioBefore.underruns} too late`);
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
    for (const name of Object.keys(scripts)) fs.rmSync(path.join(site, name), { force: true });
  }
})().catch((e) => {
  console.error('measure.js: ' + e.message);
  process.exit(1);
});

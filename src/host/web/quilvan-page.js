// The page around the musicdisk: reads its address, loads the disk's files
// into the memory file system with a progress bar, shows the frames on the
// canvas, passes the keyboard and mouse on, plays the sound through Web
// Audio and keeps the clock stopped while the tab is hidden.
(function () {
  'use strict';
  const page = {
    shots: [],
    exitCode: null,
    firstFrameAt: null,
    framesShown: 0,
    audio: null,
    messages: [],
    // Whether the page's input reaches the program: from the start, or once
    // the script of the address is used up.
    live: false,
  };
  window.quilvan = page;
  // The runtime ends the program by throwing its exit status through the page.
  window.addEventListener('error', (e) => {
    if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
  });

  const messagesEl = document.getElementById('messages');
  const statusEl = document.getElementById('status');
  const progressEl = document.getElementById('progress');
  const shotsEl = document.getElementById('shots');
  const canvas = document.getElementById('screen');
  // A desynchronized canvas goes to the screen by itself, without a new frame
  // of the whole page each time: about half of what a picture at 70 Hz costs.
  const context2d = canvas.getContext('2d', { alpha: false, desynchronized: true });

  function message(line) {
    page.messages.push(line);
    messagesEl.textContent += line + '\n';
    messagesEl.hidden = false;
  }

  // --- The address -------------------------------------------------------
  // Nothing from the address is ever used as a path outside the site: a disk
  // is a directory of the site and a script a file of it, both named by plain
  // relative names.
  const params = new URLSearchParams(location.search);
  function siteName(value) {
    if (value.length === 0 || value.length > 200) return false;
    if (/[^A-Za-z0-9._\-\/]/.test(value)) return false;
    if (value.startsWith('/') || value.endsWith('/')) return false;
    return value.split('/').every((part) => part !== '' && part !== '.' && part !== '..');
  }
  const disk = params.has('disk') ? params.get('disk') : 'disk';
  const script = params.get('script');
  const tail = (params.get('tail') || '').split(/\s+/).filter((w) => w.length > 0);
  let scale = 0;
  if (params.has('scale')) {
    scale = parseInt(params.get('scale'), 10);
    if (!(scale >= 1 && scale <= 8)) scale = 0;
  }

  function running() {
    return window.Module !== undefined && Module.calledRun && page.exitCode === null;
  }

  // --- The picture -----------------------------------------------------------
  // Every mode fills the same 4:3 picture; the browser scales the canvas with
  // nearest-neighbour sampling.
  function layout() {
    let s = scale;
    if (!s) {
      s = Math.floor(Math.min(window.innerWidth / 640, (window.innerHeight - 40) / 480));
      if (s < 1) s = 1;
    }
    canvas.style.width = 640 * s + 'px';
    canvas.style.height = 480 * s + 'px';
  }
  layout();
  window.addEventListener('resize', layout);

  // The program presents at its card's refresh (70 Hz in the low mode); each
  // frame goes onto the canvas as it is presented, straight from the
  // program's memory, which the frame's picture is made in: a desynchronized
  // canvas shows it at the next display frame without the page drawing one.
  let image = null;
  page.present = function (rgba, width, height) {
    if (!image || image.data.buffer !== rgba.buffer || image.data.byteOffset !== rgba.byteOffset ||
        image.width !== width || image.height !== height)
      image = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4), width, height);
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    context2d.putImageData(image, 0, 0);
    page.framesShown++;
    // Milliseconds since the page's navigation began.
    if (page.firstFrameAt === null) page.firstFrameAt = performance.now();
  };

  // --- The clock -------------------------------------------------------------
  // Time stands still while the tab is hidden, so the musicdisk picks up where
  // it was; its waits are not woken before the tab is shown again.
  let hiddenTotal = 0;
  let hiddenAt = document.hidden ? performance.now() : null;
  page.now = function () {
    return (hiddenAt !== null ? hiddenAt : performance.now()) - hiddenTotal;
  };
  let waiter = null;
  const turn = new MessageChannel();
  turn.port1.onmessage = () => wake();
  function wake() {
    const w = waiter;
    if (!w) return;
    waiter = null;
    page.waitingForInputSince = null;
    if (w.timer !== null) clearTimeout(w.timer);
    w.wakeUp();
  }
  function arm(w) {
    w.timer = null;
    if (hiddenAt !== null || w.due === null) return;
    const left = w.due - page.now();
    if (left <= 0) turn.port2.postMessage(0);
    // A timer's milliseconds are whole ones, and it never fires before them.
    else w.timer = setTimeout(wake, Math.ceil(left));
  }
  // A negative wait has no end but input. Since when the musicdisk has been
  // waiting so, with nothing else due, is kept for the test harness: it is
  // what a script's `idle` waits for.
  page.waitingForInputSince = null;
  page.wait = function (milliseconds, wakeOnInput, wakeUp) {
    const due = milliseconds < 0 ? null : page.now() + milliseconds;
    page.waitingForInputSince = due === null && wakeOnInput ? page.now() : null;
    waiter = { due: due, wakeOnInput: wakeOnInput, wakeUp: wakeUp, timer: null };
    arm(waiter);
  };
  function inputArrived() {
    if (waiter && waiter.wakeOnInput) wake();
  }
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      if (hiddenAt === null) hiddenAt = performance.now();
      if (waiter && waiter.timer !== null) clearTimeout(waiter.timer);
      if (audio) audio.context.suspend();
    } else {
      if (hiddenAt !== null) hiddenTotal += performance.now() - hiddenAt;
      hiddenAt = null;
      if (waiter) arm(waiter);
      if (audio && activated && !audio.resting) audio.context.resume();
    }
  });

  // --- The Media Session -----------------------------------------------------
  // The browser's media controls (a phone's lock screen, the desktop's media
  // keys) show the song and the disk, and their actions reach the musicdisk
  // as the inputs a person would give; an action the screen that is up does
  // not take has no handler. page.mediaActions keeps the handlers for the
  // tests, which cannot press a media key.
  const mediaRequests = { playpause: 0, play: 1, pause: 2, nexttrack: 3, previoustrack: 4 };
  const diskName = disk.replace(/\/+$/, '').split('/').pop() || document.title;
  let mediaArtwork = [];
  page.mediaActions = {};
  page.mediaState = null;
  page.media = function (m) {
    page.mediaState = m;
    const session = navigator.mediaSession;
    if (!session) return;
    session.metadata = m.playing
      ? new MediaMetadata({ title: m.title, artist: m.comment, album: m.album || diskName, artwork: mediaArtwork })
      : null;
    session.playbackState = !m.playing ? 'none' : m.paused ? 'paused' : 'playing';
    const allowed = { play: m.canPlayPause && m.paused, pause: m.canPlayPause && !m.paused,
      nexttrack: m.canNext, previoustrack: m.canPrevious };
    for (const action of Object.keys(allowed)) {
      const handler = allowed[action] ? () => {
        Module._quilvan_web_media(mediaRequests[action]);
        inputArrived();
      } : null;
      if (handler) page.mediaActions[action] = handler;
      else delete page.mediaActions[action];
      try {
        session.setActionHandler(action, handler);
      } catch (e) {
        // An action this browser does not know.
      }
    }
  };
  page.mediaArt = function (rgb, width, height) {
    const art = document.createElement('canvas');
    art.width = width;
    art.height = height;
    const context = art.getContext('2d');
    const image = context.createImageData(width, height);
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      image.data[j] = rgb[i];
      image.data[j + 1] = rgb[i + 1];
      image.data[j + 2] = rgb[i + 2];
      image.data[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
    art.toBlob((blob) => {
      if (!blob) return;
      mediaArtwork = [{ src: URL.createObjectURL(blob), sizes: width + 'x' + height, type: 'image/png' }];
      if (page.mediaState) page.media(page.mediaState);
    }, 'image/png');
  };

  // --- Sound -----------------------------------------------------------------
  // Browsers let a page sound only after a click or a key; the musicdisk asks
  // for one at its sound-card menu anyway.
  let audio = null;
  let activated = false;
  function activate() {
    activated = true;
    if (audio && audio.context.state === 'suspended' && hiddenAt === null && !audio.resting)
      audio.context.resume();
  }
  page.openAudio = function (rate, channels, blockFrames) {
    page.closeAudio();
    let context;
    try {
      // The block of the audio callback makes most of the delay anyway: the
      // larger buffer of 'playback' adds some 13 ms and wakes the browser's
      // audio thread half as often.
      context = new AudioContext({ sampleRate: rate, latencyHint: 'playback' });
    } catch (e) {
      message('quilvan: the browser cannot play sound at ' + rate + ' Hz: ' + e.message);
      return false;
    }
    const node = context.createScriptProcessor(blockFrames, 0, 2);
    const stats = { rate: context.sampleRate, channels: channels, blocks: 0, underruns: 0, peak: 0, loudBlocks: 0 };
    node.onaudioprocess = (e) => {
      const out = e.outputBuffer;
      const frames = out.length;
      // A block handed over after its time to play has come is one the
      // listener heard as a gap.
      if (stats.blocks > 0 && e.playbackTime < context.currentTime) stats.underruns++;
      stats.blocks++;
      const ptr = Module._quilvan_web_audio_pull(frames) >> 2;
      const left = Module.HEAPF32.subarray(ptr, ptr + frames);
      const right = Module.HEAPF32.subarray(ptr + frames, ptr + 2 * frames);
      out.copyToChannel(left, 0);
      out.copyToChannel(right, 1);
      let peak = 0;
      for (let i = 0; i < frames; i++) {
        const v = Math.abs(left[i]);
        if (v > peak) peak = v;
      }
      if (peak > 0.01) stats.loudBlocks++;
      if (peak > stats.peak) stats.peak = peak;
    };
    node.connect(context.destination);
    audio = { context: context, node: node, stats: stats };
    page.audio = stats;
    // Before the first click or key the browser itself keeps it suspended;
    // after one, a context made later may still need the word.
    stats.state = context.state;
    context.onstatechange = () => (stats.state = context.state);
    if (hiddenAt !== null) context.suspend();
    else if (activated && context.state === 'suspended') context.resume();
    return true;
  };
  // While the music is paused the musicdisk gives nothing but silence: the
  // context rests (asks for no blocks) until the music goes on.
  page.restAudio = function (rest) {
    if (!audio) return;
    audio.resting = rest;
    audio.stats.resting = rest;
    if (rest) audio.context.suspend();
    else if (activated && hiddenAt === null) audio.context.resume();
  };
  // Milliseconds the browser's output holds before a sample is heard.
  page.audioLatency = function () {
    if (!audio) return 0;
    return 1000 * ((audio.context.baseLatency || 0) + (audio.context.outputLatency || 0));
  };
  page.closeAudio = function () {
    if (!audio) return;
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
    audio.context.close();
    audio = null;
  };

  // --- Input -----------------------------------------------------------------
  let leftAlt = false;
  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey && leftAlt ? 4 : 0) |
      (e.getModifierState('CapsLock') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
  }
  function key(e, down) {
    activate();
    // F11 and F12 stay the browser's (full screen, its tools).
    if (e.code === 'F11' || e.code === 'F12' || e.metaKey || !running()) return;
    if (e.code === 'AltLeft') leftAlt = down;
    // No ccall: the program is asleep, and ccall would wait for it to wake.
    const buffer = Module._quilvan_web_code_buffer();
    const code = e.code.slice(0, 31);
    for (let i = 0; i < code.length; i++) Module.HEAPU8[buffer + i] = code.charCodeAt(i) & 127;
    Module.HEAPU8[buffer + code.length] = 0;
    const usage = Module._quilvan_web_usage(buffer);
    if (!usage) return;
    e.preventDefault();
    const one = e.key.length === 1 ? e.key.charCodeAt(0) : 0;
    const character = one >= 32 && one < 127 ? one : 0;
    const symbol = character ? String.fromCharCode(character).toLowerCase().charCodeAt(0) : 0;
    Module._quilvan_web_key(down ? 1 : 0, usage, symbol, character, modifiers(e));
    inputArrived();
  }
  window.addEventListener('keydown', (e) => key(e, true));
  window.addEventListener('keyup', (e) => key(e, false));
  function pointer(e) {
    const r = canvas.getBoundingClientRect();
    Module._quilvan_web_pointer(e.clientX - r.left, e.clientY - r.top, r.width, r.height);
  }
  function button(e, down) {
    const b = e.button === 0 ? 1 : e.button === 2 ? 2 : 0;
    if (!b || !running()) return;
    pointer(e);
    Module._quilvan_web_button(down ? 1 : 0, b);
    inputArrived();
  }
  canvas.addEventListener('mousemove', (e) => {
    if (!running()) return;
    pointer(e);
    inputArrived();
  });
  canvas.addEventListener('mousedown', (e) => {
    activate();
    canvas.focus();
    e.preventDefault();
    button(e, true);
  });
  window.addEventListener('mouseup', (e) => button(e, false));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // --- Screenshots -----------------------------------------------------------
  // A script's shot is kept for whoever reads the page and offered as a PNG.
  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    let crc = 0xffffffff;
    for (let i = 4; i < 8 + data.length; i++) crc = crcTable[(crc ^ out[i]) & 255] ^ (crc >>> 8);
    view.setUint32(8 + data.length, (crc ^ 0xffffffff) >>> 0);
    return out;
  }
  async function encodePng(shot) {
    const bpp = shot.indexed ? 1 : 3;
    const raw = new Uint8Array((shot.width * bpp + 1) * shot.height);
    for (let y = 0; y < shot.height; y++)
      raw.set(shot.pixels.subarray(y * shot.width * bpp, (y + 1) * shot.width * bpp), y * (shot.width * bpp + 1) + 1);
    const zipped = new Uint8Array(await new Response(new Blob([raw]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer());
    const header = new Uint8Array(13);
    const hv = new DataView(header.buffer);
    hv.setUint32(0, shot.width);
    hv.setUint32(4, shot.height);
    header[8] = 8;
    header[9] = shot.indexed ? 3 : 2;
    const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header)];
    if (shot.indexed) parts.push(chunk('PLTE', shot.palette));
    parts.push(chunk('IDAT', zipped), chunk('IEND', new Uint8Array(0)));
    return new Blob(parts, { type: 'image/png' });
  }
  page.shot = function (shot) {
    page.shots.push(shot);
    if (shot.name.startsWith('.')) return;
    encodePng(shot).then((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = shot.name.replace(/^.*\//, '');
      a.textContent = a.download;
      shotsEl.appendChild(a);
      shotsEl.hidden = false;
    });
  };
  // The frame as it is now, as a screenshot (for a test harness).
  page.frame = function () {
    if (!running()) return null;
    if (!Module._quilvan_web_frame()) return null;
    return page.shots.pop();
  };

  // --- Loading ---------------------------------------------------------------
  function plainFileName(name) {
    return typeof name === 'string' && name.length > 0 && name.length <= 64 &&
      !/[\/\\\x00-\x1f\x7f]/.test(name) && name !== '.' && name !== '..';
  }
  async function fetchBytes(url, onProgress) {
    const response = await fetch(url, { cache: 'no-cache' });
    if (!response.ok) return null;
    if (!response.body) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const parts = [];
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      length += value.length;
      onProgress(value.length);
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const p of parts) {
      bytes.set(p, at);
      at += p.length;
    }
    return bytes;
  }

  async function load() {
    const files = [];
    let scriptText = null;
    if (siteName(disk)) {
      let list = [];
      try {
        const response = await fetch(disk + '/disk.json', { cache: 'no-cache' });
        if (response.ok) list = (await response.json()).files || [];
      } catch (e) {
        list = [];
      }
      list = list.filter((f) => Array.isArray(f) && plainFileName(f[0]));
      const total = list.reduce((sum, f) => sum + (Number(f[1]) || 0), 0);
      let loaded = 0;
      progressEl.max = total || 1;
      for (const [name] of list) {
        statusEl.textContent = 'Loading ' + name + ' …';
        const bytes = await fetchBytes(disk + '/' + name, (n) => {
          loaded += n;
          progressEl.value = Math.min(loaded, progressEl.max);
        });
        if (bytes) files.push([name, bytes]);
      }
    } else {
      message('quilvan: disk "' + disk + '": not a directory of this site');
      statusEl.textContent = '';
      return;
    }
    if (script !== null) {
      if (!siteName(script)) {
        message('quilvan: script "' + script + '": not a file of this site');
        statusEl.textContent = '';
        return;
      }
      const bytes = await fetchBytes(script, () => {});
      if (bytes) scriptText = bytes;
    }
    progressEl.hidden = true;
    statusEl.textContent = '';
    start(files, scriptText);
  }

  let lastLine = '';
  function start(files, scriptBytes) {
    const args = ['--data', '/disk'];
    if (script !== null) args.push('--script', '/' + script.replace(/^.*\//, ''));
    args.push('--', ...tail);
    page.live = script === null;
    window.Module = {
      canvas: canvas,
      arguments: args,
      quilvanPage: page,
      noInitialRun: false,
      preRun: [
        function () {
          FS.mkdir('/disk');
          for (const [name, bytes] of files) FS.writeFile('/disk/' + name, bytes);
          if (scriptBytes) FS.writeFile('/' + script.replace(/^.*\//, ''), scriptBytes);
        },
      ],
      print: function (line) {
        if (line.trim() !== '') lastLine = line;
        console.log(line);
      },
      printErr: function (line) {
        console.warn(line);
        message(line);
      },
      onExit: function (code) {
        page.exitCode = code;
        page.closeAudio();
        // A fatal message of the musicdisk is its last line on the text screen.
        if (code === 1 && lastLine) message(lastLine);
        statusEl.textContent = 'quilvan has ended (exit code ' + code + ').';
      },
      onAbort: function (what) {
        page.exitCode = 2;
        message('quilvan: internal error: ' + what);
      },
    };
    const s = document.createElement('script');
    s.src = 'quilvan.js';
    s.onerror = () => message('quilvan: the runtime quilvan.js could not be loaded');
    document.body.appendChild(s);
  }
  load().catch((e) => message('quilvan: ' + e.message));
})();

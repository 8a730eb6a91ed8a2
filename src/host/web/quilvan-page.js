// The page around the musicdisk: reads its address, loads the runtime and the
// disk's files together behind one progress bar, waits for the visitor's
// first click or key (browsers let a page sound only after one), shows the
// frames on the canvas as large as the window allows with crisp pixels,
// passes the keyboard, mouse and touches on, plays the sound through an
// AudioWorklet kept ahead of the output, keeps the clock stopped while the
// tab is hidden, and offers to play again when the program has ended.
(function () {
  'use strict';
  const page = {
    shots: [],
    exitCode: null,
    firstFrameAt: null,
    firstProgressAt: null,
    framesShown: 0,
    audio: null,
    messages: [],
    // Whether the page's input reaches the program: from the start, or once
    // the script of the address is used up.
    live: false,
    // How many times the program has been started on this page, and how many
    // key presses it was given.
    runs: 0,
    keysSent: 0,
    // Set (for example by a test) to a function that is given every block of
    // sound handed to the output, as planar left and right samples.
    audioTap: null,
    // Set (for example by a test) to a function that is given a line for
    // every frame the program presents: "MODE FRAME HASH", as --frame-log
    // writes them.
    frameTap: null,
  };
  window.quilvan = page;
  // The runtime ends the program by throwing its exit status through the page.
  window.addEventListener('error', (e) => {
    if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
  });
  window.addEventListener('unhandledrejection', (e) => {
    if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
  });

  const messagesEl = document.getElementById('messages');
  const statusEl = document.getElementById('status');
  const progressEl = document.getElementById('progress');
  const shotsEl = document.getElementById('shots');
  const stage = document.getElementById('stage');
  const cover = document.getElementById('cover');
  const bar = document.getElementById('bar');
  const keysEl = document.getElementById('keys');
  const fullscreenButton = document.getElementById('fullscreen');
  const muteButton = document.getElementById('mute');
  const canvas = document.getElementById('screen');
  // Not a desynchronized canvas, though it would reach the screen without a
  // new frame of the whole page: Chromium then shows parts of the picture
  // blurred at times where the canvas is scaled by a step that is not whole.
  const context2d = canvas.getContext('2d', { alpha: false });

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
  // With "fast", a script runs as fast as the browser goes, without sound
  // (for screenshots); without it the page sounds it at the pace it plays.
  const fastScript = params.has('fast');
  const tail = (params.get('tail') || '').split(/\s+/).filter((w) => w.length > 0);
  let scale = 0;
  if (params.has('scale')) {
    scale = parseInt(params.get('scale'), 10);
    if (!(scale >= 1 && scale <= 8)) scale = 0;
  }
  // A URL of the site for a relative name: every part percent-encoded, so a
  // file called "track#1.mod" or "%2e%2e%2fx" is asked for as itself.
  function siteUrl(...parts) {
    return parts.map((p) => p.split('/').map(encodeURIComponent).join('/')).join('/');
  }

  let runtime = null;  // the running program's module, while it runs
  function running() {
    return runtime !== null && page.exitCode === null;
  }

  // --- The picture -----------------------------------------------------------
  // Every mode fills the same 4:3 picture, as large as the page's box allows
  // but never below one device pixel per pixel of 640x480 (the page scrolls
  // then). It is placed on whole device pixels. Where its size is a whole
  // multiple of the mode, the browser scales the canvas nearest-neighbour;
  // elsewhere the frame is drawn nearest-neighbour at the next whole multiple
  // and the browser's smooth scaling takes it down the last step, so every
  // pixel edge is blurred by at most one device pixel and all pixels are as wide.
  const shown = { width: 640, height: 480 };  // the mode's frame
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d', { alpha: false });
  let exact = true;
  let image = null;
  let fullscreen = false;
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const around = fullscreen ? 0 : bar.offsetHeight + (keysEl.hidden ? 0 : keysEl.offsetHeight);
    const boxWidth = document.documentElement.clientWidth;
    const boxHeight = Math.max(0, window.innerHeight - around);
    let w, h;  // device pixels, 4:3
    if (scale) {
      w = Math.round(640 * scale * dpr);
      h = Math.round(480 * scale * dpr);
    } else {
      const k = Math.max(160, Math.floor(Math.min((boxWidth * dpr) / 4, (boxHeight * dpr) / 3)));
      w = 4 * k;
      h = 3 * k;
    }
    const stageWidth = Math.max(boxWidth, Math.ceil(w / dpr));
    const stageHeight = Math.max(boxHeight, Math.ceil(h / dpr));
    stage.style.width = fullscreen ? '' : stageWidth + 'px';
    stage.style.height = fullscreen ? '' : stageHeight + 'px';
    const areaWidth = fullscreen ? window.innerWidth : stageWidth;
    const areaHeight = fullscreen ? window.innerHeight : stageHeight;
    canvas.style.left = Math.max(0, Math.floor((areaWidth * dpr - w) / 2)) / dpr + 'px';
    canvas.style.top = Math.max(0, Math.floor((areaHeight * dpr - h) / 2)) / dpr + 'px';
    canvas.style.width = w / dpr + 'px';
    canvas.style.height = h / dpr + 'px';
    exact = w % shown.width === 0 && h % shown.height === 0;
    const backingWidth = exact ? shown.width : Math.ceil(w / shown.width) * shown.width;
    const backingHeight = exact ? shown.height : Math.ceil(h / shown.height) * shown.height;
    canvas.classList.toggle('exact', exact);
    if (canvas.width !== backingWidth || canvas.height !== backingHeight) {
      canvas.width = backingWidth;
      canvas.height = backingHeight;
      context2d.imageSmoothingEnabled = false;
      draw();
    }
    page.layout = { width: w, height: h, dpr: dpr, exact: exact, backing: [backingWidth, backingHeight] };
  }
  function draw() {
    if (!image || image.data.byteLength === 0) return;
    if (exact) {
      context2d.putImageData(image, 0, 0);
    } else {
      sourceContext.putImageData(image, 0, 0);
      context2d.drawImage(source, 0, 0, canvas.width, canvas.height);
    }
  }
  window.addEventListener('resize', layout);
  // A change of zoom changes devicePixelRatio without always resizing the window.
  function watchRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      layout();
      watchRatio();
    }, { once: true });
  }
  watchRatio();

  // The program presents at its card's refresh (70 Hz in the low mode); each
  // frame goes onto the canvas as it is presented, straight from the
  // program's memory, which the frame's picture is made in; the browser shows
  // it at its next display frame.
  page.present = function (rgba, width, height) {
    if (!image || image.data.buffer !== rgba.buffer || image.data.byteOffset !== rgba.byteOffset ||
        image.width !== width || image.height !== height)
      image = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4), width, height);
    if (shown.width !== width || shown.height !== height) {
      framesAre(width, height);
      shown.width = width;
      shown.height = height;
      source.width = width;
      source.height = height;
      layout();
    }
    draw();
    page.framesShown++;
    // Milliseconds since the page's navigation began.
    if (page.firstFrameAt === null) page.firstFrameAt = performance.now();
  };

  fullscreenButton.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch((e) => message('quilvan: full screen: ' + e.message));
    canvas.focus();
  });
  document.addEventListener('fullscreenchange', () => {
    fullscreen = document.fullscreenElement === stage;
    fullscreenButton.textContent = fullscreen ? 'Leave full screen' : 'Full screen';
    layout();
  });
  if (!document.fullscreenEnabled) fullscreenButton.hidden = true;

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
    // With no end and no input to wake it, the program waits for a file of
    // the disk still being fetched: its arrival (or failure) wakes it.
    waiter = { due: due, wakeOnInput: wakeOnInput, wakeUp: wakeUp, timer: null, forFile: due === null && !wakeOnInput };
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
        if (!running()) return;
        runtime._quilvan_web_media(mediaRequests[action]);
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
  // The sound kit mixes on the page's thread; the output runs on the browser's
  // audio thread. Between them a queue that the page keeps some 400 ms ahead
  // of the output: a page busy for a quarter of a second still finds the
  // output fed when it comes back, and the output never repeats or skips a
  // sample. The audio thread counts every quantum it could not fill.
  const kAhead = 0.4;       // seconds the page keeps queued
  const kBlock = 0.046;     // seconds mixed at a time (and the output's report period)
  const outputSource = `
    class QuilvanOutput extends AudioWorkletProcessor {
      constructor(options) {
        super();
        this.queue = [];
        this.at = 0;
        this.played = 0;
        this.underruns = 0;
        this.started = false;
        this.reportEvery = options.processorOptions.reportEvery;
        this.sinceReport = 0;
        this.tap = options.processorOptions.tap;
        this.port.onmessage = (e) => {
          if (e.data === 'close') { this.closed = true; return; }
          this.queue.push(e.data);
          this.started = true;
        };
      }
      process(inputs, outputs) {
        if (this.closed) return false;
        const out = outputs[0];
        const n = out[0].length;
        let filled = 0;
        while (filled < n && this.queue.length > 0) {
          const block = this.queue[0];
          const take = Math.min(n - filled, block[0].length - this.at);
          for (let c = 0; c < out.length; c++)
            out[c].set(block[Math.min(c, block.length - 1)].subarray(this.at, this.at + take), filled);
          filled += take;
          this.at += take;
          if (this.at === block[0].length) { this.queue.shift(); this.at = 0; }
        }
        if (filled < n) {
          for (let c = 0; c < out.length; c++) out[c].fill(0, filled);
          if (this.started) this.underruns++;
        }
        this.played += filled;
        if (this.tap && filled > 0) this.port.postMessage({ tap: out.map((ch) => ch.slice(0, filled)) });
        this.sinceReport += n;
        if (this.sinceReport >= this.reportEvery) {
          this.sinceReport = 0;
          this.port.postMessage({ played: this.played, underruns: this.underruns });
        }
        return true;
      }
    }
    registerProcessor('quilvan-output', QuilvanOutput);`;
  const outputModule = URL.createObjectURL(new Blob([outputSource], { type: 'text/javascript' }));
  let audio = null;
  let activated = false;
  let muted = false;
  function activate() {
    activated = true;
    if (audio && audio.context.state === 'suspended' && hiddenAt === null && !audio.resting)
      audio.context.resume();
  }
  muteButton.addEventListener('click', () => {
    muted = !muted;
    muteButton.textContent = muted ? 'Sound on' : 'Mute';
    muteButton.setAttribute('aria-pressed', muted ? 'true' : 'false');
    if (audio) audio.gain.gain.value = muted ? 0 : 1;
    canvas.focus();
  });
  // Mixes one block from the sound kit and hands it to the output.
  function mixBlock(a) {
    const frames = a.block;
    const ptr = runtime._quilvan_web_audio_pull(frames) >> 2;
    const heap = runtime.HEAPF32;
    return handed(a, heap.slice(ptr, ptr + frames), heap.slice(ptr + frames, ptr + 2 * frames));
  }
  // A block on its way to the output: counted, and copied to a tap.
  function handed(a, left, right) {
    const frames = left.length;
    let peak = 0;
    for (let i = 0; i < frames; i++) {
      const v = Math.abs(left[i]);
      if (v > peak) peak = v;
    }
    const stats = a.stats;
    if (peak > 0.01) stats.loudBlocks++;
    if (peak > stats.peak) stats.peak = peak;
    stats.blocks++;
    // The output is handed these blocks themselves; a tap keeps copies.
    if (page.audioTap) page.audioTap(left.slice(), right.slice());
    return [left, right];
  }
  function topUp(a) {
    if (a !== audio || a.fed || !a.node || a.context.state !== 'running' || !running()) return;
    while (a.handed - a.stats.played < a.ahead) {
      const block = mixBlock(a);
      a.node.port.postMessage(block, [block[0].buffer, block[1].buffer]);
      a.handed += a.block;
    }
  }
  // During a script the program mixes on its own clock and hands the page
  // every block (handAudio), holding itself back while the output has more
  // than its queue's worth (audioOver). A browser that will not let the page
  // sound gets nothing: the tour then runs at its own speed, silent.
  const kStartGrace = 2000;  // ms a new output may take to start by itself
  function maySound(a) {
    if (a.context.state === 'running') a.ran = true;
    if (a.ran) return true;
    if (typeof navigator.getAutoplayPolicy === 'function') {
      try {
        return navigator.getAutoplayPolicy(a.context) === 'allowed';
      } catch (e) {
        // A browser that knows the call but not for a context.
      }
    }
    return page.now() - a.openedAt < kStartGrace;
  }
  function handOn(a, block) {
    // Counted first: a block posted to the worklet is its, and empty here.
    a.handed += block[0].length;
    if (a.node.port) a.node.port.postMessage(block, [block[0].buffer, block[1].buffer]);
    else a.queue.push(block);
  }
  function dropPending(a) {
    for (const block of a.pending) a.stats.dropped += block[0].length;
    a.pending = [];
  }
  page.handAudio = function (left, right) {
    const a = audio;
    if (!a || !a.fed) return;
    if (!maySound(a)) {
      dropPending(a);
      a.stats.dropped += left.length;
      return;
    }
    if (!a.node) {
      a.pending.push([left, right]);
      return;
    }
    handOn(a, handed(a, left, right));
  };
  page.audioOver = function () {
    const a = audio;
    if (!a || !a.fed) return 0;
    if (!maySound(a)) {
      dropPending(a);
      return 0;
    }
    let queued = a.handed - a.stats.played;
    for (const block of a.pending) queued += block[0].length;
    return queued > a.ahead ? (1000 * (queued - a.ahead)) / a.context.sampleRate : 0;
  };
  function handPending(a) {
    const pending = a.pending;
    a.pending = [];
    for (const [left, right] of pending) handOn(a, handed(a, left, right));
  }
  page.openAudio = function (rate, channels, blockFrames, fed) {
    page.closeAudio();
    if (fed && fastScript) return false;
    let context;
    try {
      context = new AudioContext({ sampleRate: rate, latencyHint: 'playback' });
    } catch (e) {
      message('quilvan: the browser cannot play sound at ' + rate + ' Hz: ' + e.message);
      return false;
    }
    const block = Math.max(128, Math.round((kBlock * rate) / 128) * 128);
    const stats = { rate: context.sampleRate, channels: channels, blocks: 0, underruns: 0, played: 0, peak: 0,
      loudBlocks: 0, worklet: !!context.audioWorklet, fed: !!fed, dropped: 0 };
    const gain = context.createGain();
    gain.gain.value = muted ? 0 : 1;
    gain.connect(context.destination);
    const a = { context: context, gain: gain, node: null, stats: stats, block: block, handed: 0,
      ahead: Math.ceil((kAhead * rate) / block) * block, resting: false, fed: !!fed, pending: [], queue: [],
      ran: false, openedAt: page.now() };
    audio = a;
    page.audio = stats;
    if (context.audioWorklet) {
      context.audioWorklet.addModule(outputModule).then(() => {
        if (audio !== a) return;
        const tap = !!page.audioTap;
        const node = new AudioWorkletNode(context, 'quilvan-output', {
          numberOfInputs: 0, outputChannelCount: [2],
          processorOptions: { reportEvery: block, tap: tap },
        });
        node.port.onmessage = (e) => {
          if (e.data.tap) {
            if (page.audioPlayedTap) page.audioPlayedTap(e.data.tap[0], e.data.tap[1]);
            return;
          }
          stats.played = e.data.played;
          stats.underruns = e.data.underruns;
          topUp(a);
        };
        node.connect(gain);
        a.node = node;
        handPending(a);
        topUp(a);
      }, (e) => message('quilvan: the browser cannot play sound: ' + e.message));
    } else {
      // Without a secure origin (https, or this machine) there is no worklet:
      // the page's own callback asks for blocks as the output needs them.
      const node = context.createScriptProcessor(2048, 0, 2);
      node.onaudioprocess = (e) => {
        if (!running()) return;
        const frames = e.outputBuffer.length;
        if (a.fed) {
          // What the program handed, as far as it goes; silence after.
          const out = [e.outputBuffer.getChannelData(0), e.outputBuffer.getChannelData(1)];
          let filled = 0;
          while (filled < frames && a.queue.length > 0) {
            const block = a.queue[0];
            const take = Math.min(frames - filled, block[0].length - (a.queueAt || 0));
            for (let c = 0; c < 2; c++) out[c].set(block[c].subarray(a.queueAt || 0, (a.queueAt || 0) + take), filled);
            filled += take;
            a.queueAt = (a.queueAt || 0) + take;
            if (a.queueAt === block[0].length) {
              a.queue.shift();
              a.queueAt = 0;
            }
          }
          for (let c = 0; c < 2; c++) out[c].fill(0, filled);
          stats.played += filled;
          return;
        }
        const ptr = runtime._quilvan_web_audio_pull(frames) >> 2;
        e.outputBuffer.copyToChannel(runtime.HEAPF32.subarray(ptr, ptr + frames), 0);
        e.outputBuffer.copyToChannel(runtime.HEAPF32.subarray(ptr + frames, ptr + 2 * frames), 1);
        stats.blocks++;
        stats.played += frames;
      };
      node.connect(gain);
      a.node = { port: null, disconnect: () => node.disconnect(), scriptProcessor: node };
      a.ahead = 2 * 2048;
      handPending(a);
    }
    // Before the first click or key the browser itself keeps it suspended;
    // after one, a context made later may still need the word.
    stats.state = context.state;
    context.onstatechange = () => {
      stats.state = context.state;
      topUp(a);
    };
    if (hiddenAt !== null) context.suspend();
    else if (activated && context.state === 'suspended') context.resume();
    return true;
  };
  // Milliseconds between the sound kit's mixing and the sample being heard:
  // the queue, and what the browser's output holds.
  page.audioLatency = function () {
    if (!audio) return 0;
    return 1000 * (audio.ahead / audio.context.sampleRate + (audio.context.baseLatency || 0) +
      (audio.context.outputLatency || 0));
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
  page.closeAudio = function () {
    if (!audio) return;
    const a = audio;
    audio = null;
    if (a.node) {
      if (a.node.port) a.node.port.postMessage('close');
      a.node.disconnect();
    }
    a.context.close();
  };

  // --- Input -----------------------------------------------------------------
  // Keys reach the program only while the canvas has the focus; the browser's
  // own shortcuts (with Ctrl, Alt or Meta), Tab, F11 and F12 stay the browser's.
  let leftAlt = false;
  const down = new Set();  // codes whose press the program was given
  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey && leftAlt ? 4 : 0) |
      (e.getModifierState('CapsLock') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
  }
  function usageOf(code) {
    // No ccall: the program is asleep, and ccall would wait for it to wake.
    const buffer = runtime._quilvan_web_code_buffer();
    const c = code.slice(0, 31);
    for (let i = 0; i < c.length; i++) runtime.HEAPU8[buffer + i] = c.charCodeAt(i) & 127;
    runtime.HEAPU8[buffer + c.length] = 0;
    return runtime._quilvan_web_usage(buffer);
  }
  function sendKey(code, key, isDown, mods) {
    if (!running()) return false;
    const usage = usageOf(code);
    if (!usage) return false;
    const one = key.length === 1 ? key.charCodeAt(0) : 0;
    const character = one >= 32 && one < 127 ? one : 0;
    const symbol = character ? String.fromCharCode(character).toLowerCase().charCodeAt(0) : 0;
    runtime._quilvan_web_key(isDown ? 1 : 0, usage, symbol, character, mods);
    if (isDown) page.keysSent++;
    inputArrived();
    return true;
  }
  function browsersKey(e) {
    return e.ctrlKey || e.metaKey || (e.altKey && e.code !== 'AltLeft') || e.code === 'Tab' ||
      e.code === 'F11' || e.code === 'F12';
  }
  canvas.addEventListener('keydown', (e) => {
    activate();
    if (e.code === 'AltLeft') leftAlt = true;
    if (browsersKey(e) || e.code === 'AltLeft') return;
    if (sendKey(e.code, e.key, true, modifiers(e))) {
      down.add(e.code);
      e.preventDefault();
    }
  });
  canvas.addEventListener('keyup', (e) => {
    if (e.code === 'AltLeft') leftAlt = false;
    if (!down.delete(e.code)) return;
    sendKey(e.code, e.key, false, modifiers(e));
    e.preventDefault();
  });
  // A key held while the focus leaves is let go, or it would stay down.
  canvas.addEventListener('blur', () => {
    for (const code of down) sendKey(code, '', false, 0);
    down.clear();
    leftAlt = false;
  });

  function pointer(x, y) {
    const r = canvas.getBoundingClientRect();
    runtime._quilvan_web_pointer(x - r.left, y - r.top, r.width, r.height);
  }
  function button(x, y, b, isDown) {
    if (!running()) return;
    pointer(x, y);
    runtime._quilvan_web_button(isDown ? 1 : 0, b);
    inputArrived();
  }
  // A tap is the left button; a finger held still for half a second is the
  // right one, pressed then and released when the finger lifts.
  const kLongPress = 500;
  let touch = null;
  canvas.addEventListener('pointerdown', (e) => {
    activate();
    canvas.focus();
    e.preventDefault();
    if (e.pointerType === 'touch') {
      if (touch) return;
      const t = { id: e.pointerId, x: e.clientX, y: e.clientY, long: false, timer: null };
      t.timer = setTimeout(() => {
        t.long = true;
        button(t.x, t.y, 2, true);
      }, kLongPress);
      touch = t;
      if (running()) {
        pointer(t.x, t.y);
        inputArrived();
      }
      return;
    }
    const b = e.button === 0 ? 1 : e.button === 2 ? 2 : 0;
    if (b === 1 && skipOpening()) return;
    if (b) button(e.clientX, e.clientY, b, true);
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!running()) return;
    if (e.pointerType === 'touch') {
      if (!touch || touch.id !== e.pointerId) return;
      // A finger that wanders is no long press.
      if (!touch.long && Math.hypot(e.clientX - touch.x, e.clientY - touch.y) > 12) clearTimeout(touch.timer);
      touch.x = e.clientX;
      touch.y = e.clientY;
    }
    pointer(e.clientX, e.clientY);
    inputArrived();
  });
  function touchEnds(e) {
    if (!touch || touch.id !== e.pointerId) return;
    const t = touch;
    touch = null;
    clearTimeout(t.timer);
    if (e.type === 'pointercancel' && !t.long) return;
    if (t.long) {
      button(t.x, t.y, 2, false);
    } else if (!skipOpening()) {
      button(t.x, t.y, 1, true);
      button(t.x, t.y, 1, false);
    }
  }
  window.addEventListener('pointerup', (e) => {
    if (e.pointerType === 'touch') return touchEnds(e);
    const b = e.button === 0 ? 1 : e.button === 2 ? 2 : 0;
    if (b) button(e.clientX, e.clientY, b, false);
  });
  window.addEventListener('pointercancel', (e) => {
    if (e.pointerType === 'touch') touchEnds(e);
  });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // A script names its keys by the PC's scan code and character; each is
  // played as the key event a US keyboard sends the canvas, so that the
  // script's keys take the visitor's way to the program.
  const usRows = [
    ['`1234567890-=', '~!@#$%^&*()_+', ['Backquote', 'Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6',
      'Digit7', 'Digit8', 'Digit9', 'Digit0', 'Minus', 'Equal']],
    ['qwertyuiop[]\\', 'QWERTYUIOP{}|', [...'QWERTYUIOP'].map((c) => 'Key' + c).concat(['BracketLeft', 'BracketRight',
      'Backslash'])],
    ['asdfghjkl;\'', 'ASDFGHJKL:"', [...'ASDFGHJKL'].map((c) => 'Key' + c).concat(['Semicolon', 'Quote'])],
    ['zxcvbnm,./', 'ZXCVBNM<>?', [...'ZXCVBNM'].map((c) => 'Key' + c).concat(['Comma', 'Period', 'Slash'])],
  ];
  const usCharacters = new Map([[' ', { code: 'Space', key: ' ', shift: false }]]);
  for (const [plain, shifted, codes] of usRows)
    codes.forEach((code, i) => {
      usCharacters.set(plain[i], { code: code, key: plain[i], shift: false });
      usCharacters.set(shifted[i], { code: code, key: shifted[i], shift: true });
    });
  const scanKeys = new Map([[0x01, 'Escape'], [0x0e, 'Backspace'], [0x0f, 'Tab'], [0x1c, 'Enter'], [0x48, 'ArrowUp'],
    [0x50, 'ArrowDown'], [0x4b, 'ArrowLeft'], [0x4d, 'ArrowRight'], [0x57, 'F11'], [0x58, 'F12']]);
  for (let f = 1; f <= 10; f++) scanKeys.set(0x3a + f, 'F' + f);
  const scriptDown = new Map();  // scan code: the key event its press was
  page.scriptKey = function (isDown, scan, ascii) {
    let k;
    if (isDown) {
      const character = ascii >= 32 && ascii < 127 ? usCharacters.get(String.fromCharCode(ascii)) : null;
      const name = scanKeys.get(scan);
      k = character || (name ? { code: name, key: name, shift: false } : null);
      if (!k) return;
      scriptDown.set(scan, k);
    } else {
      k = scriptDown.get(scan);
      if (!k) return;
      scriptDown.delete(scan);
    }
    canvas.dispatchEvent(new KeyboardEvent(isDown ? 'keydown' : 'keyup',
      { code: k.code, key: k.key, shiftKey: k.shift, bubbles: true, cancelable: true }));
  };

  // The opening animation of the 640x480 interface stops when the keyboard
  // controller sees Esc, and only then: there, a click is an Esc for it. The
  // opening is the first stretch of 320x200 frames of a 640x480 run, which
  // comes after the 640x480 card menu and ends with the 640x480 titles.
  const lowResTail = /^\s*vga/i.test(tail.join(' '));
  const opening = { state: 'before' };
  function framesAre(width, height) {
    if (lowResTail) return;
    if (opening.state === 'before' && width === 640 && height === 480) opening.state = 'menu';
    else if (opening.state === 'menu' && width === 320 && height === 200) opening.state = 'on';
    else if (opening.state === 'on' && width === 640) opening.state = 'over';
  }
  function skipOpening() {
    if (opening.state !== 'on' || !running()) return false;
    sendKey('Escape', '', true, 0);
    sendKey('Escape', '', false, 0);
    return true;
  }

  // On a touch screen, a row of the keys the 320x200 interface, its card
  // screen and the meters need.
  const touchKeys = [
    ['1', 'Digit1', '1'], ['2', 'Digit2', '2'], ['3', 'Digit3', '3'], ['4', 'Digit4', '4'], ['5', 'Digit5', '5'],
    ['6', 'Digit6', '6'], ['←', 'ArrowLeft', ''], ['↑', 'ArrowUp', ''], ['↓', 'ArrowDown', ''], ['→', 'ArrowRight', ''],
    ['Enter', 'Enter', ''], ['Space', 'Space', ' '], ['Esc', 'Escape', ''], ['F1', 'F1', ''], ['F2', 'F2', ''],
    ['F3', 'F3', ''], ['F4', 'F4', ''], ['F5', 'F5', ''], ['F10', 'F10', ''],
  ];
  const touchScreen = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
  if (touchScreen) {
    for (const [label, code, key] of touchKeys) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = label;
      b.dataset.code = code;
      b.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        activate();
        if (sendKey(code, key, true, 0)) b.dataset.down = '1';
      });
      const up = () => {
        if (b.dataset.down) sendKey(code, key, false, 0);
        delete b.dataset.down;
      };
      b.addEventListener('pointerup', up);
      b.addEventListener('pointerleave', up);
      b.addEventListener('pointercancel', up);
      b.addEventListener('contextmenu', (e) => e.preventDefault());
      keysEl.appendChild(b);
    }
    keysEl.hidden = false;
  }
  layout();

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
    if (!runtime._quilvan_web_frame()) return null;
    return page.shots.pop();
  };

  // --- Loading ---------------------------------------------------------------
  // The runtime and the disk's files come at once, behind one bar that counts
  // the bytes of them all. What is fetched is capped as the musicdisk reads
  // it: the data file at its fixed size (nothing past it is ever read), a
  // module at the sound kit's limit (a larger one is refused as natively, by
  // its size, without being held whole), a list or a script at a size no real
  // one comes near.
  const kDataFileSize = 718509;       // archive/items.h
  const kMaxModuleBytes = 64 << 20;   // platform/sound.h
  const kMaxListBytes = 1 << 20;
  const kMaxScriptBytes = 16 << 20;
  function plainFileName(name) {
    return typeof name === 'string' && name.length > 0 && name.length <= 64 &&
      !/[\/\\\x00-\x1f\x7f]/.test(name) && name !== '.' && name !== '..';
  }
  const progress = { loaded: 0, total: 0, known: new Map() };
  // The page's HTML shows the bar without a value (moving to and fro) from
  // its first paint; it counts bytes once there is something to count.
  function showProgress() {
    if (progress.total <= 0 && progress.loaded <= 0) return;
    progressEl.max = Math.max(1, progress.total);
    progressEl.value = Math.min(progress.loaded, progressEl.max);
    if (page.firstProgressAt === null && progress.loaded > 0) page.firstProgressAt = performance.now();
  }
  // A fetch's expected length counts in the total from the moment it is known.
  function expect(name, bytes) {
    const before = progress.known.get(name) || 0;
    if (bytes <= before) return;
    progress.known.set(name, bytes);
    progress.total += bytes - before;
    showProgress();
  }
  class Refused extends Error {}
  // Where the server already compressed a response on the way, the browser
  // hands over what it decoded: the bytes that came are not known then.
  const encoded = (response) => !/^(|identity)$/i.test((response.headers.get('Content-Encoding') || '').trim());
  // The bytes of url, at most cap of them; with over, what to do when there
  // are more: 'cut' keeps the first cap bytes, 'mark' keeps cap + 1 zero
  // bytes in the place of a file too large to load. With gzipped, the gzip
  // copy beside the file (as quilvan-disk web writes it) is fetched in its
  // place and unpacked here, so that even a server that compresses nothing
  // sends the disk packed; without one, the file itself.
  async function fetchBytes(name, url, cap, over, gzipped) {
    let response = null;
    let unpack = false;
    if (gzipped && typeof DecompressionStream === 'function') {
      const packed = await fetch(url + '.gz', { cache: 'no-cache' });
      if (packed.ok) {
        response = packed;
        unpack = !encoded(packed);
      }
    }
    if (response === null) response = await fetch(url, { cache: 'no-cache' });
    if (!response.ok) return null;
    const length = Number(response.headers.get('Content-Length'));
    if (length > 0 && !encoded(response)) expect(name, unpack ? length : Math.min(length, cap + 1));
    // The bar counts what comes over the network.
    let came = 0;
    let body = response.body.pipeThrough(new TransformStream({
      transform(piece, controller) {
        came += piece.length;
        progress.loaded += piece.length;
        expect(name, came);
        showProgress();
        controller.enqueue(piece);
      },
    }));
    if (unpack) body = body.pipeThrough(new DecompressionStream('gzip'));
    const reader = body.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      got += value.length;
      if (got > cap) {
        reader.cancel();
        if (over === 'mark') return new Uint8Array(cap + 1);
        if (over !== 'cut') throw new Refused(name + ': larger than ' + cap + ' bytes');
        break;
      }
    }
    const bytes = new Uint8Array(Math.min(got, cap));
    let at = 0;
    for (const p of parts) {
      if (at >= bytes.length) break;
      bytes.set(p.subarray(0, bytes.length - at), at);
      at += p.length;
    }
    return bytes;
  }

  // The disk's files. Only the data file is needed to start (everything the
  // musicdisk shows comes from it); the modules are fetched once the runtime
  // and the data file are in, while the program runs, in the list's order:
  // the start-up module first, alone, then the songs two at a time as the
  // information text names them. The program waits for a module still on
  // its way (page.fileComing); one that does not come is missing, and the
  // musicdisk says so as it does for a file missing from a disk.
  const songsComing = 'Loading the songs …';
  const upper = (name) => name.replace(/[a-z]/g, (c) => c.toUpperCase());
  const diskFiles = { arrived: [], coming: new Map(), later: [] };
  page.files = [];
  page.diskLoaded = false;
  // The name of the file the program waits for, while it does (for a test).
  page.waitingForFile = null;
  page.fileComing = (name) => {
    const coming = (diskFiles.coming.get(upper(name)) || 0) > 0;
    page.waitingForFile = coming ? name : null;
    return coming;
  };
  function allArrived() {
    for (const n of diskFiles.coming.values()) if (n > 0) return false;
    return true;
  }
  function arrived(name, bytes) {
    const key = upper(name);
    diskFiles.coming.set(key, (diskFiles.coming.get(key) || 1) - 1);
    if (bytes !== null) {
      diskFiles.arrived.push([name, bytes]);
      page.files.push({ name: name, size: bytes.length });
      if (runtime && runtime.diskWritten) runtime.FS.writeFile('/' + disk + '/' + name, bytes);
    }
    if (allArrived()) {
      page.diskLoaded = true;
      if (loaded) {
        progressEl.hidden = true;
        if (statusEl.textContent === songsComing) statusEl.textContent = '';
      }
    }
    if (waiter && waiter.forFile) wake();
  }
  function fetchDiskFile(file) {
    const [name, , packed] = file;
    const data = upper(name) === 'QUILVAN.DAT';
    const cap = data ? kDataFileSize : kMaxModuleBytes;
    return fetchBytes(name, siteUrl(disk, name), cap, data ? 'cut' : 'mark', packed > 0);
  }
  function fetchLater() {
    const queue = diskFiles.later.slice();
    diskFiles.later = [];
    const next = () => {
      const file = queue.shift();
      if (!file) return Promise.resolve();
      return fetchDiskFile(file).catch((e) => {
        console.warn('quilvan: ' + disk + '/' + file[0] + ': ' + e.message);
        return null;
      }).then((bytes) => arrived(file[0], bytes));
    };
    next().then(() => {
      next().then(function more() { return queue.length ? next().then(more) : null; });
      next().then(function more() { return queue.length ? next().then(more) : null; });
    });
  }

  const serverHelp = ' (see docs/publishing-on-the-web.md: its MIME types)';
  // The WebAssembly, compiled while it arrives.
  // The page's HTML asks for the runtime as soon as it is there, before this
  // script has come (window.quilvanEarly); a page without that asks here.
  function fetchRuntime(name) {
    const early = window.quilvanEarly && window.quilvanEarly[name];
    if (early) {
      delete window.quilvanEarly[name];
      return early;
    }
    return fetch(name, { cache: 'no-cache' });
  }
  async function fetchWasm() {
    const response = await fetchRuntime('quilvan.wasm');
    if (!response.ok) throw new Refused('the runtime quilvan.wasm could not be loaded (' + response.status + ')');
    const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
    const length = Number(response.headers.get('Content-Length'));
    if (length > 0 && !response.headers.get('Content-Encoding')) expect('quilvan.wasm', length);
    const counted = response.body.pipeThrough(new TransformStream({
      transform(piece, controller) {
        progress.loaded += piece.length;
        showProgress();
        controller.enqueue(piece);
      },
    }));
    if (type !== 'application/wasm') {
      message('quilvan: the server sends quilvan.wasm as "' + (type || 'no type') +
        '" where browsers want "application/wasm"; it loads more slowly' + serverHelp);
      return WebAssembly.compile(await new Response(counted).arrayBuffer());
    }
    const wasmResponse = new Response(counted, { headers: { 'Content-Type': 'application/wasm' } });
    return WebAssembly.compileStreaming(wasmResponse);
  }
  async function fetchScriptText() {
    const response = await fetchRuntime('quilvan.js');
    if (!response.ok) throw new Refused('the runtime quilvan.js could not be loaded (' + response.status + ')');
    const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
    if (!/^(text|application)\/(javascript|ecmascript|x-javascript)$/.test(type))
      message('quilvan: the server sends quilvan.js as "' + (type || 'no type') +
        '" where browsers want "text/javascript"' + serverHelp);
    const length = Number(response.headers.get('Content-Length'));
    if (length > 0 && !response.headers.get('Content-Encoding')) expect('quilvan.js', length);
    const reader = response.body.getReader();
    const parts = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      progress.loaded += value.length;
      showProgress();
    }
    return new Blob(parts, { type: 'text/javascript' });
  }
  // The runtime's code, run once: it defines the factory that makes a fresh
  // program (memory, files) for every run.
  function defineFactory(blob) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = URL.createObjectURL(blob);
      s.onload = () => (typeof window.createQuilvan === 'function' ? resolve(window.createQuilvan)
        : reject(new Refused('the runtime quilvan.js defines no program')));
      s.onerror = () => reject(new Refused('the runtime quilvan.js could not be run'));
      document.head.appendChild(s);
    });
  }

  async function load() {
    if (location.protocol === 'file:') {
      window.quilvanEarly = null;
      throw new Refused('this page cannot load its runtime and disk from a file (file://): browsers allow ' +
        'that only through a web server. In the site\'s folder, run for example "python3 -m http.server" ' +
        'and open http://localhost:8000/');
    }
    if (!siteName(disk)) throw new Refused('disk "' + disk + '": not a directory of this site');
    if (script !== null && !siteName(script)) throw new Refused('script "' + script + '": not a file of this site');
    showProgress();
    const factory = fetchScriptText().then(defineFactory);
    const wasm = fetchWasm();
    const files = (async () => {
      let list = [];
      let title = null;
      let packed = {};
      const json = await fetchBytes('disk.json', siteUrl(disk, 'disk.json'), kMaxListBytes, 'refuse');
      if (json === null)
        throw new Refused('disk "' + disk + '": no disk of this site (' + disk + '/disk.json is not there)');
      {
        try {
          const parsed = JSON.parse(new TextDecoder().decode(json));
          list = Array.isArray(parsed.files) ? parsed.files : [];
          if (typeof parsed.title === 'string') title = parsed.title;
          // The files with a gzip copy beside them, and the copy's size.
          if (parsed.gzip && typeof parsed.gzip === 'object') packed = parsed.gzip;
          if (parsed.runtime && typeof parsed.runtime === 'object')
            for (const [name, size] of Object.entries(parsed.runtime))
              if ((name === 'quilvan.js' || name === 'quilvan.wasm') && size > 0 && size < 1 << 30) expect(name, size);
        } catch (e) {
          list = [];
        }
      }
      if (title) document.title = title.slice(0, 200);
      list = list.filter((f) => Array.isArray(f) && plainFileName(f[0]));
      const seen = new Set();
      list = list.filter((f) => !seen.has(f[0]) && seen.add(f[0]));
      const capOf = (name) => (upper(name) === 'QUILVAN.DAT' ? kDataFileSize : kMaxModuleBytes);
      const unpacks = typeof DecompressionStream === 'function';
      list = list.map(([name, size]) => {
        const gz = Number(packed[name]) || 0;
        return [name, Math.min(Number(size) || 0, capOf(name) + 1), gz > 0 && gz < capOf(name) ? gz : 0];
      });
      for (const [name, size, gz] of list) expect(name, unpacks && gz ? gz : size);
      const first = list.filter(([name]) => upper(name) === 'QUILVAN.DAT');
      diskFiles.later = list.filter(([name]) => upper(name) !== 'QUILVAN.DAT');
      for (const [name] of diskFiles.later) diskFiles.coming.set(upper(name), (diskFiles.coming.get(upper(name)) || 0) + 1);
      const fetched = await Promise.all(first.map((f) => fetchDiskFile(f).then((bytes) => [f[0], bytes])));
      for (const [name, bytes] of fetched) arrived(name, bytes);
    })();
    const scriptBytes = script === null ? Promise.resolve(null)
      : fetchBytes(script, siteUrl(script), kMaxScriptBytes, 'refuse');
    const all = await Promise.all([factory, wasm, files, scriptBytes]);
    // The songs come while the program runs: the bar goes on until they are in.
    fetchLater();
    if (allArrived()) progressEl.hidden = true;
    statusEl.textContent = allArrived() ? '' : songsComing;
    return { factory: all[0], wasm: all[1], script: all[3] };
  }

  // --- Before, during and after a run ------------------------------------------
  let loaded = null;
  let lastLine = '';
  function showCover(text, action) {
    cover.textContent = '';
    for (const line of text.split('\n')) {
      const p = document.createElement('div');
      p.textContent = line;
      cover.appendChild(p);
    }
    const box = document.createElement('div');
    box.style.display = 'flex';
    box.style.flexDirection = 'column';
    box.style.gap = '0.6em';
    while (cover.firstChild) box.appendChild(cover.firstChild);
    if (action) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = action;
      b.addEventListener('click', (e) => {
        e.stopPropagation();
        begin();
      });
      box.appendChild(b);
    }
    cover.appendChild(box);
    cover.hidden = false;
  }
  function begin() {
    if (!loaded || running() || cover.hidden) return;
    cover.hidden = true;
    activate();
    canvas.focus();
    start();
  }
  cover.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    begin();
  });
  window.addEventListener('keydown', (e) => {
    if (cover.hidden || browsersKey(e) || !loaded || running()) return;
    e.preventDefault();
    begin();
  });

  function start() {
    // The disk and the script keep their names on the site, so that the
    // program's lines name them as the visitor's address does.
    const args = ['--data', disk];
    const scriptName = script;
    if (scriptName) args.push('--script', scriptName);
    args.push('--', ...tail);
    page.live = script === null;
    page.exitCode = null;
    page.runs++;
    opening.state = 'before';
    lastLine = '';
    messagesEl.textContent = '';
    messagesEl.hidden = true;
    const wasm = loaded.wasm;
    const settings = {
      canvas: canvas,
      arguments: args,
      quilvanPage: page,
      instantiateWasm: function (imports, receive) {
        WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm),
          (e) => message('quilvan: the runtime cannot start: ' + e.message));
        return {};
      },
      preRun: [
        function (m) {
          m.FS.mkdirTree('/' + disk);
          // What has come so far; the rest is written as it comes.
          for (const [name, bytes] of diskFiles.arrived) m.FS.writeFile('/' + disk + '/' + name, bytes);
          m.diskWritten = true;
          if (loaded.script) {
            if (scriptName.includes('/')) m.FS.mkdirTree('/' + scriptName.replace(/\/[^\/]*$/, ''));
            m.FS.writeFile('/' + scriptName, loaded.script);
          }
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
        ended(code);
      },
      onAbort: function (what) {
        message('quilvan: internal error: ' + what);
        ended(2);
      },
    };
    runtime = settings;
    canvas.focus();
    loaded.factory(settings).catch((e) => {
      if (!(e && e.name === 'ExitStatus')) message('quilvan: ' + (e && e.message ? e.message : e));
    });
  }
  function ended(code) {
    if (page.exitCode !== null) return;
    page.exitCode = code;
    page.closeAudio();
    // A fatal message of the musicdisk is its last line on the text screen.
    if (code === 1 && lastLine) message(lastLine);
    runtime = null;
    waiter = null;
    page.waitingForInputSince = null;
    statusEl.textContent = code === 0 ? '' : 'quilvan has ended (exit code ' + code + ').';
    // The next run starts from the start: a fresh program from the runtime
    // already here, with the disk's files as they were fetched.
    showCover(code === 0 ? 'The musicdisk has ended.' : 'The musicdisk has stopped.', 'Play again');
    // Nothing plays: the browser's media controls have nothing to show.
    page.media({ playing: false, paused: false, canPlayPause: false, canNext: false, canPrevious: false });
  }

  load().then((l) => {
    loaded = l;
    if (script !== null) {
      // A script runs the musicdisk by itself: no click to wait for.
      cover.hidden = true;
      start();
      return;
    }
    showCover('Click or press a key to start (with sound).\nA click during the opening skips it.', null);
  }, (e) => {
    progressEl.hidden = true;
    statusEl.textContent = '';
    message('quilvan: ' + e.message);
  });
})();

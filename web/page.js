// SPDX-License-Identifier: MIT
// The page around the program: an 80x25 xterm.js terminal scaled to the
// window, the keys and lock states it is given, the square-wave speaker on
// Web Audio, the print view, and the start and end of each run; with the
// screen reader's view (speech.js), the on-screen keys (touch.js), and the
// service worker that keeps the page for offline use (sw.js).
//
// The program (quorlane.js, made by emscripten) calls into the host object
// below through src/platform/web/page_calls.js. Its WebAssembly module is
// fetched and compiled while the page waits for the first key, and every run
// is a new instance of that one compiled module.
'use strict';

(function () {
  const kColumns = 80;
  const kRows = 25;
  // The PC's 16 colours; the renderer sends them as 24-bit colours, and the
  // theme gives the same ones to anything that names a palette colour.
  const kCga = [
    '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
    '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
  ];
  const kTheme = {
    background: kCga[0], foreground: kCga[7], cursor: kCga[7], cursorAccent: kCga[0],
    black: kCga[0], red: kCga[4], green: kCga[2], yellow: kCga[6],
    blue: kCga[1], magenta: kCga[5], cyan: kCga[3], white: kCga[7],
    brightBlack: kCga[8], brightRed: kCga[12], brightGreen: kCga[10], brightYellow: kCga[14],
    brightBlue: kCga[9], brightMagenta: kCga[13], brightCyan: kCga[11], brightWhite: kCga[15],
  };
  const kFont = 'DejaVu Sans Mono';
  const kMeasureFontSize = 20;
  const kMinFontSize = 6;
  const kCapsLockBit = 64;
  const kNumLockBit = 32;
  const kToneGain = 0.08;
  // The console's warning sound, as a Linux console beeps it.
  const kBeepHz = 750;
  const kBeepSeconds = 0.125;
  // Ctrl-Break as the kitty keyboard protocol sends it (Pause with Ctrl),
  // which the key decoder knows; a browser terminal has no form of its own.
  const kCtrlBreakBytes = '\x1b[57362;5u';

  const encoder = new TextEncoder();
  const kFontFile = 'DejaVuSansMono.woff2';
  const kWasmFile = 'quorlane.wasm';
  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const keysPanel = document.getElementById('keys');
  const startPanel = document.getElementById('start');
  const bar = document.getElementById('bar');
  const endPanel = document.getElementById('ended');
  const againButton = document.getElementById('again');
  const speechButton = document.getElementById('speech');
  const keysButton = document.getElementById('show-keys');
  const typed = document.getElementById('typed');

  // --- Lock keys: the state of the last key event the page saw.
  let lockBits = 0;
  function noteLocks(event) {
    if (typeof event.getModifierState !== 'function') return;
    lockBits = (event.getModifierState('CapsLock') ? kCapsLockBit : 0) |
               (event.getModifierState('NumLock') ? kNumLockBit : 0);
  }
  for (const type of ['keydown', 'keyup']) window.addEventListener(type, noteLocks, true);

  // --- Sound: one square wave, switched and tuned at exact audio times.
  const sound = {
    context: null,
    oscillator: null,
    gain: null,
    // The audio time of performance.now() 0, taken when a tone starts from
    // silence; the changes of one sequence keep it, so each keeps its length.
    originSeconds: 0,
    lastSeconds: 0,
    sounding: false,

    // Made while the page waits for its first key, where making it costs
    // the key nothing; it stays suspended until start() (a browser lets a
    // page sound only after a gesture).
    prepare() {
      if (this.context) return;
      const AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextClass) return;
      this.context = new AudioContextClass();
      this.gain = this.context.createGain();
      this.gain.gain.value = 0;
      this.gain.connect(this.context.destination);
      this.oscillator = this.context.createOscillator();
      this.oscillator.type = 'square';
      this.oscillator.connect(this.gain);
      this.oscillator.start();
    },

    // From a key or tap.
    start() {
      this.prepare();
      if (this.context) this.context.resume();
    },

    // `frequencyHz` (0: silence) from `atMs` on the performance.now() clock.
    tone(frequencyHz, atMs) {
      if (!this.context) return;
      const now = this.context.currentTime;
      if (!this.sounding && frequencyHz > 0 && this.lastSeconds <= now) {
        this.originSeconds = now - performance.now() / 1000;
      }
      // Never in the past, and never before a change already set.
      const at = Math.max(this.originSeconds + atMs / 1000, now, this.lastSeconds);
      if (frequencyHz > 0) {
        this.oscillator.frequency.setValueAtTime(frequencyHz, at);
        this.gain.gain.setValueAtTime(kToneGain, at);
      } else {
        this.gain.gain.setValueAtTime(0, at);
      }
      this.lastSeconds = at;
      this.sounding = frequencyHz > 0;
    },

    beep() {
      if (!this.context) return;
      const beep = this.context.createOscillator();
      const gain = this.context.createGain();
      beep.type = 'square';
      beep.frequency.value = kBeepHz;
      gain.gain.value = kToneGain;
      beep.connect(gain);
      gain.connect(this.context.destination);
      const now = this.context.currentTime;
      beep.start(now);
      beep.stop(now + kBeepSeconds);
    },
  };

  // --- Printing: each job is one page of a print view of its own.
  function printJob(text) {
    const old = document.getElementById('print-view');
    if (old) old.remove();
    const frame = document.createElement('iframe');
    frame.id = 'print-view';
    frame.setAttribute('aria-hidden', 'true');
    frame.style.cssText = 'position:fixed;width:0;height:0;border:0;visibility:hidden';
    document.body.appendChild(frame);
    const view = frame.contentDocument;
    view.open();
    view.write('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Quorlane</title>' +
               '<style>@font-face{font-family:"' + kFont + '";src:url("' +
               new URL(kFontFile, document.baseURI).href + '")}' +
               '@page{margin:15mm}body{margin:0}' +
               'pre{font-family:"' + kFont + '",monospace;font-size:9.5pt;line-height:1.2;' +
               'margin:0;white-space:pre}</style></head><body><pre></pre></body></html>');
    view.close();
    // The printer's controls: lines end in CR LF, and the form feed ends
    // the page, which the view's one page does anyway.
    view.querySelector('pre').textContent =
        text.replace(/\r\n?/g, '\n').replace(/\f$/, '').replace(/\n$/, '');
    const print = () => frame.contentWindow.print();
    view.fonts.load('12px "' + kFont + '"').then(print, print);
  }

  // --- The module: fetched and compiled once, while the start panel shows.
  function compileModule() {
    const url = new URL(kWasmFile, document.baseURI).href;
    const fromBytes = () => fetch(url).then((response) => {
      if (!response.ok) throw new Error(`${kWasmFile}: ${response.status}`);
      return response.arrayBuffer();
    }).then((bytes) => WebAssembly.compile(bytes));
    if (typeof WebAssembly.compileStreaming !== 'function') return fromBytes();
    // A server that sends the wrong type defeats streaming, not the page.
    return WebAssembly.compileStreaming(fetch(url)).catch(fromBytes);
  }
  const compiled = compileModule();
  let compiledModule = null;

  // --- The terminal.
  const term = new Terminal({
    cols: kColumns,
    rows: kRows,
    scrollback: 0,
    fontFamily: '"' + kFont + '", monospace',
    fontSize: kMeasureFontSize,
    lineHeight: 1,
    letterSpacing: 0,
    cursorBlink: false,
    cursorStyle: 'underline',
    drawBoldTextInBrightColors: false,
    minimumContrastRatio: 1,
    theme: kTheme,
  });

  // The font size at which the 80x25 cells fit width x height, as large as
  // fits; it is left set.
  function fitCells(width, height) {
    const cells = screen.querySelector('.xterm-screen');
    const fits = () => cells.offsetWidth <= width && cells.offsetHeight <= height;
    const scale = Math.min(width / cells.offsetWidth, height / cells.offsetHeight);
    let size = Math.max(kMinFontSize, Math.floor(term.options.fontSize * scale));
    term.options.fontSize = size;
    // Cells are whole pixels, so the scale is not exact: step down to fit.
    while (size > kMinFontSize && !fits()) term.options.fontSize = --size;
    return size;
  }

  // The whole 80x25 screen in the window, as large as fits: the font
  // follows the window, the terminal keeps its 80 columns and 25 rows. The
  // on-screen keys, when shown, go below the screen or beside it, whichever
  // leaves the larger screen (below in portrait, beside on a wide phone).
  function fitToWindow() {
    if (!screen.querySelector('.xterm-screen')) return;
    const width = window.innerWidth;
    const height = window.innerHeight - bar.offsetHeight;
    stage.classList.remove('keys-below', 'keys-beside');
    if (keysPanel.hidden) {
      fitCells(width, height);
      return;
    }
    const sizes = {};
    for (const side of ['keys-below', 'keys-beside']) {
      stage.classList.add(side);
      sizes[side] = side === 'keys-below' ? fitCells(width, height - keysPanel.offsetHeight)
                                          : fitCells(width - keysPanel.offsetWidth, height);
      stage.classList.remove(side);
    }
    const side = sizes['keys-beside'] > sizes['keys-below'] ? 'keys-beside' : 'keys-below';
    stage.classList.add(side);
    if (side === 'keys-below') fitCells(width, height - keysPanel.offsetHeight);
    else fitCells(width - keysPanel.offsetWidth, height);
  }

  function placeStartPanel() {
    const cells = screen.getBoundingClientRect();
    startPanel.style.top = `${cells.top + cells.height / 2}px`;
    startPanel.style.left = `${cells.left + cells.width / 2}px`;
  }

  function layOut() {
    fitToWindow();
    placeStartPanel();
  }

  const reader = new window.quorlaneSpeech.ScreenReader(term, document.getElementById('rows'),
                                                         document.getElementById('spoken'));

  // --- One run of the program.
  let host = null;

  function newHost() {
    const input = [];  // byte arrays typed and not yet read
    let wake = null;
    let timer = null;
    const wakeNow = () => {
      if (!wake) return;
      const resume = wake;
      wake = null;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      resume();
    };
    return {
      ended: null,
      give(text) {
        input.push(encoder.encode(text));
        // Woken from the event loop, never from inside the program: the
        // terminal may hand over data while it takes the program's output.
        queueMicrotask(wakeNow);
      },
      write(bytes) { term.write(bytes); },
      inputWaiting() { return input.length > 0; },
      takeInput(capacity) {
        const out = new Uint8Array(capacity);
        let used = 0;
        while (input.length > 0 && used < capacity) {
          const chunk = input[0];
          const take = Math.min(chunk.length, capacity - used);
          out.set(chunk.subarray(0, take), used);
          used += take;
          if (take === chunk.length) input.shift(); else input[0] = chunk.subarray(take);
        }
        return out.subarray(0, used);
      },
      sleep(timeoutMs, wakeUp, forKey) {
        if (forKey) reader.settled();
        wake = wakeUp;
        if (timeoutMs >= 0) timer = setTimeout(wakeNow, timeoutMs);
      },
      lockBits() { return lockBits; },
      tone(frequencyHz, atMs) { sound.tone(frequencyHz, atMs); },
      beep() { sound.beep(); },
      print(text) { printJob(text); },
    };
  }

  function give(text) { if (host) host.give(text); }

  function showFailure(error) {
    startPanel.textContent = `The program could not be loaded (${error.message}). ` +
                             'Reload the page to try again.';
    startPanel.hidden = false;
  }

  function startRun() {
    endPanel.hidden = true;
    bar.classList.remove('ended');
    if (window.quorlane.runs > 0) term.reset();
    reader.reset();
    // Once the run has drawn: moving the focus lays the page out, which
    // would hold up the first frame. A key before then still reaches the
    // program (see the focus rules below).
    const drawn = term.onWriteParsed(() => {
      drawn.dispose();
      focusProgram();
    });
    host = newHost();
    const run = host;
    window.quorlane.runs += 1;
    run.ended = (status) => {
      window.quorlane.exitStatus = status;
      if (host === run) host = null;
      endPanel.hidden = false;
      bar.classList.add('ended');
      reader.sayAfterScreen('The program has ended.');
      againButton.focus();
    };
    window.quorlane.exitStatus = null;
    const launch = (module) => createQuorlane({
      quorlaneHost: run,
      // Every run a new instance of the module compiled at load.
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module),
                                                      showFailure);
        return {};
      },
    });
    if (compiledModule) launch(compiledModule);
    else compiled.then(launch, showFailure);
  }

  term.onData(give);
  term.attachCustomKeyEventHandler((event) => {
    if (event.type === 'keydown' && (event.key === 'Cancel' ||
                                     (event.ctrlKey && event.key === 'Pause'))) {
      give(kCtrlBreakBytes);
      event.preventDefault();
      return false;
    }
    return true;
  });

  // --- Touch: the on-screen keys, shown for a coarse pointer or at the
  // first touch, and on a desktop by their switch.
  const touch = new window.quorlaneTouch.TouchKeys({
    keys: keysPanel,
    keyboardButton: document.getElementById('keyboard'),
    typed,
    give,
    applicationCursor: () => term.modes.applicationCursorKeysMode,
  });
  function showKeys(shown) {
    touch.show(shown);
    keysButton.setAttribute('aria-pressed', String(shown));
    layOut();
  }
  const touchDevice = window.matchMedia('(any-pointer: coarse)').matches ||
                      navigator.maxTouchPoints > 0;
  let lastPointer = touchDevice ? 'touch' : 'mouse';
  window.addEventListener('pointerdown', (event) => {
    lastPointer = event.pointerType || 'mouse';
    if (event.pointerType === 'touch' && !touch.shown) showKeys(true);
  }, true);
  keysButton.addEventListener('click', (event) => {
    showKeys(!touch.shown);
    if (event.detail > 0) focusProgram();
  });

  // --- Focus: while the page is in front, keys go to the program wherever
  // the user clicked; only the page's own controls keep the focus they take.
  function focusProgram() {
    if (document.activeElement === typed || lastPointer === 'touch') return;
    term.focus();
  }
  const isControl = (element) => element instanceof Element &&
                                 element.closest('button, input, a, [tabindex]') !== null &&
                                 !element.closest('.xterm');
  // A press on the margin or a panel does not take the focus away; one on
  // an on-screen key leaves it where it was (the terminal or the keyboard
  // input, whose device keyboard stays up).
  window.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (!(target instanceof Element) || target.closest('.xterm')) return;
    if (target.closest('#keys button')) {
      event.preventDefault();
      return;
    }
    if (isControl(target)) return;
    event.preventDefault();
    if (started) focusProgram();
  }, true);
  // A key that still lands elsewhere (the page itself, a switch that keeps
  // Tab, Enter and Space for itself) is passed to the program.
  window.addEventListener('keydown', (event) => {
    if (!host || event.defaultPrevented) return;
    const target = document.activeElement;
    if (target === term.textarea || target === typed) return;
    if (isControl(target) && ['Tab', 'Enter', ' '].includes(event.key)) return;
    const bytes = window.quorlaneTouch.bytesForKey(event, term.modes.applicationCursorKeysMode);
    if (bytes === null) return;
    event.preventDefault();
    term.focus();
    give(bytes);
  });

  // --- The screen reader's announcements, on or off by their switch.
  speechButton.addEventListener('click', (event) => {
    const on = speechButton.getAttribute('aria-pressed') !== 'true';
    speechButton.setAttribute('aria-pressed', String(on));
    reader.setEnabled(on);
    if (event.detail > 0) focusProgram();
  });

  // The first key or tap starts the sound (a browser lets a page sound
  // only after a gesture) and the program; it is not a key of the program.
  // Moving between the page's switches (Tab) and a modifier alone start
  // nothing, nor does a switch pressed (by pointer, Enter or Space).
  let started = false;
  const kNotAStart = ['Tab', 'Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'NumLock'];
  function startOnGesture(event) {
    if (started) return;
    const onSwitch = event.target instanceof Element && event.target.closest('#bar button');
    if (event.type === 'keydown') {
      if (kNotAStart.includes(event.key)) return;
      if (onSwitch && (event.key === 'Enter' || event.key === ' ')) return;
    } else if (onSwitch) {
      return;
    }
    started = true;
    event.preventDefault();
    event.stopPropagation();
    // A tap that starts on an on-screen key is not that key either.
    if (event.target instanceof Element && event.target.closest('#keys')) swallowNextClick();
    startPanel.hidden = true;
    window.removeEventListener('keydown', startOnGesture, true);
    window.removeEventListener('pointerdown', startOnGesture, true);
    startPanel.removeEventListener('click', startOnGesture);
    sound.start();
    startRun();
  }

  function swallowNextClick() {
    const swallow = (click) => {
      click.stopPropagation();
      click.preventDefault();
    };
    window.addEventListener('click', swallow, { capture: true, once: true });
    setTimeout(() => window.removeEventListener('click', swallow, true), 1000);
  }

  // The start panel is a button too, for a screen reader's activation,
  // which may come as a click alone.
  startPanel.addEventListener('click', startOnGesture);
  againButton.addEventListener('click', () => startRun());

  // --- Offline: the service worker keeps this build's files. A visit that
  // finds a new build installs it; if the program has not started yet, the
  // page is loaded again from it at once.
  function keepForOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    const hadWorker = navigator.serviceWorker.controller !== null;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (hadWorker && !started) window.location.reload();
    });
    navigator.serviceWorker.register('sw.js').catch(
        (error) => console.warn(`quorlane: no offline copy (${error.message})`));
  }

  window.quorlane = { term, reader, runs: 0, exitStatus: null, ready: false, compiled: false };
  compiled.then((module) => {
    compiledModule = module;
    window.quorlane.compiled = true;
    window.quorlane.compiledAt = performance.now();
  }, showFailure);

  if (touchDevice) {
    startPanel.textContent = 'Tap or press a key to start';
    touch.show(true);
    keysButton.setAttribute('aria-pressed', 'true');
  }

  document.fonts.load(kMeasureFontSize + 'px "' + kFont + '"').finally(() => {
    term.open(screen);
    layOut();
    window.addEventListener('resize', layOut);
    window.addEventListener('keydown', startOnGesture, true);
    window.addEventListener('pointerdown', startOnGesture, true);
    startPanel.hidden = false;
    // Where a screen reader starts, and what Enter or Space presses.
    if (document.activeElement === document.body) startPanel.focus({ preventScroll: true });
    window.quorlane.ready = true;
    window.quorlane.readyAt = performance.now();
    // After the start panel is drawn: the first audio context can take
    // a tenth of a second.
    setTimeout(() => sound.prepare(), 0);
    // Once the page's own files are in, so that the worker's copies are
    // answered from the browser's cache.
    Promise.allSettled([compiled]).then(keepForOffline);
  });
})();

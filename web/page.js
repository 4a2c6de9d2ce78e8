// The page around the program: an 80x25 xterm.js terminal scaled to the
// window, the keys and lock states it is given, the square-wave speaker on
// Web Audio, the print view, and the start and end of each run.
//
// The program (quorlane.js, made by emscripten) calls into the host object
// below through src/platform/web/page_calls.js.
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
  const screen = document.getElementById('screen');
  const startPanel = document.getElementById('start');
  const bar = document.getElementById('bar');
  const endPanel = document.getElementById('ended');
  const againButton = document.getElementById('again');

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

    start() {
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
      this.context.resume();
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
               new URL('DejaVuSansMono.ttf', document.baseURI).href + '")}' +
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

  // The whole 80x25 screen in the window, as large as fits: the font
  // follows the window, the terminal keeps its 80 columns and 25 rows.
  function fitToWindow() {
    const cells = screen.querySelector('.xterm-screen');
    if (!cells) return;
    const width = window.innerWidth;
    const height = window.innerHeight - bar.offsetHeight;
    const fits = () => cells.offsetWidth <= width && cells.offsetHeight <= height;
    const scale = Math.min(width / cells.offsetWidth, height / cells.offsetHeight);
    let size = Math.max(kMinFontSize, Math.floor(term.options.fontSize * scale));
    term.options.fontSize = size;
    // Cells are whole pixels, so the scale is not exact: step down to fit.
    while (size > kMinFontSize && !fits()) term.options.fontSize = --size;
  }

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
      sleep(timeoutMs, wakeUp) {
        wake = wakeUp;
        if (timeoutMs >= 0) timer = setTimeout(wakeNow, timeoutMs);
      },
      lockBits() { return lockBits; },
      tone(frequencyHz, atMs) { sound.tone(frequencyHz, atMs); },
      beep() { sound.beep(); },
      print(text) { printJob(text); },
    };
  }

  function startRun() {
    endPanel.hidden = true;
    term.reset();
    term.focus();
    host = newHost();
    const run = host;
    window.quorlane.runs += 1;
    run.ended = (status) => {
      window.quorlane.exitStatus = status;
      if (host === run) host = null;
      endPanel.hidden = false;
      againButton.focus();
    };
    window.quorlane.exitStatus = null;
    createQuorlane({
      quorlaneHost: run,
      locateFile: (path) => new URL(path, document.baseURI).href,
    });
  }

  term.onData((data) => { if (host) host.give(data); });
  term.attachCustomKeyEventHandler((event) => {
    if (event.type === 'keydown' && (event.key === 'Cancel' ||
                                     (event.ctrlKey && event.key === 'Pause'))) {
      if (host) host.give(kCtrlBreakBytes);
      event.preventDefault();
      return false;
    }
    return true;
  });

  // The first key or click starts the sound (a browser lets a page sound
  // only after a gesture) and the program; it is not a key of the program.
  let started = false;
  function startOnGesture(event) {
    if (started) return;
    started = true;
    event.preventDefault();
    event.stopPropagation();
    startPanel.hidden = true;
    window.removeEventListener('keydown', startOnGesture, true);
    window.removeEventListener('pointerdown', startOnGesture, true);
    sound.start();
    startRun();
  }

  againButton.addEventListener('click', () => startRun());

  window.quorlane = { term, runs: 0, exitStatus: null, ready: false };

  document.fonts.load(kMeasureFontSize + 'px "' + kFont + '"').finally(() => {
    term.open(screen);
    fitToWindow();
    window.addEventListener('resize', fitToWindow);
    window.addEventListener('keydown', startOnGesture, true);
    window.addEventListener('pointerdown', startOnGesture, true);
    startPanel.hidden = false;
    window.quorlane.ready = true;
  });
})();

// SPDX-License-Identifier: MIT
// The page by touch: a row of on-screen keys for the keys a device's own
// keyboard lacks, each sending what a terminal sends for that key, and the
// Keyboard key, which brings up the device's keyboard on a text input of
// its own: what is typed there goes on to the program and stays nowhere.
'use strict';

(function (exports) {
  // The bytes an xterm sends for each key (cursor keys in normal or
  // application mode, as the terminal is set).
  const kKeyBytes = {
    escape: () => '\x1b',
    up: (app) => (app ? '\x1bOA' : '\x1b[A'),
    down: (app) => (app ? '\x1bOB' : '\x1b[B'),
    right: (app) => (app ? '\x1bOC' : '\x1b[C'),
    left: (app) => (app ? '\x1bOD' : '\x1b[D'),
    home: (app) => (app ? '\x1bOH' : '\x1b[H'),
    end: (app) => (app ? '\x1bOF' : '\x1b[F'),
    insert: () => '\x1b[2~',
    delete: () => '\x1b[3~',
    backspace: () => '\x7f',
    enter: () => '\r',
  };
  // The keys of the device's keyboard that give no text of their own.
  const kNamedKeys = {
    Enter: 'enter', Backspace: 'backspace', Escape: 'escape', Delete: 'delete', Insert: 'insert',
    ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
    Home: 'home', End: 'end',
  };

  // `give(bytes)` hands bytes to the program as typed; `applicationCursor()`
  // says the terminal's cursor-key mode.
  class TouchKeys {
    constructor({ keys, keyboardButton, typed, give, applicationCursor }) {
      this.keys = keys;
      this.typed = typed;
      this.give = give;
      this.applicationCursor = applicationCursor;

      for (const button of keys.querySelectorAll('button[data-key]')) {
        button.addEventListener('click', () => this.send(button.dataset.key));
      }
      keyboardButton.addEventListener('click', () => this.showKeyboard());

      // The device keyboard's text, as each input event brings it. A word
      // being composed (an on-screen keyboard's suggestions) stays in the
      // field until it is done, and each change of it goes on as the
      // letters it adds or rubs out.
      let sent = '';  // the part of the field's text the program has
      typed.addEventListener('input', (event) => {
        const text = typed.value;
        let same = 0;
        while (same < sent.length && same < text.length && sent[same] === text[same]) same += 1;
        const bytes = '\x7f'.repeat(sent.length - same) + text.slice(same);
        if (bytes) this.give(bytes);
        if (event.isComposing) {
          sent = text;
        } else {
          sent = '';
          typed.value = '';
        }
      });
      // After the last input event of the word, which some browsers send
      // after this one.
      typed.addEventListener('compositionend', () => setTimeout(() => {
        sent = '';
        typed.value = '';
      }, 0));
      typed.addEventListener('keydown', (event) => {
        const name = kNamedKeys[event.key];
        if (!name || event.isComposing) return;
        event.preventDefault();
        this.send(name);
      });
    }

    send(name) {
      const bytes = kKeyBytes[name];
      if (bytes) this.give(bytes(this.applicationCursor()));
    }

    // Focus on the input brings the device keyboard up (a focus from a tap).
    showKeyboard() {
      this.typed.value = '';
      this.typed.focus({ preventScroll: true });
    }

    get shown() { return !this.keys.hidden; }

    show(shown) { this.keys.hidden = !shown; }
  }

  // What a key event that reached no terminal gives the program: its text,
  // or a named key's bytes; null for anything with Ctrl, Alt or Meta, and
  // for keys the program has no use for.
  function bytesForKey(event, applicationCursor) {
    if (event.ctrlKey || event.altKey || event.metaKey) return null;
    const name = kNamedKeys[event.key];
    if (name) return kKeyBytes[name](applicationCursor);
    return [...event.key].length === 1 ? event.key : null;
  }

  exports.TouchKeys = TouchKeys;
  exports.bytesForKey = bytesForKey;
})(window.quorlaneTouch = {});

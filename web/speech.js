// SPDX-License-Identifier: MIT
// What a screen reader gets of the 80x25 screen: the rows' text kept in the
// page's accessibility tree, and after each change a short announcement in
// a live region, said the way a person would say what changed: the newly
// highlighted menu item, the text of a new screen or prompt, the letters
// typed in line input, a lock key's state. The minute clock's changes are
// not announced.
//
// describeChange() is plain: it compares two snapshots of the screen and is
// tested under Node as well as in the page.
'use strict';

(function (exports) {
  const kColumns = 80;
  const kRows = 25;
  // The clock's row (row 23 of the screen, from 0 here) and its form.
  const kClockRow = 22;
  const kClock = /^\d{1,2}:\d\d [ap]m$/;
  // The lock-key indicators at the right of the bottom row.
  const kLocks = [
    { name: 'Caps Lock', row: 24, from: 68, to: 73, shows: 'CAP' },
    { name: 'Num Lock', row: 24, from: 74, to: 79, shows: 'NUM' },
  ];
  // An edit of line input changes a few letters of one row.
  const kMostLettersOfAnEdit = 4;
  // Runs of at least this many blanks part a row into things said apart
  // (the fields of a state's line); shorter ones are gaps in one thing.
  const kPartingBlanks = 5;
  const kKeptAnnouncements = 4;

  // The screen's frames, pointers and rules are drawing, not words.
  function piecesOf(rowText) {
    return rowText
        .replace(/[\u2500-\u25ff]/g, ' ')
        .replace(/([-*=_|.])\1{2,}/g, ' ')
        .split(new RegExp(`\\s{${kPartingBlanks},}`))
        .map((piece) => piece.replace(/\s+/g, ' ').trim())
        .filter((piece) => /[\p{L}\p{N}]/u.test(piece));
  }

  function lockIsOn(snapshot, lock) {
    return snapshot.rows[lock.row].slice(lock.from, lock.to).includes(lock.shows);
  }

  // A row as compared: its text and its highlight, the lock indicators left out.
  function rowKey(snapshot, y) {
    let text = snapshot.rows[y];
    let marks = snapshot.marks[y];
    for (const lock of kLocks) {
      if (lock.row !== y) continue;
      const blank = ' '.repeat(lock.to - lock.from);
      text = text.slice(0, lock.from) + blank + text.slice(lock.to);
      marks = marks.slice(0, lock.from) + blank + marks.slice(lock.to);
    }
    return { text, marks };
  }

  function isClockTick(before, after, y) {
    return y === kClockRow && kClock.test(before.rows[y].trim()) &&
           kClock.test(after.rows[y].trim());
  }

  function spell(letters) {
    return [...letters].map((letter) => (letter === ' ' ? 'space' : letter)).join(' ');
  }

  // Letters typed or rubbed out in one row, or null when the change is more.
  function edit(beforeText, afterText) {
    let start = 0;
    while (start < beforeText.length && beforeText[start] === afterText[start]) start += 1;
    let end = 0;
    while (end < beforeText.length - start &&
           beforeText[beforeText.length - 1 - end] === afterText[afterText.length - 1 - end]) {
      end += 1;
    }
    let added = afterText.slice(start, afterText.length - end).replace(/ +$/, '');
    let removed = beforeText.slice(start, beforeText.length - end).replace(/ +$/, '');
    // A letter put in before others moves them on: "ab|c" to "abx|c".
    while (added && removed && added.at(-1) === removed.at(-1)) {
      added = added.slice(0, -1);
      removed = removed.slice(0, -1);
    }
    if (added.length + removed.length > kMostLettersOfAnEdit) return null;
    if (!added && !removed) return null;
    const said = [];
    if (removed) said.push(`deleted ${spell(removed)}`);
    if (added) said.push(spell(added));
    return said.join(', ');
  }

  // The highlighted stretches of a row: runs of marked cells, as text.
  function highlightedRuns(text, marks) {
    const runs = [];
    for (const match of marks.matchAll(/#+/g)) {
      const said = piecesOf(text.slice(match.index, match.index + match[0].length)).join(' ');
      if (said) runs.push({ at: match.index, length: match[0].length, said });
    }
    return runs;
  }

  // What to say for the change from `before` to `after` (snapshots: 25
  // rows of 80 characters, 25 rows of marks, '#' for a highlighted cell,
  // and the cursor): a list of things to say, empty when nothing is.
  function describeChange(before, after) {
    const said = [];
    const changed = [];
    for (let y = 0; y < kRows; y++) {
      const was = rowKey(before, y);
      const is = rowKey(after, y);
      if (was.text === is.text && was.marks === is.marks) continue;
      if (isClockTick(before, after, y)) continue;
      changed.push({ y, was, is });
    }

    if (changed.length === 0) {
      const { cursor } = after;
      if (cursor.shown && before.cursor.shown && cursor.y === before.cursor.y &&
          cursor.x !== before.cursor.x) {
        const under = after.rows[cursor.y][cursor.x] || ' ';
        said.push(under === ' ' ? 'blank' : under);
      }
    } else if (changed.every((row) => row.was.text === row.is.text)) {
      // Only the highlight moved: the newly highlighted text.
      for (const row of changed) {
        const old = highlightedRuns(row.was.text, row.was.marks);
        for (const run of highlightedRuns(row.is.text, row.is.marks)) {
          if (!old.some((o) => o.at === run.at && o.length === run.length)) said.push(run.said);
        }
      }
    } else {
      const typed = changed.length === 1 ? edit(changed[0].was.text, changed[0].is.text) : null;
      if (typed !== null) {
        said.push(typed);
      } else {
        for (const row of changed) said.push(...piecesOf(row.is.text));
        if (changed.length > 2) {
          const lit = changed.flatMap((row) => highlightedRuns(row.is.text, row.is.marks));
          if (lit.length > 0) said.push(`Highlighted: ${lit.map((run) => run.said).join(', ')}`);
        }
      }
    }

    for (const lock of kLocks) {
      const isOn = lockIsOn(after, lock);
      if (isOn !== lockIsOn(before, lock)) said.push(`${lock.name} ${isOn ? 'on' : 'off'}`);
    }
    return said;
  }

  function blankSnapshot() {
    const blank = ' '.repeat(kColumns);
    return {
      rows: new Array(kRows).fill(blank),
      marks: new Array(kRows).fill(blank),
      cursor: { x: 0, y: 0, shown: false },
    };
  }

  // --- In the page: the terminal's buffer read as a snapshot.
  function isBlack(colour, isDefault) { return isDefault || colour === 0; }

  function isMarked(cell) {
    if (cell.isInverse()) return !(cell.isFgRGB() || cell.isFgPalette()) || cell.getFgColor() !== 0;
    return !isBlack(cell.getBgColor(), cell.isBgDefault());
  }

  function readSnapshot(term, cursorShown) {
    const buffer = term.buffer.active;
    const snapshot = { rows: [], marks: [],
                       cursor: { x: buffer.cursorX, y: buffer.cursorY, shown: cursorShown } };
    let cell;
    for (let y = 0; y < kRows; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      let text = '';
      let marks = '';
      for (let x = 0; x < kColumns; x++) {
        cell = line ? line.getCell(x, cell) : undefined;
        text += (cell && cell.getChars()) || ' ';
        marks += cell && isMarked(cell) ? '#' : ' ';
      }
      snapshot.rows.push(text);
      snapshot.marks.push(marks);
    }
    return snapshot;
  }

  // Keeps `rowsElement` (one element a row) and the live region `spoken`
  // up to date with `term`. What changed is said when the program next
  // waits for the user (`settled()`): the screen is then what there is to
  // answer, however many frames drew it and however slowly they came.
  // While the program keeps busy without waiting (a delay, a chime), what
  // changed is said `busyMs` after the first change.
  class ScreenReader {
    constructor(term, rowsElement, spoken, busyMs = 500) {
      this.term = term;
      this.spoken = spoken;
      this.busyMs = busyMs;
      this.enabled = true;
      this.count = 0;  // announcements made
      this.updates = 0;  // changes of the screen read
      this.cursorShown = false;
      this.timer = null;
      this.last = blankSnapshot();
      this.rowElements = [];
      for (let y = 0; y < kRows; y++) {
        const row = document.createElement('div');
        rowsElement.appendChild(row);
        this.rowElements.push(row);
      }
      // DECTCEM (CSI ? 25 h / l) tells whether the cursor is in view; the
      // handlers only watch, the terminal still acts on it.
      const watchCursor = (shown) => (params) => {
        if (params.includes(25)) this.cursorShown = shown;
        return false;
      };
      term.parser.registerCsiHandler({ prefix: '?', final: 'h' }, watchCursor(true));
      term.parser.registerCsiHandler({ prefix: '?', final: 'l' }, watchCursor(false));
      term.onWriteParsed(() => this.changed());
    }

    // A new run: what it draws is all new.
    reset() {
      this.last = blankSnapshot();
      this.cursorShown = false;
    }

    changed() {
      if (this.timer !== null) return;
      this.timer = setTimeout(() => {
        this.timer = null;
        this.update();
      }, this.busyMs);
    }

    // The program waits for a key: what it wrote is said once the terminal
    // has parsed all of it. The write's callback comes before the parsed
    // batch is reported (changed()), so the saying waits for that too.
    settled() {
      this.term.write('', () => setTimeout(() => this.sayPending(), 0));
    }

    sayPending() {
      if (this.timer === null) return;
      clearTimeout(this.timer);
      this.timer = null;
      this.update();
    }

    update() {
      const now = readSnapshot(this.term, this.cursorShown);
      now.rows.forEach((text, y) => {
        const shown = piecesOf(text).join(', ');
        if (this.rowElements[y].textContent !== shown) this.rowElements[y].textContent = shown;
      });
      const said = describeChange(this.last, now);
      this.last = now;
      this.updates += 1;
      if (said.length > 0 && this.enabled) this.say(said);
    }

    say(lines) {
      const announcement = document.createElement('div');
      for (const line of lines) {
        const part = document.createElement('div');
        part.textContent = line;
        announcement.appendChild(part);
      }
      this.spoken.appendChild(announcement);
      this.count += 1;
      while (this.spoken.childElementCount > kKeptAnnouncements) {
        this.spoken.firstElementChild.remove();
      }
    }

    // Says `line` after whatever the screen's last change says.
    sayAfterScreen(line) {
      this.sayPending();
      if (this.enabled) this.say([line]);
    }

    setEnabled(enabled) {
      this.enabled = enabled;
      if (!enabled) this.spoken.replaceChildren();
    }
  }

  exports.describeChange = describeChange;
  exports.blankSnapshot = blankSnapshot;
  exports.ScreenReader = ScreenReader;
})(typeof module === 'object' && module.exports ? module.exports
                                                 : (window.quorlaneSpeech = {}));

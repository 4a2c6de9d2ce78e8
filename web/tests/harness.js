// SPDX-License-Identifier: MIT
// The browser tests' harness: the built folder served on 127.0.0.1, Debian's
// Chromium driven by puppeteer-core, and readers of the page's terminal that
// give each cell as the screen model has it (glyph and PC attribute).
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { serve } = require('../serve.js');
const facts = require('./program_facts.json');

const kBuilt = path.join(__dirname, '..', '..', 'build', 'web');
const kChromium = process.env.CHROMIUM || '/usr/bin/chromium';
// Generous: CI runs beside other work. Nothing waits for a fixed time.
const kWaitMs = 30000;

// Installed before the page's own scripts: every AudioParam change and every
// print job the page asks for is recorded.
function recordPageRequests() {
  window.__paramCalls = [];
  window.__printed = [];
  window.__oscillators = 0;
  const contexts = [];
  const createOscillator = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function (...args) {
    if (!contexts.includes(this)) contexts.push(this);
    window.__oscillators += 1;
    return createOscillator.apply(this, args);
  };
  const setValueAtTime = AudioParam.prototype.setValueAtTime;
  AudioParam.prototype.setValueAtTime = function (value, time) {
    window.__paramCalls.push({
      // An oscillator's frequency defaults to 440 Hz, a gain to 1.
      param: this.defaultValue === 440 ? 'frequency' : 'gain',
      value,
      time,
      calledAt: contexts.length > 0 ? contexts[0].currentTime : null,
    });
    return setValueAtTime.call(this, value, time);
  };
  const contentWindow = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype,
                                                        'contentWindow');
  Object.defineProperty(HTMLIFrameElement.prototype, 'contentWindow', {
    configurable: true,
    get() {
      const view = contentWindow.get.call(this);
      if (view && !view.__recorded) {
        view.__recorded = true;
        view.print = () => {
          const pre = view.document.querySelector('pre');
          window.__printed.push({
            text: pre ? pre.textContent : null,
            font: pre ? view.getComputedStyle(pre).fontFamily : null,
          });
        };
      }
      return view;
    },
  });
}

// Moves the page's real-time clock (Date.now, which the program's time of
// day reads) to `seconds` before the next whole minute at the key that
// starts the program, however long the page took to load; it runs on from
// there.
function setClockBeforeMinute(seconds) {
  const realNow = Date.now.bind(Date);
  let offset = 0;
  Date.now = () => realNow() + offset;
  window.addEventListener('keydown', () => {
    const now = realNow();
    offset = (Math.floor(now / 60000) + 1) * 60000 - seconds * 1000 - now;
  }, { capture: true, once: true });
}

// Runs in the page: rows, columns and attributes as the screen model counts
// them (from 1; background * 16 + foreground).
function installReaders() {
  const cga = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
               0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
  const ansiToPc = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15];
  const colourOf = (cell, isRgb, isPalette, value, fallback) => {
    if (isRgb) {
      const index = cga.indexOf(value);
      return index >= 0 ? index : `rgb ${value.toString(16)}`;
    }
    if (isPalette) return value < 16 ? ansiToPc[value] : `palette ${value}`;
    return fallback;
  };
  window.__cells = (row, column, length) => {
    const line = window.quorlane.term.buffer.active.getLine(row - 1);
    const cells = [];
    for (let x = column - 1; x < column - 1 + length; x++) {
      const cell = line.getCell(x);
      let fg = colourOf(cell, cell.isFgRGB(), cell.isFgPalette(), cell.getFgColor(), 7);
      let bg = colourOf(cell, cell.isBgRGB(), cell.isBgPalette(), cell.getBgColor(), 0);
      if (cell.isInverse()) [fg, bg] = [bg, fg];
      cells.push({ ch: cell.getChars() || ' ', fg, bg });
    }
    return cells;
  };
  window.__text = (row, column, length) =>
    window.__cells(row, column, length).map((cell) => cell.ch).join('');
}

class PageUnderTest {
  constructor(page) {
    this.page = page;
    this.errors = [];
    page.on('pageerror', (error) => this.errors.push(error.message));
  }

  // Waits until the terminal shows `text` at row, column.
  async waitForText(row, column, text) {
    await this.page.waitForFunction((r, c, t) => window.__text(r, c, t.length) === t,
                                    { timeout: kWaitMs }, row, column, text)
        .catch(async (error) => {
          const seen = await this.text(row, column, text.length).catch(() => '?');
          throw new Error(`row ${row} column ${column}: waited for "${text}", ` +
                          `saw "${seen}" (${error.message})`);
        });
  }

  text(row, column, length) {
    return this.page.evaluate((r, c, n) => window.__text(r, c, n), row, column, length);
  }

  row(row) { return this.text(row, 1, 80); }

  // [row, column, text, attribute] each: the glyphs and, for an attribute
  // of 0 or more, the attribute of every cell of the span.
  async expectSpans(spans) {
    const seen = await this.page.evaluate((all) => all.map(([r, c, t]) => window.__cells(r, c,
                                                                     [...t].length)), spans);
    spans.forEach(([row, column, text, attribute], i) => {
      const cells = seen[i];
      const where = `row ${row} column ${column} "${text}"`;
      assert.equal(cells.map((cell) => cell.ch).join(''), text, where);
      if (attribute < 0) return;
      cells.forEach((cell, k) => assert.equal(
          typeof cell.fg === 'number' && typeof cell.bg === 'number' ? cell.bg * 16 + cell.fg
                                                                       : `${cell.bg}/${cell.fg}`,
          attribute, `${where}: attribute at column ${column + k}`));
    });
  }

  async expectBlankRows(rows) {
    for (const row of rows) assert.equal(await this.row(row), ' '.repeat(80), `row ${row}`);
  }

  // Keys as a user types them.
  async type(text) { await this.page.keyboard.type(text); }
  async press(key) { await this.page.keyboard.press(key); }
  async pressWith(modifier, key) {
    await this.page.keyboard.down(modifier);
    await this.page.keyboard.press(key);
    await this.page.keyboard.up(modifier);
  }

  // A key event with lock states, as a keyboard sends one: the browser's
  // automation sends Shift, Ctrl, Alt and Meta only.
  async pressWithLocks(key, keyCode, locks) {
    await this.page.evaluate((k, code, l) => {
      const target = window.quorlane.term.textarea;
      for (const type of ['keydown', 'keyup']) {
        target.dispatchEvent(new KeyboardEvent(type, {
          key: k, code: k, keyCode: code, which: code, bubbles: true, cancelable: true,
          modifierCapsLock: Boolean(l.caps), modifierNumLock: Boolean(l.num),
        }));
      }
    }, key, keyCode, locks);
  }

  paramCalls() { return this.page.evaluate(() => window.__paramCalls); }
  printed() { return this.page.evaluate(() => window.__printed); }
  visible(selector) {
    return this.page.$eval(selector, (element) => !element.hidden &&
                                                  getComputedStyle(element).display !== 'none');
  }
  waitFor(fn, ...args) { return this.page.waitForFunction(fn, { timeout: kWaitMs }, ...args); }

  // At "press a key to start", with the readers installed.
  async waitUntilReady() {
    await this.page.waitForFunction(() => window.quorlane && window.quorlane.ready,
                                    { timeout: kWaitMs });
    await this.page.evaluate(installReaders);
  }

  // The live region's announcements, oldest first, each as its lines.
  announcements() {
    return this.page.$$eval('#spoken > *', (all) => all.map((a) => [...a.children].map(
        (line) => line.textContent)));
  }

  // Waits until the screen reader's view has read a change after `updates`
  // (a count from readerUpdates()).
  async waitForReader(updates) {
    await this.waitFor((n) => window.quorlane.reader.updates > n && !window.quorlane.reader.timer,
                       updates);
  }

  readerUpdates() { return this.page.evaluate(() => window.quorlane.reader.updates); }

  // How many announcements the page has made so far.
  spokenCount() { return this.page.evaluate(() => window.quorlane.reader.count); }

  // The lines of the latest announcement, once one comes after the
  // `count`th (and, with `text`, once the latest has a line containing it).
  async nextAnnouncement(count, text = '') {
    const handle = await this.page.waitForFunction((n, t) => {
      const last = document.querySelector('#spoken > :last-child');
      if (window.quorlane.reader.count <= n || !last) return false;
      const lines = [...last.children].map((line) => line.textContent);
      return lines.some((line) => line.includes(t)) ? lines : false;
    }, { timeout: kWaitMs }, count, text).catch(async (error) => {
      throw new Error(`waited for an announcement "${text}", heard ` +
                      `${JSON.stringify(await this.announcements())} (${error.message})`);
    });
    return handle.jsonValue();
  }
}

// One browser and one server for a test file; `open()` gives a fresh page
// that waits at "press a key to start". `folder` is the built folder to
// serve (build/web by default).
async function startBrowser({ folder = kBuilt } = {}) {
  const server = await serve(folder);
  const browser = await puppeteer.launch({
    executablePath: kChromium,
    headless: true,
    args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
           '--disable-gpu', '--mute-audio'],
  });
  const pages = [];
  return {
    server,
    browser,
    // `options.secondsBeforeMinute`: the page's clock set to that many
    // seconds before a whole minute. `options.viewport`: puppeteer's
    // viewport (1280x800 by default; `hasTouch` for a touch screen).
    // `options.context`: a browser context of the test's own (its own
    // cache and service workers), `options.beforeLoad(page)` runs before
    // the page is loaded.
    async open(options = {}) {
      const page = await (options.context || browser).newPage();
      await page.setViewport(options.viewport || { width: 1280, height: 800 });
      await page.evaluateOnNewDocument(recordPageRequests);
      if (options.secondsBeforeMinute !== undefined) {
        await page.evaluateOnNewDocument(setClockBeforeMinute, options.secondsBeforeMinute);
      }
      const under = new PageUnderTest(page);
      pages.push(under);
      if (options.beforeLoad) await options.beforeLoad(page);
      await page.goto(options.url || server.url);
      await under.waitUntilReady();
      return under;
    },
    // The page started and showing the main menu.
    async openAtMenu(options = {}) {
      const under = await this.open(options);
      await under.press('Enter');
      await under.waitForText(facts.menuHelpRow, facts.menuHelpColumn, kHelpLine);
      // And the screen reader's view has caught up with it.
      await under.waitFor((help) => document.getElementById('rows').textContent.includes(help),
                          kHelpLine);
      return under;
    },
    // Stops serving: the page's files are then only where the browser kept them.
    async stopServer() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
    async close() {
      for (const under of pages) assert.deepEqual(under.errors, [], 'errors on the page');
      await browser.close();
      if (server.listening) await this.stopServer();
    },
  };
}

const kHelpLine = facts.menuHelpLine;

module.exports = { startBrowser, kHelpLine, kWaitMs };

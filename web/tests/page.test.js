// SPDX-License-Identifier: MIT
// Quorlane's page in headless Chromium: the screen as the terminal shows it,
// cell by cell, the keys through the key decoder, the lock keys, the tones'
// schedule, the print view and the end of a run. The expected cells are
// those of the program's own scenario tests (src/shell, src/displays).
'use strict';

const assert = require('node:assert/strict');
const { after, before, describe, it } = require('node:test');
const { startBrowser, kHelpLine } = require('./harness.js');

const kNormal = 7;
const kHighlight = 14;
const kBright = 15;
const kReverse = 112;
// The menu, the credits, the print trailer and the lock-key indicators, as
// src/test_support/program_facts.h states them (make program-facts).
const facts = require('./program_facts.json');
const kMainChime = [200, 400, 800, 1600, 3200, 6400];
const kClosingChime = [220, 330, 440, 660, 880, 1319, 1760];
const kTickSeconds = 65536 / 1193182;

// The rows of the menu with item `chosen` (from 1) in reverse video.
function menuWithChoice(chosen) {
  return facts.menuLines.map((text, i) =>
    [facts.menuFirstRow + i, facts.menuColumn, text, i + 1 === chosen ? kReverse : kNormal]);
}

// The tone changes the page scheduled: each frequency with its audio time,
// and the gain's switching times.
function toneSchedule(calls) {
  return {
    frequencies: calls.filter((c) => c.param === 'frequency'),
    gains: calls.filter((c) => c.param === 'gain'),
  };
}

// A chime as its schedule must be: the gain on with the first tone, every
// tone one tick long, the gain off one tick after the last.
function expectChime(calls, expected) {
  const { frequencies, gains } = toneSchedule(calls);
  assert.deepEqual(frequencies.map((c) => c.value), expected);
  const start = frequencies[0].time;
  frequencies.forEach((change, i) => {
    assert.ok(Math.abs(change.time - (start + i * kTickSeconds)) < 5e-6,
              `tone ${i} at ${change.time}, not ${start + i * kTickSeconds}`);
    assert.ok(change.time >= change.calledAt, `tone ${i} scheduled in the past`);
  });
  const firstOff = gains.findIndex((g) => g.value === 0);
  assert.ok(firstOff > 0, 'switched on, then off');
  gains.slice(0, firstOff).forEach((g, i) => {
    assert.ok(Math.abs(g.time - frequencies[i].time) < 1e-9, `gain on with tone ${i}`);
  });
  const end = start + expected.length * kTickSeconds;
  const off = gains[firstOff];
  assert.ok(Math.abs(off.time - end) < 5e-6, `off at ${off.time}, not ${end}`);
  // Anything after (the end of the run) keeps it off, and cuts nothing short.
  for (const later of gains.slice(firstOff + 1)) {
    assert.equal(later.value, 0);
    assert.ok(later.time >= off.time);
  }
}

// The requests for the program's files from now on (the browser may still
// ask for the page's icon whenever it likes).
function watchModuleRequests(page) {
  const fetched = [];
  page.page.on('request', (request) => {
    if (/\/quorlane\.(js|wasm)$/.test(new URL(request.url()).pathname)) {
      fetched.push(request.url());
    }
  });
  return fetched;
}

describe('the page in a browser', () => {
  let browser;
  before(async () => { browser = await startBrowser(); });
  after(async () => { await browser.close(); });

  it('waits for a key, then starts on it and shows the main screen cell by cell', async () => {
    const page = await browser.open();
    assert.equal(await page.visible('#start'), true, 'press a key to start');
    assert.equal(await page.page.evaluate(() => window.quorlane.runs), 0);
    assert.equal(await page.row(2), ' '.repeat(80), 'nothing drawn before the key');

    await page.press('Enter');
    await page.waitForText(facts.menuHelpRow, facts.menuHelpColumn, kHelpLine);
    assert.equal(await page.visible('#start'), false);
    await page.expectSpans([
      [1, 1, '┌' + '─'.repeat(77) + '┐', kHighlight],
      [2, 1, '│', kHighlight],
      [2, 79, '│', kHighlight],
      [3, 1, '│', kHighlight],
      [3, 79, '│', kHighlight],
      [4, 1, '└' + '─'.repeat(77) + '┘', kHighlight],
      [2, 30, ' ', kNormal],
      [2, 31, facts.title, kBright],
      [2, 49, ' ', kNormal],
      [3, 15, 'by Tallowmere Software Studio - Copyright (c) 1988', kBright],
      [6, 31, ' ', kNormal],
      [6, 32, '►► Main Menu ◄◄', kHighlight],
      [6, 47, ' ', kNormal],
      ...menuWithChoice(1),
      [facts.menuHelpRow - 1, 1, ' '.repeat(80), kNormal],
      [facts.menuHelpRow, facts.menuHelpColumn, kHelpLine, kHighlight],
      [23, 69, ' '.repeat(11), kNormal],
      [25, 69, ' '.repeat(11), kNormal],
    ]);
    // Blank: above and below the heading, from the help line to the clock's
    // row, and the row after it.
    const blankRows = [5, 7, 24];
    for (let row = facts.menuHelpRow + 1; row <= 22; ++row) blankRows.push(row);
    await page.expectBlankRows(blankRows);

    // The clock: the page's local time, on the 12-hour dial, centred on row 23.
    const [clock, hours, minutes] = await page.page.evaluate(() => {
      const now = new Date(Date.now() + 500);
      return [window.__text(23, 1, 68), now.getHours(), now.getMinutes()];
    });
    const shown = clock.trim().match(/^(\d{1,2}):(\d\d) (am|pm)$/);
    assert.ok(shown, `clock "${clock}"`);
    const shownMinutes = (Number(shown[1]) % 12 + (shown[3] === 'pm' ? 12 : 0)) * 60 +
                         Number(shown[2]);
    const pageMinutes = hours * 60 + minutes;
    assert.ok(shownMinutes === pageMinutes || (shownMinutes + 1) % 1440 === pageMinutes,
              `clock "${clock.trim()}" at ${hours}:${minutes}`);
  });

  it('starts on no Tab or modifier alone, which move about the page', async () => {
    const page = await browser.open();
    for (const key of ['Tab', 'Shift', 'Control', 'Tab']) await page.press(key);
    assert.equal(await page.page.evaluate(() => window.quorlane.runs), 0);
    assert.equal(await page.visible('#start'), true);
    await page.press('x');
    await page.waitForText(2, 31, 'Quorlane -- v 1.30');
  });

  it('moves the menu clock on at the change of the minute, with no key', async () => {
    const page = await browser.openAtMenu({ secondsBeforeMinute: 3 });
    const clockText = () => page.page.evaluate(() => window.__text(23, 1, 68).trim());
    const before = await clockText();
    await page.waitFor((shown) => window.__text(23, 1, 68).trim() !== shown, before);
    // The local time of the page's clock, rounded to the second as shown.
    const expected = await page.page.evaluate(() => {
      const now = new Date(Date.now() + 500);
      const hour = now.getHours() % 12 === 0 ? 12 : now.getHours() % 12;
      return `${hour}:${String(now.getMinutes()).padStart(2, '0')} ` +
             (now.getHours() < 12 ? 'am' : 'pm');
    });
    assert.equal(await clockText(), expected, `from "${before}"`);
  });

  it('scales the terminal to the window, keeping its 80 columns and 25 rows', async () => {
    const page = await browser.openAtMenu();
    for (const [width, height] of [[640, 400], [1600, 1000], [1000, 300]]) {
      await page.page.setViewport({ width, height });
      // As large as fits: within the window above the bar for the end of a
      // run, and filling one of its sides.
      await page.waitFor((w, h) => {
        const cells = document.querySelector('.xterm-screen');
        const free = h - document.getElementById('bar').offsetHeight;
        return cells.offsetWidth <= w && cells.offsetHeight <= free &&
               (cells.offsetWidth > 0.85 * w || cells.offsetHeight > 0.85 * free);
      }, width, height);
      const size = await page.page.evaluate(() => [window.quorlane.term.cols,
                                                    window.quorlane.term.rows]);
      assert.deepEqual(size, [80, 25], `${width}x${height}`);
      await page.waitForText(facts.menuHelpRow, facts.menuHelpColumn, kHelpLine);
    }
  });

  it('sounds the main chime at exact audio times, each tone one tick long', async () => {
    const page = await browser.openAtMenu();
    await page.waitFor(() => window.__paramCalls.some((c) => c.param === 'gain' && c.value === 0));
    expectChime(await page.paramCalls(), kMainChime);
  });

  it('moves the highlight with the cursor keys and the digits', async () => {
    const page = await browser.openAtMenu();
    const last = facts.menuLines.length;
    const steps = [['ArrowDown', 2], ['End', last], ['ArrowUp', last - 1], ['Home', 1], ['4', 4]];
    for (const [key, chosen] of steps) {
      await page.press(key);
      await page.waitFor((r, c) => window.__cells(r, c, 1)[0].bg === 7,
        facts.menuFirstRow + chosen - 1, facts.menuColumn);
      await page.expectSpans(menuWithChoice(chosen));
    }
  });

  it('looks NY up, and prints the screen as one page of text', async () => {
    const page = await browser.openAtMenu();
    await page.type('2');
    await page.press('Enter');
    await page.waitForText(6, 10, 'Enter State abbreviation for which you want information: ');
    // Up has no use in line input: the console's warning sound.
    const oscillators = await page.page.evaluate(() => window.__oscillators);
    await page.press('ArrowUp');
    await page.waitFor((n) => window.__oscillators === n + 1, oscillators);
    await page.type('ny');
    await page.press('Enter');
    await page.waitForText(23, 27, ' Print this screen (Y/N)? ');
    await page.expectSpans([
      [6, 26, 'Information for  ', kNormal],
      [6, 43, ' New York ', kReverse],
      [8, 20, 'Abbreviation is ', kNormal],
      [8, 36, 'NY', kHighlight],
      [14, 40, '17,558,072', kHighlight],
    ]);

    await page.type('y');
    await page.waitFor(() => window.__printed.length === 1);
    const [job] = await page.printed();
    assert.match(job.font, /DejaVu Sans Mono/);
    const lines = job.text.split('\n');
    const edge = '*' + '-'.repeat(77) + '* ';
    assert.deepEqual(lines.slice(0, 3), ['', '', edge], 'two empty lines, then the plain frame');
    assert.equal(lines[5], edge);
    const copy = lines.slice(2, 27);
    copy.forEach((line, i) => assert.equal(line.length, 80, `row ${i + 1} of the copy`));
    assert.equal(copy[1].slice(30, 30 + facts.title.length), facts.title);
    assert.equal(copy[5].slice(25, 52), 'Information for   New York ');
    assert.equal(copy[13].slice(39, 49), '17,558,072');
    // The print view shows the trailer's lines; its form feed ends the page.
    const trailer = facts.printTrailer.split('\r\n').filter((line) => line !== '\f');
    assert.deepEqual(lines.slice(27), trailer, 'the trailer ends the page');
  });

  it('shows the first of the fifty-state pages; Escape leaves after it', async () => {
    const page = await browser.openAtMenu();
    await page.type('1');
    await page.press('Enter');
    await page.waitForText(23, 27, ' Print this screen (Y/N)? ');
    await page.expectSpans([
      [6, 1, 'AK', kNormal], [6, 3, ' - ', kNormal], [6, 6, 'Alaska', kHighlight],
      [6, 12, ', ', kNormal], [6, 14, 'Juneau', kHighlight],
      [6, 38, 'Became a State: ', kNormal], [6, 54, 'June 30', kHighlight],
      [6, 61, ', ', kNormal], [6, 63, '1958', kHighlight],
      [7, 1, 'State Bird: ', kNormal], [7, 13, 'Willow Ptarmigan ', kHighlight],
      [7, 38, 'State Flower: ', kNormal], [7, 52, 'Forget-Me-Not', kHighlight],
      [8, 1, 'Population is ', kNormal], [8, 15, '   401,851', kHighlight],
      [8, 38, 'Land area is ', kNormal], [8, 51, '570,833', kHighlight],
      [10, 1, 'AL', kNormal], [10, 6, 'Alabama', kHighlight], [10, 15, 'Montgomery', kHighlight],
      [14, 1, 'AZ', kNormal], [14, 6, 'Arizona', kHighlight], [14, 15, 'Phoenix', kHighlight],
      [18, 1, 'AR', kNormal], [18, 6, 'Arkansas', kHighlight],
      [18, 16, 'Little Rock', kHighlight],
    ]);
    await page.type('n');
    await page.waitForText(23, 20, 'Press <Return> to continue, <ESC> to Quit');
    await page.expectSpans([[23, 20, 'Press <Return> to continue, <ESC> to Quit', kHighlight]]);
    // A lone Escape is the Escape key once the decoder's 50 ms have passed.
    await page.press('Escape');
    await page.waitForText(facts.menuHelpRow, facts.menuHelpColumn, kHelpLine);
    await page.expectSpans(menuWithChoice(1));
  });

  it('shows the lock keys of the key events on row 25', async () => {
    const page = await browser.openAtMenu();
    const caps = (on) => [25, facts.capsLockColumn, on ? facts.capsLockText : '     ',
      on ? kReverse : kNormal];
    const num = (on) => [25, facts.numLockColumn, on ? facts.numLockText : '     ',
      on ? kReverse : kNormal];
    const cases = [
      { locks: { caps: true }, row25: [caps(true), num(false)] },
      { locks: { num: true }, row25: [caps(false), num(true)] },
      { locks: { caps: true, num: true }, row25: [caps(true), num(true)] },
    ];
    const chimeRow = facts.menuFirstRow + Number(facts.chimeKey) - 1;
    for (const { locks, row25 } of cases) {
      // The chime switch rebuilds the main screen, indicators too.
      await page.pressWithLocks('Home', 36, locks);
      for (let item = 1; item < Number(facts.chimeKey); ++item) {
        await page.pressWithLocks('ArrowDown', 40, locks);
      }
      await page.waitFor((row, column) => window.__cells(row, column, 1)[0].bg === 7,
        chimeRow, facts.menuColumn);
      await page.pressWithLocks('Enter', 13, locks);
      await page.waitFor((r) => window.__text(25, 69, 11) === r, row25.map((s) => s[2]).join(' '));
      await page.expectSpans(row25);
    }
  });

  for (const [name, press] of [
    ['Ctrl-C', (page) => page.pressWith('Control', 'KeyC')],
    ['Ctrl-Break', (page) => page.pressWith('Control', 'Pause')],
  ]) {
    it(`ends the run at ${name} in line input, with the last screen and a restart`, async () => {
      const page = await browser.openAtMenu();
      await page.type('2');
      await page.press('Enter');
      await page.waitForText(6, 10, 'Enter State abbreviation for which you want information: ');
      await page.type('n');
      await press(page);
      await page.waitFor(() => window.quorlane.exitStatus !== null);
      assert.equal(await page.page.evaluate(() => window.quorlane.exitStatus), 130);
      assert.equal(await page.visible('#ended'), true);
      assert.match(await page.row(6), /information: n\*Break\*\s*$/, 'the last screen stays');

      await page.page.click('#again');
      await page.waitForText(facts.menuHelpRow, facts.menuHelpColumn, kHelpLine);
      assert.equal(await page.visible('#ended'), false);
      await page.expectSpans(menuWithChoice(1));
    });
  }

  it('keeps the keys with the program wherever the page is clicked', async () => {
    const page = await browser.openAtMenu();
    // The margin beside the screen, the switches' bar, a switch.
    const places = [
      [() => page.page.mouse.click(4, 4), '4', 4],
      [async () => {
        const bar = await page.page.$eval('#bar', (b) => [b.offsetLeft + 3, b.offsetTop + 3]);
        await page.page.mouse.click(...bar);
      }, '3', 3],
      [() => page.page.click('#show-keys'), '2', 2],
    ];
    for (const [click, key, chosen] of places) {
      await click();
      await page.press(key);
      await page.waitFor((r) => window.__cells(r, 16, 1)[0].bg === 7, 7 + chosen);
      await page.expectSpans(menuWithChoice(chosen));
    }
  });

  it('quits with the credits and the closing chime, then starts again', async () => {
    const page = await browser.openAtMenu();
    await page.waitFor(() => window.__paramCalls.some((c) => c.param === 'gain' && c.value === 0));
    const mainChime = (await page.paramCalls()).length;
    await page.type(facts.quitKey);
    await page.press('Enter');
    await page.waitFor(() => window.quorlane.exitStatus !== null);
    assert.equal(await page.page.evaluate(() => window.quorlane.exitStatus), 0);
    assert.deepEqual((await page.announcements()).at(-1), ['The program has ended.']);
    await page.expectSpans([
      [8, 24, facts.distributionNote, kBright],
      [12, 34, 'Written by:', kBright],
      [14, 27, facts.author, kBright],
    ]);
    expectChime((await page.paramCalls()).slice(mainChime), kClosingChime);

    // The next run is a new instance of the module compiled at load.
    const fetched = watchModuleRequests(page);
    await page.page.click('#again');
    await page.waitForText(facts.menuHelpRow, facts.menuHelpColumn, kHelpLine);
    assert.equal(await page.page.evaluate(() => window.quorlane.runs), 2);
    assert.deepEqual(fetched, [], 'the module not fetched again');
  });

  it('fetches and compiles the module before the first key', async () => {
    const page = await browser.open();
    await page.waitFor(() => window.quorlane.compiled);
    const fetched = watchModuleRequests(page);
    await page.press('Enter');
    await page.waitForText(2, 31, 'Quorlane -- v 1.30');
    assert.deepEqual(fetched, [], 'the module not fetched after the key');
  });
});

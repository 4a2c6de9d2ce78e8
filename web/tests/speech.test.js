// SPDX-License-Identifier: MIT
// What a screen-reader user gets: the rule for what a change of the screen
// says (under Node, on made-up screens), then the page in Chromium: the
// rows in the accessibility tree, the live region after keys, the switch.
'use strict';

const assert = require('node:assert/strict');
const { after, before, describe, it } = require('node:test');
const { describeChange, blankSnapshot } = require('../speech.js');
const { startBrowser, kHelpLine } = require('./harness.js');

// A screen from [row (from 1), column (from 1), text, highlighted?] spans.
function screenOf(spans, cursor = { x: 0, y: 0, shown: false }) {
  const snapshot = blankSnapshot();
  snapshot.cursor = cursor;
  for (const [row, column, text, lit] of spans) {
    const put = (line, what) => line.slice(0, column - 1) + what +
                                line.slice(column - 1 + what.length);
    snapshot.rows[row - 1] = put(snapshot.rows[row - 1], text);
    if (lit) snapshot.marks[row - 1] = put(snapshot.marks[row - 1], '#'.repeat(text.length));
  }
  return snapshot;
}

const kItems = [' 1) Display Information for Fifty States ',
                ' 2) Display Information for Individual State '];
const kMenu = (chosen) => [
  [2, 1, '│', false], [2, 31, 'Quorlane -- v 1.30', false], [2, 79, '│', false],
  [6, 32, '►► Main Menu ◄◄', false],
  ...kItems.map((text, i) => [8 + i, 16, text, i + 1 === chosen]),
  [23, 30, '10:41 am', false],
];
const kQuestion = 'Enter State abbreviation for which you want information: ';

describe('what a change of the screen says', () => {
  const cases = [
    { name: 'the highlight moved: the item now highlighted',
      before: kMenu(1), after: kMenu(2),
      said: ['2) Display Information for Individual State'] },
    { name: 'a new screen: its text, without the frames and pointers, and the highlight',
      before: [], after: kMenu(1),
      said: ['Quorlane -- v 1.30', 'Main Menu', '1) Display Information for Fifty States',
             '2) Display Information for Individual State', '10:41 am',
             'Highlighted: 1) Display Information for Fifty States'] },
    { name: 'a state line: its fields apart, a number with its label',
      before: [], after: [[6, 1, 'AK - Alaska, Juneau', false],
                          [6, 38, 'Became a State: June 30, 1958', false],
                          [8, 1, 'Population is ', false], [8, 15, '   401,851', false]],
      said: ['AK - Alaska, Juneau', 'Became a State: June 30, 1958',
             'Population is 401,851'] },
    { name: 'the minute clock turning says nothing',
      before: kMenu(1), after: [...kMenu(1), [23, 30, '10:42 am', false]], said: [] },
    { name: 'a prompt in place of another: the new prompt',
      before: [[23, 27, ' Print this screen (Y/N)? ', false]],
      after: [[23, 20, 'Press <Return> to continue, <ESC> to Quit', false]],
      said: ['Press <Return> to continue, <ESC> to Quit'] },
    { name: 'a letter typed in line input',
      before: [[6, 10, kQuestion, false]], after: [[6, 10, kQuestion + 'n', false]],
      said: ['n'] },
    { name: 'two letters typed at once, one put in before another',
      before: [[6, 10, kQuestion + 'y', false]], after: [[6, 10, kQuestion + 'nxy', false]],
      said: ['n x'] },
    { name: 'a letter rubbed out',
      before: [[6, 10, kQuestion + 'ny', false]], after: [[6, 10, kQuestion + 'n', false]],
      said: ['deleted y'] },
    { name: 'the cursor moved in line input: the letter under it',
      before: [[6, 10, kQuestion + 'ny', false]],
      after: [[6, 10, kQuestion + 'ny', false]],
      cursors: [{ x: 67, y: 5, shown: true }, { x: 66, y: 5, shown: true }],
      said: ['n'] },
    { name: 'a hidden cursor moving says nothing',
      before: kMenu(1), after: kMenu(1),
      cursors: [{ x: 10, y: 5, shown: false }, { x: 3, y: 9, shown: false }], said: [] },
    { name: 'a lock key: its indicator on, then off',
      before: kMenu(1), after: [...kMenu(1), [25, 69, ' CAP ', true]],
      said: ['Caps Lock on'] },
    { name: 'a lock key off and another on with a new screen',
      before: [[25, 69, ' CAP ', true]],
      after: [[2, 31, 'Quorlane -- v 1.30', false], [25, 75, ' NUM ', true]],
      said: ['Quorlane -- v 1.30', 'Caps Lock off', 'Num Lock on'] },
  ];
  for (const { name, before: was, after: is, cursors, said } of cases) {
    it(name, () => {
      const [from, to] = cursors || [undefined, undefined];
      assert.deepEqual(describeChange(screenOf(was, from), screenOf(is, to)), said);
    });
  }
});

describe('the page for a screen reader', () => {
  let browser;
  before(async () => { browser = await startBrowser(); });
  after(async () => { await browser.close(); });

  it('names the page, and keeps the main menu\'s text in the accessibility tree', async () => {
    const page = await browser.openAtMenu();
    assert.equal(await page.page.evaluate(() => document.documentElement.lang), 'en');
    assert.equal(await page.page.title(), 'Quorlane');
    const texts = [];
    const collect = (node) => {
      if (!node) return;
      if (node.name) texts.push(node.name);
      for (const child of node.children || []) collect(child);
    };
    await page.waitFor(() => document.getElementById('rows').textContent.includes('Use Number'));
    collect(await page.page.accessibility.snapshot());
    for (const text of ['Quorlane -- v 1.30', 'Main Menu', kHelpLine,
                        ...['1) Display Information for Fifty States',
                            '2) Display Information for Individual State',
                            '3) Display State Names and Abbreviations',
                            '4) Display States Sorted by Statehood Date',
                            '5) Chime ON/OFF', '6) Quit/End']]) {
      assert.ok(texts.includes(text), `"${text}" in ${JSON.stringify(texts)}`);
    }
    const live = await page.page.$eval('#spoken', (region) => region.getAttribute('aria-live'));
    assert.match(live, /^(polite|assertive)$/);
  });

  it('says the item the highlight moves to, a new screen, and the letters typed', async () => {
    const page = await browser.openAtMenu();
    let count = await page.spokenCount();
    await page.press('ArrowDown');
    assert.deepEqual(await page.nextAnnouncement(count),
                     ['2) Display Information for Individual State']);

    count = await page.spokenCount();
    await page.press('ArrowUp');
    await page.nextAnnouncement(count, '1) Display Information for Fifty States');
    count = await page.spokenCount();
    await page.type('1');
    await page.press('Enter');
    const screen = await page.nextAnnouncement(count, 'AK - Alaska, Juneau');
    for (const line of ['AL - Alabama, Montgomery', 'Print this screen (Y/N)?']) {
      assert.ok(screen.includes(line), `"${line}" in ${JSON.stringify(screen)}`);
    }
    count = await page.spokenCount();
    await page.type('n');
    assert.deepEqual(await page.nextAnnouncement(count),
                     ['Press <Return> to continue, <ESC> to Quit']);

    await page.press('Escape');
    await page.waitForText(15, 11, kHelpLine);
    await page.type('2');
    count = await page.spokenCount();
    await page.press('Enter');
    // The question is said with the screen once the program waits for a
    // key; a letter typed before that would be said with them.
    await page.nextAnnouncement(count, 'WY - Wyoming');
    count = await page.spokenCount();
    await page.type('n');
    assert.deepEqual(await page.nextAnnouncement(count), ['n']);
    count = await page.spokenCount();
    await page.press('Backspace');
    assert.deepEqual(await page.nextAnnouncement(count), ['deleted n']);
    count = await page.spokenCount();
    await page.type('ny');
    await page.nextAnnouncement(count, 'y');
    count = await page.spokenCount();
    await page.press('Home');
    assert.deepEqual(await page.nextAnnouncement(count), ['n'], 'the letter under the cursor');
  });

  it('says a lock key\'s change, not the minute clock\'s', async () => {
    const page = await browser.openAtMenu({ secondsBeforeMinute: 2 });
    const clock = await page.text(23, 1, 68);
    const updates = await page.readerUpdates();
    const heardBefore = await page.spokenCount();
    await page.waitFor((shown) => window.__text(23, 1, 68) !== shown, clock);
    await page.waitForReader(updates);
    assert.equal(await page.spokenCount(), heardBefore, 'the clock\'s change said nothing');
    const count = await page.spokenCount();
    // The chime switch rebuilds the main screen, the indicators with it.
    await page.pressWithLocks('5', 53, { caps: true });
    await page.pressWithLocks('Enter', 13, { caps: true });
    await page.nextAnnouncement(count, 'Caps Lock on');
  });

  it('stops and starts the announcements by a switch with a clear name', async () => {
    const page = await browser.openAtMenu();
    const button = await page.page.$('#speech');
    const named = await page.page.accessibility.snapshot({ root: button });
    assert.equal(named.role, 'button');
    assert.equal(named.name, 'Announcements');
    assert.equal(named.pressed, true);

    await page.page.click('#speech');
    assert.equal(await page.page.$eval('#speech', (b) => b.getAttribute('aria-pressed')),
                 'false');
    const updates = await page.readerUpdates();
    await page.press('ArrowDown');
    await page.waitFor((r) => window.__cells(r, 16, 1)[0].bg === 7, 9);
    await page.waitForReader(updates);
    assert.deepEqual(await page.announcements(), [], 'nothing said while stopped');

    await page.page.click('#speech');
    const count = await page.spokenCount();
    await page.press('ArrowDown');
    assert.deepEqual(await page.nextAnnouncement(count),
                     ['3) Display State Names and Abbreviations']);
  });
});

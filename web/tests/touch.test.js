// SPDX-License-Identifier: MIT
// The page on a phone held both ways (Chromium's touch emulation): the
// layout, the on-screen keys by their names, and a whole path by taps and
// the device keyboard alone.
'use strict';

const assert = require('node:assert/strict');
const { after, before, describe, it } = require('node:test');
const { startBrowser, kHelpLine } = require('./harness.js');

const kKeyNames = ['Escape', 'Up', 'Down', 'Left', 'Right', 'Enter', 'Home', 'End', 'Insert',
                   'Delete', 'Backspace', 'Keyboard'];
const kQuestion = ' Print this screen (Y/N)? ';
const kContinue = 'Press <Return> to continue, <ESC> to Quit';

function box(element) {
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom,
           width: r.width, height: r.height };
}

describe('the page by touch', () => {
  let browser;
  before(async () => { browser = await startBrowser(); });
  after(async () => { await browser.close(); });

  for (const [width, height] of [[390, 844], [844, 390]]) {
    const portrait = height > width;
    it(`at ${width}x${height}: lays the screen and keys out, and goes a whole path by taps`,
       async () => {
      const page = await browser.open({
        viewport: { width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
      });
      const p = page.page;
      assert.equal(await p.$eval('#start', (e) => e.textContent), 'Tap or press a key to start');
      assert.equal(await page.visible('#keys'), true, 'the on-screen keys are shown');
      const names = await p.$$eval('#keys button', (all) => all.map((b) => b.id || b.dataset.key));
      const named = [];
      for (const button of await p.$$('#keys button')) {
        named.push((await p.accessibility.snapshot({ root: button })).name);
      }
      assert.deepEqual(named.slice().sort(), kKeyNames.slice().sort(), names.join(' '));

      // The zoom is the user's.
      const viewport = await p.$eval('meta[name=viewport]', (m) => m.content);
      assert.doesNotMatch(viewport, /user-scalable\s*=\s*(no|0)|maximum-scale/);

      // Start with a tap on the screen; the tap is no key of the program.
      await p.tap('#screen');
      await page.waitForText(15, 11, kHelpLine);

      // The screen as large as the window lets it, the keys beside or below
      // it, nothing overlapping and all in view.
      const layout = await p.evaluate(() => {
        const boxOf = (e) => {
          const r = e.getBoundingClientRect();
          return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
        };
        return {
          cells: boxOf(document.querySelector('.xterm-screen')),
          keys: boxOf(document.getElementById('keys')),
          bar: boxOf(document.getElementById('bar')),
          buttons: [...document.querySelectorAll('#keys button')].map(boxOf),
          width: window.innerWidth,
          height: window.innerHeight,
        };
      });
      const { cells, keys, bar } = layout;
      for (const [what, b] of [['screen', cells], ['keys', keys], ...layout.buttons.map(
          (button, i) => [`key ${kKeyNames[i]}`, button])]) {
        assert.ok(b.left >= 0 && b.top >= 0 && b.right <= layout.width + 0.5 &&
                  b.bottom <= layout.height + 0.5, `${what} in view: ${JSON.stringify(b)}`);
      }
      const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom &&
                                b.top < a.bottom;
      assert.ok(!overlap(cells, keys), 'screen and keys apart');
      assert.ok(!overlap(cells, bar) && !overlap(keys, bar), 'the bar apart');
      const free = layout.height - (bar.bottom - bar.top);
      if (portrait) {
        assert.ok(cells.right - cells.left > 0.9 * layout.width, 'fills the width');
        assert.ok(keys.top >= cells.bottom, 'keys below the screen');
      } else {
        assert.ok(keys.left >= cells.right || keys.top >= cells.bottom, 'keys beside or below');
        const fillsHeight = cells.bottom - cells.top > 0.85 * free;
        const fillsWidth = cells.right - cells.left > 0.85 * layout.width;
        assert.ok(fillsHeight || fillsWidth, `fills a side: ${JSON.stringify(cells)}`);
        assert.ok(keys.left >= cells.right, 'keys beside the screen');
      }

      const highlightOn = (item) => page.waitFor((r) => window.__cells(r, 16, 1)[0].bg === 7,
                                                  7 + item);
      const tapKey = (name) => p.tap(`#keys button[aria-label="${name}"]`);
      await tapKey('Down');
      await highlightOn(2);
      await tapKey('Up');
      await highlightOn(1);
      await tapKey('Enter');
      await page.waitForText(23, 27, kQuestion);
      await page.waitForText(6, 1, 'AK - Alaska');

      // The device keyboard: its text goes to the program, none stays.
      await tapKey('Keyboard');
      assert.equal(await p.evaluate(() => document.activeElement.id), 'typed');
      await p.keyboard.sendCharacter('n');
      await page.waitForText(23, 20, kContinue);
      assert.equal(await p.$eval('#typed', (input) => input.value), '');

      await tapKey('Escape');
      await page.waitForText(15, 11, kHelpLine);
      await tapKey('Down');
      await highlightOn(2);
      await tapKey('Enter');
      await page.waitForText(6, 10, 'Enter State abbreviation for which you want information: ');
      await tapKey('Keyboard');
      await p.keyboard.sendCharacter('n');
      await p.keyboard.sendCharacter('y');
      await p.keyboard.press('Enter');
      await page.waitForText(6, 43, ' New York ');
      assert.equal(await p.$eval('#typed', (input) => input.value), '');
    });
  }

  it('takes a word composed on the device keyboard once, as it grows and is corrected', async () => {
    const page = await browser.openAtMenu();
    await page.type('2');
    await page.press('Enter');
    await page.waitForText(6, 10, 'Enter State abbreviation for which you want information: ');
    await page.page.click('#show-keys');
    await page.page.click('#keyboard');
    // As an on-screen keyboard composes: "n", "nu", corrected to "ny", done.
    await page.page.evaluate(() => {
      const typed = document.getElementById('typed');
      typed.dispatchEvent(new CompositionEvent('compositionstart', { data: '' }));
      for (const text of ['n', 'nu', 'ny']) {
        typed.value = text;
        typed.dispatchEvent(new InputEvent('input', { data: text, isComposing: true,
                                                      inputType: 'insertCompositionText' }));
      }
      typed.dispatchEvent(new CompositionEvent('compositionend', { data: 'ny' }));
    });
    await page.waitForText(6, 67, 'ny ');
    await page.waitFor(() => document.getElementById('typed').value === '');
    await page.page.keyboard.press('Enter');
    await page.waitForText(6, 43, ' New York ');
  });

  it('shows and hides the keys on a desktop by a switch', async () => {
    const page = await browser.openAtMenu();
    assert.equal(await page.visible('#keys'), false);
    await page.page.click('#show-keys');
    assert.equal(await page.visible('#keys'), true);
    // The screen still fits with the keys beside or below it.
    const fits = await page.page.evaluate(() => {
      const cells = document.querySelector('.xterm-screen').getBoundingClientRect();
      const keys = document.getElementById('keys').getBoundingClientRect();
      return cells.bottom <= keys.top || cells.right <= keys.left;
    });
    assert.equal(fits, true);
    await page.page.click('#keys button[aria-label="End"]');
    await page.waitFor(() => window.__cells(13, 16, 1)[0].bg === 7);
    await page.page.click('#show-keys');
    assert.equal(await page.visible('#keys'), false);
    // Keys still go to the program.
    await page.press('Home');
    await page.waitFor(() => window.__cells(8, 16, 1)[0].bg === 7);
  });
});

// SPDX-License-Identifier: MIT
// The README's picture of the page: the built folder served on 127.0.0.1,
// opened in headless Chromium, started, and shot once the main menu shows.
//   node screenshot.js BUILT_FOLDER OUT.png
'use strict';

const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');

async function main() {
  const [folder, out] = process.argv.slice(2);
  if (!folder || !out) throw new Error('usage: node screenshot.js BUILT_FOLDER OUT.png');
  const server = await serve(folder);
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
           '--disable-gpu', '--mute-audio'],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 960, height: 600 });
    await page.goto(server.url);
    await page.waitForFunction(() => window.quorlane && window.quorlane.ready, { timeout: 20000 });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.quorlane.term.buffer.active.getLine(14)
                                   .translateToString().includes('Use Number or Cursor Keys'),
                               { timeout: 20000 });
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => {
      const line = window.quorlane.term.buffer.active.getLine(8);
      return line.getCell(15).getBgColor() === 0xaaaaaa;
    }, { timeout: 20000 });
    // The terminal paints on the next animation frame.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() =>
      requestAnimationFrame(resolve))));
    await page.screenshot({ path: path.resolve(out) });
    console.log(`web-screenshot: ${out}`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(`screenshot.js: ${error.message}`);
  process.exit(1);
});

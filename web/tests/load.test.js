// SPDX-License-Identifier: MIT
// What loading the page costs, measured in Chromium through the DevTools
// protocol (the encoded bytes of every response the page got) and at the
// server (every byte it wrote, the service worker's requests included), in
// a browser context of its own: a first visit, then a second. The times
// (navigation to the start panel, a key to the title on the terminal) are
// reported, not asserted: a busy machine moves them.
'use strict';

const assert = require('node:assert/strict');
const { after, before, describe, it } = require('node:test');
const { startBrowser, kWaitMs } = require('./harness.js');

const kFirstLoadBytes = 480000;
const kSecondVisitBytes = 20000;
const kKeyRuns = 11;

// Counts the bytes of the page's responses from before it loads; `quiet()`
// waits until no request is open.
async function countBytes(page) {
  const session = await page.createCDPSession();
  await session.send('Network.enable');
  const open = new Set();
  const sizes = new Map();
  let waiting = [];
  const settle = () => {
    if (open.size > 0) return;
    for (const resolve of waiting) resolve();
    waiting = [];
  };
  session.on('Network.requestWillBeSent', (event) => {
    open.add(event.requestId);
    sizes.set(event.requestId, { url: event.request.url, bytes: 0 });
  });
  session.on('Network.loadingFinished', (event) => {
    open.delete(event.requestId);
    const entry = sizes.get(event.requestId);
    if (entry) entry.bytes = event.encodedDataLength;
    settle();
  });
  session.on('Network.loadingFailed', (event) => {
    open.delete(event.requestId);
    settle();
  });
  return {
    total: () => [...sizes.values()].reduce((sum, entry) => sum + entry.bytes, 0),
    each: () => [...sizes.values()],
    quiet: () => new Promise((resolve) => {
      waiting.push(resolve);
      settle();
    }),
  };
}

// The first key's time to the title text on the terminal, from the key
// event's own time stamp.
function timeKeyToTitle() {
  window.addEventListener('keydown', (event) => {
    window.__keyAt = event.timeStamp;
  }, { capture: true, once: true });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

describe('the cost of loading the page', () => {
  let browser;
  before(async () => { browser = await startBrowser(); });
  after(async () => { await browser.close(); });

  it('transfers little at the first visit and next to nothing at the second', async (t) => {
    // A browser already running, as a visitor's is: one page loaded in a
    // context of its own (its own cache) before the measured visits.
    const warmUp = await browser.browser.createBrowserContext();
    await (await browser.open({ context: warmUp })).waitFor(() => window.quorlane.compiled);
    await warmUp.close();

    const context = await browser.browser.createBrowserContext();
    const visit = async () => {
      let bytes = null;
      const sentBefore = browser.server.bytesSent();
      const page = await browser.open({
        context,
        beforeLoad: async (p) => { bytes = await countBytes(p); },
      });
      await page.waitFor(() => window.quorlane.compiled &&
                               navigator.serviceWorker.controller !== null);
      // The browser's check for a new worker script, which it makes on
      // each visit, made here before counting: it costs a visit that much.
      await page.page.evaluate(() => navigator.serviceWorker.getRegistration()
                                         .then((registration) => registration.update()));
      await bytes.quiet();
      // The worker's own requests are the server's to count.
      const kept = await page.page.evaluate(async () => {
        const cache = await caches.open((await caches.keys())[0]);
        return (await cache.keys()).length;
      });
      const timing = await page.page.evaluate(() => ({ ready: window.quorlane.readyAt,
                                                       compiled: window.quorlane.compiledAt }));
      return { page, browserBytes: bytes.total(), each: bytes.each(), kept, timing,
               serverBytes: browser.server.bytesSent() - sentBefore };
    };

    const first = await visit();
    await first.page.page.close();
    const second = await visit();
    const report = (name, v) => `${name}: ${v.browserBytes} bytes to the page ` +
        `(${v.each.length} responses), ${v.serverBytes} bytes from the server; ` +
        `start panel at ${v.timing.ready.toFixed(1)} ms, module compiled at ` +
        `${v.timing.compiled.toFixed(1)} ms`;
    t.diagnostic(report('first visit', first));
    t.diagnostic(report('second visit', second));
    const list = (v) => v.each.map((e) => `${e.url.replace(browser.server.url, '/')} ${e.bytes}`)
                               .join(', ');
    assert.ok(first.browserBytes <= kFirstLoadBytes && first.serverBytes <= kFirstLoadBytes,
              `first visit ${first.browserBytes} / ${first.serverBytes} bytes: ${list(first)}`);
    assert.ok(second.browserBytes <= kSecondVisitBytes &&
              second.serverBytes <= kSecondVisitBytes,
              `second visit ${second.browserBytes} / ${second.serverBytes} bytes: ${list(second)}`);
    assert.ok(first.kept >= 10, `the worker keeps the page's files (${first.kept})`);
    await context.close();
  });

  it('shows the title at once on the first key (the time is reported)', async (t) => {
    const context = await browser.browser.createBrowserContext();
    const times = [];
    for (let run = 0; run < kKeyRuns; run++) {
      const page = await browser.open({ context, beforeLoad: (p) => p.evaluateOnNewDocument(
          timeKeyToTitle) });
      await page.waitFor(() => window.quorlane.compiled);
      await page.page.evaluate(() => {
        const { term } = window.quorlane;
        const watch = term.onWriteParsed(() => {
          if (!term.buffer.active.getLine(1).translateToString().includes('Quorlane -- v 1.30')) {
            return;
          }
          window.__titleAt = performance.now();
          watch.dispose();
        });
      });
      await page.press('Enter');
      await page.page.waitForFunction(() => window.__titleAt !== undefined, { timeout: kWaitMs });
      times.push(await page.page.evaluate(() => window.__titleAt - window.__keyAt));
      await page.page.close();
    }
    t.diagnostic(`key to title: median ${median(times).toFixed(1)} ms, ` +
                 `${Math.min(...times).toFixed(1)}-${Math.max(...times).toFixed(1)} ms ` +
                 `over ${times.length} first keys`);
    assert.equal(times.length, kKeyRuns);
    await context.close();
  });
});

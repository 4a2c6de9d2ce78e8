// SPDX-License-Identifier: MIT
// The page kept by its service worker: after one visit it starts with the
// server gone, and a new build served is taken by the next visit. Each on a
// copy of the built folder and a browser context of its own.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, it } = require('node:test');
const { startBrowser, kHelpLine, kWaitMs } = require('./harness.js');

const kBuilt = path.join(__dirname, '..', '..', 'build', 'web');

function copyOfBuild() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorlane-web-'));
  fs.cpSync(kBuilt, folder, { recursive: true });
  return folder;
}

// A file of the copy changed as a new build would change it (its
// compressed forms gone, so the server sends the new text).
function rewrite(folder, name, change) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, change(fs.readFileSync(file, 'utf8')));
  for (const packed of [`${file}.gz`, `${file}.br`]) fs.rmSync(packed, { force: true });
}

async function waitForWorker(page) {
  await page.waitFor(() => navigator.serviceWorker.controller !== null);
}

// Polls the page's title through navigations, up to the tests' wait.
async function waitForTitle(page, title) {
  const deadline = Date.now() + kWaitMs;
  let seen = null;
  while (Date.now() < deadline) {
    seen = await page.page.title().catch(() => null);
    if (seen === title) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`title "${seen}", waited for "${title}"`);
}

describe('the page offline and updated', () => {
  let folder;
  let browser;
  before(async () => {
    folder = copyOfBuild();
    browser = await startBrowser({ folder });
  });
  after(async () => {
    await browser.close();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  it('takes a new build at the next visit, and drops the old one', async () => {
    const context = await browser.browser.createBrowserContext();
    const page = await browser.open({ context });
    await waitForWorker(page);
    const [oldCache] = await page.page.evaluate(() => caches.keys());

    rewrite(folder, 'index.html', (text) => text.replace('<title>Quorlane</title>',
                                                         '<title>Quorlane, rebuilt</title>'));
    rewrite(folder, 'sw.js', (text) => text.replace(/const kBuild = '[^']*'/,
                                                    "const kBuild = 'rebuilt'"));
    await page.page.goto(browser.server.url);
    await waitForTitle(page, 'Quorlane, rebuilt');
    await page.waitUntilReady();
    assert.deepEqual(await page.page.evaluate(() => caches.keys()), ['quorlane-rebuilt'],
                     `${oldCache} dropped`);
    await page.press('Enter');
    await page.waitForText(15, 11, kHelpLine);
    await context.close();
  });

  it('can be installed: a manifest with the name, icons and a standalone window', async () => {
    // The browser's own context: a private one is never installable.
    const page = await browser.open();
    await waitForWorker(page);
    const session = await page.page.createCDPSession();
    const { errors, data } = await session.send('Page.getAppManifest');
    assert.deepEqual(errors, []);
    const manifest = JSON.parse(data);
    assert.equal(manifest.name, 'Quorlane');
    assert.equal(manifest.short_name, 'Quorlane');
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.theme_color, '#000000');
    assert.equal(manifest.background_color, '#000000');
    const sizes = manifest.icons.map((icon) => icon.sizes);
    for (const size of ['192x192', '512x512']) assert.ok(sizes.includes(size), size);
    for (const icon of manifest.icons) {
      const type = await page.page.evaluate((src) => fetch(src).then((r) => r.ok &&
          r.headers.get('Content-Type')), icon.src);
      assert.equal(type, icon.type, icon.src);
    }
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    await page.page.close();
  });

  it('starts with the server gone after one visit', async () => {
    const context = await browser.browser.createBrowserContext();
    const page = await browser.open({ context });
    await waitForWorker(page);
    await browser.stopServer();
    const served = await page.page.evaluate(() => fetch('xterm-LICENSE.txt').then(() => true,
                                                                                   () => false));
    assert.equal(served, false, 'nothing is served');

    await page.page.reload();
    await page.waitUntilReady();
    await page.press('Enter');
    await page.waitForText(15, 11, kHelpLine);
    await page.waitForText(2, 31, 'Quorlane -- v 1.30');
    await context.close();
  });
});

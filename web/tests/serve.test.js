// SPDX-License-Identifier: MIT
// The static server: bad requests answered and survived, links out of the
// folder refused, the precompressed forms chosen by Accept-Encoding,
// validators and 304s, and no file left open by a client that leaves. On a
// small folder of its own, over plain HTTP.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { after, before, describe, it } = require('node:test');
const { serve } = require('../serve.js');

// One request with the path exactly as given (no normalising by a URL).
function get(server, rawPath, headers = {}, method = 'GET') {
  const { port } = server.address();
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, path: rawPath, method, headers },
                                 (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode,
                                         headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    });
    request.on('error', reject);
    // A server that never answers fails the test rather than holding it.
    request.setTimeout(10000, () => request.destroy(
        new Error(`no answer to ${rawPath.slice(0, 60)}`)));
    request.end();
  });
}

// Polls `condition` until it holds; fails with `explain()` after `limitMs`.
async function waitFor(condition, explain, limitMs = 20000) {
  const deadline = Date.now() + limitMs;
  while (!condition()) {
    if (Date.now() > deadline) assert.fail(explain());
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// This process's open descriptors on `file` (the server runs in it).
function descriptorsOn(file) {
  const real = fs.realpathSync(file);
  let count = 0;
  for (const fd of fs.readdirSync('/proc/self/fd')) {
    try {
      if (fs.readlinkSync(`/proc/self/fd/${fd}`) === real) count++;
    } catch {
      // closed since the listing
    }
  }
  return count;
}

// A download the client gives up, its connection torn down under the
// server: once the first bytes of the body are in (`atFirstBytes`), or as
// soon as the request is out, before or while the server opens the file.
function abandonedGet(server, rawPath, atFirstBytes) {
  const { port } = server.address();
  return new Promise((resolve, reject) => {
    const request = http.get({ host: '127.0.0.1', port, path: rawPath, agent: false },
                             (response) => {
      assert.equal(response.statusCode, 200);
      response.once('data', () => {
        request.destroy();
        resolve();
      });
    });
    if (!atFirstBytes) {
      request.once('finish', () => {
        request.destroy();
        resolve();
      });
    }
    request.on('error', (error) => {
      if (!request.destroyed) reject(error);
    });
    request.setTimeout(10000, () => request.destroy(new Error(`no answer to ${rawPath}`)));
  });
}

describe('the static server', () => {
  let folder;
  let server;
  const script = 'console.log("page");\n'.repeat(50);
  const secret = 'outside the folder\n';
  // The forms of the file outside, as a link might send them.
  const secretForms = [secret, zlib.gzipSync(secret), zlib.brotliCompressSync(secret)]
      .map((form) => Buffer.from(form));

  before(async () => {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'serve-test-'));
    folder = path.join(top, 'site');
    fs.mkdirSync(folder);
    fs.writeFileSync(path.join(top, 'secret.txt'), secret);
    fs.writeFileSync(path.join(top, 'secret.txt.gz'), secretForms[1]);
    fs.writeFileSync(path.join(top, 'secret.txt.br'), secretForms[2]);
    fs.writeFileSync(path.join(folder, 'index.html'), '<!DOCTYPE html><title>t</title>\n');
    fs.writeFileSync(path.join(folder, 'page.js'), script);
    fs.writeFileSync(path.join(folder, 'page.js.gz'), zlib.gzipSync(script));
    fs.writeFileSync(path.join(folder, 'page.js.br'), zlib.brotliCompressSync(script));
    fs.writeFileSync(path.join(folder, 'a.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
    // Bigger than the socket takes in at once, so a download of it is cut
    // off while the server still reads the file.
    fs.writeFileSync(path.join(folder, 'big.wasm'), Buffer.alloc(8 << 20, 0x61));
    // Links out of the folder, by an absolute and a relative target, to a
    // file and to a folder; and a file whose compressed forms lead out.
    fs.symlinkSync(path.join(top, 'secret.txt'), path.join(folder, 'leak.txt'));
    fs.symlinkSync('../secret.txt', path.join(folder, 'up.txt'));
    fs.symlinkSync(top, path.join(folder, 'out'));
    fs.writeFileSync(path.join(folder, 'notes.txt'), 'notes\n');
    fs.symlinkSync('../secret.txt.gz', path.join(folder, 'notes.txt.gz'));
    fs.symlinkSync('../secret.txt.br', path.join(folder, 'notes.txt.br'));
    // Links that stay in the folder.
    fs.symlinkSync('page.js', path.join(folder, 'same.js'));
    fs.mkdirSync(path.join(folder, 'pages'));
    fs.writeFileSync(path.join(folder, 'pages', 'index.html'), '<title>pages</title>\n');
    fs.symlinkSync('pages', path.join(folder, 'linked'));
    server = await serve(folder);
  });

  after(async () => {
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
    fs.rmSync(path.dirname(folder), { recursive: true, force: true });
  });

  it('answers a bad or hostile path with its error and goes on serving', async () => {
    const cases = [
      ['/%00', 400],
      ['/page.js%00.html', 400],
      ['/%E0%A4%A', 400],
      ['/%', 400],
      ['/' + 'a'.repeat(10000), 404],
      ['/..%2fsecret.txt', 403],
      ['/..%2f..%2f..%2fetc%2fpasswd', 403],
      // Decoded once, "%2e%2e" is part of a name in the folder, not a step up.
      ['/%252e%252e/%252e%252e/secret.txt', 404],
      ['/%252e%252e%252fsecret.txt', 404],
      ['/missing.js', 404],
      ['/page.js/', 404],
    ];
    for (const [rawPath, status] of cases) {
      const response = await get(server, rawPath);
      assert.equal(response.status, status, rawPath.slice(0, 60));
      assert.doesNotMatch(response.body.toString(), /outside the folder/, rawPath.slice(0, 60));
    }
    assert.equal((await get(server, '/', {}, 'POST')).status, 405);
    assert.equal(server.listening, true);
    const page = await get(server, '/');
    assert.equal(page.status, 200);
    assert.match(page.body.toString(), /<title>t<\/title>/);
  });

  it('serves a link only when the file it leads to is in the folder', async () => {
    const link = path.join(path.dirname(folder), 'site-link');
    fs.symlinkSync(folder, link);
    const throughLink = await serve(link);
    try {
      const cases = [
        ['/leak.txt', {}, 403],
        ['/up.txt', {}, 403],
        ['/out/secret.txt', {}, 403],
        ['/out/site/page.js', {}, 200],
        ['/notes.txt', { 'Accept-Encoding': 'br' }, 403],
        ['/notes.txt', { 'Accept-Encoding': 'gzip' }, 403],
        ['/notes.txt', {}, 200, 'notes\n'],
        ['/same.js', {}, 200, script],
        ['/linked/', {}, 200, '<title>pages</title>\n'],
      ];
      // The same through a served folder that is itself a link.
      for (const s of [server, throughLink]) {
        for (const [rawPath, headers, status, body] of cases) {
          const what = `${rawPath} ${JSON.stringify(headers)} from ` +
                       (s === server ? 'the folder' : 'a link to it');
          const response = await get(s, rawPath, headers);
          assert.equal(response.status, status, what);
          for (const form of secretForms) assert.ok(!response.body.includes(form), what);
          if (body !== undefined) assert.equal(response.body.toString(), body, what);
        }
      }
    } finally {
      throughLink.closeAllConnections();
      await new Promise((resolve) => throughLink.close(resolve));
    }
  });

  it('closes the file of each download the client abandons', {
    skip: !fs.existsSync('/proc/self/fd') && 'counts descriptors in /proc/self/fd',
  }, async () => {
    const big = path.join(folder, 'big.wasm');
    const downloads = 40;
    for (let i = 0; i < downloads; i++) await abandonedGet(server, '/big.wasm', true);
    await waitFor(() => descriptorsOn(big) === 0,
                  () => `${descriptorsOn(big)} of ${downloads} downloads abandoned mid-body ` +
                        'still hold big.wasm open');
    await Promise.all(Array.from({ length: downloads },
                                 () => abandonedGet(server, '/big.wasm', false)));
    await waitFor(() => descriptorsOn(big) === 0,
                  () => `${descriptorsOn(big)} of ${downloads} downloads abandoned at once ` +
                        'still hold big.wasm open');
    // And the server still sends the whole file.
    const whole = await get(server, '/big.wasm');
    assert.equal(whole.status, 200);
    assert.equal(whole.body.length, 8 << 20);
  });

  it('sends the precompressed form the browser accepts, the file as it is otherwise', async () => {
    const cases = [
      ['gzip, deflate, br', 'br'],
      ['gzip, deflate', 'gzip'],
      ['br;q=0, gzip;q=0.5', 'gzip'],
      ['identity', undefined],
      [undefined, undefined],
    ];
    for (const [accept, encoding] of cases) {
      const response = await get(server, '/page.js', accept ? { 'Accept-Encoding': accept } : {});
      assert.equal(response.status, 200);
      assert.equal(response.headers['content-encoding'], encoding, `Accept-Encoding: ${accept}`);
      assert.equal(response.headers['content-type'], 'text/javascript; charset=utf-8');
      assert.equal(response.headers.vary, 'Accept-Encoding');
      const body = encoding === 'br' ? zlib.brotliDecompressSync(response.body)
                 : encoding === 'gzip' ? zlib.gunzipSync(response.body) : response.body;
      assert.equal(body.toString(), script);
    }
    // A file with no compressed form beside it goes as it is.
    const wasm = await get(server, '/a.wasm', { 'Accept-Encoding': 'gzip, br' });
    assert.equal(wasm.headers['content-type'], 'application/wasm');
    assert.equal(wasm.headers['content-encoding'], undefined);
    assert.deepEqual([...wasm.body], [0, 0x61, 0x73, 0x6d]);
  });

  it('lets the browser keep a file: an ETag for each form, 304 while it is unchanged', async () => {
    const first = await get(server, '/page.js', { 'Accept-Encoding': 'br' });
    assert.match(first.headers['cache-control'], /no-cache/);
    assert.ok(first.headers['last-modified']);
    const { etag } = first.headers;
    assert.ok(etag);
    const again = await get(server, '/page.js', { 'Accept-Encoding': 'br', 'If-None-Match': etag });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    assert.equal(again.headers.etag, etag);
    // The gzip form is another file: the brotli form's tag does not match it.
    const other = await get(server, '/page.js', { 'Accept-Encoding': 'gzip',
                                                  'If-None-Match': etag });
    assert.equal(other.status, 200);
    assert.notEqual(other.headers.etag, etag);

    fs.writeFileSync(path.join(folder, 'index.html'), '<!DOCTYPE html><title>new</title>\n');
    const future = new Date(Date.now() + 5000);
    fs.utimesSync(path.join(folder, 'index.html'), future, future);
    const oldTag = (await get(server, '/')).headers.etag;
    fs.writeFileSync(path.join(folder, 'index.html'), '<!DOCTYPE html><title>newer</title>\n');
    const changed = await get(server, '/', { 'If-None-Match': oldTag });
    assert.equal(changed.status, 200, 'a changed file is sent again');
    assert.match(changed.body.toString(), /newer/);
  });

  it('answers HEAD with the headers alone', async () => {
    const response = await get(server, '/page.js', { 'Accept-Encoding': 'gzip' }, 'HEAD');
    assert.equal(response.status, 200);
    assert.equal(response.body.length, 0);
    assert.equal(Number(response.headers['content-length']),
                 fs.statSync(path.join(folder, 'page.js.gz')).size);
  });
});

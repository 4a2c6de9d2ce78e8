// SPDX-License-Identifier: MIT
// A tiny static server for a built folder, on 127.0.0.1 only:
//   node serve.js [FOLDER] [PORT]   (build/web and 8080 by default; PORT 0 picks a free one)
// Prints "serving http://127.0.0.1:PORT/" once it listens. Also used by the
// browser tests and the screenshot script through serve().
//
// Each file goes out in the precompressed form beside it (FILE.br, FILE.gz)
// that the browser accepts, with an ETag, so that a browser keeps it and
// only asks whether it changed. A file, or a form of it, goes out only if
// its real path is in the folder: a link in the folder may lead elsewhere
// in it, not out. A client that leaves mid-download closes the file. No
// request ends the server: a path that cannot be decoded is a 400, one
// outside the folder (by ".." or by a link) a 403, a missing file a 404,
// any other fault a 500.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { pipeline } = require('node:stream');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// The precompressed forms, best first, as a browser names them.
const kEncodings = [
  { name: 'br', suffix: '.br' },
  { name: 'gzip', suffix: '.gz' },
];

class HttpError extends Error {
  constructor(status) {
    super(http.STATUS_CODES[status]);
    this.status = status;
  }
}

// Whether `file` is `root` or under it (both absolute and normalised).
function within(root, file) {
  return file === root || file.startsWith(root.endsWith(path.sep) ? root : root + path.sep);
}

// The file a request's path names under `root`. The path is decoded once,
// as a browser encodes it: "%2e%2e" in it after that is a name, not a step up.
function fileFor(root, requestUrl) {
  if (typeof requestUrl !== 'string' || !requestUrl.startsWith('/')) throw new HttpError(400);
  const rawPath = requestUrl.split(/[?#]/, 1)[0];
  let decoded;
  try {
    decoded = decodeURIComponent(rawPath);
  } catch {
    throw new HttpError(400);
  }
  if (decoded.includes('\0')) throw new HttpError(400);
  const file = path.resolve(root, '.' + decoded);
  if (!within(root, file)) throw new HttpError(403);
  return decoded.endsWith('/') ? path.join(file, 'index.html') : file;
}

// The encodings of an Accept-Encoding header that the browser takes (q > 0).
function acceptedEncodings(header) {
  const accepted = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) accepted.add(name);
  }
  return accepted;
}

// `file` with its links resolved, and its stat, if it is a file; null if
// there is none. A file whose real path is outside `realRoot` is a 403.
async function realFile(realRoot, file) {
  let real;
  let stat;
  try {
    real = await fs.promises.realpath(file);
    stat = await fs.promises.stat(real);
  } catch {
    return null;  // missing, a name too long, not a folder on the way, a loop, ...
  }
  if (!stat.isFile()) return null;
  if (!within(realRoot, real)) throw new HttpError(403);
  return { real, stat };
}

// The form of `file` to send: the best precompressed one the browser takes.
// Each form is checked as the file itself is: one that leads out of the
// folder is refused, not passed over for the next.
async function chooseForm(realRoot, file, acceptEncoding) {
  const accepted = acceptedEncodings(acceptEncoding);
  for (const encoding of kEncodings) {
    if (!accepted.has(encoding.name)) continue;
    const found = await realFile(realRoot, file + encoding.suffix);
    if (found) return { ...found, encoding: encoding.name };
  }
  const found = await realFile(realRoot, file);
  if (!found) throw new HttpError(404);
  return { ...found, encoding: null };
}

function etagOf(form) {
  return `"${form.stat.size.toString(16)}-${Math.floor(form.stat.mtimeMs).toString(16)}` +
         `${form.encoding ? '-' + form.encoding : ''}"`;
}

function matchesEtag(header, etag) {
  if (!header) return false;
  return header.split(',').some((tag) => {
    const t = tag.trim();
    return t === '*' || t === etag || t === 'W/' + etag;
  });
}

async function answer(root, realRoot, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  const file = fileFor(root, request.url);
  const form = await chooseForm(realRoot, file, request.headers['accept-encoding']);
  const etag = etagOf(form);
  const headers = {
    'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
    // Kept by the browser, asked again each time: the answer is a 304
    // unless the file changed.
    'Cache-Control': 'no-cache',
    ETag: etag,
    'Last-Modified': form.stat.mtime.toUTCString(),
    Vary: 'Accept-Encoding',
    'X-Content-Type-Options': 'nosniff',
  };
  if (matchesEtag(request.headers['if-none-match'], etag)) {
    response.writeHead(304, headers).end();
    return;
  }
  if (form.encoding) headers['Content-Encoding'] = form.encoding;
  headers['Content-Length'] = form.stat.size;
  if (request.method === 'HEAD') {
    response.writeHead(200, headers).end();
    return;
  }
  // The real path ends in no link; O_NOFOLLOW refuses one put in its place
  // since (an error, so a 500).
  const handle = await fs.promises.open(form.real,
                                        fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW);
  const stream = handle.createReadStream();  // closes the file when it ends or is destroyed
  try {
    response.writeHead(200, headers);
  } catch (error) {
    stream.destroy();
    throw error;
  }
  // pipeline destroys the stream however the response ends: sent, failed,
  // or closed by a client that left (even before this line). A read error
  // mid-file cuts the response off.
  pipeline(stream, response, () => {});
}

function fail(response, error) {
  const status = error instanceof HttpError ? error.status : 500;
  if (response.headersSent) {
    response.destroy();
    return;
  }
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' })
      .end(`${http.STATUS_CODES[status].toLowerCase()}\n`);
}

// Resolves with the listening server; `server.url` is its address and
// `server.bytesSent()` the bytes it has written to every connection so far.
// The folder's own real path is taken once, here: it must exist.
async function serve(folder, port = 0) {
  const root = path.resolve(folder);
  const realRoot = await fs.promises.realpath(root);
  const server = http.createServer((request, response) => {
    answer(root, realRoot, request, response).catch((error) => fail(response, error));
  });
  let closedBytes = 0;
  const open = new Set();
  server.on('connection', (socket) => {
    open.add(socket);
    socket.once('close', () => {
      open.delete(socket);
      closedBytes += socket.bytesWritten;
    });
  });
  server.bytesSent = () => [...open].reduce((sum, socket) => sum + socket.bytesWritten,
                                            closedBytes);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      resolve(server);
    });
  });
}

module.exports = { serve };

if (require.main === module) {
  const folder = process.argv[2] || path.join(__dirname, '..', 'build', 'web');
  const port = Number(process.argv[3] || 8080);
  serve(folder, port).then((server) => console.log(`serving ${server.url}`), (error) => {
    console.error(`serve.js: ${error.message}`);
    process.exit(1);
  });
}

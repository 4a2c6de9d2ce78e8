// SPDX-License-Identifier: MIT
// The service worker: keeps one build's files so that the page starts with
// no network after one visit. Its cache is named by the build, so a new
// build (a new worker script, which the browser checks on each visit)
// brings its own files and the old ones are dropped. `make web` writes the
// build and its files in place of the two marks below.
'use strict';

const kBuild = '@BUILD@';
const kFiles = ['@FILES@'];
const kCache = `quorlane-${kBuild}`;
const kPage = new URL('./', self.location).href;
const kIndex = new URL('index.html', self.location).href;

self.addEventListener('install', (event) => {
  // Asked again of the server (a 304 for what the browser already holds).
  const requests = kFiles.map((file) => new Request(file, { cache: 'no-cache' }));
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(requests))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
      names.filter((name) => name.startsWith('quorlane-') && name !== kCache)
           .map((name) => caches.delete(name))))
                      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  const key = url.href === kIndex ? kPage : url.href;
  event.respondWith(caches.open(kCache)
                        .then((cache) => cache.match(key))
                        .then((kept) => kept || fetch(request)));
});

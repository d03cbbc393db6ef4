// The installed app starts offline: every file of the page is kept in a cache. The network is
// asked first, so a new build is picked up as soon as it is served; the cache answers offline.
'use strict';
const CACHE = 'glowpike';
const FILES = ['./', 'index.html', 'glowpike-page.js', 'glowpike.js', 'glowpike.wasm', 'glowpike.data',
               'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (!response.ok) return caches.match(request, { ignoreSearch: true }).then((hit) => hit || response);
        const copy = response.clone();
        caches.open(CACHE).then((cache) => cache.put(request, copy));
        return response;
      })
      .catch(() => caches.match(request, { ignoreSearch: true }).then((hit) => hit || Response.error())));
});

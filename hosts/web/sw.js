// The installed app starts from the cache, never waiting for the network: each build is kept as
// one cache named by its id, filled whole and checked against the hashes in the file names
// before this worker takes over, so a start always runs the files of one build. A new build is
// fetched the same way in the background and used from the next start.
'use strict';
const BUILD = @GLOWPIKE_BUILD@;
const PREFIX = 'glowpike-';
const CACHE = PREFIX + BUILD.id;
// A download that has sent nothing for this long is given up (a link that neither answers nor
// fails); the next update check tries again.
const STALL_MS = 30000;

/** The bytes of a URL, or an error when the answer is not whole and good. */
async function download(url, cache) {
  const abort = new AbortController();
  let timer = setTimeout(() => abort.abort(), STALL_MS);
  const alive = () => {
    clearTimeout(timer);
    timer = setTimeout(() => abort.abort(), STALL_MS);
  };
  try {
    const response = await fetch(url, { cache, signal: abort.signal });
    if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
    const reader = response.body.getReader();
    const chunks = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      alive();
      chunks.push(value);
      size += value.length;
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const c of chunks) {
      bytes.set(c, at);
      at += c.length;
    }
    return { bytes, type: response.headers.get('Content-Type') || '' };
  } finally {
    clearTimeout(timer);
  }
}

async function hashPrefix(bytes) {
  const sum = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return [...sum].map((b) => b.toString(16).padStart(2, '0')).join('').slice(0, 10);
}

/** Whether a hashed file's bytes are the ones its name promises. */
async function verified(logical, bytes) {
  if (bytes.length !== BUILD.bytes[logical]) return false;
  const hash = BUILD.files[logical].split('.').slice(-2, -1)[0];
  return (await hashPrefix(bytes)) === hash;
}

// Every art set of the build is kept, not only the one this screen draws from: the installed app
// must start with no download before its first frame whatever frame it opens with (turned, in
// another window size, on another screen) and offline too, and a build stays one fixed list of
// files, verified whole, which a new build's worker fetches without asking any page which sets it
// used. The other sets come after the page's own downloads, in the background, once per build.
async function fill() {
  const cache = await caches.open(CACHE);
  for (const [logical, name] of Object.entries(BUILD.files)) {
    // What the page already fetched is taken as it is (from this cache or the browser's: a
    // content-named file cannot be stale), so each file is downloaded once.
    const kept = await cache.match(name);
    if (kept && (await verified(logical, new Uint8Array(await kept.arrayBuffer())))) continue;
    const got = await download(name, 'default');
    if (!(await verified(logical, got.bytes))) throw new Error(`${name} is not the file of build ${BUILD.id}`);
    await cache.put(name, new Response(got.bytes, { headers: { 'Content-Type': got.type } }));
  }
  // The page last: one that names another build means the host has moved on, and that build's
  // own worker installs it.
  const page = await download('./', 'no-cache');
  if (!new TextDecoder().decode(page.bytes).includes(`"id":"${BUILD.id}"`)) {
    throw new Error('the host serves another build now');
  }
  await cache.put('./', new Response(page.bytes, { headers: { 'Content-Type': 'text/html; charset=utf-8' } }));
}

self.addEventListener('install', (event) => {
  event.waitUntil(fill().then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) {
      if (key.startsWith(PREFIX) || key === 'glowpike') {
        if (key !== CACHE) await caches.delete(key);
      }
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  const rel = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  let key = null;
  if (request.mode === 'navigate' || rel === '' || rel === 'index.html') key = './';
  else if (rel !== null && Object.values(BUILD.files).includes(rel)) key = rel;
  if (key === null) return; // not a file of this build: the network's answer, as without a worker
  // caches.match with a name, never caches.open: a worker that a newer build has replaced must
  // not bring its deleted cache back while it still answers an open page.
  event.respondWith(caches.match(key, { cacheName: CACHE }).then((hit) => hit || fetch(request)));
});

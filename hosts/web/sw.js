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

// The art comes in sets, one per frame height, and a phone keeps one height nearly always: a build
// is kept as its common files (those of no set) and the sets this device has used, not every set.
// The record of those sets is kept in each build's cache, so that a new build's worker fetches the
// same ones, and a set fetched later (another height) joins it once all its files are in.
const RECORD = './glowpike-sets';
const SETS = BUILD.sets || {};
const setFiles = (h) => [...new Set([...SETS[h].first, ...SETS[h].late, ...Object.values(SETS[h].art)])];
const inSet = new Set(Object.keys(SETS).flatMap(setFiles));
const COMMON = Object.keys(BUILD.files).filter((f) => !inSet.has(f));
/** The sets a file belongs to. */
const setsOf = (logical) => Object.keys(SETS).filter((h) => setFiles(h).includes(logical));

async function recordOf(cache) {
  const hit = await cache.match(RECORD);
  if (!hit) return null;
  try {
    const sets = await hit.json();
    return Array.isArray(sets) ? sets.map(String) : null;
  } catch (e) {
    return null;
  }
}

/** Whether the browser holds a file of this build already (in this build's cache, put there by the
 *  page, or in its HTTP cache), asking the network nothing. */
async function held(cache, logical) {
  const name = BUILD.files[logical];
  if (await cache.match(name)) return true;
  try {
    const response = await fetch(name, { cache: 'only-if-cached', mode: 'same-origin' });
    if (response.body) response.body.cancel().catch(() => {});
    return response.ok;
  } catch (e) {
    return false;
  }
}

/** The sets to keep: those the kept builds recorded (an update), else those the page fetched
 *  (a first visit): a set counts when a file of its own, of no other set, is held. */
async function wantedSets(cache) {
  const wanted = new Set();
  let recorded = false;
  for (const key of await caches.keys()) {
    if (key === CACHE || !key.startsWith(PREFIX)) continue;
    const sets = await recordOf(await caches.open(key));
    if (!sets) continue;
    recorded = true;
    for (const h of sets) if (SETS[h]) wanted.add(h);
  }
  for (const h of Object.keys(SETS)) {
    if (wanted.has(h)) continue;
    const own = setFiles(h).filter((f) => setsOf(f).length === 1);
    for (const f of own) {
      if (await held(cache, f)) {
        wanted.add(h);
        break;
      }
    }
  }
  // Nothing to go by (a build kept before the record, or a page whose copies are gone): every set,
  // so that the next start still needs no download.
  if (!wanted.size && !recorded) return Object.keys(SETS);
  return [...wanted];
}

/** Keeps one verified file of this build in its cache, downloading it only if it is not there. */
async function keep(cache, logical) {
  const name = BUILD.files[logical];
  // What the page already fetched is taken as it is (from this cache or the browser's: a
  // content-named file cannot be stale), so each file is downloaded once.
  const kept = await cache.match(name);
  if (kept && (await verified(logical, new Uint8Array(await kept.arrayBuffer())))) return;
  const got = await download(name, 'default');
  if (!(await verified(logical, got.bytes))) throw new Error(`${name} is not the file of build ${BUILD.id}`);
  await cache.put(name, new Response(got.bytes, { headers: { 'Content-Type': got.type } }));
}

async function fill() {
  const cache = await caches.open(CACHE);
  const sets = await wantedSets(cache);
  const files = new Set([...COMMON, ...sets.flatMap(setFiles)]);
  for (const logical of Object.keys(BUILD.files)) if (files.has(logical)) await keep(cache, logical);
  await cache.put(RECORD, new Response(JSON.stringify(sets.sort()), { headers: { 'Content-Type': 'application/json' } }));
  // The page last: one that names another build means the host has moved on, and that build's
  // own worker installs it.
  const page = await download('./', 'no-cache');
  if (!new TextDecoder().decode(page.bytes).includes(`"id":"${BUILD.id}"`)) {
    throw new Error('the host serves another build now');
  }
  await cache.put('./', new Response(page.bytes, { headers: { 'Content-Type': 'text/html; charset=utf-8' } }));
}

/** A file of a set the page fetched from the network (another frame height): kept once verified,
 *  and the set recorded once all its files are in (the worker fetches the ones the page does not
 *  ask for, the early copies and the master's pictures the set lacks). */
async function keepFetched(logical, response) {
  if (!(await caches.has(CACHE))) return; // a replaced worker must not bring its cache back
  const cache = await caches.open(CACHE);
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (!(await verified(logical, bytes))) return;
  await cache.put(BUILD.files[logical], new Response(bytes, { headers: { 'Content-Type': response.headers.get('Content-Type') || '' } }));
  const sets = (await recordOf(cache)) || [];
  for (const h of setsOf(logical)) {
    if (sets.includes(h)) continue;
    const art = new Set(Object.values(SETS[h].art));
    const missing = [];
    for (const f of setFiles(h)) if (!(await cache.match(BUILD.files[f]))) missing.push(f);
    // The page fetches the set's pictures itself: the set is whole once they have all come.
    if (missing.some((f) => art.has(f))) continue;
    for (const f of missing) await keep(cache, f);
    const now = (await recordOf(cache)) || [];
    if (!now.includes(h)) now.push(h);
    await cache.put(RECORD, new Response(JSON.stringify(now.sort()), { headers: { 'Content-Type': 'application/json' } }));
  }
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

let keeping = Promise.resolve();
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
  const logical = key === './' ? null : Object.keys(BUILD.files).find((f) => BUILD.files[f] === key);
  // caches.match with a name, never caches.open: a worker that a newer build has replaced must
  // not bring its deleted cache back while it still answers an open page.
  event.respondWith(caches.match(key, { cacheName: CACHE }).then((hit) => hit || fetch(request).then((response) => {
    if (response.ok && logical && setsOf(logical).length) {
      const copy = response.clone();
      // One at a time: the last of a set's pictures completes it, and only once.
      keeping = keeping.then(() => keepFetched(logical, copy)).catch(() => {});
      event.waitUntil(keeping);
    }
    return response;
  })));
});

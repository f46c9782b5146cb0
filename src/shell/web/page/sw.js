// The offline copy: every file of the game is kept at install, so a start with no network
// plays. The network answers first when there is one (a new build reaches the player at the
// next start); the kept copy answers when there is none.
'use strict';
const CACHE = 'steelcity-v1';
const FILES = ['./', 'index.html', 'page.js', 'standin_host.js', 'steelcity.js', 'steelcity.wasm', 'steelcity.data',
               'manifest.webmanifest', 'icon-192.png', 'icon-512.png', 'host/files.json'];

// The stand-in host's answers are whatever the build copied (host/files.json names them): a list
// written here would miss a renamed one, and one missing file fails the whole install.
self.addEventListener('install', (e) => {
  e.waitUntil(fetch('host/files.json')
    .then((r) => (r.ok ? r.json() : []))
    .catch(() => [])
    .then((host) => caches.open(CACHE).then((c) => c.addAll(FILES.concat(host.map((f) => 'host/' + f)))))
    .then(() => self.skipWaiting()));
});
self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});
self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  e.respondWith(fetch(e.request).then((r) => {
    if (r.ok && !url.search) {
      const copy = r.clone();
      caches.open(CACHE).then((c) => c.put(e.request, copy));
    }
    return r;
  }).catch(() => caches.match(e.request, { ignoreSearch: true })
    .then((hit) => hit || (e.request.mode === 'navigate' ? caches.match('index.html') : Response.error()))));
});

// The page's service worker, served beside it (the page registers it only
// when it is served, never from a file:// address): keeps the page, its one
// file, so that the page opens without the network once it has been
// visited. app.py writes it into the site with the page's SHA-256 as
// PAGE_HASH: a new build is a new service worker, which the browser
// installs on the next visit; it keeps the new page under its own hash and
// drops the old one.
"use strict";

const PAGE_HASH = "@PAGE_HASH@";
// The page is kept under its folder's address, where a host serves
// index.html (some answer index.html itself with a redirect to it).
const PAGE = self.registration.scope;
// The pages kept for this scope (one host may serve other sites beside it).
const KEPT = `tikvor ${self.registration.scope} `;
const CACHE = KEPT + PAGE_HASH;

// The page fetched past the browser's HTTP cache, kept under its hash.
async function keepPage() {
  const response = await fetch(PAGE, { cache: "reload" });
  if (!response.ok) throw new Error(`${PAGE}: ${response.status}`);
  const cache = await caches.open(CACHE);
  await cache.put(PAGE, response);
}

self.addEventListener("install", (event) => {
  // The page is one file, all of it loaded when it opens: an open page
  // loses nothing when the new worker takes over at once.
  event.waitUntil(keepPage().then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(KEPT) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The page's own address (the folder, or index.html in it, with any query)
// opens the page kept; everything else goes to the network as it would.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.mode !== "navigate") return;
  const url = new URL(request.url);
  url.search = "";
  url.hash = "";
  if (url.href !== PAGE && url.href !== new URL("index.html", PAGE).href) return;
  event.respondWith((async () => {
    const kept = await caches.open(CACHE).then((cache) => cache.match(PAGE));
    return kept ?? fetch(request);
  })());
});

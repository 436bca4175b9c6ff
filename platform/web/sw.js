"use strict";
// blockwell's service worker: the files of one build, kept together in a cache named by that build's
// content, so that the game plays without the network and a page never mixes the files of two builds.
// make-site writes the build's hash and its files in place of the two marks.
var BUILD = "@BUILD@";
var FILES = [@FILES@];
// Two sites in two folders of one host keep caches of their own.
var PREFIX = "blockwell " + self.registration.scope + " ";
var CACHE = PREFIX + BUILD;

// Every file afresh from the server, past the browser's own cache, which may hold an older build's.
self.addEventListener("install", function (event) {
  var requests = FILES.map(function (file) { return new Request(file, { cache: "reload" }); });
  event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.addAll(requests); }));
});

// Once no page of an older build is open, its cache goes.
self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    var old = names.filter(function (name) { return name.startsWith(PREFIX) && name !== CACHE; });
    return Promise.all(old.map(function (name) { return caches.delete(name); }));
  }));
});

// Without the network, the folder itself, where the installed app starts, is the game's page; a host
// may or may not serve the page there, so it is not kept under that address.
function offline(request, cache, error) {
  var folder = new URL(self.registration.scope).pathname;
  if (request.mode !== "navigate" || new URL(request.url).pathname !== folder)
    throw error;
  return cache.match("index.html");
}

// A file from this build's cache, else from the network; a page opened with a query is the same page.
self.addEventListener("fetch", function (event) {
  if (event.request.method !== "GET")
    return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(event.request, { ignoreSearch: true }).then(function (hit) {
      return hit || fetch(event.request).catch(function (error) { return offline(event.request, cache, error); });
    });
  }));
});

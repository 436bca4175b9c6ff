"use strict";
// Registers the service worker that keeps the game's files for play without the network, and asks at
// each visit for a new build, which then takes over once this build's pages are closed. Where the
// browser has none or refuses it (a file: page, a private window, some frames), the game plays online.
(function () {
  if (!("serviceWorker" in navigator))
    return;
  window.addEventListener("load", function () {
    navigator.serviceWorker.register("sw.js").then(function (registration) {
      return registration.update();
    }).catch(function () {});
  });
})();

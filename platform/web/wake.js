"use strict";
// Keeps the screen from dimming or locking while the game plays, where the browser offers a wake
// lock. The browser lets go of it when the page is hidden; it is taken again when the page is shown.
(function () {
  var playing = false;
  var lock = null;

  function take() {
    if (!playing || lock || document.hidden || !("wakeLock" in navigator))
      return;
    var asked = lock = navigator.wakeLock.request("screen");
    asked.then(function (sentinel) {
      sentinel.addEventListener("release", function () { if (lock === asked) lock = null; });
      if (!playing)
        sentinel.release();
    }, function () { if (lock === asked) lock = null; });
  }

  function let_go() {
    if (lock)
      lock.then(function (sentinel) { sentinel.release(); }, function () {});
    lock = null;
  }

  document.addEventListener("blockwell-start", function () { playing = true; take(); });
  document.addEventListener("blockwell-end", function () { playing = false; let_go(); });
  document.addEventListener("visibilitychange", function () { if (document.hidden) let_go(); else take(); });
})();

"use strict";
// The touch buttons, shown on touch screens only. Each finger holds the key of the button it came
// down on until it is lifted, cancelled or leaves the button; fingers on several buttons hold several
// keys, as on a keyboard. A long press, a pinch or a swipe on the page does nothing else.
(function () {
  // The button that each finger, by its pointer id, holds.
  var held = new Map();

  // The game hears the button as it hears a key: the same events on the window.
  function send_key(type, button) {
    var code = button.getAttribute("data-code");
    window.dispatchEvent(new KeyboardEvent(type, { code: code, key: code, bubbles: true }));
  }

  function holders(button) {
    var n = 0;
    held.forEach(function (b) { n += b === button ? 1 : 0; });
    return n;
  }

  // A touch captures its pointer to the button; let go, the finger's leaving the button shows.
  function press(e) {
    var button = e.currentTarget;
    e.preventDefault();
    if (button.hasPointerCapture(e.pointerId))
      button.releasePointerCapture(e.pointerId);
    if (held.has(e.pointerId))
      return;
    held.set(e.pointerId, button);
    if (holders(button) === 1) {
      button.classList.add("pressed");
      send_key("keydown", button);
    }
  }

  // The key goes up with the last finger on its button.
  function release(id) {
    var button = held.get(id);
    if (!button)
      return;
    held.delete(id);
    if (holders(button) === 0) {
      button.classList.remove("pressed");
      send_key("keyup", button);
    }
  }

  function release_all() {
    Array.from(held.keys()).forEach(release);
  }

  function wire(button) {
    button.addEventListener("pointerdown", press);
    ["pointerup", "pointercancel", "pointerleave"].forEach(function (type) {
      button.addEventListener(type, function (e) { release(e.pointerId); });
    });
  }

  if (navigator.maxTouchPoints > 0 || "ontouchstart" in window) {
    document.body.classList.add("touchscreen");
    document.querySelectorAll(".pad button").forEach(wire);
  }
  window.addEventListener("blur", release_all);
  document.addEventListener("visibilitychange", function () { if (document.hidden) release_all(); });
  document.querySelector("main").addEventListener("contextmenu", function (e) { e.preventDefault(); });
})();

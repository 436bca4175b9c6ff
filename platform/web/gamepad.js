"use strict";
// Game controllers in the standard mapping, through the browser's Gamepad API: they hold the game's
// keys as the touch buttons do, by the same key events on the window; after a game, Start or A plays
// again. Every pad connected counts. A key held by a pad and by the keyboard or a finger goes up only
// when both let go. The pads are read once a frame, and only while one in the standard mapping is
// connected and the page shows. A browser looks for pads every few milliseconds while the page
// listens for them: a player of the keyboard or the touch buttons, with no pad, stops that for the
// rest of the game. The game-over screen listens again, and takes up the pads connected meanwhile,
// unheard, so that Start or A on one plays again.
(function () {
  if (!navigator.getGamepads)
    return;
  // Each key's buttons, and the stick's axis and direction that push it past the dead zone.
  var KEYS = [
    { code: "ArrowLeft", buttons: [14], axis: 0, sign: -1 },
    { code: "ArrowRight", buttons: [15], axis: 0, sign: 1 },
    { code: "ArrowDown", buttons: [13], axis: 1, sign: 1 },
    { code: "ArrowUp", buttons: [12, 0, 1, 2, 3] },
    { code: "Escape", buttons: [8] }
  ];
  var AGAIN = [9, 0];
  var DEAD_ZONE = 0.5;
  var pads = new Set();       // the connected pads' indices, of those in the standard mapping
  var pad_keys = new Set();   // the keys the pads hold
  var other_keys = new Set(); // the keys the keyboard or the touch buttons hold
  var again_held = new Map(); // by pad index, whether it held Start or A at the last look
  var sending = false;
  var polling = false;
  var playing = false;
  var listening = false;

  function send_key(type, code) {
    sending = true;
    window.dispatchEvent(new KeyboardEvent(type, { code: code, key: code, bubbles: true }));
    sending = false;
  }

  function pressed(pad, buttons) {
    return buttons.some(function (i) { return pad.buttons[i] && pad.buttons[i].pressed; });
  }

  function pushed(pad, key) {
    return key.axis !== undefined && pad.axes[key.axis] * key.sign > DEAD_ZONE;
  }

  // Only the standard mapping says which button is which.
  function playable(pad) {
    return pad && pad.connected && pad.mapping === "standard";
  }

  // The connected pads in the standard mapping; none while the page is hidden.
  function read() {
    if (document.hidden)
      return [];
    return Array.from(navigator.getGamepads()).filter(function (pad) {
      return playable(pad) && pads.has(pad.index);
    });
  }

  // Each key goes down or up as the pads' hold on it changes; one that another source holds stays down.
  function update(list) {
    KEYS.forEach(function (key) {
      var now = list.some(function (pad) { return pressed(pad, key.buttons) || pushed(pad, key); });
      if (now === pad_keys.has(key.code))
        return;
      if (now) {
        pad_keys.add(key.code);
        if (!other_keys.has(key.code))
          send_key("keydown", key.code);
      } else {
        pad_keys.delete(key.code);
        if (!other_keys.has(key.code))
          send_key("keyup", key.code);
      }
    });
  }

  // Start or A, newly pressed after a game, plays again.
  function play_again(list) {
    var seen = new Map();
    list.forEach(function (pad) {
      var now = pressed(pad, AGAIN);
      if (now && !again_held.get(pad.index) && document.body.classList.contains("ended"))
        document.getElementById("again").click();
      seen.set(pad.index, now);
    });
    again_held = seen;
  }

  function poll() {
    var list = read();
    update(list);
    play_again(list);
    polling = pads.size > 0;
    if (polling)
      requestAnimationFrame(poll);
  }

  // A pad that the page cannot play is left alone, unread.
  function take_up(pad) {
    if (!playable(pad))
      return;
    pads.add(pad.index);
    if (!polling) {
      polling = true;
      requestAnimationFrame(poll);
    }
  }

  function connected(e) {
    take_up(e.gamepad);
  }

  // An unplugged pad lets go of what it held at once.
  function disconnected(e) {
    pads.delete(e.gamepad.index);
    update(read());
  }

  // The keyboard's and the touch buttons' keys, kept apart from the pads'; a key-up of theirs for a
  // key that a pad still holds does not reach the game. Their player, in a game with no pad, has no
  // use for the browser's look for pads.
  function other(e) {
    if (sending || !KEYS.some(function (key) { return key.code === e.code; }))
      return;
    if (e.type === "keydown") {
      other_keys.add(e.code);
      if (playing && pads.size === 0)
        listen(false);
      return;
    }
    other_keys.delete(e.code);
    if (pad_keys.has(e.code))
      e.stopImmediatePropagation();
  }

  // The game lets go of every key when the page loses the focus or hides: so do the pads, whose keys
  // still held go down again at the next look while the page shows.
  function forget() {
    pad_keys.clear();
    other_keys.clear();
  }

  // The browser looks for pads only while the page listens for them coming and going, or reads them.
  function listen(on) {
    if (on === listening)
      return;
    listening = on;
    var change = on ? window.addEventListener : window.removeEventListener;
    change.call(window, "gamepadconnected", connected);
    change.call(window, "gamepaddisconnected", disconnected);
  }

  // After a game, the pads plugged in while the page did not listen are heard of no more: they are
  // looked for once.
  function ended() {
    playing = false;
    listen(true);
    Array.from(navigator.getGamepads()).forEach(take_up);
  }

  listen(true);
  document.addEventListener("blockwell-start", function () { playing = true; });
  document.addEventListener("blockwell-end", ended);
  window.addEventListener("keydown", other, true);
  window.addEventListener("keyup", other, true);
  window.addEventListener("blur", forget);
  document.addEventListener("visibilitychange", function () { if (document.hidden) forget(); });
})();

"use strict";
// The start of the program, its end with "Play again", and the messages about both. The page tells
// the other scripts of the game's start and end by the events blockwell-start and blockwell-end.
(function () {
  var canvas = document.getElementById("canvas");
  var message = document.getElementById("message");

  // Keys go to the game at once, also in a frame of another page, and again after a click.
  function take_focus() {
    window.focus();
    canvas.focus({ preventScroll: true });
  }

  function tell(name) {
    document.dispatchEvent(new Event(name));
  }

  function started() {
    message.textContent = "";
    take_focus();
    tell("blockwell-start");
  }

  function ended(status) {
    document.body.classList.add("ended");
    document.body.setAttribute("data-status", String(status));
    message.textContent = "Game over.";
    document.getElementById("again").focus({ preventScroll: true });
    tell("blockwell-end");
  }

  function stopped() {
    message.textContent = "blockwell stopped on an error.";
    tell("blockwell-end");
  }

  // Loads the game, once the page knows where to draw and whom to tell.
  function load() {
    window.Module = { canvas: canvas, onRuntimeInitialized: started, onExit: ended, onAbort: stopped };
    var script = document.createElement("script");
    script.src = "blockwell.js";
    script.onerror = function () { message.textContent = "blockwell could not be loaded."; };
    document.body.appendChild(script);
  }

  document.getElementById("again").addEventListener("click", function () { location.reload(); });
  if (typeof WebAssembly !== "object") {
    message.textContent = "blockwell needs WebAssembly, which this browser does not have or has turned off.";
    return;
  }
  canvas.addEventListener("pointerdown", take_focus);
  load();
  take_focus();
})();

"use strict";
// Sizes the canvas: the largest whole number of device pixels per game pixel that fits the room its
// grid cell leaves beside or above the controls, so every pixel of the game stays a sharp square on
// any screen. The grid's tracks then hug the canvas, which the desktop layout centres with the keys.
(function () {
  var main = document.querySelector("main");
  var well = document.getElementById("well");
  var canvas = document.getElementById("canvas");

  // The game pixels' factor for a room of WIDTH x HEIGHT CSS pixels.
  function factor(width, height) {
    var ratio = window.devicePixelRatio || 1;
    return Math.max(1, Math.floor(Math.min(width * ratio / canvas.width, height * ratio / canvas.height)));
  }

  function fit() {
    main.style.removeProperty("--well-width");
    main.style.removeProperty("--well-height");
    var room = well.getBoundingClientRect(), k = factor(room.width, room.height), ratio = window.devicePixelRatio || 1;
    var width = canvas.width * k / ratio + "px", height = canvas.height * k / ratio + "px";
    canvas.style.width = width;
    canvas.style.height = height;
    main.style.setProperty("--well-width", width);
    main.style.setProperty("--well-height", height);
  }

  fit();
  main.classList.add("sized");
  window.addEventListener("resize", fit);
  window.addEventListener("orientationchange", fit);
})();

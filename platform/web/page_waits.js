// The timer of the program's waits, apart from the page. Most waits end just past the program's
// clock's next tick, one tick after the last: a repeating timer serves a run of them, where a
// timer made for each wait costs the page about what the frame it brings costs the browser. A
// wait that the next beat ends in time (not before it is due, at most kBeatLateMs after) is left
// to it; one that ends before the next beat (a blink change between two ticks) has a timer of its
// own, and the beat goes on for the waits after it; any other starts the beat afresh at its own
// length, and an untimed wait stops it. A beat that comes before the wait is due (a browser that
// places its beats otherwise than expected) leaves the rest to a timer of its own: no wait ends
// early. A beat that finds no wait of its own to end stops. page.js gives it the window's timers;
// tests/web/page_waits_test.cjs gives it a clock of its own.
var chroma80Waits = (function () {
  'use strict';

  const kBeatLateMs = 3;

  // timers: { performance: { now }, setInterval, clearInterval, setTimeout, clearTimeout }.
  function make(timers) {
    let beat = null;
    let period = 0;
    let nextBeat = 0;  // when the beat is next expected, on performance.now's clock
    let due = -1;      // when the current wait ends; -1: no wait on the timer
    let rest = null;   // the timer for what an early beat left of a wait
    let onDue = function () {};
    function stopBeat() {
      timers.clearInterval(beat);
      beat = null;
    }
    function end() {
      due = -1;
      onDue();
    }
    function endRest() {
      rest = null;
      end();
    }
    function beaten() {
      const now = timers.performance.now();
      // Drift-free as chromium keeps a repeating timer, or from this beat as firefox does.
      nextBeat = Math.max(nextBeat + period, now + period - 1);
      if (due < 0 || rest !== null) {
        stopBeat();
      } else if (now < due) {
        rest = timers.setTimeout(endRest, due - now);
      } else {
        end();
      }
    }
    return {
      // Called when a wait's time has come.
      listen: function (listening) {
        onDue = listening;
      },
      // A wait of milliseconds from now; -1: until cancelled.
      start: function (milliseconds) {
        timers.clearTimeout(rest);
        rest = null;
        if (milliseconds < 0) {
          due = -1;
          stopBeat();
          return;
        }
        due = timers.performance.now() + milliseconds;
        if (beat !== null && nextBeat >= due && nextBeat <= due + kBeatLateMs) return;
        if (beat !== null && due < nextBeat) {
          rest = timers.setTimeout(endRest, milliseconds);
          return;
        }
        stopBeat();
        period = milliseconds;
        nextBeat = due;
        beat = timers.setInterval(beaten, milliseconds);
      },
      // The wait ended otherwise (a key): its time does not end it.
      cancel: function () {
        due = -1;
        timers.clearTimeout(rest);
        rest = null;
      },
    };
  }

  return { kBeatLateMs, make };
})();

if (typeof module === 'object' && module.exports) module.exports = chroma80Waits;

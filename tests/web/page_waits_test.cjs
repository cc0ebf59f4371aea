// The page's waits' timer as a unit, in node with a clock of its own: the waits of the random
// fill (one a clock tick) served by a repeating timer and never ended early, in a browser that
// keeps its beats drift-free and in one that counts each from the last; blink changes between the
// ticks; an early beat; a key; an untimed wait.
//   node page_waits_test.cjs PAGE_WAITS.js
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('path');

const waitsModule = require(path.resolve(process.argv[2] || 'platform/web/page_waits.js'));

// Timers on a clock that moves only as run() says. Each interval's beats are placed by
// nextBeat(scheduled, fired, period): drift-free (from the last scheduled beat) or from the
// moment the last one fired; each timeout fires timeoutLateMs after it is due.
function fakeTimers(nextBeat, timeoutLateMs = 0) {
  let now = 0;
  let id = 0;
  const due = new Map();  // id: { at, run, period }
  const timers = {
    made: { intervals: 0, timeouts: 0 },
    performance: { now: () => now },
    setInterval(run, period) {
      timers.made.intervals += 1;
      due.set(++id, { at: now + period, run, period });
      return id;
    },
    setTimeout(run, ms) {
      timers.made.timeouts += 1;
      due.set(++id, { at: now + ms + timeoutLateMs, run, period: null });
      return id;
    },
    pending: () => due.size,
    clearInterval(which) { due.delete(which); },
    clearTimeout(which) { due.delete(which); },
    // Runs the timers due until the clock reaches until, each after busyMs of its own work.
    run(until, busyMs = 0) {
      for (;;) {
        let next = null;
        for (const [which, timer] of due) {
          if (timer.at <= until && (!next || timer.at < due.get(next).at)) next = which;
        }
        if (next === null) break;
        const timer = due.get(next);
        now = Math.max(now, timer.at);
        if (timer.period === null) {
          due.delete(next);
        } else {
          timer.at = nextBeat(timer.at, now, timer.period);
        }
        timer.run();
        now += busyMs;
      }
      now = Math.max(now, until);
    },
  };
  return timers;
}
const driftFree = (scheduled, fired, period) => scheduled + period;
const fromFiring = (scheduled, fired, period) => fired + period;

// The PC's clock tick, and the wait the program asks for: just past the next tick, at least 1 ms.
const kTickMs = 65536 / 1193182 * 1000;
const msToNextTick = (now) => Math.floor(kTickMs - (now % kTickMs)) + 1;

// Blinking cells change between the ticks, 16 frames of 70 Hz apart: the program then waits
// for the blink change first and for the tick after it.
const kBlinkMs = 16 / 70 * 1000;
const msToNextBlink = (now) => Math.ceil(kBlinkMs - (now % kBlinkMs));

// The program's waits over this many ticks, each wake-up after 0.3 ms of work, with or without
// blink changes between the ticks; no wait may end early. Gives how late each tick's wait ended,
// the blink changes and the timers made.
function fillWaits(name, nextBeat, blinking, ticks) {
  const timers = fakeTimers(nextBeat);
  const waits = waitsModule.make(timers);
  let due = 0;
  let toTick = true;
  const tickLateness = [];
  let blinks = 0;
  const wake = () => {
    const now = timers.performance.now();
    assert.ok(now >= due, `${name}: ended ${due - now} ms early`);
    if (toTick) tickLateness.push(now - due); else blinks += 1;
    const tick = msToNextTick(now);
    const blink = blinking ? msToNextBlink(now) : Infinity;
    toTick = tick <= blink;
    const ms = toTick ? tick : blink;
    due = now + ms;
    waits.start(ms);
  };
  waits.listen(wake);
  wake();
  timers.run(ticks * kTickMs, 0.3);
  const latest = Math.max(...tickLateness);
  assert.ok(latest <= waitsModule.kBeatLateMs + 1, `${name}: a tick's wait ${latest} ms late`);
  return { ticksEnded: tickLateness.length, blinks, made: timers.made };
}

const beats = [['drift-free', driftFree], ['from firing', fromFiring]];

test('the fill\'s waits, one a tick, end on a beat in time, never early', () => {
  for (const [name, nextBeat] of beats) {
    const ticks = 2000;
    const { ticksEnded, made } = fillWaits(name, nextBeat, false, ticks);
    assert.ok(ticksEnded >= ticks - 1, `${name}: ${ticksEnded} waits ended`);
    const timers = made.intervals + made.timeouts;
    assert.ok(timers < ticksEnded / 5, `${name}: ${timers} timers for ${ticksEnded} waits`);
  }
});

test('a blink change between two ticks has a timer of its own; the ticks keep their beat', () => {
  for (const [name, nextBeat] of beats) {
    const ticks = 2000;
    const { ticksEnded, blinks, made } = fillWaits(name, nextBeat, true, ticks);
    assert.ok(blinks > ticks / 5, `${name}: ${blinks} blink changes`);
    // The beat is made afresh only as its whole milliseconds drift off the ticks' (some 40 ticks).
    assert.ok(made.intervals < ticks / 20,
              `${name}: the beat made ${made.intervals} times in ${ticks} ticks`);
    assert.ok(made.timeouts <= blinks + ticksEnded / 5,
              `${name}: ${made.timeouts} timeouts for ${blinks} blink changes`);
  }
});

test('a beat that finds the wait on a timer of its own stops, and the wait ends once', () => {
  const timers = fakeTimers(driftFree, 40);  // a loaded browser: timeouts 40 ms late
  const waits = waitsModule.make(timers);
  const ended = [];
  waits.listen(() => {
    ended.push(timers.performance.now());
    if (ended.length === 1) waits.start(20);  // a blink change before the next beat, at 110
  });
  waits.start(55);
  timers.run(1000);
  assert.deepStrictEqual(ended, [55, 115]);
  assert.strictEqual(timers.pending(), 0, 'a beat with no wait of its own goes on');
});

test('a beat before the wait is due leaves the rest to a timer of its own', () => {
  const timers = fakeTimers((scheduled, fired, period) => scheduled + period - 2);  // 2 ms early
  const waits = waitsModule.make(timers);
  const ended = [];
  waits.listen(() => ended.push(timers.performance.now()));
  waits.start(50);
  timers.run(50);
  assert.deepStrictEqual(ended, [50]);
  waits.start(50);  // the beat, expected at 100, comes at 98
  timers.run(99);
  assert.deepStrictEqual(ended, [50]);
  timers.run(200);
  assert.deepStrictEqual(ended.slice(0, 2), [50, 100]);
});

test('a wait ended by a key, or untimed, is ended by no beat', () => {
  const timers = fakeTimers(driftFree);
  const waits = waitsModule.make(timers);
  let ended = 0;
  waits.listen(() => { ended += 1; });
  waits.start(55);
  timers.run(20);
  waits.cancel();  // a key: the program goes on at once, and waits again untimed
  waits.start(-1);
  timers.run(10000);
  assert.strictEqual(ended, 0);
  assert.strictEqual(timers.pending(), 0, 'an untimed wait keeps a timer');
  waits.start(55);
  waits.cancel();
  timers.run(20000);
  assert.strictEqual(ended, 0, 'a beat with no wait');
  assert.strictEqual(timers.pending(), 0, 'a beat with no wait goes on');
});

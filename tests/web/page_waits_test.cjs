// The page's waits' timer as a unit, in node with a clock of its own: the waits of the random
// fill (one a clock tick) served by a repeating timer and never ended early, in a browser that
// keeps its beats drift-free and in one that counts each from the last; an early beat; a key; an
// untimed wait.
//   node page_waits_test.cjs PAGE_WAITS.js
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('path');

const waitsModule = require(path.resolve(process.argv[2] || 'platform/web/page_waits.js'));

// Timers on a clock that moves only as run() says. Each interval's beats are placed by
// nextBeat(scheduled, fired, period): drift-free (from the last scheduled beat) or from the
// moment the last one fired.
function fakeTimers(nextBeat) {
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
      due.set(++id, { at: now + ms, run, period: null });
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

test('the fill\'s waits, one a tick, end on a beat in time, never early', () => {
  for (const [name, nextBeat] of [['drift-free', driftFree], ['from firing', fromFiring]]) {
    const timers = fakeTimers(nextBeat);
    const waits = waitsModule.make(timers);
    let due = 0;
    const lateness = [];
    const tick = () => {
      const now = timers.performance.now();
      assert.ok(now >= due, `${name}: ended ${due - now} ms early`);
      lateness.push(now - due);
      const ms = msToNextTick(now);
      due = now + ms;
      waits.start(ms);
    };
    waits.listen(tick);
    tick();
    const ticks = 2000;
    timers.run(ticks * kTickMs, 0.3);
    assert.ok(lateness.length >= ticks - 1, `${name}: ${lateness.length} waits ended`);
    const latest = Math.max(...lateness);
    assert.ok(latest <= waitsModule.kBeatLateMs + 1, `${name}: ${latest} ms late`);
    const made = timers.made.intervals + timers.made.timeouts;
    assert.ok(made < lateness.length / 5, `${name}: ${made} timers for ${lateness.length} waits`);
  }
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

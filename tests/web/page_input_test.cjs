// The page's input as a unit, in node with no browser: which presses are the program's, the halves
// of the picture, touches as taps and long presses, the wheel's turns as steps, and the settings in
// the page's address.
//   node page_input_test.cjs PAGE_INPUT.js
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('path');

const input = require(path.resolve(process.argv[2] || 'platform/web/page_input.js'));

test('a key press: the program\'s, the browser\'s, or nothing', () => {
  const windowed = { full: false, escapeLocked: false };
  const locked = { full: true, escapeLocked: true };
  const unlocked = { full: true, escapeLocked: false };
  const cases = [
    [{ key: 'a' }, windowed, 'program'],
    [{ key: 'Escape' }, windowed, 'program'],
    [{ key: 'Escape', repeat: true }, windowed, 'program'],  // a held Esc repeats in a window
    [{ key: 'F11' }, windowed, 'program'],
    [{ key: 'a', isComposing: true }, windowed, 'none'],
    [{ key: 'l', metaKey: true }, windowed, 'browser'],
    [{ key: 'ArrowDown' }, unlocked, 'program'],
    [{ key: 'Escape' }, unlocked, 'browser'],  // the browser leaves full screen with it
    [{ key: 'Escape' }, locked, 'program'],
    [{ key: 'Escape', repeat: true }, locked, 'browser'],  // held: the browser's way out
    [{ key: 'F11' }, locked, 'browser'],
    [{ key: 'F11' }, unlocked, 'browser'],
    [{ key: 'Escape', isComposing: true }, unlocked, 'none'],
  ];
  for (const [press, screen, want] of cases) {
    assert.strictEqual(input.keyPurpose(press, screen), want,
                       JSON.stringify(press) + ' ' + JSON.stringify(screen));
  }
});

test('the modifiers as the program takes them', () => {
  const cases = [
    [{}, 0], [{ shiftKey: true }, 1], [{ ctrlKey: true }, 2], [{ altKey: true }, 4],
    [{ altGraph: true }, 8], [{ metaKey: true }, 16],
    [{ shiftKey: true, ctrlKey: true, altKey: true, altGraph: true, metaKey: true }, 31],
  ];
  for (const [event, want] of cases) {
    assert.strictEqual(input.modifierBits(event), want, JSON.stringify(event));
  }
});

test('a click or a tap: Down on the right half of what is seen, Up on the left, Enter after the end',
     () => {
  const whole = { left: 40, right: 760 };      // 720 wide in an 800 wide page: the middle at 400
  const panned = { left: -200, right: 520 };   // scrolled over, in a 400 wide page: seen 0 to 400
  const cases = [
    [500, whole, 800, false, 'ArrowDown'],
    [399, whole, 800, false, 'ArrowUp'],
    [400, whole, 800, false, 'ArrowDown'],
    [10, whole, 800, false, 'ArrowUp'],
    [250, panned, 400, false, 'ArrowDown'],  // right of the seen middle (200), left of the whole's
    [150, panned, 400, false, 'ArrowUp'],
    [10, whole, 800, true, 'Enter'],
    [700, panned, 400, true, 'Enter'],
  ];
  for (const [x, picture, width, ended, want] of cases) {
    assert.strictEqual(input.keyOfStep(x, picture, width, ended), want,
                       `x ${x} over ${JSON.stringify(picture)} in ${width}, ended ${ended}`);
  }
});

test('touches: a tap, a long press, a touch that moved or was lost', () => {
  // Each script: events in order; what each one gives (a tap on up, Esc on held).
  const cases = [
    ['a tap', [['down', 1, 100, 100], ['up', 1]], ['tap']],
    ['a tap that wobbled a little', [['down', 1, 100, 100], ['move', 1, 110, 110], ['up', 1]],
     ['tap']],
    ['a drag', [['down', 1, 100, 100], ['move', 1, 130, 100], ['up', 1]], []],
    ['a drag back to where it started', [['down', 1, 100, 100], ['move', 1, 100, 140],
                                         ['move', 1, 100, 100], ['up', 1]], []],
    ['held', [['down', 1, 100, 100], ['held', 1], ['up', 1]], ['held']],
    ['held after a drag', [['down', 1, 100, 100], ['move', 1, 200, 100], ['held', 1]], []],
    ['another finger\'s end', [['down', 1, 100, 100], ['up', 2]], []],
    ['another finger\'s move', [['down', 1, 100, 100], ['move', 2, 300, 300], ['up', 1]],
     ['tap']],
    ['a second finger takes over', [['down', 1, 100, 100], ['down', 2, 300, 300], ['up', 1],
                                    ['up', 2]], ['tap']],
    ['lost', [['down', 1, 100, 100], ['cancel'], ['up', 1], ['held', 1]], []],
    ['held by an old timer after a fresh touch ended', [['down', 1, 100, 100], ['up', 1],
                                                        ['held', 1]], ['tap']],
  ];
  for (const [what, events, want] of cases) {
    const touches = new input.Touches();
    const got = [];
    for (const [kind, id, x, y] of events) {
      if (kind === 'down') assert.strictEqual(touches.down(id, x, y, 1000), 1000 + input.kLongPressMs);
      if (kind === 'move') touches.move(id, x, y);
      if (kind === 'up' && touches.up(id)) got.push('tap');
      if (kind === 'held' && touches.held(id)) got.push('held');
      if (kind === 'cancel') touches.cancel();
    }
    assert.deepStrictEqual(got, want, what);
  }
});

// Wheel events [delta, deltaMode, at ms], each `count` times `apart` ms apart from `from`.
function every(count, apart, delta, deltaMode = 0, from = 0) {
  return Array.from({ length: count }, (_, i) => [delta, deltaMode, from + i * apart]);
}

test('the wheel: a notch one step, a flick one step, a pause between gestures', () => {
  const ramp = [5, 20, 60, 120, 150, 120, 80, 40, 20, 10].map((delta, i) => [delta, 0, 16 * i]);
  const cases = [
    ['a notch down', [[100, 0, 0]], [1]],
    ['a notch up', [[-100, 0, 0]], [-1]],
    ['a notch as 120 pixels', [[120, 0, 0]], [1]],
    ['a touchpad\'s ten small movements of a notch', every(10, 16, 10),
     [0, 0, 1, 0, 0, 0, 0, 0, 0, 0]],
    ['a flick of ten 50 pixel movements', every(10, 16, 50), [1, 0, 0, 0, 0, 0, 0, 0, 0, 0]],
    ['a flick that speeds up and glides out', ramp, [0, 1, 0, 0, 0, 0, 0, 0, 0, 0]],
    ['a slow touchpad drag that never pauses', every(30, 100, 5), [0, 0, 0, 0, 1, ...new Array(25).fill(0)]],
    ['a brush of the touchpad', [[2, 0, 0]], [0]],
    ['mouse notches a while apart', every(3, 300, 100), [1, 1, 1]],
    ['mouse notches spun fast', every(5, 30, 100), [1, 1, 1, 1, 1]],
    ['a wheel that counts lines', every(3, 30, 3, 1), [1, 1, 1]],
    ['a wheel that counts one line a notch', every(2, 30, 1, 1), [1, 1]],
    ['a wheel that counts pages', [[1, 2, 0]], [1]],
    ['three notches the browser merged', [[300, 0, 0]], [3]],
    ['a flick, a pause, a flick', [...every(10, 16, 50), ...every(10, 16, 50, 0, 400)],
     [1, ...new Array(9).fill(0), 1, ...new Array(9).fill(0)]],
    ['a flick with no pause after it steps no more', [...every(10, 16, 50), ...every(5, 100, 50, 0, 250)],
     [1, ...new Array(9).fill(0), 0, 0, 0, 0, 0]],
    ['a notch down, then up at once', [[100, 0, 0], [-100, 0, 30]], [1, -1]],
    ['a flick down, then up at once', [...every(5, 16, 50), ...every(5, 16, -50, 0, 80)],
     [1, 0, 0, 0, 0, -1, 0, 0, 0, 0]],
    ['notches after a touchpad\'s movement in the same gesture', [[10, 0, 0], [30, 0, 16],
                                                                   [100, 0, 32], [100, 0, 48]],
     [0, 1, 0, 0]],
    ['no movement', [[0, 0, 0], [0, 1, 10]], [0, 0]],
  ];
  for (const [what, events, want] of cases) {
    const wheel = new input.Wheel();
    const got = events.map(([delta, deltaMode, at]) => wheel.turn(delta, deltaMode, at));
    assert.deepStrictEqual(got, want, what);
  }
});

const bytes = (text) => Array.from(Buffer.from(text, 'latin1'));
const utf8 = (text) => Array.from(Buffer.from(text, 'utf8'));

test('the address\'s settings, each value whole and as the bytes it spells', () => {
  const cases = [
    ['#keys=c+Down', { keys: bytes('c Down') }],
    ['#keys=c%20Down&cycle=60', { keys: bytes('c Down'), cycle: bytes('60') }],
    ['keys=z', { keys: bytes('z') }],
    ['#?keys=z', { keys: bytes('z') }],
    ['#cycle=1&cycle=2', { cycle: bytes('1') }],
    ['#keys', { keys: [] }],
    ['#keys=&cycle=5', { keys: [], cycle: bytes('5') }],
    ['', {}],
    ['#', {}],
    ['#&&keys=x&', { keys: bytes('x') }],
    ['#a=b=c', { a: bytes('b=c') }],
    ['#=x', { '': bytes('x') }],
    ['#k%65ys=z', { keys: bytes('z') }],
    ['#keys=%00x', { keys: [0, 0x78] }],
    ['#keys=%E2%80%A8', { keys: [0xe2, 0x80, 0xa8] }],
    ['#keys=%e2%80', { keys: [0xe2, 0x80] }],  // broken UTF-8 kept for the message to show
    ['#keys=%zz%4', { keys: bytes('%zz%4') }],
    ['#keys=100%', { keys: bytes('100%') }],
    ['#keys=%2B%26%3D', { keys: bytes('+&=') }],
    ['#keys=\u00e9', { keys: utf8('\u00e9') }],
    ['#keys=\ud83d\ude00', { keys: utf8('\ud83d\ude00') }],
    ['#keys=\ud800', { keys: [0xef, 0xbf, 0xbd] }],  // a lone surrogate, as UTF-8 has it
    ['#keys=c' + '%20'.repeat(254) + 'Down', { keys: bytes('c' + ' '.repeat(254) + 'Down') }],
    ['#cycle=' + '0'.repeat(254) + '15', { cycle: bytes('0'.repeat(254) + '15') }],
  ];
  for (const [hash, want] of cases) {
    const got = Object.fromEntries([...input.hashSettings(hash)]
        .map(([name, value]) => [name, Array.from(value)]));
    assert.deepStrictEqual(got, want, JSON.stringify(hash));
  }
});

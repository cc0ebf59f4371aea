// What the page's input means, apart from the page: which key presses are the program's, a touch
// as a tap or a long press, the half of the picture a click or a tap lands on, the wheel's turns
// as steps, and the settings in the page's address. Plain values in, decisions out; page.js wires
// the DOM to it, and tests/web/page_input_test.cjs runs it in node.
var chroma80Input = (function () {
  'use strict';

  const kLongPressMs = 600;  // a touch held this long is Esc
  const kTapSlopPx = 24;     // a touch that moves further is no tap
  // The wheel's distance of one notch, by its deltaMode (pixels, lines, pages).
  const kWheelNotch = [100, 3, 1];
  // Wheel events closer together than this are one gesture (a touchpad's flick sends one a frame
  // for as long as it glides).
  const kWheelPauseMs = 200;
  // A gesture of small movements steps once it has moved this much of a notch: a brush of the
  // touchpad steps nothing.
  const kWheelStepAt = 0.25;

  // The modifiers as chroma80_key_down takes them: 1 Shift, 2 Ctrl, 4 Alt, 8 AltGr, 16 Meta.
  function modifierBits(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (event.altGraph ? 8 : 0) | (event.metaKey ? 16 : 0);
  }

  // What a key press is for: 'program' (it goes in, and the browser does nothing with it),
  // 'browser' (left to the browser: its shortcuts, its way out of full screen) or 'none' (a key
  // the browser takes for itself anyway, or a step of a composition).
  //   press: { key, repeat, isComposing, metaKey }
  //   screen: { full, escapeLocked }: in full screen; the page holds Esc by the keyboard lock
  function keyPurpose(press, screen) {
    if (press.isComposing) return 'none';
    if (press.metaKey) return 'browser';
    if (screen.full) {
      // Without the lock the browser leaves full screen by Esc; with it, by Esc held down. F11 is
      // the browser's full screen key either way.
      if (press.key === 'F11') return 'browser';
      if (press.key === 'Escape' && (!screen.escapeLocked || press.repeat)) return 'browser';
    }
    return 'program';
  }

  // The key a click or a tap at clientX gives: on the right half of the picture as far as it is
  // seen (panned over, it is wider than the page) Down, on the left half Up; after the program's
  // end anywhere Enter, which starts it again.
  function keyOfStep(clientX, picture, viewportWidth, ended) {
    if (ended) return 'Enter';
    const middle = (Math.max(picture.left, 0) + Math.min(picture.right, viewportWidth)) / 2;
    return clientX >= middle ? 'ArrowDown' : 'ArrowUp';
  }

  // One touch at a time: a tap where it ends, if it neither moved far nor was held; held, it is
  // Esc once kLongPressMs have passed (the page's timer asks by held()).
  class Touches {
    constructor() {
      this.press = null;
    }
    // A touch starts: gives the time at which held() is to be asked.
    down(id, x, y, nowMs) {
      this.press = { id, x, y };
      return nowMs + kLongPressMs;
    }
    move(id, x, y) {
      const press = this.press;
      if (press && press.id === id && Math.hypot(x - press.x, y - press.y) > kTapSlopPx) {
        this.press = null;
      }
    }
    // True if the touch ended as a tap.
    up(id) {
      const tapped = this.press !== null && this.press.id === id;
      if (tapped) this.press = null;
      return tapped;
    }
    // True if the touch is still down where it started: a long press.
    held(id) {
      const long = this.press !== null && this.press.id === id;
      if (long) this.press = null;
      return long;
    }
    // The page lost sight of the touch (cancelled, the window left): it is nothing.
    cancel() {
      this.press = null;
    }
  }

  // The wheel as steps: a mouse's notches each one step; a touchpad's small movements, or a flick
  // however long it glides, one step a gesture. A gesture ends at a pause or a change of direction.
  class Wheel {
    constructor() {
      this.gesture = null;
    }
    // A wheel event: gives the steps it makes, positive down, negative up.
    turn(delta, deltaMode, nowMs) {
      if (!delta) return 0;
      const notches = Math.abs(delta) / (kWheelNotch[deltaMode] || kWheelNotch[0]);
      const direction = Math.sign(delta);
      // A notch of its own: a wheel that clicks (lines or pages), or one event as long as a notch.
      const whole = deltaMode !== 0 || notches >= 1;
      let gesture = this.gesture;
      if (!gesture || nowMs - gesture.lastMs >= kWheelPauseMs || gesture.direction !== direction) {
        gesture = { direction, moved: 0, stepped: false, notchesOnly: true };
        this.gesture = gesture;
      }
      gesture.lastMs = nowMs;
      gesture.moved += notches;
      gesture.notchesOnly = gesture.notchesOnly && whole;
      let steps = 0;
      if (gesture.notchesOnly) {
        steps = Math.max(1, Math.floor(notches + 1e-9));  // events the browser merged: each notch
      } else if (!gesture.stepped && gesture.moved >= kWheelStepAt) {
        steps = 1;
      }
      if (steps === 0) return 0;
      gesture.stepped = true;
      return direction * steps;
    }
  }

  function hexValue(code) {
    if (code >= 0x30 && code <= 0x39) return code - 0x30;
    const lower = code | 0x20;
    if (lower >= 0x61 && lower <= 0x66) return lower - 0x61 + 10;
    return -1;
  }

  // The bytes a part of the address stands for: %HH a byte, + a space (as forms write it), every
  // other character its UTF-8. A % without two hexadecimal digits after it is itself.
  function decodedBytes(text) {
    const bytes = [];
    const encoder = new TextEncoder();
    for (let i = 0; i < text.length; ++i) {
      const code = text.charCodeAt(i);
      if (code === 0x25 && i + 2 < text.length && hexValue(text.charCodeAt(i + 1)) >= 0 &&
          hexValue(text.charCodeAt(i + 2)) >= 0) {
        bytes.push(hexValue(text.charCodeAt(i + 1)) * 16 + hexValue(text.charCodeAt(i + 2)));
        i += 2;
      } else if (code === 0x2B) {
        bytes.push(0x20);
      } else if (code < 0x80) {
        bytes.push(code);
      } else {
        // One character, a surrogate pair taken whole; a lone surrogate is U+FFFD, as it is
        // anywhere a string becomes UTF-8.
        const point = text.codePointAt(i);
        const character = String.fromCodePoint(point);
        for (const byte of encoder.encode(character)) bytes.push(byte);
        i += character.length - 1;
      }
    }
    return Uint8Array.from(bytes);
  }

  // The settings in the address's hash (#keys=c+Down&cycle=60), each value whole and as the bytes
  // it spells (a %00 or broken UTF-8 kept, for the program to refuse and show): name -> bytes. A
  // name given twice counts the first time; a part without = is a name with an empty value.
  function hashSettings(hash) {
    const settings = new Map();
    let text = hash.startsWith('#') ? hash.slice(1) : hash;
    if (text.startsWith('?')) text = text.slice(1);  // #?keys=z, as a query would be
    for (const part of text.split('&')) {
      if (part === '') continue;
      const equals = part.indexOf('=');
      const nameText = equals < 0 ? part : part.slice(0, equals);
      const name = new TextDecoder('utf-8', { ignoreBOM: true }).decode(decodedBytes(nameText));
      if (!settings.has(name)) {
        settings.set(name, decodedBytes(equals < 0 ? '' : part.slice(equals + 1)));
      }
    }
    return settings;
  }

  return { kLongPressMs, modifierBits, keyPurpose, keyOfStep, Touches, Wheel, hashSettings };
})();

if (typeof module === 'object' && module.exports) module.exports = chroma80Input;

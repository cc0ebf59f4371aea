// The page around the program (run before the program starts): the canvas and its scale, the key,
// touch, mouse and wheel events, full screen, the audio context, the wake lock, the title and the
// notes under the picture. The program
// reaches it through page_library.js; keys reach the program through chroma80_key_down, where the
// shared PC key table turns them into key strings.
// The WebAssembly is inside this file: instantiated from there, not fetched from a data: URL, so
// that the page asks for nothing at all.
Module.instantiateWasm = function (imports, receiveInstance) {
  WebAssembly.instantiate(tryParseAsDataURI(wasmBinaryFile), imports).then(function (result) {
    receiveInstance(result.instance, result.module);
  });
  return {};
};

var chroma80Page = (function () {
  'use strict';
  const kPictureWidth = 720;
  const kPictureHeight = 400;
  const kLongPressMs = 600;  // a touch held this long is Esc
  const kTapSlopPx = 24;     // a touch that moves further is no tap
  const kPointerHideMs = 2000;  // a mouse pointer left still this long over the picture goes
  // The wheel's distance of one notch, by its deltaMode (pixels, lines, pages): one step a notch.
  const kWheelNotch = [100, 3, 1];
  const kWheelTurnMs = 300;  // a wheel still this long starts a fresh turn, which steps at once
  // The audio rests (the browser's audio threads stop) when it has played nothing for this long.
  const kAudioRestMs = 1000;
  let canvas = document.getElementById('screen');
  // Desynchronized, a frame goes to the display without the page's own frame drawn again, which
  // is most of what a changed cell costs the browser. It places the picture where the layout has
  // it, unrounded, so only where the layout's positions are whole device pixels (1/64 CSS pixel
  // steps hold k/1, k/2 and k/4 exactly); a canvas takes its kind once, so a change of the
  // device's pixels may need a fresh one.
  function wantsDesynchronized() {
    return [1, 2, 4].includes(window.devicePixelRatio || 1);
  }
  let desynchronized = wantsDesynchronized();
  let context = canvas.getContext('2d', { alpha: false, desynchronized: desynchronized });
  const spacer = document.getElementById('spacer');
  const bar = document.getElementById('bar');
  const letters = document.getElementById('letters');
  const soundNote = document.getElementById('sound-note');
  const endedNote = document.getElementById('ended-note');
  const touchHint = document.getElementById('touch-hint');
  const fullScreenButton = document.getElementById('full-screen');

  let programRunning = false;  // the program has reached its first wait: keys can go in
  const early = [];            // keys pressed before that
  let wakeProgram = null;      // ends the program's current wait
  let audio = null;
  let audioResting = false;  // suspended by the page for want of anything to play
  let audioSounding = 0;     // buffers started and not yet ended
  let audioRestTimer = null;
  let menuShown = false;
  let programEnded = false;
  let faultMessage = '';
  let touchSeen = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  let leavingFullScreen = false;
  let lastEscapeMs = -Infinity;

  function wake() {
    if (wakeProgram) queueMicrotask(wakeProgram);
  }

  function sendKey(key, code, modifiers) {
    if (!programRunning) {
      if (early.length < 15) early.push([key, code, modifiers]);
      return;
    }
    Module.ccall('chroma80_key_down', 'number', ['string', 'string', 'number'],
                 [key, code, modifiers]);
    wake();
  }

  // Browsers start audio only from a key or a tap; the first one starts it.
  function startAudio() {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      try {
        audio = new Context({ sampleRate: 48000 });
      } catch (error) {
        audio = new Context();  // a browser that cannot resample
      }
      audio.onstatechange = function () {
        // Started by a key with nothing to play yet, it rests again if nothing comes.
        if (audio.state === 'running' && audioSounding === 0) restAudioLater();
        showNotes();
        wake();
      };
    }
    if (!audioResting && audio.state !== 'running') audio.resume().catch(function () {});
    showNotes();
  }

  // Resting audio counts as running: its clock stands still until the next buffer wakes it, and
  // what is scheduled on it sounds when it goes on.
  function audioRunning() {
    return audio !== null && (audio.state === 'running' || audioResting);
  }

  function restAudioLater() {
    clearTimeout(audioRestTimer);
    audioRestTimer = setTimeout(function () {
      if (audioSounding > 0 || audio.state !== 'running') return;
      audioResting = true;
      audio.suspend().catch(function () {});
    }, kAudioRestMs);
  }

  function fullScreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }

  // The picture is fitted by the program, in device pixels, cell by cell (picture_fit.h): the
  // page tells it the area it has (area()) and wakes it; the program hands back the canvas's size
  // (canvas()) and draws every device pixel of it, so the browser scales nothing. Where the area
  // is smaller than the 720x400 picture, the canvas is the picture at 1:1 and the page pans.
  let shownArea = [kPictureWidth, kPictureHeight, false];
  function layout() {
    const full = fullScreenElement() !== null;
    bar.hidden = full;
    const ratio = window.devicePixelRatio || 1;
    const width = document.documentElement.clientWidth || window.innerWidth;
    const height = Math.max(1, window.innerHeight - (full ? 0 : bar.offsetHeight));
    const area = [Math.round(width * ratio), Math.round(height * ratio), full];
    if (area.some(function (value, i) { return value !== shownArea[i]; })) {
      shownArea = area;
      wake();
    }
  }

  function placeCanvas(width, height, pans, cells) {
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    canvas.style.left = '0px';
    canvas.style.top = '0px';
    canvas.dataset.cells = cells.join(',');
    canvas.dataset.pans = pans ? 'yes' : 'no';
    // Panning: the page scrolls over the picture, by touch too (a drag is no tap).
    document.documentElement.style.overflow = pans ? 'auto' : 'hidden';
    document.body.style.overflow = pans ? 'visible' : 'hidden';
    canvas.style.touchAction = pans ? 'pan-x pan-y' : 'none';
    spacer.style.height = pans ? height / ratio + bar.offsetHeight + 'px' : '0px';
    spacer.style.width = pans ? width / ratio + 'px' : '0px';
  }

  function watchPixelRatio() {
    matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)')
        .addEventListener('change', function () {
          renewCanvas();
          layout();
          watchPixelRatio();
        }, { once: true });
  }

  // The program's picture as an ImageData over its memory, made again only when the picture moves,
  // changes size or the memory grows (one made for every frame is garbage for the collector); the
  // last one is also what a fresh canvas is drawn from.
  let shownPicture = null;
  function pictureImage(pointer, width, height) {
    const shown = shownPicture;
    if (shown && shown.pointer === pointer && shown.width === width && shown.height === height &&
        shown.image.data.buffer === HEAPU8.buffer) {
      return shown.image;
    }
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, pointer, width * height * 4);
    shownPicture = { pointer: pointer, width: width, height: height,
                     image: new ImageData(pixels, width, height) };
    return shownPicture.image;
  }

  function renewCanvas() {
    if (wantsDesynchronized() === desynchronized) return;
    desynchronized = !desynchronized;
    const fresh = canvas.cloneNode(false);
    canvas.replaceWith(fresh);
    canvas = fresh;
    context = canvas.getContext('2d', { alpha: false, desynchronized: desynchronized });
    listenToCanvas();
    if (shownPicture) {
      const shown = shownPicture;
      context.putImageData(pictureImage(shown.pointer, shown.width, shown.height), 0, 0);
    }
  }

  function showNotes() {
    soundNote.hidden = audioRunning();
    letters.hidden = !(menuShown && touchSeen);
    touchHint.hidden = !touchSeen || programEnded;
    endedNote.hidden = !programEnded;
    endedNote.textContent = (faultMessage || 'The program has ended.') +
        (touchSeen ? ' Tap or press Enter to start it again.' : ' Press Enter to start it again.');
    layout();
  }

  // The display stays on while a pattern is shown, until the program ends; the browser lets the
  // lock go while the page is hidden, and it is taken again when the page is seen.
  let awakeWanted = false;
  let wakeLock = null;  // the lock held, or the request for it under way
  function holdWakeLock() {
    if (!awakeWanted || wakeLock || document.hidden || !navigator.wakeLock) return;
    const request = navigator.wakeLock.request('screen');
    wakeLock = request;
    request.then(function (sentinel) {
      if (wakeLock !== request) {  // let go of while asked for
        sentinel.release().catch(function () {});
        return;
      }
      wakeLock = sentinel;
      sentinel.addEventListener('release', function () {
        if (wakeLock === sentinel) wakeLock = null;
      });
    }, function () {
      if (wakeLock === request) wakeLock = null;  // refused: the display may sleep
    });
  }
  function keepAwake(wanted) {
    awakeWanted = wanted;
    if (wanted) {
      holdWakeLock();
      return;
    }
    const held = wakeLock;
    wakeLock = null;
    if (held && held.release) held.release().catch(function () {});
  }

  function toggleFullScreen() {
    if (fullScreenElement()) {
      leavingFullScreen = true;
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      return;
    }
    const page = document.documentElement;
    const request = page.requestFullscreen || page.webkitRequestFullscreen;
    if (!request) return;
    // Where the browser can lock the keyboard, Esc stays the program's in full screen.
    if (navigator.keyboard && navigator.keyboard.lock) {
      navigator.keyboard.lock(['Escape']).catch(function () {});
    }
    const result = request.call(page, { navigationUI: 'hide' });
    if (result && result.catch) result.catch(function () {});
  }

  // Browsers with both the standard and the prefixed event send both; only a real change counts.
  let wasFullScreen = false;
  function onFullScreenChange() {
    const full = fullScreenElement() !== null;
    if (full === wasFullScreen) return;
    wasFullScreen = full;
    if (!full) {
      if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
      // Without the keyboard lock the browser takes Esc to leave full screen, and the program does
      // not see it; it is the program's key all the same. An Esc the page has just seen went in.
      if (!leavingFullScreen && performance.now() - lastEscapeMs > 250) {
        sendKey('Escape', 'Escape', 0);
      }
      leavingFullScreen = false;
    }
    layout();
  }

  function modifiersOf(event) {
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (altGraph ? 8 : 0) | (event.metaKey ? 16 : 0);
  }

  function onKeyDown(event) {
    if (event.isComposing) return;
    startAudio();
    if (event.metaKey) return;  // the browser's and the system's shortcuts
    event.preventDefault();     // no scrolling, no find, no leaving the page by Backspace
    if (event.key === 'Escape') lastEscapeMs = performance.now();
    sendKey(event.key, event.code, modifiersOf(event));
  }

  // A tap or a click on the right half is Down, on the left half Up; a long touch is Esc. After the
  // end, a tap or a click anywhere starts the program again, as Enter does.
  function stepAt(clientX) {
    if (programEnded) {
      sendKey('Enter', 'Enter', 0);
      return;
    }
    // The halves of the picture as far as it is seen (panned over, it is wider than the page).
    const box = canvas.getBoundingClientRect();
    const middle = (Math.max(box.left, 0) + Math.min(box.right, window.innerWidth)) / 2;
    if (clientX >= middle) {
      sendKey('ArrowDown', 'ArrowDown', 0);
    } else {
      sendKey('ArrowUp', 'ArrowUp', 0);
    }
  }

  let press = null;
  function endPress() {
    if (press) clearTimeout(press.timer);
    press = null;
  }
  function onPointerDown(event) {
    if (event.pointerType === 'mouse') {
      if (event.button !== 0) return;
      startAudio();
      stepAt(event.clientX);
      return;
    }
    touchSeen = true;
    showNotes();
    startAudio();
    event.preventDefault();
    endPress();
    press = { id: event.pointerId, x: event.clientX, y: event.clientY };
    press.timer = setTimeout(function () {
      press = null;
      sendKey('Escape', 'Escape', 0);
    }, kLongPressMs);
  }
  function onPointerMove(event) {
    if (event.pointerType === 'mouse') showPointer();
    if (press && event.pointerId === press.id &&
        Math.hypot(event.clientX - press.x, event.clientY - press.y) > kTapSlopPx) {
      endPress();
    }
  }
  function onPointerUp(event) {
    if (!press || event.pointerId !== press.id) return;
    endPress();
    startAudio();
    stepAt(event.clientX);
  }

  // The mouse pointer goes from over the picture when it has been still for a while.
  let pointerTimer = null;
  function showPointer() {
    canvas.style.cursor = '';
    clearTimeout(pointerTimer);
    pointerTimer = setTimeout(function () { canvas.style.cursor = 'none'; }, kPointerHideMs);
  }

  // The wheel: down is Down, up is Up, one step a notch. A touchpad's many small movements add up
  // to notches; the first movement of a turn steps at once.
  let wheelRest = 0;
  let lastWheelMs = -Infinity;
  function onWheel(event) {
    event.preventDefault();
    const delta = event.deltaY || event.deltaX;
    if (!delta) return;
    const notch = kWheelNotch[event.deltaMode] || kWheelNotch[0];
    const now = performance.now();
    const direction = Math.sign(delta);
    if (now - lastWheelMs > kWheelTurnMs || Math.sign(wheelRest) === -direction) {
      wheelRest = notch * direction;  // a fresh turn: this movement is its first notch
    } else {
      wheelRest += delta;
    }
    lastWheelMs = now;
    startAudio();
    while (Math.abs(wheelRest) >= notch) {
      wheelRest -= notch * direction;
      sendKey(direction > 0 ? 'ArrowDown' : 'ArrowUp', direction > 0 ? 'ArrowDown' : 'ArrowUp', 0);
    }
  }

  // A button acts where the press ends on it: the press starts the audio, and the note that then
  // goes may move the button before a click would land.
  function onPress(button, action) {
    button.addEventListener('pointerdown', function (event) {
      startAudio();
      button.setPointerCapture(event.pointerId);
    });
    button.addEventListener('pointerup', function (event) {
      if (button.hasPointerCapture(event.pointerId)) action();
    });
  }

  function letterButton(letter) {
    const button = document.createElement('button');
    button.type = 'button';
    button.tabIndex = -1;
    button.textContent = letter;
    onPress(button, function () { sendKey(letter.toLowerCase(), 'Key' + letter, 0); });
    return button;
  }

  window.addEventListener('keydown', onKeyDown, true);
  function listenToCanvas() {
    canvas.addEventListener('pointerdown', onPointerDown);
    canvas.addEventListener('pointermove', onPointerMove);
    canvas.addEventListener('pointerup', onPointerUp);
    canvas.addEventListener('pointercancel', endPress);
    canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });
    canvas.addEventListener('wheel', onWheel, { passive: false });
  }
  listenToCanvas();
  window.addEventListener('blur', endPress);  // a press the page no longer sees end is no Esc
  // After the end, a tap or a click under the picture starts the program again too.
  bar.addEventListener('pointerdown', function (event) {
    if (programEnded && (event.target === bar || event.target === endedNote)) {
      startAudio();
      sendKey('Enter', 'Enter', 0);
    }
  });
  fullScreenButton.addEventListener('click', toggleFullScreen);
  document.addEventListener('fullscreenchange', onFullScreenChange);
  document.addEventListener('webkitfullscreenchange', onFullScreenChange);
  window.addEventListener('resize', layout);
  document.addEventListener('visibilitychange', function () {
    // The program's timers were held back while hidden; it reads the time of day afresh on waking.
    if (!document.hidden && audio && audio.state === 'suspended' && !audioResting) {
      audio.resume().catch(function () {});
    }
    holdWakeLock();
    wake();
  });
  watchPixelRatio();
  showNotes();

  return {
    area: function () {
      return shownArea;
    },
    canvas: function (width, height, pans, x, y, cellWidth, cellHeight) {
      placeCanvas(width, height, pans, [x, y, cellWidth, cellHeight]);
    },
    present: function (pointer, width, height, x, y, changedWidth, changedHeight) {
      context.putImageData(pictureImage(pointer, width, height), 0, 0, x, y, changedWidth,
                           changedHeight);
    },
    sleep: function (milliseconds, wakeUp) {
      let timer = null;
      const finish = function () {
        if (wakeProgram !== finish) return;
        wakeProgram = null;
        clearTimeout(timer);
        wakeUp();
      };
      wakeProgram = finish;
      if (milliseconds >= 0) timer = setTimeout(finish, milliseconds);
      if (!programRunning) {
        programRunning = true;
        early.splice(0).forEach(function (key) { sendKey(key[0], key[1], key[2]); });
      }
    },
    audioFrame: function () {
      return audioRunning() ? Math.round(audio.currentTime * audio.sampleRate) : -1;
    },
    audioRate: function () {
      return audio ? audio.sampleRate : 48000;
    },
    audioPlay: function (pointer, count, startFrame) {
      const buffer = audio.createBuffer(1, count, audio.sampleRate);
      buffer.copyToChannel(HEAPF32.subarray(pointer >> 2, (pointer >> 2) + count), 0);
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.destination);
      source.onended = function () {
        audioSounding -= 1;
        if (audioSounding === 0) restAudioLater();
      };
      audioSounding += 1;
      clearTimeout(audioRestTimer);
      if (audioResting) {
        audioResting = false;
        audio.resume().catch(function () {});
      }
      source.start(startFrame / audio.sampleRate);
    },
    setting: function (name) {
      return new URLSearchParams(location.hash.slice(1)).get(name);
    },
    screen: function (title, pattern) {
      document.title = title;
      if (pattern) keepAwake(true);
    },
    menuShown: function (shown, menuLetters) {
      menuShown = shown;
      if (shown && letters.childElementCount === 0) {
        Array.from(menuLetters).forEach(function (letter) {
          letters.appendChild(letterButton(letter));
        });
      }
      showNotes();
    },
    programEnded: function (ended, message) {
      programEnded = ended;
      faultMessage = message;
      if (ended) keepAwake(false);
      showNotes();
    },
  };
})();

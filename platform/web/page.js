// The page around the program (run before the program starts): the canvas and its place, the
// audio, the wake lock, full screen, the notes under the picture, and the DOM's events wired to
// what they mean (page_input.js decides that). The program reaches the page through
// page_library.js; keys reach the program through chroma80_key_down, where the shared PC key
// table turns them into key strings.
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
  const input = chroma80Input;
  const kPictureWidth = 720;
  const kPictureHeight = 400;
  const kPointerHideMs = 2000;  // a mouse pointer left still this long over the picture goes

  // The waits' timer (page_waits.js): one repeating timer serves a run of the clock's ticks.
  const waits = chroma80Waits.make(window);

  // The program's side: keys in, and the wait it is in ended. Keys pressed before its first wait
  // are kept for it. A wait makes nothing but its timer: the program waits at every clock tick.
  const program = (function () {
    let running = false;
    const early = [];
    let resume = null;  // resumes the program from its current wait
    let waking = false;   // the current wait ends once the event at hand is handled
    function finish() {
      waking = false;
      const resuming = resume;
      resume = null;
      resuming();
    }
    function wake() {
      if (!resume || waking) return;
      waking = true;
      waits.cancel();
      queueMicrotask(finish);
    }
    waits.listen(finish);
    return {
      wake: wake,
      key: function (key, code, modifiers) {
        if (!running) {
          if (early.length < 15) early.push([key, code, modifiers]);
          return;
        }
        Module.ccall('chroma80_key_down', 'number', ['string', 'string', 'number'],
                     [key, code, modifiers]);
        wake();
      },
      // The program waits for at most milliseconds (-1: until woken); resuming resumes it.
      sleep: function (milliseconds, resuming) {
        resume = resuming;
        waits.start(milliseconds);
        if (!running) {
          running = true;
          early.splice(0).forEach(function (key) { program.key(key[0], key[1], key[2]); });
        }
      },
    };
  })();

  function sendKey(key) {
    program.key(key, key, 0);
  }

  // Web Audio, on a clock of its own that runs on across audio contexts. Browsers let audio start
  // only after a key or a tap (allow()); the context is made at the first tone after one, and
  // closed once nothing has sounded for a while, so that no audio process stays for a silent page.
  // Between contexts the clock stands where the last one stopped: the next tone is scheduled from
  // there and sounds as its context starts.
  const audio = (function () {
    const kRate = 48000;
    const kRestMs = 1000;   // silent this long, the context is closed
    const kStartMs = 3000;  // a context not running by then was refused: tones go silent
    const Context = window.AudioContext || window.webkitAudioContext;
    let allowed = false;
    let context = null;
    let starting = false;   // made or resumed by the page, not yet running
    let base = 0;           // the clock's frame where the current context's time is 0
    let standing = 0;       // the clock while no context runs
    let sounding = 0;       // buffers started and not yet ended
    let restTimer = null;
    let startTimer = null;
    let onChange = function () {};

    function clock() {
      return base + Math.round(context.currentTime * kRate);
    }
    function stop() {
      clearTimeout(restTimer);
      clearTimeout(startTimer);
      if (context) {
        standing = clock();  // where its time stopped, running or held
        context.close().catch(function () {});
      }
      context = null;
      starting = false;
      sounding = 0;
    }
    function restLater() {
      clearTimeout(restTimer);
      restTimer = setTimeout(function () {
        if (sounding === 0) stop();
      }, kRestMs);
    }
    function make() {
      try {
        context = new Context({ sampleRate: kRate });
      } catch (error) {
        context = new Context();  // a browser that cannot take the rate: buffers are resampled
      }
      base = standing;
      starting = true;
      const made = context;
      context.onstatechange = function () {
        if (context !== made) return;
        if (context.state === 'running') {
          starting = false;
          clearTimeout(startTimer);
        }
        onChange();
      };
      if (context.state !== 'running') context.resume().catch(function () {});
      startTimer = setTimeout(function () {
        if (context !== made || context.state === 'running') return;
        stop();  // the browser refused it: silent until the next key or tap
        allowed = false;
        onChange();
      }, kStartMs);
    }
    return {
      listen: function (changed) {
        onChange = changed;
      },
      // A key or a tap: audio may start.
      allow: function () {
        if (allowed || !Context) return;
        allowed = true;
        onChange();
      },
      // Whether tones are heard (or will be, once their context starts).
      allowed: function () {
        return allowed;
      },
      // The clock in frames; -1 while no audio can run: before the first key, or while the
      // browser or the system holds the context suspended (the tones are then waited out).
      frame: function () {
        if (!allowed) return -1;
        if (!context) return standing;
        if (context.state === 'running') return clock();
        return starting ? standing : -1;
      },
      rate: function () {
        return kRate;
      },
      play: function (samples, startFrame) {
        if (!context) make();
        const buffer = context.createBuffer(1, samples.length, kRate);
        buffer.copyToChannel(samples, 0);
        const source = context.createBufferSource();
        source.buffer = buffer;
        source.connect(context.destination);
        const playing = context;
        source.onended = function () {
          if (context !== playing) return;
          sounding -= 1;
          if (sounding === 0) restLater();
        };
        sounding += 1;
        clearTimeout(restTimer);
        source.start(Math.max(0, (startFrame - base) / kRate));
      },
      // A page seen again: a context the browser held while it was hidden goes on.
      seen: function () {
        if (context && !starting && context.state === 'suspended') {
          context.resume().catch(function () {});
        }
      },
    };
  })();

  function fullScreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }

  // The canvas, fitted by the program in device pixels, cell by cell (picture_fit.h): the page
  // tells it the area it has and wakes it; the program hands back the canvas's size and draws
  // every device pixel of it, so the browser scales nothing. Where the area is smaller than the
  // 720x400 picture, the canvas is the picture at 1:1 and the page pans over it, with the bar
  // under the picture rather than over it.
  const view = (function () {
    let canvas = document.getElementById('screen');
    const spacer = document.getElementById('spacer');
    const bar = document.getElementById('bar');
    // Desynchronized, a frame goes to the display without the page's own frame drawn again, which
    // is most of what a changed cell costs the browser. It places the picture where the layout
    // has it, unrounded, so only where the layout's positions are whole device pixels (1/64 CSS
    // pixel steps hold k/1, k/2 and k/4 exactly); a canvas takes its kind once, so a change of
    // the device's pixels may need a fresh one.
    function wantsDesynchronized() {
      return [1, 2, 4].includes(window.devicePixelRatio || 1);
    }
    let desynchronized = wantsDesynchronized();
    let context = canvas.getContext('2d', { alpha: false, desynchronized: desynchronized });
    let listen = function () {};
    let area = [kPictureWidth, kPictureHeight, false];
    let tellArea = null;  // writes the area where the program reads it
    let pans = false;

    // The program's picture as an ImageData over its memory, made again only when the picture
    // moves, changes size or the memory grows (one made for every frame is garbage for the
    // collector); the last one is also what a fresh canvas is drawn from.
    let shown = null;
    function pictureImage(pointer, width, height) {
      if (shown && shown.pointer === pointer && shown.width === width && shown.height === height &&
          shown.image.data.buffer === HEAPU8.buffer) {
        return shown.image;
      }
      const pixels = new Uint8ClampedArray(HEAPU8.buffer, pointer, width * height * 4);
      shown = { pointer: pointer, width: width, height: height,
                image: new ImageData(pixels, width, height) };
      return shown.image;
    }

    const kStripRows = 64;
    let strip = null;  // rows of the picture's width, for a box to be put from

    function renew() {
      if (wantsDesynchronized() === desynchronized) return;
      desynchronized = !desynchronized;
      const fresh = canvas.cloneNode(false);
      canvas.replaceWith(fresh);
      canvas = fresh;
      context = canvas.getContext('2d', { alpha: false, desynchronized: desynchronized });
      listen(canvas);
      if (shown) context.putImageData(pictureImage(shown.pointer, shown.width, shown.height), 0, 0);
    }

    function layout() {
      const full = fullScreenElement() !== null;
      bar.hidden = full;
      const ratio = window.devicePixelRatio || 1;
      const width = document.documentElement.clientWidth || window.innerWidth;
      const height = Math.max(1, window.innerHeight - (full ? 0 : bar.offsetHeight));
      const fresh = [Math.round(width * ratio), Math.round(height * ratio), full];
      if (fresh.some(function (value, i) { return value !== area[i]; })) {
        area = fresh;
        if (tellArea) tellArea(area);
        program.wake();
      }
    }

    function watchPixelRatio() {
      matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)')
          .addEventListener('change', function () {
            renew();
            layout();
            watchPixelRatio();
          }, { once: true });
    }

    return {
      canvas: function () {
        return canvas;
      },
      // Calls listening(canvas) now and for every fresh canvas.
      listen: function (listening) {
        listen = listening;
        listen(canvas);
      },
      watch: watchPixelRatio,
      layout: layout,
      watchArea: function (telling) {
        tellArea = telling;
        if (tellArea) tellArea(area);
      },
      pans: function () {
        return pans;
      },
      place: function (width, height, panning, cells) {
        const ratio = window.devicePixelRatio || 1;
        pans = panning;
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
        // Panning: the page scrolls over the picture, by touch, wheel and scroll bars (a drag is
        // no tap), and the bar follows the picture's foot.
        document.documentElement.style.overflow = pans ? 'auto' : 'hidden';
        document.body.style.overflow = pans ? 'visible' : 'hidden';
        canvas.style.touchAction = pans ? 'pan-x pan-y' : 'none';
        bar.style.position = pans ? 'absolute' : '';
        bar.style.top = pans ? height / ratio + 'px' : '';
        bar.style.bottom = pans ? 'auto' : '';
        spacer.style.height = pans ? height / ratio + bar.offsetHeight + 'px' : '0px';
        spacer.style.width = pans ? width / ratio + 'px' : '0px';
      },
      // A box of a few cells goes through a strip of the picture's width in the page's own memory:
      // beside the same page putting its boxes from the program's memory, chromium's GPU process
      // spent less in each of four rounds of the random fill. A large box (a whole picture) is put
      // from where it is.
      present: function (pointer, width, height, x, y, changedWidth, changedHeight) {
        const picture = pictureImage(pointer, width, height);  // also what a fresh canvas takes
        if (changedHeight > kStripRows) {
          context.putImageData(picture, 0, 0, x, y, changedWidth, changedHeight);
          return;
        }
        if (!strip || strip.width !== width) strip = new ImageData(width, kStripRows);
        const rowBytes = changedWidth * 4;
        for (let row = 0; row < changedHeight; ++row) {
          const from = pointer + ((y + row) * width + x) * 4;
          strip.data.set(HEAPU8.subarray(from, from + rowBytes), (row * width + x) * 4);
        }
        context.putImageData(strip, 0, y, x, 0, changedWidth, changedHeight);
      },
    };
  })();

  // The notes under the picture: the menu's letters and the touch hint on a touch screen, the
  // sound that has not started, a display that may sleep, the end.
  const notes = (function () {
    const letters = document.getElementById('letters');
    const soundNote = document.getElementById('sound-note');
    const awakeNote = document.getElementById('awake-note');
    const endedNote = document.getElementById('ended-note');
    const touchHint = document.getElementById('touch-hint');
    const state = {
      menuShown: false,
      ended: false,
      fault: '',
      touchSeen: navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches,
    };
    function show() {
      soundNote.hidden = audio.allowed();
      awakeNote.hidden = Boolean(navigator.wakeLock);
      awakeNote.textContent = window.isSecureContext ?
          'The display may sleep: this browser cannot keep it awake.' :
          'The display may sleep: serve this page over https or open it as a file.';
      letters.hidden = !(state.menuShown && state.touchSeen);
      touchHint.hidden = !state.touchSeen || state.ended;
      endedNote.hidden = !state.ended;
      endedNote.textContent = (state.fault || 'The program has ended.') +
          (state.touchSeen ? ' Tap or press Enter to start it again.' :
                             ' Press Enter to start it again.');
      view.layout();
    }
    function letterButton(letter) {
      const button = document.createElement('button');
      button.type = 'button';
      button.tabIndex = -1;
      button.textContent = letter;
      onPress(button, function () { program.key(letter.toLowerCase(), 'Key' + letter, 0); });
      return button;
    }
    return {
      state: state,
      show: show,
      offerLetters: function (menuLetters) {
        if (letters.childElementCount > 0) return;
        Array.from(menuLetters).forEach(function (letter) {
          letters.appendChild(letterButton(letter));
        });
      },
      endedNote: endedNote,
    };
  })();

  // The display stays on while a pattern is shown, until the program ends; the browser lets the
  // lock go while the page is hidden, and it is taken again when the page is seen.
  const awake = (function () {
    let wanted = false;
    let lock = null;  // the lock held, or the request for it under way
    function hold() {
      if (!wanted || lock || document.hidden || !navigator.wakeLock) return;
      const request = navigator.wakeLock.request('screen');
      lock = request;
      request.then(function (sentinel) {
        if (lock !== request) {  // let go of while asked for
          sentinel.release().catch(function () {});
          return;
        }
        lock = sentinel;
        sentinel.addEventListener('release', function () {
          if (lock === sentinel) lock = null;
        });
      }, function () {
        if (lock === request) lock = null;  // refused: the display may sleep
      });
    }
    return {
      hold: hold,
      want: function (yes) {
        wanted = yes;
        if (yes) {
          hold();
          return;
        }
        const held = lock;
        lock = null;
        if (held && held.release) held.release().catch(function () {});
      },
    };
  })();

  // Full screen from the page's button. However it is left (the button, Esc, F11, the system),
  // leaving it is all that happens; the keyboard lock keeps Esc the program's while it lasts.
  const fullScreen = (function () {
    let escapeLocked = false;
    let was = false;
    return {
      escapeLocked: function () {
        return escapeLocked;
      },
      toggle: function () {
        if (fullScreenElement()) {
          (document.exitFullscreen || document.webkitExitFullscreen).call(document);
          return;
        }
        const page = document.documentElement;
        const request = page.requestFullscreen || page.webkitRequestFullscreen;
        if (!request) return;
        if (navigator.keyboard && navigator.keyboard.lock) {
          navigator.keyboard.lock(['Escape']).then(function () {
            escapeLocked = true;
          }, function () {});
        }
        const result = request.call(page, { navigationUI: 'hide' });
        if (result && result.catch) result.catch(function () {});
      },
      // Browsers with both the standard and the prefixed event send both; only a real change
      // counts.
      changed: function () {
        const full = fullScreenElement() !== null;
        if (full === was) return;
        was = full;
        if (!full) {
          escapeLocked = false;
          if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
        }
        view.layout();
      },
    };
  })();

  // A button acts where the press ends on it: the press starts the audio, and the note that then
  // goes may move the button before a click would land.
  function onPress(button, action) {
    button.addEventListener('pointerdown', function (event) {
      audio.allow();
      button.setPointerCapture(event.pointerId);
    });
    button.addEventListener('pointerup', function (event) {
      if (button.hasPointerCapture(event.pointerId)) action();
    });
  }

  // The DOM's input, each event to what page_input.js says it means.
  function stepAt(clientX) {
    sendKey(input.keyOfStep(clientX, view.canvas().getBoundingClientRect(), window.innerWidth,
                            notes.state.ended));
  }

  function onKeyDown(event) {
    const purpose = input.keyPurpose(
        { key: event.key, repeat: event.repeat, isComposing: event.isComposing,
          metaKey: event.metaKey },
        { full: fullScreenElement() !== null, escapeLocked: fullScreen.escapeLocked() });
    if (purpose === 'none') return;  // a step of a composition: not even a press for the audio
    audio.allow();
    if (purpose !== 'program') return;
    event.preventDefault();  // no scrolling, no find, no leaving the page by Backspace
    program.key(event.key, event.code, input.modifierBits({
      shiftKey: event.shiftKey, ctrlKey: event.ctrlKey, altKey: event.altKey,
      altGraph: event.getModifierState && event.getModifierState('AltGraph'),
      metaKey: event.metaKey }));
  }

  // A click steps at once; a touch steps where it ends as a tap, or is Esc when held.
  const touches = new input.Touches();
  let touchTimer = null;
  function endTouch() {
    clearTimeout(touchTimer);
    touches.cancel();
  }
  function onPointerDown(event) {
    audio.allow();
    if (event.pointerType === 'mouse') {
      if (event.button === 0) stepAt(event.clientX);
      return;
    }
    notes.state.touchSeen = true;
    notes.show();
    event.preventDefault();
    clearTimeout(touchTimer);
    const id = event.pointerId;
    const due = touches.down(id, event.clientX, event.clientY, performance.now());
    touchTimer = setTimeout(function () {
      if (touches.held(id)) sendKey('Escape');
    }, due - performance.now());
  }
  function onPointerMove(event) {
    if (event.pointerType === 'mouse') showPointer();
    touches.move(event.pointerId, event.clientX, event.clientY);
  }
  function onPointerUp(event) {
    if (!touches.up(event.pointerId)) return;
    clearTimeout(touchTimer);
    audio.allow();
    stepAt(event.clientX);
  }

  // The mouse pointer goes from over the picture when it has been still for a while.
  let pointerTimer = null;
  function showPointer() {
    view.canvas().style.cursor = '';
    clearTimeout(pointerTimer);
    pointerTimer = setTimeout(function () { view.canvas().style.cursor = 'none'; },
                              kPointerHideMs);
  }

  // The wheel steps (down Down, up Up); over a picture the page pans, it scrolls the page.
  const wheel = new input.Wheel();
  function onWheel(event) {
    if (view.pans()) return;
    event.preventDefault();
    const mode = event.deltaMode;  // asked first: firefox then gives a wheel's lines as lines
    const delta = event.deltaY || event.deltaX;
    audio.allow();
    const steps = wheel.turn(delta, mode, performance.now());
    for (let i = 0; i < Math.abs(steps); ++i) sendKey(steps > 0 ? 'ArrowDown' : 'ArrowUp');
  }

  function listenTo(canvas) {
    canvas.addEventListener('pointerdown', onPointerDown);
    canvas.addEventListener('pointermove', onPointerMove);
    canvas.addEventListener('pointerup', onPointerUp);
    canvas.addEventListener('pointercancel', endTouch);
    canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });
    canvas.addEventListener('wheel', onWheel, { passive: false });
  }

  audio.listen(function () {
    notes.show();
    program.wake();
  });
  view.listen(listenTo);
  window.addEventListener('keydown', onKeyDown, true);
  window.addEventListener('blur', endTouch);  // a touch the page no longer sees end is no Esc
  // After the end, a tap or a click under the picture starts the program again too.
  const bar = document.getElementById('bar');
  bar.addEventListener('pointerdown', function (event) {
    if (notes.state.ended && (event.target === bar || event.target === notes.endedNote)) {
      audio.allow();
      sendKey('Enter');
    }
  });
  document.getElementById('full-screen').addEventListener('click', fullScreen.toggle);
  document.addEventListener('fullscreenchange', fullScreen.changed);
  document.addEventListener('webkitfullscreenchange', fullScreen.changed);
  window.addEventListener('resize', view.layout);
  // New settings in the address: the page starts again with them, as a reload would.
  window.addEventListener('hashchange', function () { location.reload(); });
  document.addEventListener('visibilitychange', function () {
    // The program's timers were held back while hidden; it reads the time of day afresh on waking.
    if (!document.hidden) audio.seen();
    awake.hold();
    program.wake();
  });
  view.watch();
  notes.show();

  // The local time of day, as the C library's local time gives its hours, minutes and seconds,
  // and the milliseconds of the same reading (Date.now, as the C library reads it). A date's local
  // fields cost a time zone lookup, and the program reads the time at every wake-up: they are read
  // once a second of the clock, since zones change their offsets, whole seconds, only on one.
  let secondRead = NaN;  // the clock's last whole second read, in milliseconds
  let secondOfDay = 0;   // its local time of day, in whole seconds
  function timeOfDay() {
    const now = Date.now();
    if (!(now >= secondRead && now < secondRead + 1000)) {
      secondRead = Math.floor(now / 1000) * 1000;
      const date = new Date(secondRead);
      secondOfDay = date.getHours() * 3600 + date.getMinutes() * 60 + date.getSeconds();
    }
    return secondOfDay + (now - secondRead) / 1000;
  }

  return {
    watchArea: view.watchArea,
    canvas: function (width, height, pans, x, y, cellWidth, cellHeight) {
      view.place(width, height, pans, [x, y, cellWidth, cellHeight]);
    },
    present: view.present,
    sleep: program.sleep,
    audioFrame: audio.frame,
    audioRate: audio.rate,
    audioPlay: function (pointer, count, startFrame) {
      audio.play(HEAPF32.subarray(pointer >> 2, (pointer >> 2) + count), startFrame);
    },
    secondsSinceMidnight: timeOfDay,
    // A setting of the address as its bytes, or null.
    setting: function (name) {
      const value = input.hashSettings(location.hash).get(name);
      return value === undefined ? null : value;
    },
    screen: function (title, pattern) {
      document.title = title;
      if (pattern) awake.want(true);
    },
    menuShown: function (shown, menuLetters) {
      notes.state.menuShown = shown;
      if (shown) notes.offerLetters(menuLetters);
      notes.show();
    },
    programEnded: function (ended, message) {
      notes.state.ended = ended;
      notes.state.fault = message;
      if (ended) awake.want(false);
      notes.show();
    },
  };
})();

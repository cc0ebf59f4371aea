// The web page in Debian's chromium-headless-shell (over the DevTools protocol) or firefox-esr (over
// WebDriver BiDi): opened from file:// with every other request refused, its canvas compared with
// the program's own PNG of each screen, a key walk against the scripted run's trace, the tones
// reaching Web Audio measured, the end and the fresh start, touch, mouse and wheel, the title, the
// wake lock, and no console error and no request. Every wait is for an event (a frame, a
// title, a state) with a generous bound; the page's costs are measured in make bench. (The
// picture's fit at phone and other sizes: browser_fit_e2e.cjs.)
//   node browser_e2e.cjs PAGE.html NATIVE_CHROMA80 [chromium|firefox]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { readPng } = require('./png.cjs');
const measure = require('./audio_measure.cjs');

const [htmlPath, nativeBinary, engineName = 'chromium'] = process.argv.slice(2);
if (!htmlPath || !nativeBinary || !['chromium', 'firefox'].includes(engineName)) {
  console.error('usage: node browser_e2e.cjs PAGE.html NATIVE_CHROMA80 [chromium|firefox]');
  process.exit(2);
}
const firefox = engineName === 'firefox';
if (!fs.existsSync(htmlPath)) {
  console.log('FAIL: no page at ' + htmlPath + ' (make web builds it)');
  process.exit(1);
}
const pageUrl = 'file://' + path.resolve(htmlPath);
const kScreens = ['MainMenu', 'ColourBars', 'Crosshatch', 'Dots', 'RedField', 'GreenField',
                  'BlueField', 'WhiteField', 'TextMode', 'RandomFill'];

let failures = 0;
function check(ok, what, why) {
  if (ok) {
    console.log('ok: ' + what);
  } else {
    failures += 1;
    console.log('FAIL: ' + what + (why ? ': ' + why : ''));
  }
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// What only the DevTools protocol can do is left out in firefox, and said once.
function chromiumOnly(what) {
  if (firefox) console.log('not in firefox (needs the DevTools protocol): ' + what);
  return !firefox;
}

// The browser, headless, with its own profile; the time zone UTC for the clock's check.
async function launchBrowser(options = {}) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'chroma80-browser-'));
  const env = { ...process.env, TZ: 'UTC' };
  let browser;
  if (firefox) {
    if (!fs.existsSync('/usr/bin/firefox-esr')) {
      console.log('FAIL: no browser: install Debian\'s firefox-esr');
      process.exit(1);
    }
    // The touch page says it has a touch screen; firefox's headless touch input cannot be
    // synthesized, so its taps are the page's own pointer events there.
    const prefs = options.touch ? { 'dom.maxtouchpoints.testing.value': 5 } : {};
    browser = await puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr',
                                       headless: true, userDataDir, env,
                                       extraPrefsFirefox: prefs });
  } else {
    const candidates = [process.env.CHROMA80_BROWSER, '/usr/bin/chromium-headless-shell',
                        '/usr/lib/chromium/chromium-headless-shell', '/usr/bin/chromium'];
    const found = candidates.find((candidate) => candidate && fs.existsSync(candidate));
    if (!found) {
      console.log('FAIL: no browser: install Debian\'s chromium-headless-shell');
      process.exit(1);
    }
    const args = ['--disable-background-networking', '--disable-component-update',
                  '--no-first-run', '--disable-sync', '--autoplay-policy=user-gesture-required'];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: found, args, userDataDir, env });
  }
  return {
    browser,
    close: async () => {
      await browser.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// The program's own pictures and trace, from the native binary.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'chroma80-web-'));
execFileSync(nativeBinary, ['--export', work]);
const pictures = {};
for (const file of fs.readdirSync(work).filter((name) => name.endsWith('.png'))) {
  pictures[kScreens[parseInt(file.slice(0, 2), 10)]] = readPng(path.join(work, file));
}
function scriptedRun(scriptKeys, script = scriptKeys.map((key) => 'key ' + key + '\n').join('')) {
  let trace;
  try {
    trace = execFileSync(nativeBinary, ['--script', '-'], { input: script }).toString();
  } catch (error) {
    trace = error.stdout.toString();  // a script that ends before the program does
  }
  return trace.trim().split('\n');
}

// Before the page's own scripts: taps on what reaches the canvas and the audio destination.
function installTaps() {
  window.__taps = { frames: [], keys: [], blocks: [], audio: null, wakeLock: [], titles: [] };
  // Every title the page takes, in order, however briefly.
  const titles = new MutationObserver(() => {
    if (window.__taps.titles[window.__taps.titles.length - 1] !== document.title) {
      window.__taps.titles.push(document.title);
    }
  });
  titles.observe(document, { subtree: true, childList: true, characterData: true });
  // A frame is what one task puts on the canvas, in one box or several.
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let framing = false;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (!framing) {
      framing = true;
      window.__taps.frames.push(performance.now());
      queueMicrotask(() => { framing = false; });
    }
    return put.apply(this, args);
  };
  // Each key with whether the page said the program had ended when the key came.
  addEventListener('keydown', (event) => window.__taps.keys.push({
    at: performance.now(), key: event.key,
    ended: !(document.getElementById('ended-note') || { hidden: true }).hidden,
  }), true);
  if (window.AudioContext) {
    window.AudioContext = class extends window.AudioContext {
      constructor(...args) {
        super(...args);
        window.__taps.audio = this;
      }
    };
  }
  // A wake lock that records what the page asks of it (headless browsers grant none).
  const wakeLocks = {
    request: async (type) => {
      window.__taps.wakeLock.push('request ' + type);
      const sentinel = new EventTarget();
      sentinel.released = false;
      sentinel.release = async () => {
        if (sentinel.released) return;
        sentinel.released = true;
        window.__taps.wakeLock.push('release');
        sentinel.dispatchEvent(new Event('release'));
      };
      return sentinel;
    },
  };
  Object.defineProperty(Navigator.prototype, 'wakeLock', { get: () => wakeLocks,
                                                           configurable: true });
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, ...rest) {
    const buffer = this.buffer;
    window.__taps.blocks.push({ frame: Math.round((when || 0) * buffer.sampleRate),
                                rate: buffer.sampleRate,
                                samples: Array.from(buffer.getChannelData(0)) });
    return start.call(this, when, ...rest);
  };
  window.__expected = {};
  // The canvas read back as the 720x400 picture: the program draws it in device pixels, cell by
  // cell (data-cells: the cells' place and size), each device pixel showing the cell pixel under
  // its centre; every device pixel of the cells is read.
  window.__canvasPicture = function () {
    const canvas = document.getElementById('screen');
    const [left, top, cellWidth, cellHeight] =
        (canvas.dataset.cells || '0,0,9,16').split(',').map(Number);
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const picture = new Uint8Array(720 * 400 * 3);
    const seen = new Uint8Array(720 * 400);
    let uneven = 0;  // device pixels that differ from others showing the same picture pixel
    for (let y = 0; y < 25 * cellHeight; ++y) {
      const row = Math.floor(y / cellHeight) * 16 +
                  Math.floor((2 * (y % cellHeight) + 1) * 16 / (2 * cellHeight));
      for (let x = 0; x < 80 * cellWidth; ++x) {
        const column = Math.floor(x / cellWidth) * 9 +
                       Math.floor((2 * (x % cellWidth) + 1) * 9 / (2 * cellWidth));
        const from = 4 * ((top + y) * canvas.width + left + x);
        const to = row * 720 + column;
        if (!seen[to]) {
          seen[to] = 1;
          picture.set(got.subarray(from, from + 3), 3 * to);
        } else if (got[from] !== picture[3 * to] || got[from + 1] !== picture[3 * to + 1] ||
                   got[from + 2] !== picture[3 * to + 2]) {
          uneven += 1;
        }
      }
    }
    return { picture, uneven };
  };
  window.__compare = function (name) {
    const want = window.__expected[name];
    const { picture: got, uneven } = window.__canvasPicture();
    let mismatches = uneven;
    let first = null;
    for (let i = 0; i < 720 * 400; ++i) {
      if (got[3 * i] !== want[3 * i] || got[3 * i + 1] !== want[3 * i + 1] ||
          got[3 * i + 2] !== want[3 * i + 2]) {
        if (!first) first = { x: i % 720, y: Math.floor(i / 720) };
        mismatches += 1;
      }
    }
    return { mismatches, first };
  };
}

async function openPage(browser, setup, fragment = '') {
  const page = await browser.newPage();
  const problems = [];
  const requests = [];
  page.on('console', (message) => {
    // The test's own reading of the canvas, many times over, earns a hint about readbacks.
    if (/willReadFrequently/.test(message.text())) return;
    if (message.type() === 'error' || message.type() === 'warn') {
      problems.push(message.type() + ': ' + message.text());
    }
  });
  page.on('pageerror', (error) => problems.push('uncaught: ' + error.message));
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    requests.push(request.url().split('#')[0]);
    if (request.url().split('#')[0] === pageUrl) {
      request.continue();
    } else {
      request.abort();
    }
  });
  if (!firefox) await page.setOfflineMode(true);
  await page.evaluateOnNewDocument(installTaps);
  const client = firefox ? null : await page.createCDPSession();
  if (setup) await setup(page, client);
  await page.goto(pageUrl + fragment);
  await expectPictures(page);
  return { page, client, problems, requests };
}

// The program's pictures, for __compare: again after every load of the page.
async function expectPictures(page) {
  for (const [name, picture] of Object.entries(pictures)) {
    await page.evaluate((screen, base64) => {
      window.__expected[screen] = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    }, name, picture.rgb.toString('base64'));
  }
}

// Whether the page puts at least count more frames on the canvas, within a generous bound.
async function framesFollow(page, count, timeoutMs = 20000) {
  const before = await page.evaluate(() => window.__taps.frames.length);
  return page.waitForFunction((n) => window.__taps.frames.length >= n,
                              { polling: 20, timeout: timeoutMs }, before + count)
      .then(() => true, () => false);
}

async function titled(page, title) {
  return page.waitForFunction((want) => document.title === want, { timeout: 8000 }, title)
      .then(() => true, () => false);
}

const screensMatched = new Set();
async function shows(page, screen, timeoutMs = 8000) {
  try {
    await page.waitForFunction((name) => window.__compare(name).mismatches === 0,
                               { polling: 20, timeout: timeoutMs }, screen);
    screensMatched.add(screen);
    return null;
  } catch (error) {
    const result = await page.evaluate((name) => window.__compare(name), screen);
    return result.mismatches + ' pixels differ, the first at ' + JSON.stringify(result.first);
  }
}

// Whether the menu on the canvas differs from the export in the credit lines' rows (4 to 7) only.
function creditRowsAloneDiffer() {
  const want = window.__expected.MainMenu;
  const got = window.__canvasPicture().picture;
  let inCredits = 0;
  for (let i = 0; i < 720 * 400; ++i) {
    if (got[3 * i] === want[3 * i] && got[3 * i + 1] === want[3 * i + 1] &&
        got[3 * i + 2] === want[3 * i + 2]) {
      continue;
    }
    const row = Math.floor(i / 720 / 16) + 1;
    if (row < 4 || row > 7) return false;
    inCredits += 1;
  }
  return inCredits > 0;
}

// A key as the walk presses it: puppeteer's key names, with modifiers held around the last one.
async function press(page, client, keys) {
  if (keys.text && firefox) {
    await page.keyboard.down(keys.text);  // WebDriver BiDi types any character as a key
    await page.keyboard.up(keys.text);
    return;
  }
  if (keys.text) {
    const event = { key: keys.text, code: keys.code, text: keys.text, unmodifiedText: keys.text };
    await client.send('Input.dispatchKeyEvent', { type: 'keyDown', ...event });
    await client.send('Input.dispatchKeyEvent', { type: 'keyUp', key: keys.text, code: keys.code });
    return;
  }
  const held = keys.slice(0, -1);
  for (const key of held) await page.keyboard.down(key);
  await page.keyboard.press(keys[keys.length - 1]);
  for (const key of held.reverse()) await page.keyboard.up(key);
}

const kWalk = [
  { keys: ['c'], script: 'c' },
  { keys: ['ArrowDown'], script: 'Down' },
  { keys: ['F8'], script: 'F8' },
  { keys: ['F1'], script: 'F1' },
  { keys: ['Control', 'ArrowRight'], script: 'Ctrl+Right' },
  { keys: ['t'], script: 't' },
  { keys: ['Alt', 'F1'], script: 'Alt+F1' },
  { keys: ['Home'], script: 'Home' },
  { keys: ['Insert'], script: 'Ins' },
  { keys: ['Shift', 'KeyP'], script: 'P' },
  { keys: ['h'], script: 'h' },
  { keys: ['Escape'], script: 'Esc' },
  { keys: ['Enter'], script: 'Enter' },
  { keys: ['Alt', 'KeyX'], script: 'Alt+x' },
  { keys: { text: '\u00e9', code: 'KeyE' }, script: '0x82' },
  { keys: ['Control', 'KeyD'], script: 'Ctrl+d' },
  { keys: ['ArrowUp'], script: 'Up' },
  { keys: ['x'], script: 'x' },
  { keys: ['Alt', 'F9'], script: 'Alt+F9' },
  { keys: ['F10'], script: 'F10' },
  { keys: ['Tab'], script: 'Tab' },
  { keys: ['Shift', 'Tab'], script: 'Shift+Tab' },
  { keys: ['Escape'], script: 'Esc' },
];

// The screen after each key of the scripted run: the screen entered, or the one that stays.
function screensAfterKeys(trace) {
  const after = [];
  let current = null;
  for (const line of trace) {
    if (line.startsWith('enter ')) current = line.slice(6);
    if (line.startsWith('key ')) after.push(null);
    if ((line.startsWith('enter ') || line === 'stay') && after.length > 0) {
      after[after.length - 1] = current;
    }
  }
  return after;
}

async function keyWalk(browser) {
  const { page, client, problems, requests } = await openPage(browser);
  await page.setViewport({ width: 800, height: 480 });
  const menuWhy = await shows(page, 'MainMenu');
  check(!menuWhy, 'the menu, pixel for pixel, as the program exports it', menuWhy);
  if (menuWhy && await page.evaluate(creditRowsAloneDiffer)) {
    console.log('FAIL: the page and ' + nativeBinary + ' were built with different credit lines ' +
                '(CHROMA80_CREDIT_*); configure the older one again with -U \'CHROMA80_CREDIT_*\'');
    failures += 1;
  }
  check(await titled(page, 'chroma80 - Main menu'), 'the title names the menu');

  const expected = screensAfterKeys(scriptedRun(kWalk.map((step) => step.script)));
  for (let i = 0; i < kWalk.length; ++i) {
    await press(page, client, kWalk[i].keys);
    const screen = expected[i];
    if (screen === 'RandomFill') {
      const filling = await page.waitForFunction(
          () => window.__compare('MainMenu').mismatches > 0, { polling: 20, timeout: 8000 })
          .then(() => true, () => false);
      check(filling, 'key ' + kWalk[i].script + ': the random fill');
      continue;
    }
    const why = await shows(page, screen);
    check(!why, 'key ' + kWalk[i].script + ': ' + screen, why);
  }

  // The random fill goes on changing while it waits; a key ends it.
  await press(page, client, ['z']);
  check(await framesFollow(page, 5), 'the random fill goes on changing by itself');
  await press(page, client, ['ArrowDown']);
  check(!(await shows(page, 'MainMenu')), 'Down on the random fill: the menu');

  // A held key repeats; a modifier whose release the page never saw does not stick.
  if (chromiumOnly('a held key\'s repeats, a modifier whose release the page never saw')) {
    await page.keyboard.down('ArrowDown');
    await page.keyboard.down('ArrowDown');
    await page.keyboard.down('ArrowDown');
    await page.keyboard.up('ArrowDown');
    check(!(await shows(page, 'Dots')), 'ArrowDown held: two repeats after the press');
    await client.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Alt', code: 'AltLeft',
                                                 modifiers: 1 });
    await client.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'g', code: 'KeyG',
                                                 text: 'g' });
    check(!(await shows(page, 'GreenField')), 'a key after Alt went down unseen: g is g');
  } else {
    await press(page, client, ['g']);
    check(!(await shows(page, 'GreenField')), 'g: the green field');
  }

  // Esc on the menu ends the program, once the tones queued by the walk have sounded; Enter
  // starts it afresh.
  await press(page, client, ['Escape']);
  check(!(await shows(page, 'MainMenu', 20000)), 'Esc: the menu');
  await press(page, client, ['Escape']);
  await page.waitForFunction(() => !document.getElementById('ended-note').hidden,
                             { timeout: 20000 }).catch(() => {});
  const ended = await page.evaluate(() => ({
    note: document.getElementById('ended-note').hidden ? '' :
          document.getElementById('ended-note').textContent,
    dark: (() => {
      const canvas = document.getElementById('screen');
      return canvas.getContext('2d').getImageData(0, 0, 720, 400).data
                   .every((value, i) => i % 4 === 3 || value === 0);
    })(),
  }));
  check(ended.dark && /ended/.test(ended.note) && /Enter/.test(ended.note),
        'Esc on the menu: the screen cleared, and the page says the program ended',
        JSON.stringify(ended));
  check(await page.evaluate(() => document.title) === 'chroma80',
        'after the end the title is the program\'s alone');
  // Keys reach the program in order: when Enter comes, the c before it has been taken.
  await press(page, client, ['c']);
  await press(page, client, ['Enter']);
  check(await page.evaluate(() => window.__taps.keys[window.__taps.keys.length - 1].ended),
        'after the end, c does not start the program again');
  check(!(await shows(page, 'MainMenu')), 'Enter starts the program again: the menu');
  await press(page, client, ['c']);
  check(!(await shows(page, 'ColourBars')), 'and keys work as before: c, the colour bars');
  check(await page.evaluate(() => document.getElementById('ended-note').hidden),
        'the ended note has gone');
  check(await titled(page, 'chroma80 - Colour bars'), 'the title names the screen');

  check(problems.length === 0, 'no error or warning in the browser console', problems.join('; '));
  // Firefox shows no request for the file:// page itself, only for what it would fetch.
  check(requests.every((url) => url === pageUrl) && (firefox || requests.length === 1),
        'no request but the file itself', requests.map((url) => url.slice(0, 80)).join(' '));
  await page.close();
}

// Until the tones of a key have sounded: samples after the ones before, and the audio clock past
// the last of them.
async function soundedOut(page, blocksBefore) {
  return page.waitForFunction((n) => {
    const taps = window.__taps;
    if (taps.blocks.length <= n) return false;
    const last = taps.blocks[taps.blocks.length - 1];
    return taps.audio.currentTime * last.rate >= last.frame + last.samples.length;
  }, { polling: 20, timeout: 20000 }, blocksBefore).then(() => true, () => false);
}

async function tones(browser) {
  const { page, client, problems } = await openPage(browser);
  const keys = [['c', 'c'], ['5', '5'], ['Escape', 'Esc'], ['Escape', 'Esc']];
  const signals = measure.expectedSignals(scriptedRun(keys.map((key) => key[1])));
  check(signals[0].name === 'StartupJingle', 'the scripted run starts with the jingle');
  await shows(page, 'MainMenu');
  // The start-up jingle is waited out in silence from before the first frame; a key pressed in it
  // would be silent too.
  const jingleMs = 1000 * signals[0].tones.reduce((sum, tone) => sum + tone.seconds, 0);
  await page.waitForFunction((ms) => performance.now() > window.__taps.frames[0] + ms,
                             { timeout: 20000 }, jingleMs + 50);
  check(await page.evaluate(() => !document.getElementById('sound-note').hidden),
        'before the first key the page says sound starts with it');
  await press(page, client, [keys[0][0]]);
  const running = await page.waitForFunction(() => window.__taps.audio?.state === 'running',
                                             { timeout: 8000 }).then(() => true, () => false);
  if (!running && firefox) {
    console.log('not in firefox: its headless build plays no audio here (no sound device)');
    await page.close();
    return;
  }
  check(running, 'the first key starts the audio');
  for (let i = 0; i < keys.length; ++i) {
    const before = await page.evaluate(() => window.__taps.blocks.length);
    if (i > 0) await press(page, client, [keys[i][0]]);
    check(await soundedOut(page, i > 0 ? before : 0), 'key ' + keys[i][1] + ' sounds');
  }
  check(await page.evaluate(() => document.getElementById('sound-note').hidden),
        'after the first key the sound note has gone');
  const blocks = await page.evaluate(() => window.__taps.blocks);
  const result = measure.compareSignals(blocks, signals.slice(1));
  for (const line of result.lines) check(line.ok, line.what, line.why);
  check(problems.length === 0, 'no console error while sounding', problems.join('; '));
  await page.close();
}

// A touch on the page at a point: the browser's own touch input, or in firefox (whose headless
// touch input cannot be synthesized) the pointer events a touch gives, sent to what is there.
async function touchAt(page, x, y, phase) {
  if (!firefox) {
    if (phase === 'down') await page.touchscreen.touchStart(x, y);
    if (phase === 'up') await page.touchscreen.touchEnd();
    return;
  }
  await page.evaluate((px, py, type) => {
    const target = document.elementFromPoint(px, py);
    const init = { pointerType: 'touch', pointerId: 7, isPrimary: true, clientX: px, clientY: py,
                   bubbles: true, cancelable: true, button: 0, buttons: type === 'down' ? 1 : 0 };
    target.dispatchEvent(new PointerEvent('pointer' + type, init));
  }, x, y, phase);
}
async function tap(page, x, y) {
  await touchAt(page, x, y, 'down');
  await touchAt(page, x, y, 'up');
}

// A phone's screen: the menu's letters and the hint within it, taps, a long press, the end.
async function touch(browser) {
  const { page, client, problems } = await openPage(browser, async (touchPage) => {
    await touchPage.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true,
                                 isMobile: true });
  });
  await shows(page, 'MainMenu');
  const boxes = () => page.evaluate(() => {
    const rect = (element) => element.getBoundingClientRect().toJSON();
    const letters = document.getElementById('letters');
    const hint = document.getElementById('touch-hint');
    return { canvas: rect(document.getElementById('screen')), letters: rect(letters),
             shown: !letters.hidden, text: letters.textContent,
             buttons: Array.from(letters.children, rect), hint: rect(hint),
             hintShown: !hint.hidden, hintText: hint.textContent,
             viewport: { width: innerWidth, height: innerHeight } };
  });
  let box = await boxes();
  const inside = (rect) => rect.left >= 0 && rect.top >= 0 && rect.right <= box.viewport.width &&
                           rect.bottom <= box.viewport.height;
  check(box.shown && box.text === 'CXDRGBWTZ' && box.letters.top >= box.canvas.bottom &&
        box.buttons.every(inside) && box.buttons.every((button) => button.width >= 24),
        'touch at 390x844: every letter of the menu under the picture, inside the screen',
        JSON.stringify(box.buttons.map((b) => [b.left, b.right, b.top])));
  check(box.hintShown && inside(box.hint) && box.hint.height < 30 &&
        /right/.test(box.hintText) && /left/.test(box.hintText) && /hold/.test(box.hintText),
        'touch: one line says what a tap on the right, on the left and a long one do',
        JSON.stringify({ hint: box.hint, text: box.hintText }));
  const middle = box.canvas.top + box.canvas.height / 2;
  await tap(page, box.canvas.left + box.canvas.width * 0.75, middle);
  check(!(await shows(page, 'ColourBars')), 'touch: a tap on the right half is Down');
  box = await boxes();
  check(!box.shown, 'touch: no letters off the menu');
  await tap(page, box.canvas.left + box.canvas.width * 0.75, middle);
  await tap(page, box.canvas.left + box.canvas.width * 0.25, middle);
  check(!(await shows(page, 'ColourBars')), 'touch: a tap on the left half is Up');
  // Held until the program has its Esc.
  await touchAt(page, box.canvas.left + 100, middle, 'down');
  const why = await shows(page, 'MainMenu');
  await touchAt(page, box.canvas.left + 100, middle, 'up');
  check(!why, 'touch: a long press is Esc', why);
  const letterAt = (letter) => page.evaluate((wanted) => {
    const button = Array.from(document.querySelectorAll('#letters button'))
        .find((b) => b.textContent === wanted);
    const rect = button.getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  }, letter);
  const letterD = await letterAt('D');
  // The letters act on the browser's own pointer input; in firefox a mouse's.
  if (firefox) await page.mouse.click(letterD.x, letterD.y);
  else await page.touchscreen.tap(letterD.x, letterD.y);
  check(!(await shows(page, 'Dots')), 'touch: the letter D on the menu row');

  // The end, on a touch screen: a tap starts the program again.
  await press(page, client, ['Escape']);
  await shows(page, 'MainMenu', 20000);
  await touchAt(page, box.canvas.left + 100, middle, 'down');
  await page.waitForFunction(() => !document.getElementById('ended-note').hidden,
                             { timeout: 20000 }).catch(() => {});
  await touchAt(page, box.canvas.left + 100, middle, 'up');
  const note = await page.evaluate(() => document.getElementById('ended-note').textContent);
  check(/ended/.test(note) && /Tap or press Enter/.test(note),
        'touch: after the end the page says a tap or Enter starts it again', note);
  await tap(page, box.canvas.left + 100, middle);
  check(!(await shows(page, 'MainMenu')), 'touch: a tap after the end starts the program again');
  check(problems.length === 0, 'no console error on touch', problems.join('; '));
  await page.close();
}

// A mouse and its wheel, with no key at all: a click on the right or left half, the wheel a step
// a notch; the pointer goes from over the picture when still; the display is kept awake while a
// pattern shows, until the program ends.
async function mouse(browser) {
  const { page, client, problems } = await openPage(browser, async (fresh) => {
    await fresh.setViewport({ width: 800, height: 480 });
  });
  await shows(page, 'MainMenu');
  const canvas = await page.evaluate(() =>
      document.getElementById('screen').getBoundingClientRect().toJSON());
  const right = canvas.left + canvas.width * 0.75;
  const left = canvas.left + canvas.width * 0.25;
  const middle = canvas.top + canvas.height / 2;
  check(await page.evaluate(() => window.__taps.wakeLock.length === 0),
        'the menu alone keeps the display awake no more than any page');
  await page.mouse.click(right, middle);
  check(!(await shows(page, 'ColourBars')), 'a click on the right half is Down');
  check(await page.waitForFunction(() => window.__taps.wakeLock.join() === 'request screen',
                                   { timeout: 8000 }).then(() => true, () => false),
        'a pattern on the screen: the display kept awake');
  await page.mouse.click(right, middle);
  await page.mouse.click(left, middle);
  check(!(await shows(page, 'ColourBars')), 'a click on the left half is Up');
  await page.mouse.click(right, middle, { button: 'right' });
  await page.mouse.click(right, middle, { button: 'middle' });
  await page.keyboard.press('ArrowDown');  // keys in order: the other buttons did nothing
  check(!(await shows(page, 'Crosshatch')), 'the other buttons do nothing');

  // One notch, then a touchpad's ten small movements of a notch in all: one step each; a notch
  // up; three notches, each a step; a flick of ten long movements, one step. The pauses are the
  // hand's between gestures (the wheel takes a gesture as one until it pauses).
  const pause = () => sleep(400);
  await page.mouse.move(right, middle);
  await page.mouse.wheel({ deltaY: 100 });
  await page.keyboard.press('ArrowUp');
  check(!(await shows(page, 'Crosshatch')), 'a notch of the wheel down is one Down');
  await pause();
  // A gesture's events, sent at once like the flick's below: one at a time, a loaded machine
  // could part them by more than the wheel's pause.
  const wheelAtOnce = (deltas) => page.evaluate((x, y, list) => {
    const canvas = document.getElementById('screen');
    for (const deltaY of list) {
      canvas.dispatchEvent(new WheelEvent('wheel', { deltaY, deltaMode: 0, clientX: x,
                                                      clientY: y, bubbles: true,
                                                      cancelable: true }));
    }
  }, right, middle, deltas);
  await wheelAtOnce(Array(10).fill(10));
  await page.keyboard.press('ArrowUp');
  check(!(await shows(page, 'Crosshatch')), 'ten small movements of one notch are one Down');
  await pause();
  await page.mouse.wheel({ deltaY: -100 });
  check(!(await shows(page, 'ColourBars')), 'a notch of the wheel up is one Up');
  await pause();
  for (let i = 0; i < 3; ++i) await page.mouse.wheel({ deltaY: 100 });
  check(!(await shows(page, 'RedField')), 'three notches of the wheel: three steps');
  await pause();
  // A touchpad's flick: its events come a frame apart for as long as it glides (here all at
  // once, so that a slow machine cannot split it).
  await wheelAtOnce([20, 50, 80, 120, 120, 90, 60, 40, 20, 10]);
  await page.keyboard.press('ArrowUp');
  check(!(await shows(page, 'RedField')), 'a flick of the touchpad: one step, not five');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  check(!(await shows(page, 'Crosshatch')), 'and the keys after it in order');
  check(await page.evaluate(() => window.__taps.wakeLock.join() === 'request screen'),
        'back on a pattern the display stays awake, asked once');

  // The pointer over the picture: there while it moves, gone when it has been still a while.
  await page.mouse.move(left, middle + 10);
  const cursor = () => getComputedStyle(document.getElementById('screen')).cursor;
  check(await page.evaluate(cursor) !== 'none', 'the pointer shows while it moves');
  const gone = await page.waitForFunction((read) => eval(read)() === 'none',
                                          { polling: 50, timeout: 10000 }, cursor.toString())
      .then(() => true, () => false);
  check(gone, 'the pointer left still goes from over the picture');
  await page.mouse.move(left + 5, middle + 10);
  check(await page.evaluate(cursor) !== 'none', 'and comes back when it moves');

  // The end lets the display sleep; a click starts the program again.
  await press(page, client, ['Escape']);
  await shows(page, 'MainMenu', 20000);
  check(await page.evaluate(() => window.__taps.wakeLock.join() === 'request screen'),
        'on the menu between patterns the display stays awake');
  await press(page, client, ['Escape']);
  const released = await page.waitForFunction(
      () => window.__taps.wakeLock.join() === 'request screen,release', { timeout: 20000 })
      .then(() => true, () => false);
  check(released, 'the program\'s end lets the display sleep',
        await page.evaluate(() => window.__taps.wakeLock.join()));
  await page.mouse.click(right, middle);
  check(!(await shows(page, 'MainMenu')), 'a click after the end starts the program again');
  check(problems.length === 0, 'no console error with the mouse', problems.join('; '));
  await page.close();
}

// The page's address types keys ahead and cycles the screens, as --keys and --cycle do; a setting
// the program cannot take is told on the page.
async function unattended(browser) {
  let opened = await openPage(browser, null, '#keys=c+Down');
  check(!(await shows(opened.page, 'Crosshatch')), '#keys=c+Down: the crosshatch');
  // A new hash on the open page: it starts again with the new settings, as a reload would.
  await opened.page.evaluate(() => { window.__beforeTheChange = true; });
  await opened.page.evaluate(() => { location.hash = '#keys=d'; });
  const restarted = await opened.page.waitForFunction(
      () => !window.__beforeTheChange && document.title === 'chroma80 - Dots',
      { timeout: 20000 }).then(() => true, () => false);
  await expectPictures(opened.page);
  check(restarted && !(await shows(opened.page, 'Dots')),
        'a changed hash (#keys=d) restarts the page with it: the dots');
  await opened.page.close();
  // Each setting's whole value, however long.
  opened = await openPage(browser, null, '#keys=c' + '%20'.repeat(254) + 'Down');
  check(!(await shows(opened.page, 'Crosshatch')), '#keys=c, 254 spaces, Down: the crosshatch');
  await opened.page.close();
  opened = await openPage(browser, null, '#cycle=' + '0'.repeat(300) + '1');
  check(await opened.page.waitForFunction(
      () => window.__taps.titles.join().includes('chroma80 - Main menu,chroma80 - Colour bars'),
      { timeout: 20000 }).then(() => true, () => false),
        '#cycle=, 300 zeros, 1: a cycle of a second');
  await opened.page.close();
  opened = await openPage(browser, null, '#cycle=1');
  const { page, client, problems } = opened;
  // By the titles the page takes: a screen of the cycle may come and go between two looks.
  const cycled = await page.waitForFunction(
      () => window.__taps.titles.join().includes(
          'chroma80 - Main menu,chroma80 - Colour bars,chroma80 - Crosshatch'),
      { timeout: 20000 }).then(() => true, () => false);
  check(cycled, '#cycle=1: Down by itself, and again',
        await page.evaluate(() => window.__taps.titles.join()));
  await press(page, client, ['Escape']);
  check(!(await shows(page, 'MainMenu', 20000)), 'a key ends the cycle and acts: Esc, the menu');
  check(problems.length === 0, 'no console error with keys from the address', problems.join('; '));
  await page.close();
  // A setting the program cannot take is told with its value quoted and escaped as the command
  // line's messages have it, whatever it holds, and the note goes on to its end.
  const told = [
    ['#keys=c+Dwn', "#keys: unknown key 'Dwn'"],
    ['#cycle=0.01', "#cycle: seconds from 0.1 to 86400, not '0.01'"],
    ['#cycle=1e3', "#cycle: seconds from 0.1 to 86400, not '1e3'"],
    ['#keys=x%00y', "#keys: unknown key 'x\\x00y'"],
    ['#keys=a%E2%80%A8b', "#keys: unknown key 'a\\xE2\\x80\\xA8b'"],
    ['#cycle=%C3', "#cycle: seconds from 0.1 to 86400, not '\\xC3'"],
    ['#keys=' + 'q'.repeat(300), "#keys: unknown key '" + 'q'.repeat(40) + "'..."],
  ];
  for (const [fragment, message] of told) {
    opened = await openPage(browser, null, fragment);
    const note = await opened.page.waitForFunction(
        () => !document.getElementById('ended-note').hidden, { timeout: 8000 })
        .then(() => opened.page.evaluate(() => document.getElementById('ended-note').textContent),
              () => 'no note');
    check(note === 'chroma80 stopped: ' + message + '. Press Enter to start it again.',
          fragment.slice(0, 40) + ': told on the page', note);
    await opened.page.close();
  }
}

// A page smaller than the picture: the picture at 1:1, panned over by scrolling (the wheel
// scrolls, keys still go to the program), and nothing of the bar over the picture wherever the
// page is scrolled.
async function smallPage(browser) {
  const { page, client, problems } = await openPage(browser, async (fresh) => {
    await fresh.setViewport({ width: 640, height: 360 });
  });
  await shows(page, 'MainMenu');
  const overlaps = () => page.evaluate(() => {
    const box = (element) => {
      const rect = element.getBoundingClientRect();
      return { left: rect.left + scrollX, right: rect.right + scrollX, top: rect.top + scrollY,
               bottom: rect.bottom + scrollY, width: rect.width, height: rect.height };
    };
    const picture = box(document.getElementById('screen'));
    const over = [];
    for (const element of document.querySelectorAll('#bar, #bar *')) {
      const rect = box(element);
      if (rect.width === 0 || rect.height === 0) continue;  // hidden
      if (rect.left < picture.right && rect.right > picture.left && rect.top < picture.bottom &&
          rect.bottom > picture.top) {
        over.push((element.id || element.tagName) + ' ' + JSON.stringify(rect));
      }
    }
    return { over, picture: [picture.width, picture.height],
             pans: document.getElementById('screen').dataset.pans, scrolled: [scrollX, scrollY] };
  });
  let seen = await overlaps();
  check(seen.pans === 'yes' && seen.picture.join() === '720,400' && seen.over.length === 0,
        '640x360: the picture at 1:1, nothing over it', JSON.stringify(seen));
  await press(page, client, ['c']);
  await shows(page, 'ColourBars');
  const canvas = await page.evaluate(() =>
      document.getElementById('screen').getBoundingClientRect().toJSON());
  await page.mouse.move(canvas.left + 300, canvas.top + 200);
  await page.mouse.wheel({ deltaY: 100 });
  const scrolled = await page.waitForFunction(() => scrollY > 0, { timeout: 8000 })
      .then(() => true, () => false);
  await press(page, client, ['ArrowDown']);
  check(scrolled && !(await shows(page, 'Crosshatch')),
        '640x360: the wheel scrolls the page and steps nothing; keys still step');
  await page.evaluate(() => window.scrollTo(1e6, 1e6));
  seen = await overlaps();
  check(seen.over.length === 0 && seen.scrolled[1] > 0,
        '640x360: scrolled to the far corner, nothing over the picture', JSON.stringify(seen));
  check(problems.length === 0, 'no console error in a small page', problems.join('; '));
  await page.close();
}

// Where the browser cannot keep the display awake (served over plain http), the page says so
// under the picture; where it can, it says nothing.
async function displayMaySleep(browser) {
  let opened = await openPage(browser, async (fresh) => {
    await fresh.evaluateOnNewDocument(() => {
      Object.defineProperty(Navigator.prototype, 'wakeLock', { get: () => undefined,
                                                               configurable: true });
      Object.defineProperty(window, 'isSecureContext', { get: () => false });
    });
    await fresh.setViewport({ width: 800, height: 480 });
  });
  await shows(opened.page, 'MainMenu');
  const note = () => opened.page.evaluate(() => {
    const element = document.getElementById('awake-note');
    const rect = element.getBoundingClientRect();
    return { shown: !element.hidden, text: element.textContent, top: rect.top,
             pictureBottom: document.getElementById('screen').getBoundingClientRect().bottom };
  });
  let seen = await note();
  check(seen.shown && seen.top >= seen.pictureBottom &&
        seen.text === 'The display may sleep: serve this page over https or open it as a file.',
        'no wake lock over http: one line under the picture says the display may sleep',
        JSON.stringify(seen));
  check(opened.problems.length === 0, 'no console error without a wake lock',
        opened.problems.join('; '));
  await opened.page.close();
  opened = await openPage(browser);
  await shows(opened.page, 'MainMenu');
  seen = await note();
  check(!seen.shown, 'with a wake lock, no such line', JSON.stringify(seen));
  await opened.page.close();
}

// The browser's time of day as BIOS ticks: with the time standing at noon (UTC), the random fill
// stores what the scripted run stores at that tick.
async function clockOfTheDay(browser) {
  const noonTicks = Math.floor(12 * 3600 * 1193182 / 65536);
  const dump = path.join(work, 'noon-fill.png');
  scriptedRun([], `clock ${noonTicks}\nkey z\ndump ${dump}\n`);
  const { page, client, problems } = await openPage(browser, async (fresh) => {
    await fresh.evaluateOnNewDocument(() => {
      const noon = Date.UTC(2026, 0, 1, 12, 0, 0);
      Date.now = () => noon;
    });
  });
  await page.evaluate((base64) => {
    window.__expected.NoonFill = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  }, readPng(dump).rgb.toString('base64'));
  await shows(page, 'MainMenu');
  await press(page, client, ['z']);
  check(!(await shows(page, 'NoonFill')), 'the clock at noon: the random fill\'s store at noon');
  check(problems.length === 0, 'no console error with the clock set', problems.join('; '));
  await page.close();
}

// Full screen from the control under the picture: the picture fills the display cell by cell;
// Esc and clicks are still the program's. Then a frozen page (as a hidden tab may be) goes on as
// it was.
async function fullScreenAndFreezing(browser) {
  const { page, client, problems } = await openPage(browser, async (fresh) => {
    await fresh.setViewport({ width: 800, height: 480 });
  });
  await shows(page, 'MainMenu');
  await page.click('#full-screen');
  const full = await page.waitForFunction(() => document.fullscreenElement !== null,
                                          { timeout: 3000 }).then(() => true, () => false);
  check(full, 'the control under the picture: full screen');
  await page.waitForFunction(() => document.getElementById('bar').hidden, { timeout: 8000 });
  // The canvas covers the display (800x480 in chromium, the screen in firefox), cell by cell: the
  // largest cells that fit, centred (at 800x480: 10x19 a cell, 800x475 at 0,2).
  const covered = await page.waitForFunction(() => {
    const canvas = document.getElementById('screen');
    const [width, height] = [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio];
    const [cellWidth, cellHeight] = [Math.floor(width / 80), Math.floor(height / 25)];
    const cells = [Math.floor((width - 80 * cellWidth) / 2),
                   Math.floor((height - 25 * cellHeight) / 2), cellWidth, cellHeight];
    return canvas.width === width && canvas.height === height &&
           canvas.dataset.cells === cells.join(',');
  }, { timeout: 8000 }).then(() => true, () => false);
  const fills = await shows(page, 'MainMenu');
  const placed = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return `canvas ${canvas.width}x${canvas.height}, cells ${canvas.dataset.cells}, ` +
           `window ${innerWidth}x${innerHeight}`;
  });
  check(covered && !fills, 'in full screen the picture fills the display, cell by cell',
        (fills || 'the canvas does not cover the display') + ': ' + placed);
  const isFull = (want) => page.waitForFunction((full) => (document.fullscreenElement !== null) === full,
                                                  { timeout: 8000 }, want).then(() => true, () => false);
  const enterFullScreen = async () => {
    await page.click('#full-screen');
    return isFull(true);
  };
  await press(page, client, ['c']);
  await shows(page, 'ColourBars');
  await press(page, client, ['Escape']);
  if (!firefox) {
    // The keyboard lock keeps Esc the program's.
    check(!(await shows(page, 'MainMenu')), 'in full screen Esc reaches the program');
    await press(page, client, ['c']);
  } else {
    // No keyboard lock: the browser takes Esc to leave full screen, and that is all it does.
    check(await isFull(false), 'firefox: Esc leaves full screen');
    await press(page, client, ['ArrowDown']);
    check(!(await shows(page, 'Crosshatch')), 'firefox: and nothing else (Down then steps on)');
    await press(page, client, ['ArrowUp']);
    await enterFullScreen();
  }
  await shows(page, 'ColourBars');
  const box = await page.evaluate(() =>
      document.getElementById('screen').getBoundingClientRect().toJSON());
  await page.mouse.click(box.x + box.width * 0.75, box.y + 100);
  check(!(await shows(page, 'Crosshatch')), 'in full screen a click on the right half is Down');
  check(await page.evaluate(() => document.fullscreenElement !== null),
        'and the click leaves the page in full screen');

  // Full screen left by the browser, on a pattern and on the menu: full screen is all it leaves.
  // (Long enough after the last Esc that it could not be the Esc that left.)
  const escapesPast = () => page.waitForFunction(
      () => window.__taps.keys.filter((key) => key.key === 'Escape')
                .every((key) => performance.now() - key.at > 1000), { timeout: 8000 });
  await escapesPast();
  await page.evaluate(() => document.exitFullscreen());
  check(await isFull(false), 'document.exitFullscreen() on a pattern leaves full screen');
  await press(page, client, ['ArrowDown']);
  check(!(await shows(page, 'Dots')), 'and the pattern stays: Down then steps on');
  await press(page, client, ['Escape']);
  await shows(page, 'MainMenu');
  check(await enterFullScreen(), 'full screen again on the menu');
  await escapesPast();
  await page.evaluate(() => document.exitFullscreen());
  await isFull(false);
  await press(page, client, ['c']);
  check(!(await shows(page, 'ColourBars')),
        'full screen left on the menu: the program goes on (c, the colour bars)');
  await press(page, client, ['Escape']);
  await shows(page, 'MainMenu');

  if (chromiumOnly('a page frozen (as a hidden tab may be) and woken')) {
    await press(page, client, ['z']);
    await framesFollow(page, 2);
    await client.send('Page.setWebLifecycleState', { state: 'frozen' });
    await sleep(2000);  // frozen for two seconds, the event itself
    await client.send('Page.setWebLifecycleState', { state: 'active' });
    check(await framesFollow(page, 5), 'after two seconds frozen the random fill goes on');
    await press(page, client, ['Escape']);
    check(!(await shows(page, 'MainMenu')), 'and keys act as before: Esc, the menu');
  }
  check(problems.length === 0, 'no console error in full screen or frozen', problems.join('; '));
  await page.close();
}

(async () => {
  const { browser, close } = await launchBrowser();
  try {
    await keyWalk(browser);
    await tones(browser);
    await mouse(browser);
    if (firefox) {
      const touchBrowser = await launchBrowser({ touch: true });
      try {
        await touch(touchBrowser.browser);
      } finally {
        await touchBrowser.close();
      }
    } else {
      await touch(browser);
    }
    await fullScreenAndFreezing(browser);
    await clockOfTheDay(browser);
    await unattended(browser);
    await smallPage(browser);
    await displayMaySleep(browser);
    const unmatched = Object.keys(pictures).filter((screen) => !screensMatched.has(screen));
    check(unmatched.length === 0, 'every still screen seen on the canvas as its export',
          'never matched: ' + unmatched.join(' '));
  } finally {
    await close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'all browser checks passed' : failures + ' browser checks failed');
  process.exit(failures === 0 ? 0 : 1);
})().catch((error) => {
  console.log('FAIL: ' + (error.stack || error));
  process.exit(1);
});

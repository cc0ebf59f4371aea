// The web page in Debian's chromium-headless-shell, driven over the DevTools protocol: opened from
// file:// with the network off, its canvas compared with the program's own PNG of each screen, a
// key walk against the scripted run's trace, the tones reaching Web Audio measured, the end and
// the fresh start, touch, scaling, and no console error and no request.
//   node browser_e2e.cjs PAGE.html NATIVE_CHROMA80 [BROWSER]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { readPng, decodePng } = require('./png.cjs');
const measure = require('./audio_measure.cjs');

const [htmlPath, nativeBinary, browserArgument] = process.argv.slice(2);
if (!htmlPath || !nativeBinary) {
  console.error('usage: node browser_e2e.cjs PAGE.html NATIVE_CHROMA80 [BROWSER]');
  process.exit(2);
}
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

function findBrowser() {
  const candidates = [browserArgument, process.env.CHROMA80_BROWSER,
                      '/usr/bin/chromium-headless-shell',
                      '/usr/lib/chromium/chromium-headless-shell', '/usr/bin/chromium'];
  const found = candidates.find((candidate) => candidate && fs.existsSync(candidate));
  if (!found) {
    console.error('FAIL: no browser: install Debian\'s chromium-headless-shell');
    process.exit(1);
  }
  return found;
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
  window.__taps = { frames: [], keys: [], blocks: [] };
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
  addEventListener('keydown', () => window.__taps.keys.push(performance.now()), true);
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, ...rest) {
    const buffer = this.buffer;
    window.__taps.blocks.push({ frame: Math.round((when || 0) * buffer.sampleRate),
                                rate: buffer.sampleRate,
                                samples: Array.from(buffer.getChannelData(0)) });
    return start.call(this, when, ...rest);
  };
  window.__expected = {};
  window.__compare = function (name) {
    const want = window.__expected[name];
    const canvas = document.getElementById('screen');
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let mismatches = 0;
    let first = null;
    for (let i = 0; i < canvas.width * canvas.height; ++i) {
      if (got[4 * i] !== want[3 * i] || got[4 * i + 1] !== want[3 * i + 1] ||
          got[4 * i + 2] !== want[3 * i + 2]) {
        if (!first) first = { x: i % canvas.width, y: Math.floor(i / canvas.width) };
        mismatches += 1;
      }
    }
    return { mismatches, first };
  };
}

async function openPage(browser, setup) {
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
    requests.push(request.url().slice(0, 80));
    if (request.url() === pageUrl) {
      request.continue();
    } else {
      request.abort();
    }
  });
  await page.setOfflineMode(true);
  await page.evaluateOnNewDocument(installTaps);
  const client = await page.createCDPSession();
  if (setup) await setup(page, client);
  await page.goto(pageUrl);
  for (const [name, picture] of Object.entries(pictures)) {
    await page.evaluate((screen, base64) => {
      window.__expected[screen] = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    }, name, picture.rgb.toString('base64'));
  }
  return { page, client, problems, requests };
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
  const got = document.getElementById('screen').getContext('2d').getImageData(0, 0, 720, 400).data;
  let inCredits = 0;
  for (let i = 0; i < 720 * 400; ++i) {
    if (got[4 * i] === want[3 * i] && got[4 * i + 1] === want[3 * i + 1] &&
        got[4 * i + 2] === want[3 * i + 2]) {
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
  const firstFrame = await page.evaluate(() => window.__taps.frames[0]);
  console.log('measured: first menu frame ' + firstFrame.toFixed(0) + ' ms after opening the file');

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
  const before = await page.evaluate(() => window.__taps.frames.length);
  await sleep(1000);
  const during = await page.evaluate(() => window.__taps.frames.length) - before;
  check(during >= 10 && during <= 25,
        'the random fill changes once a clock tick (and a blink phase)',
        during + ' frames in a second');
  await press(page, client, ['ArrowDown']);
  check(!(await shows(page, 'MainMenu')), 'Down on the random fill: the menu');

  // A held key repeats; a modifier whose release the page never saw does not stick.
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
  await press(page, client, ['c']);
  await sleep(300);
  check(await page.evaluate(() => !document.getElementById('ended-note').hidden),
        'after the end, c does not start the program again');
  await press(page, client, ['Enter']);
  check(!(await shows(page, 'MainMenu')), 'Enter starts the program again: the menu');
  await press(page, client, ['c']);
  check(!(await shows(page, 'ColourBars')), 'and keys work as before: c, the colour bars');
  check(await page.evaluate(() => document.getElementById('ended-note').hidden),
        'the ended note has gone');

  check(problems.length === 0, 'no error or warning in the browser console', problems.join('; '));
  check(requests.length === 1, 'no request but the file itself', requests.join(' '));
  await page.close();
}

// The page's share of a processor while it waits, and its time from a key to the frame, on a page
// of its own. Reported, not judged: they depend on the machine.
async function costs(browser) {
  const { page, client } = await openPage(browser);
  await shows(page, 'MainMenu');
  await press(page, client, ['c']);
  await press(page, client, ['Escape']);
  await shows(page, 'MainMenu');
  await sleep(1000);  // the return tone
  console.log('measured: CPU waiting on the menu ' + (await cpuShare(client)) + '%');
  await press(page, client, ['z']);
  await sleep(1000);
  console.log('measured: CPU on the random fill ' + (await cpuShare(client)) + '%');
  await press(page, client, ['Escape']);
  // From a key to the frame it brings, each key after the last one's tones (a full tone queue
  // holds the next screen back, as on a PC).
  const latencies = [];
  for (const key of ['c', 'ArrowDown', 'ArrowDown', 'Escape', 'x', 'Escape']) {
    const frames = await page.evaluate(() => window.__taps.frames.length);
    await sleep(700);
    await page.keyboard.press(key);
    await page.waitForFunction((n) => window.__taps.frames.length > n, {}, frames);
    latencies.push(await page.evaluate(() => {
      const taps = window.__taps;
      const key = taps.keys[taps.keys.length - 1];
      return taps.frames.find((frame) => frame >= key) - key;
    }));
  }
  console.log('measured: key to frame ' + latencies.map((ms) => ms.toFixed(1)).join(' ') + ' ms');

  await page.close();
}

async function cpuShare(client) {
  await client.send('Performance.enable');
  const taskSeconds = async () => (await client.send('Performance.getMetrics')).metrics
      .find((metric) => metric.name === 'TaskDuration').value;
  const before = await taskSeconds();
  const started = Date.now();
  await sleep(3000);
  const share = (await taskSeconds() - before) / ((Date.now() - started) / 1000);
  return (share * 100).toFixed(2);
}

async function tones(browser) {
  const { page, client, problems } = await openPage(browser);
  await shows(page, 'MainMenu');
  await sleep(500);  // the start-up jingle, waited out in silence
  check(await page.evaluate(() => !document.getElementById('sound-note').hidden),
        'before the first key the page says sound starts with it');
  const keys = [['c', 'c'], ['5', '5'], ['Escape', 'Esc'], ['Escape', 'Esc']];
  for (const [key] of keys) {
    await press(page, client, [key]);
    await sleep(800);
  }
  check(await page.evaluate(() => document.getElementById('sound-note').hidden),
        'after the first key the sound note has gone');
  const blocks = await page.evaluate(() => window.__taps.blocks);
  const signals = measure.expectedSignals(scriptedRun(keys.map((key) => key[1])));
  check(signals[0].name === 'StartupJingle', 'the scripted run starts with the jingle');
  const result = measure.compareSignals(blocks, signals.slice(1));
  for (const line of result.lines) check(line.ok, line.what, line.why);
  check(problems.length === 0, 'no console error while sounding', problems.join('; '));
  await page.close();
}

async function touch(browser) {
  const { page, problems } = await openPage(browser, async (touchPage) => {
    await touchPage.setViewport({ width: 800, height: 520, hasTouch: true });
  });
  await shows(page, 'MainMenu');
  const boxes = () => page.evaluate(() => {
    const rect = (element) => element.getBoundingClientRect().toJSON();
    const letters = document.getElementById('letters');
    return { canvas: rect(document.getElementById('screen')), letters: rect(letters),
             shown: !letters.hidden, text: letters.textContent };
  });
  let box = await boxes();
  check(box.shown && box.text === 'CXDRGBWTZ' && box.letters.top >= box.canvas.bottom,
        'touch: the menu\'s letters in a row under the picture', JSON.stringify(box));
  const middle = box.canvas.top + box.canvas.height / 2;
  await page.touchscreen.tap(box.canvas.left + box.canvas.width * 0.75, middle);
  check(!(await shows(page, 'ColourBars')), 'touch: a tap on the right half is Down');
  box = await boxes();
  check(!box.shown, 'touch: no letters off the menu');
  await page.touchscreen.tap(box.canvas.left + box.canvas.width * 0.75, middle);
  await page.touchscreen.tap(box.canvas.left + box.canvas.width * 0.25, middle);
  check(!(await shows(page, 'ColourBars')), 'touch: a tap on the left half is Up');
  await page.touchscreen.touchStart(box.canvas.left + 100, middle);
  await sleep(900);
  await page.touchscreen.touchEnd();
  check(!(await shows(page, 'MainMenu')), 'touch: a long press is Esc');
  box = await boxes();
  const letterD = await page.evaluate(() => {
    const button = Array.from(document.querySelectorAll('#letters button'))
        .find((b) => b.textContent === 'D');
    const rect = button.getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  });
  await page.touchscreen.tap(letterD.x, letterD.y);
  check(!(await shows(page, 'Dots')), 'touch: the letter D on the menu row');
  check(problems.length === 0, 'no console error on touch', problems.join('; '));
  await page.close();
}

// The picture on the screen at whole device-pixel scales, from a screenshot.
async function scaling(browser) {
  const { page, problems } = await openPage(browser);
  for (const [width, height, ratio, scale] of [[800, 480, 1, 1], [1600, 900, 1, 2],
                                               [800, 500, 2, 2], [1000, 700, 1.5, 2]]) {
    await page.setViewport({ width, height, deviceScaleFactor: ratio });
    await sleep(200);
    const box = await page.evaluate(() =>
        document.getElementById('screen').getBoundingClientRect().toJSON());
    const shot = decodePng(await page.screenshot({ type: 'png' }));
    const left = Math.round(box.left * ratio);
    const top = Math.round(box.top * ratio);
    const picture = pictures.MainMenu;
    let mismatches = 0;
    for (let y = 0; y < picture.height * scale; ++y) {
      for (let x = 0; x < picture.width * scale; ++x) {
        const want = (Math.floor(y / scale) * picture.width + Math.floor(x / scale)) * 3;
        const got = ((top + y) * shot.width + left + x) * 3;
        if (shot.rgb[got] !== picture.rgb[want] || shot.rgb[got + 1] !== picture.rgb[want + 1] ||
            shot.rgb[got + 2] !== picture.rgb[want + 2]) {
          mismatches += 1;
        }
      }
    }
    const sizeRight = Math.abs(box.width * ratio - 720 * scale) < 0.01 &&
                      Math.abs(box.height * ratio - 400 * scale) < 0.01;
    check(sizeRight && mismatches === 0,
          `${width}x${height} at ${ratio} device pixels a pixel: each VGA pixel ${scale}x${scale}`,
          `box ${JSON.stringify(box)}, ${mismatches} pixels differ`);
  }
  check(problems.length === 0, 'no console error on resizing', problems.join('; '));
  await page.close();
}

// The browser's time of day as BIOS ticks: with the time standing at noon (UTC), the random fill
// stores what the scripted run stores at that tick.
async function clockOfTheDay(browser) {
  const noonTicks = Math.floor(12 * 3600 * 1193182 / 65536);
  const dump = path.join(work, 'noon-fill.png');
  scriptedRun([], `clock ${noonTicks}\nkey z\ndump ${dump}\n`);
  const { page, client, problems } = await openPage(browser, async (fresh) => {
    await fresh.emulateTimezone('UTC');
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

// Full screen from the control under the picture: the picture fills the display, each picture
// pixel over the display pixels whose centres fall inside it; Esc is still the program's; a
// double-click leaves. Then a frozen page (as a hidden tab may be) goes on as it was.
async function fullScreenAndFreezing(browser) {
  const { page, client, problems } = await openPage(browser, async (fresh) => {
    await fresh.setViewport({ width: 800, height: 480 });
  });
  await shows(page, 'MainMenu');
  await page.click('#full-screen');
  const full = await page.waitForFunction(() => document.fullscreenElement !== null,
                                          { timeout: 3000 }).then(() => true, () => false);
  check(full, 'the control under the picture: full screen');
  await sleep(200);
  const shot = decodePng(await page.screenshot({ type: 'png' }));
  const picture = pictures.MainMenu;
  let mismatches = 0;
  for (let y = 0; y < shot.height; ++y) {
    for (let x = 0; x < shot.width; ++x) {
      const from = Math.floor((y + 0.5) * picture.height / shot.height) * picture.width +
                   Math.floor((x + 0.5) * picture.width / shot.width);
      if (shot.rgb.compare(picture.rgb, from * 3, from * 3 + 3, (y * shot.width + x) * 3,
                           (y * shot.width + x) * 3 + 3) !== 0) {
        mismatches += 1;
      }
    }
  }
  check(mismatches === 0, 'in full screen the picture fills the display, nearest pixel',
        mismatches + ' pixels differ');
  await press(page, client, ['c']);
  await shows(page, 'ColourBars');
  await press(page, client, ['Escape']);
  check(!(await shows(page, 'MainMenu')), 'in full screen Esc reaches the program');
  const box = await page.evaluate(() =>
      document.getElementById('screen').getBoundingClientRect().toJSON());
  await page.mouse.click(box.x + 100, box.y + 100, { count: 2 });
  const left = await page.waitForFunction(() => document.fullscreenElement === null,
                                          { timeout: 3000 }).then(() => true, () => false);
  check(left, 'a double-click leaves full screen');
  await sleep(500);
  check(await page.evaluate(() => window.__compare('MainMenu').mismatches === 0 &&
                                  document.getElementById('ended-note').hidden),
        'and leaving by the double-click is no key: the menu stays');

  // Where the browser has no keyboard lock it takes Esc to leave full screen itself; the program
  // gets its Esc all the same.
  await page.click('#full-screen');
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 3000 });
  await press(page, client, ['c']);
  await shows(page, 'ColourBars');
  await sleep(400);  // the page's last Esc key long enough ago not to be this one
  await page.evaluate(() => document.exitFullscreen());
  check(!(await shows(page, 'MainMenu')), 'full screen left by the browser: Esc for the program');

  await press(page, client, ['z']);
  await sleep(500);
  await client.send('Page.setWebLifecycleState', { state: 'frozen' });
  await sleep(2000);
  await client.send('Page.setWebLifecycleState', { state: 'active' });
  const before = await page.evaluate(() => window.__taps.frames.length);
  await sleep(1000);
  const after = await page.evaluate(() => window.__taps.frames.length) - before;
  check(after >= 10 && after <= 25, 'after two seconds frozen the random fill goes on at its pace',
        after + ' frames in the second after');
  await press(page, client, ['Escape']);
  check(!(await shows(page, 'MainMenu')), 'and keys act as before: Esc, the menu');
  check(problems.length === 0, 'no console error in full screen or frozen', problems.join('; '));
  await page.close();
}

(async () => {
  const args = ['--disable-background-networking', '--disable-component-update', '--no-first-run',
                '--disable-sync', '--autoplay-policy=user-gesture-required'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'chroma80-browser-'));
  const browser = await puppeteer.launch({ executablePath: findBrowser(), args, userDataDir });
  try {
    await keyWalk(browser);
    await costs(browser);
    await tones(browser);
    await touch(browser);
    await scaling(browser);
    await fullScreenAndFreezing(browser);
    await clockOfTheDay(browser);
    const unmatched = Object.keys(pictures).filter((screen) => !screensMatched.has(screen));
    check(unmatched.length === 0, 'every still screen seen on the canvas as its export',
          'never matched: ' + unmatched.join(' '));
  } finally {
    await browser.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'all browser checks passed' : failures + ' browser checks failed');
  process.exit(failures === 0 ? 0 : 1);
})().catch((error) => {
  console.log('FAIL: ' + (error.stack || error));
  process.exit(1);
});

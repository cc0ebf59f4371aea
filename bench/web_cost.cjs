// What the web page costs while nothing is pressed, in Debian's chromium-headless-shell and
// firefox-esr: on the menu and on the random fill, each for SECONDS, the processor time of every
// process of the browser (/proc) and, in chromium, the page's own task time
// (Performance.getMetrics), as a share of one core; the canvas calls and frames a second; and the
// time from a key to the frame it brings; the random fill beside a bare canvas of the same size
// showing the very changes the page shows, in a browser of its own over the same seconds
// (CHROMA80_BENCH_ROUNDS rounds, their median and spread; with CHROMA80_BENCH_PROCESSES set, what
// each process is for).
//   node web_cost.cjs PAGE.html [SECONDS]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [htmlPath, secondsArgument] = process.argv.slice(2);
const seconds = Number(secondsArgument || 20);
if (!htmlPath || !fs.existsSync(htmlPath)) {
  console.error('usage: node web_cost.cjs PAGE.html [SECONDS] (make web builds the page)');
  process.exit(2);
}
const chromiumPath = ['/usr/bin/chromium-headless-shell',
                      '/usr/lib/chromium/chromium-headless-shell']
    .find((candidate) => fs.existsSync(candidate));
const firefoxPath = fs.existsSync('/usr/bin/firefox-esr') ? '/usr/bin/firefox-esr' : null;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ticksPerSecond = 100;  // USER_HZ, as /proc/PID/stat counts on Linux

// Every process under the browser's, and the processor time of each of their threads: in
// nanoseconds from schedstat where the kernel keeps it, since the ticks of /proc/PID/stat are
// sampled 100 times a second, which for a browser at 3 % of a core over 15 s is some 45 samples
// and a spread of several per cent between runs; else from those ticks.
function processTimes(rootPid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch (error) {
      // a process that ended while read
    }
  }
  const threads = new Map();  // pid/tid: seconds
  const kinds = [];
  const kindOf = new Map([[String(rootPid), 'browser']]);  // pid: what the process is for
  const readThreads = (pid) => {
    try {
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        try {
          const nanoseconds = Number(
              fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
          if (Number.isFinite(nanoseconds)) {
            threads.set(`${pid}/${tid}`, nanoseconds / 1e9);
            continue;
          }
        } catch (error) {
          // no schedstat: the ticks below
        }
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        threads.set(`${pid}/${tid}`, (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
      }
    } catch (error) {
      // a process or thread that ended while read
    }
  };
  const visit = (pid) => {
    for (const child of children.get(pid) || []) {
      readThreads(child);
      kinds.push(processKind(child));
      kindOf.set(String(child), kinds[kinds.length - 1]);
      visit(child);
    }
  };
  readThreads(rootPid);
  visit(rootPid);
  return { threads, processes: kinds.length + 1, kinds, kindOf };
}

// The processor seconds between two readings: each thread's own, a thread that began between
// them counting whole (one that ended between them is lost, a thread pool's short task or so).
function secondsBetween(before, after) {
  let seconds = 0;
  for (const [thread, time] of after.threads) seconds += time - (before.threads.get(thread) || 0);
  return seconds;
}

// The same, for each kind of process.
function secondsByKind(before, after) {
  const byKind = new Map();
  for (const [thread, time] of after.threads) {
    const kind = after.kindOf.get(thread.split('/')[0]) || '?';
    byKind.set(kind, (byKind.get(kind) || 0) + time - (before.threads.get(thread) || 0));
  }
  return byKind;
}

// What a browser's process is for, as its command line says (chromium's --type and utility
// sub-type, firefox's last word), so that a process kept for sound shows.
function processKind(pid) {
  try {
    // Chromium writes its command line back as one line, apart by spaces.
    const words = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/).filter(Boolean);
    const flag = (name) => (words.find((word) => word.startsWith(name)) || '').slice(name.length);
    const type = flag('--type=');
    if (type) {
      const sub = flag('--utility-sub-type=').replace(/^.*\./, '');
      return sub ? `${type}:${sub}` : type;
    }
    return words[words.length - 1] || '?';
  } catch (error) {
    return 'gone';
  }
}

// Counts what reaches the canvas: calls, the pixels they change, and frames (the calls of one
// task) with their times; while logging, each frame's time (on the wall clock, which every
// browser on the machine shares) and boxes, for a bare canvas to show the same changes.
function installCounter() {
  window.__cost = { calls: 0, pixels: 0, frames: 0, frameTimes: [], keys: [], log: [],
                    logging: false, audio: [] };
  const boxOf = (canvas, method, args) => {
    if (method === 'putImageData' && args.length >= 7) {
      return [args[1] + args[3], args[2] + args[4], args[5], args[6]];
    }
    if (method === 'putImageData') return [args[1], args[2], args[0].width, args[0].height];
    return [0, 0, canvas.width, canvas.height];
  };
  for (const method of ['putImageData', 'drawImage', 'fillRect']) {
    const original = CanvasRenderingContext2D.prototype[method];
    let framing = false;
    CanvasRenderingContext2D.prototype[method] = function (...args) {
      const cost = window.__cost;
      const box = boxOf(this.canvas, method, args);
      cost.calls += 1;
      cost.pixels += box[2] * box[3];
      if (!framing) {
        framing = true;
        cost.frames += 1;
        cost.frameTimes.push(performance.now());
        if (cost.logging) cost.log.push({ t: performance.timeOrigin + performance.now(), boxes: [] });
        queueMicrotask(() => { framing = false; });
      }
      if (cost.logging) cost.log[cost.log.length - 1].boxes.push(box);
      return original.apply(this, args);
    };
  }
  // Every audio context the page makes, to tell how many are open while nothing sounds.
  if (window.AudioContext) {
    const Original = window.AudioContext;
    window.AudioContext = class extends Original {
      constructor(...args) {
        super(...args);
        window.__cost.audio.push(this);
      }
    };
  }
  addEventListener('keydown', () => window.__cost.keys.push(performance.now()), true);
  // When each buffer is due to sound, on the page's clock.
  window.__cost.toneTimes = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, ...rest) {
    const context = this.context;
    const due = () => window.__cost.toneTimes.push(
        performance.now() + 1000 * Math.max(0, (when || 0) - context.currentTime));
    if (context.state === 'running') {
      due();
    } else {
      context.addEventListener('statechange', function once() {
        if (context.state !== 'running') return;
        context.removeEventListener('statechange', once);
        due();
      });
    }
    return start.call(this, when, ...rest);
  };
}

// The browser's own share for the fill's picture: a bare page whose canvas, of the size and kind
// the program's canvas took, shows the very changes the page showed (the same boxes, at the same
// times a lag later, as replay() is handed them) by putting the box from one of two whole
// pictures of a colour each, with no program behind it. A key sounds one short tone and closes
// its audio context, as the page does, so that both browsers have sounded.
function bareCanvasPage(width, height) {
  return `<!doctype html><body style="margin:0;background:#000">
<canvas id="bare" width="${width}" height="${height}"></canvas><script>
const context = document.getElementById('bare').getContext('2d', { alpha: false, desynchronized: true });
const pictures = [0xff000000, 0xffffffff].map((colour) => {
  const picture = new ImageData(${width}, ${height});
  new Uint32Array(picture.data.buffer).fill(colour);
  return picture;
});
let shown = 0;
const due = [];
let timer = null;
function showDue() {
  timer = null;
  const now = performance.timeOrigin + performance.now();
  while (due.length && due[0].at <= now) {
    shown ^= 1;
    for (const [x, y, w, h] of due.shift().boxes) context.putImageData(pictures[shown], 0, 0, x, y, w, h);
  }
  if (due.length) timer = setTimeout(showDue, due[0].at - now);
}
window.replay = (frames, lagMs) => {
  for (const frame of frames) due.push({ at: frame.t + lagMs, boxes: frame.boxes });
  if (timer === null && due.length) showDue();
};
addEventListener('keydown', () => {
  const audio = new AudioContext();
  const tone = audio.createOscillator();
  tone.connect(audio.destination);
  tone.start();
  tone.stop(audio.currentTime + 0.1);
  setTimeout(() => audio.close(), 1000);
}, { once: true });
</script>`;
}

async function measure(name, page, client, rootPid) {
  const taskSeconds = async () => (client ? (await client.send('Performance.getMetrics')).metrics
      .find((metric) => metric.name === 'TaskDuration').value : NaN);
  const counts = () => page.evaluate(() => ({
    calls: window.__cost.calls, pixels: window.__cost.pixels, frames: window.__cost.frames,
    audioOpen: window.__cost.audio.filter((context) => context.state !== 'closed').length,
  }));
  const countsBefore = await counts();
  const taskBefore = await taskSeconds();
  const timesBefore = processTimes(rootPid);
  const started = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const elapsed = Number(process.hrtime.bigint() - started) / 1e9;
  const timesAfter = processTimes(rootPid);
  const taskAfter = await taskSeconds();
  const countsAfter = await counts();
  const share = (value) => (100 * value / elapsed).toFixed(2);
  const tasks = client ? `page tasks ${share(taskAfter - taskBefore)} % of a core, ` : '';
  const perSecond = (name) => (countsAfter[name] - countsBefore[name]) / elapsed;
  const framesPerSecond = perSecond('frames');
  const processorSeconds = secondsBetween(timesBefore, timesAfter);
  const sharePercent = 100 * processorSeconds / elapsed;
  console.log(`${name}: ${tasks}browser (${timesAfter.processes} processes) ` +
              `${share(processorSeconds)} % of a core, ` +
              `${perSecond('calls').toFixed(1)} canvas calls/s, ` +
              `${(perSecond('pixels') / 1000).toFixed(1)} k pixels/s, ` +
              `${framesPerSecond.toFixed(1)} frames/s over ${elapsed.toFixed(0)} s, ` +
              `audio contexts open ${Math.max(countsBefore.audioOpen, countsAfter.audioOpen)}`);
  if (process.env.CHROMA80_BENCH_PROCESSES) {
    const byKind = [...secondsByKind(timesBefore, timesAfter)]
        .map(([kind, kindSeconds]) => `${kind} ${share(kindSeconds)}`);
    console.log(`  processes (% of a core): ${byKind.join(', ')}`);
  }
  return { framesPerSecond, share: sharePercent, processes: timesAfter.processes };
}

// Presses the keys and waits for a frame after them.
async function pressAndWaitForAFrame(page, ...keys) {
  const before = await page.evaluate(() => window.__cost.frames);
  for (const key of keys) await page.keyboard.press(key);
  await page.waitForFunction((n) => window.__cost.frames > n, { timeout: 20000 }, before)
      .catch(async (error) => {
        const state = await page.evaluate(() => `on "${document.title}", ` +
            `${document.getElementById('ended-note').hidden ? 'running' : 'ended'}`);
        throw new Error(`no frame after ${keys.join(' ')} (${state}): ${error.message}`);
      });
}

async function launch(engine, userDataDir) {
  if (engine === 'firefox') {
    return puppeteer.launch({ browser: 'firefox', executablePath: firefoxPath, headless: true,
                              userDataDir });
  }
  const args = ['--disable-background-networking', '--disable-component-update', '--no-first-run',
                '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromiumPath, args, userDataDir });
}

async function bench(engine) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'chroma80-bench-browser-'));
  const browser = await launch(engine, userDataDir);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 480 });
    await page.evaluateOnNewDocument(installCounter);
    const client = engine === 'chromium' ? await page.createCDPSession() : null;
    if (client) await client.send('Performance.enable');
    await page.goto('file://' + path.resolve(htmlPath));
    await page.waitForFunction(() => window.__cost.frames > 0, { timeout: 20000 });
    // The first key starts the audio; its tones sound out, and the audio comes to rest, before the
    // measuring starts.
    await pressAndWaitForAFrame(page, 'c');  // one at a time: both at once may show no frame
    await pressAndWaitForAFrame(page, 'Escape');
    await sleep(3000);
    const rootPid = browser.process().pid;
    await measure(`web page in ${engine}, menu`, page, client, rootPid);
    await pressAndWaitForAFrame(page, 'z');
    await sleep(3000);  // the key's tone sounds out and the audio closes
    // Both measured over the same seconds, so that what else the machine does weighs on both
    // alike.
    const canvasSize = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      return [canvas.width, canvas.height];
    });
    const [fill, bare] = await besideBareCanvas(engine, canvasSize, page, () =>
        measure(`web page in ${engine}, random fill`, page, client, rootPid));
    await page.keyboard.press('Escape');
    await sleep(1500);

    // From a key to the frame it brings, each key after the last one's tones (a full tone queue
    // holds the next screen back, as on a PC).
    const latencies = [];
    for (const key of ['c', 'ArrowDown', 'ArrowDown', 'Escape', 'x', 'Escape']) {
      await sleep(700);
      const frames = await page.evaluate(() => window.__cost.frames);
      await page.keyboard.press(key);
      await page.waitForFunction((n) => window.__cost.frames > n, { timeout: 20000 }, frames);
      latencies.push(await page.evaluate(() => {
        const key = window.__cost.keys[window.__cost.keys.length - 1];
        return window.__cost.frameTimes.find((frame) => frame >= key) - key;
      }));
    }
    console.log(`web page in ${engine}, key to frame: ` +
                latencies.map((ms) => ms.toFixed(1)).join(' ') + ' ms');

    // From a key to its tone's first samples due, after three seconds of silence (the audio at
    // rest) and straight after another tone.
    const toneAfter = async (key) => {
      const count = await page.evaluate(() => window.__cost.toneTimes.length);
      await page.keyboard.press(key);
      const due = await page.waitForFunction((n) => window.__cost.toneTimes.length > n,
                                             { timeout: 8000 }, count)
          .then(() => page.evaluate((n) => window.__cost.toneTimes[n] -
                                           window.__cost.keys[window.__cost.keys.length - 1],
                                    count), () => NaN);
      return due;
    };
    await sleep(3000);
    const rested = await toneAfter('c');
    const awake = await toneAfter('Escape');
    const toneDue = (ms) => (Number.isNaN(ms) ? 'none due (the audio never ran)' : `${ms.toFixed(1)} ms`);
    console.log(`web page in ${engine}, key to tone: ${toneDue(rested)} after silence, ` +
                `${toneDue(awake)} after a tone`);

    await page.close();
    return { fill, bare };
  } finally {
    await browser.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }
}

// The floor: the bare canvas in a browser of its own, showing the page's changes as they come
// (a lag later), measured over the page's seconds a lag later while measuring() measures the
// page; gives both. Both pages are asked as often: the page for its changes, the bare canvas to
// show them.
async function besideBareCanvas(engine, canvasSize, page, measuring) {
  const lagMs = 1000;
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'chroma80-bench-browser-'));
  const browser = await launch(engine, userDataDir);
  let mirroring = true;
  let mirrored = Promise.resolve();
  try {
    const bare = await browser.newPage();
    await bare.setViewport({ width: 800, height: 480 });
    await bare.evaluateOnNewDocument(installCounter);
    const barePath = path.join(userDataDir, 'bare.html');
    fs.writeFileSync(barePath, bareCanvasPage(...canvasSize));
    await bare.goto('file://' + barePath);
    await bare.keyboard.press('z');
    await page.evaluate(() => {
      window.__cost.log = [];
      window.__cost.logging = true;
    });
    mirrored = (async () => {
      while (mirroring) {
        const frames = await page.evaluate(() => window.__cost.log.splice(0));
        await bare.evaluate((changes, lag) => window.replay(changes, lag), frames, lagMs);
        await sleep(250);
      }
    })();
    await sleep(3000);  // the bare canvas's tone sounds out and its audio closes
    const bareClient = engine === 'chromium' ? await bare.createCDPSession() : null;
    if (bareClient) await bareClient.send('Performance.enable');
    // The bare canvas's seconds begin the lag later, so that it shows the changes of the page's
    // seconds: the fill's frames grow busier as blinking cells gather.
    const bareMeasured = sleep(lagMs).then(() => measure(
        `a bare canvas in ${engine}, ${canvasSize.join('x')}, the page's changes ${lagMs} ms later`,
        bare, bareClient, browser.process().pid));
    return [await measuring(), await bareMeasured];
  } finally {
    mirroring = false;
    await mirrored.catch(() => {});
    await page.evaluate(() => {
      window.__cost.logging = false;
      window.__cost.log = [];
    }).catch(() => {});
    await browser.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }
}

// The page's random fill beside the bare canvas, each in a fresh browser of its own, at once.
async function compare(engine) {
  const rounds = Number(process.env.CHROMA80_BENCH_ROUNDS || 1);
  const ratios = [];
  for (let round = 0; round < rounds; ++round) {
    // A round whose page did not answer is told and left out of the median.
    const measured = await bench(engine).catch((error) => {
      console.log(`web page in ${engine}, round ${round + 1} not measured: ${error.message}`);
      return null;
    });
    if (!measured) continue;
    const { fill, bare } = measured;
    ratios.push(fill.share / bare.share);
    console.log(`web page in ${engine}, random fill against the bare canvas: ` +
                `${(fill.share / bare.share).toFixed(2)}x the processor time, ` +
                `${fill.processes} processes against ${bare.processes}`);
  }
  if (ratios.length > 1) {
    ratios.sort((a, b) => a - b);
    console.log(`web page in ${engine}, median of ${ratios.length}: ` +
                `${ratios[Math.floor(ratios.length / 2)].toFixed(2)}x the bare canvas ` +
                `(rounds ${ratios[0].toFixed(2)} to ${ratios[ratios.length - 1].toFixed(2)})`);
  }
}

(async () => {
  if (chromiumPath) await compare('chromium');
  else console.log('web page: no chromium-headless-shell, not measured there');
  if (firefoxPath) await compare('firefox');
  else console.log('web page: no firefox-esr, not measured there');
})().catch((error) => {
  console.log('web page bench failed: ' + (error.stack || error));
  process.exit(1);
});

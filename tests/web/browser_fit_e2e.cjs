// The web page's fit at phone sizes in Debian's chromium-headless-shell: at 844x390 and 390x844
// CSS pixels, at 1, 2 and 3 device pixels a CSS pixel, the crosshatch on the screen (a screenshot,
// in device pixels) has all 40 vertical and 25 horizontal lines, each as thick as its twins; the
// picture fills the width where the cells allow; below 720x400 device pixels it is shown at 1:1
// and the page pans over it (scrolled to the far corner, the last lines are there).
//   node browser_fit_e2e.cjs PAGE.html [BROWSER]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { decodePng } = require('./png.cjs');

const [htmlPath, browserArgument] = process.argv.slice(2);
if (!htmlPath || !fs.existsSync(htmlPath)) {
  console.log('FAIL: no page at ' + htmlPath + ' (make web builds it)');
  process.exit(1);
}
const pageUrl = 'file://' + path.resolve(htmlPath);

let failures = 0;
function check(ok, what, why) {
  console.log((ok ? 'ok: ' : 'FAIL: ') + what + (ok || !why ? '' : ': ' + why));
  if (!ok) failures += 1;
}

// The crosshatch's lines in a box of an image (rgb, three bytes a pixel), as runs { start,
// length } from the box's corner: vertical lines are the columns lit light grey in every row from
// the first lit row to the last; horizontal lines the rows with more than half of the lit span lit
// (the crosses' arms and the hyphens). Runs that touch the box's edge may be cut off there and are
// left out where `whole` is asked for.
function crosshatchLines(image, left, top, width, height, whole = false) {
  const lit = (x, y) => {
    const i = ((top + y) * image.width + left + x) * 3;
    return image.rgb[i] === 0xaa && image.rgb[i + 1] === 0xaa && image.rgb[i + 2] === 0xaa;
  };
  let first = height, last = -1, leftmost = width, rightmost = -1;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if (!lit(x, y)) continue;
      first = Math.min(first, y); last = Math.max(last, y);
      leftmost = Math.min(leftmost, x); rightmost = Math.max(rightmost, x);
    }
  }
  const columns = new Array(width).fill(last >= 0);
  const rows = new Array(height).fill(false);
  for (let y = Math.max(first, 0); y <= last; ++y) {
    let count = 0;
    for (let x = 0; x < width; ++x) {
      const on = lit(x, y);
      count += on;
      columns[x] = columns[x] && on;
    }
    rows[y] = 2 * count > rightmost - leftmost + 1;
  }
  const runs = (flags) => {
    const found = [];
    flags.forEach((on, i) => {
      if (on && (i === 0 || !flags[i - 1])) found.push({ start: i, length: 0 });
      if (on) found[found.length - 1].length += 1;
    });
    return found.filter((run) => !whole || (run.start > 0 && run.start + run.length < flags.length));
  };
  return { vertical: runs(columns), horizontal: runs(rows) };
}

const lengthsOf = (runs) => [...new Set(runs.map((run) => run.length))];

function describeLines(lines) {
  return `${lines.vertical.length} vertical lines ${lengthsOf(lines.vertical).join('/')} px, ` +
         `${lines.horizontal.length} horizontal ${lengthsOf(lines.horizontal).join('/')} px`;
}

function evenLines(lines) {
  return lines.vertical.length === 40 && lines.horizontal.length === 25 &&
         lengthsOf(lines.vertical).length === 1 && lengthsOf(lines.horizontal).length === 1;
}

async function crosshatchAt(browser, width, height, ratio) {
  const what = `${width}x${height} at ${ratio} device pixels a CSS pixel`;
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  await page.setViewport({ width, height, deviceScaleFactor: ratio });
  await page.goto(pageUrl);
  await page.keyboard.press('x');
  // The crosshatch is drawn once the canvas holds light grey lines from its first row of cells.
  const drawn = await page.waitForFunction(() => {
    const canvas = document.getElementById('screen');
    if (!canvas.dataset.cells) return false;
    const [x, y, cellWidth] = canvas.dataset.cells.split(',').map(Number);
    const pixel = canvas.getContext('2d').getImageData(x, y, 9 * cellWidth, 1).data;
    return pixel.some((value, i) => i % 4 === 0 && value === 0xaa);
  }, { polling: 50, timeout: 20000 }).then(() => true, () => false);
  check(drawn, `${what}: the crosshatch on the canvas`);
  const fit = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const box = canvas.getBoundingClientRect();
    return {
      canvas: [canvas.width, canvas.height],
      cells: canvas.dataset.cells.split(',').map(Number),
      pans: canvas.dataset.pans === 'yes',
      cssBox: [box.width, box.height],
      area: [Math.round(document.documentElement.clientWidth * devicePixelRatio),
             Math.round((innerHeight - document.getElementById('bar').offsetHeight) *
                        devicePixelRatio)],
      scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
    };
  });
  const [cellsX, cellsY, cellWidth, cellHeight] = fit.cells;
  const belowOneToOne = fit.area[0] < 720 || fit.area[1] < 400;
  check(fit.pans === belowOneToOne, `${what}: pans only below 720x400 device pixels`,
        JSON.stringify(fit));
  check(Math.abs(fit.cssBox[0] * ratio - fit.canvas[0]) < 0.01 &&
        Math.abs(fit.cssBox[1] * ratio - fit.canvas[1]) < 0.01,
        `${what}: one canvas pixel a device pixel`, JSON.stringify(fit));
  if (fit.pans) {
    check(fit.canvas[0] === 720 && fit.canvas[1] === 400 && cellWidth === 9 && cellHeight === 16 &&
          fit.scroll[0] * ratio >= 720 && fit.scroll[1] * ratio >= 400,
          `${what}: the picture at 1:1, the page scrolls over all of it`, JSON.stringify(fit));
  } else {
    // As wide as the cells allow: one pixel more a cell would not fit across, or its height not.
    const wider = cellWidth + 1;
    const fills = 80 * wider > fit.canvas[0] ||
                  25 * Math.round(wider * 16 / 9) > fit.canvas[1];
    check(fills && fit.canvas[0] === fit.area[0],
          `${what}: the picture fills the width the cells allow (${80 * cellWidth} of ` +
          `${fit.canvas[0]} device pixels, ${cellWidth}x${cellHeight} a cell)`, JSON.stringify(fit));
  }
  // What the screen shows, in device pixels: scrolled to the start and, when panning, to the end.
  const shot = decodePng(await page.screenshot({ type: 'png' }));
  const visible = [Math.min(fit.canvas[0], shot.width), Math.min(fit.canvas[1], fit.area[1])];
  if (!fit.pans) {
    const lines = crosshatchLines(shot, cellsX, cellsY, 80 * cellWidth, 25 * cellHeight);
    check(evenLines(lines), `${what}: on the screen, ${describeLines(lines)}`);
  } else {
    // Scrolled to the start and to the far corner: every line seen whole in one view or the other.
    const start = crosshatchLines(shot, 0, 0, visible[0], visible[1], true);
    await page.evaluate(() => window.scrollTo(1e6, 1e6));
    const offset = await page.evaluate(() => [Math.round(scrollX * devicePixelRatio),
                                              Math.round(scrollY * devicePixelRatio)]);
    const end = crosshatchLines(decodePng(await page.screenshot({ type: 'png' })), 0, 0,
                                visible[0], visible[1], true);
    const seen = (first, second, shift) =>
        new Set([...first.map((run) => run.start), ...second.map((run) => run.start + shift)]);
    const vertical = seen(start.vertical, end.vertical, offset[0]);
    const horizontal = seen(start.horizontal, end.horizontal, offset[1]);
    const even = lengthsOf([...start.vertical, ...end.vertical]).length === 1 &&
                 lengthsOf([...start.horizontal, ...end.horizontal]).length === 1;
    check(even && vertical.size === 40 && horizontal.size === 25,
          `${what}: panned over, ${vertical.size} vertical and ${horizontal.size} ` +
          'horizontal lines, each as thick as its twins',
          `start: ${describeLines(start)}; end: ${describeLines(end)}; scrolled ${offset}`);
  }
  check(problems.length === 0, `${what}: no console error`, problems.join('; '));
  await page.close();
}

(async () => {
  const candidates = [browserArgument, process.env.CHROMA80_BROWSER,
                      '/usr/bin/chromium-headless-shell',
                      '/usr/lib/chromium/chromium-headless-shell', '/usr/bin/chromium'];
  const executablePath = candidates.find((candidate) => candidate && fs.existsSync(candidate));
  if (!executablePath) {
    console.log('FAIL: no browser: install Debian\'s chromium-headless-shell');
    process.exit(1);
  }
  const args = ['--disable-background-networking', '--disable-component-update', '--no-first-run',
                '--hide-scrollbars'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'chroma80-fit-'));
  const browser = await puppeteer.launch({ executablePath, args, userDataDir });
  try {
    for (const [width, height] of [[844, 390], [390, 844]]) {
      for (const ratio of [1, 2, 3]) await crosshatchAt(browser, width, height, ratio);
    }
  } finally {
    await browser.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'all fit checks passed' : failures + ' fit checks failed');
  process.exit(failures === 0 ? 0 : 1);
})().catch((error) => {
  console.log('FAIL: ' + (error.stack || error));
  process.exit(1);
});

// The browser build's figures beside the native start-up, in one run (docs/performance.md, "In
// the browser"):
//
//   node bench/web_bench.mjs WEB_DIR NATIVE_BIN_DIR [LOADS]
//
// For each program: the gzipped size of its .wasm and .js; over LOADS fresh loads (default 9)
// in headless Chromium, the time from navigation to the first frame put into the canvas, and the
// main thread's busy time per frame over two seconds (120 frames) of the running loop, with the
// picture still, with the ships turning (Right held) and with the backdrop stepping (Up held:
// every row changes every frame), beside a page that only counts animation frames; the native
// program's time from its start to its exit after its first frame on the headless driver.
// Prints medians (and the range) as a Markdown table. Needs what the web tests need
// (scripts/setup) and both builds (scripts/web build, scripts/test).
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import {launch, serve, waitFrames} from '../tests/web/browser.mjs';

const [webDir, binDir, loadsText = '9'] = process.argv.slice(2);
if (!webDir || !binDir) {
  console.error('usage: node bench/web_bench.mjs WEB_DIR NATIVE_BIN_DIR [LOADS]');
  process.exit(2);
}
const loads = Number(loadsText);
const programs = ['orvane', 'orvane2'];
const framesMeasured = 120;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}
const range = (values) => `${Math.min(...values).toFixed(2)} to ${Math.max(...values).toFixed(2)}`;

function gzippedKiB(program) {
  const bytes = ['wasm', 'js'].map(
      (kind) => zlib.gzipSync(fs.readFileSync(path.join(webDir, `${program}.${kind}`)), {level: 9})
                    .length);
  return {wasm: bytes[0] / 1024, js: bytes[1] / 1024, total: (bytes[0] + bytes[1]) / 1024};
}

// One load: milliseconds from navigation to the first frame, and the main thread's busy
// milliseconds per frame once the loop runs.
async function load(browser, origin, program) {
  const page = await browser.newPage();
  await page.setViewport({width: 800, height: 600});
  // The moment the page counts its first frame, on the page's own clock (0: navigation start).
  await page.evaluateOnNewDocument(() => {
    let frames = 0;
    Object.defineProperty(window, 'orvaneFrames', {
      get: () => frames,
      set: (value) => {
        if (frames === 0 && value === 1) window.firstFrameAt = performance.now();
        frames = value;
      },
    });
  });
  await page.goto(`${origin}/${program}.html`);
  await page.waitForFunction(() => window.firstFrameAt !== undefined);
  const firstFrame = await page.evaluate(() => window.firstFrameAt);
  await waitFrames(page, 30);  // past start-up's one-off work
  const busy = {still: await busyPerFrame(page)};
  // Right turns the ships: the rows they cover change every frame. Up steps the backdrop: every
  // row of every frame changes, the most a frame can cost.
  for (const [name, key] of [['turning', 'ArrowRight'], ['backdrop', 'ArrowUp']]) {
    await page.keyboard.down(key);
    await waitFrames(page, 2);
    busy[name] = await busyPerFrame(page);
    await page.keyboard.up(key);
  }
  await page.close();
  return {firstFrame, busy};
}

// The main thread's busy milliseconds per frame over the next frames (Chromium's TaskDuration:
// the program, the page's script and the browser's own work for the page, such as painting).
// The bench waits on its own clock: polling the page would add to what is measured.
async function busyPerFrame(page) {
  const before = await page.metrics();
  const framesBefore = await page.evaluate(() => window.orvaneFrames);
  await new Promise((resolve) => setTimeout(resolve, framesMeasured * 1000 / 60));
  const after = await page.metrics();
  const frames = (await page.evaluate(() => window.orvaneFrames)) - framesBefore;
  return ((after.TaskDuration - before.TaskDuration) * 1000) / frames;
}

// The same measure for a page that only counts animation frames: the browser's own cost of a
// frame, which every animated page pays.
async function emptyLoop(browser) {
  const page = await browser.newPage();
  await page.setContent(`<script>
    window.orvaneFrames = 0;
    requestAnimationFrame(function frame() {
      window.orvaneFrames++;
      requestAnimationFrame(frame);
    });
  </script>`);
  await waitFrames(page, 30);
  const busy = await busyPerFrame(page);
  await page.close();
  return busy;
}

// Milliseconds from spawning the native program to its exit, on the headless driver with a key
// script that ends it at its first pass: start-up, the first frame flipped, and the end.
const quitScript = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-bench-')), 'quit.keys');
fs.writeFileSync(quitScript, 'hold 1 ESC\n');
function nativeFirstFrame(program) {
  const started = performance.now();
  const run = spawnSync(path.join(binDir, program), [], {
    env: {...process.env, ORVANE_VIDEO: 'headless', ORVANE_KEYS: quitScript},
    stdio: 'ignore',
  });
  const elapsed = performance.now() - started;
  if (run.status !== 0) throw new Error(`${program} ended with status ${run.status}`);
  return elapsed;
}

const server = await serve({'/': webDir});
const chrome = await launch();
const rows = [];
const empty = [];
try {
  for (let i = 0; i < loads; ++i) empty.push(await emptyLoop(chrome.browser));
  for (const program of programs) {
    const size = gzippedKiB(program);
    const firstFrames = [];
    const busy = {still: [], turning: [], backdrop: []};
    const native = [];
    for (let i = 0; i < loads; ++i) {
      const measured = await load(chrome.browser, server.origin, program);
      firstFrames.push(measured.firstFrame);
      for (const name in busy) busy[name].push(measured.busy[name]);
      native.push(nativeFirstFrame(program));
    }
    rows.push({program, size, firstFrames, busy, native});
  }
} finally {
  await chrome.close();
  server.close();
  fs.rmSync(path.dirname(quitScript), {recursive: true, force: true});
}

const ms = (values, digits) => `${median(values).toFixed(digits)} ms (${range(values)})`;
console.log(`${loads} loads of each program, ${new Date().toISOString()}\n`);
console.log(`A page that only counts animation frames: ${ms(empty, 2)} of main thread a frame.\n`);
console.log('| Program | gzipped .wasm + .js | navigation to first frame | native start, first ' +
            'frame and exit | main thread per frame: still | turning | backdrop stepping |');
console.log('|---|---|---|---|---|---|---|');
for (const r of rows) {
  console.log(`| ${r.program} | ${r.size.total.toFixed(1)} KiB (${r.size.wasm.toFixed(1)} + ` +
              `${r.size.js.toFixed(1)}) | ${ms(r.firstFrames, 0)} | ${ms(r.native, 2)} | ` +
              `${ms(r.busy.still, 2)} | ${ms(r.busy.turning, 2)} | ${ms(r.busy.backdrop, 2)} |`);
}

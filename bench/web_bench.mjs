// The browser build's figures beside the native start-up, in one run (docs/performance.md, "In
// the browser"):
//
//   node bench/web_bench.mjs WEB_DIR NATIVE_BIN_DIR [LOADS]
//
// For each program: the gzipped size of its .wasm and .js; over LOADS fresh loads (default 9)
// in headless Chromium, the time from navigation to the first frame put into the canvas, and the
// main thread's busy time per frame over 120 frames of the running loop, with the picture still,
// with the ships turning (Right held) and with the backdrop stepping (Up held: every row changes
// every frame); the native program's
// time from its start to its first flip on the headless driver (the trace's first Flip line).
// Prints medians (and the range) as a Markdown table. Needs what the web tests need
// (scripts/setup) and both builds (scripts/web build, scripts/test).
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {launch, open, serve, waitFrames} from '../tests/web/browser.mjs';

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
      (kind) => zlib.gzipSync(fs.readFileSync(path.join(webDir, `${program}.${kind}`)), {level: 9}).length);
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
async function busyPerFrame(page) {
  const before = await page.metrics();
  const framesBefore = await page.evaluate(() => window.orvaneFrames);
  await waitFrames(page, framesMeasured);
  const after = await page.metrics();
  const frames = (await page.evaluate(() => window.orvaneFrames)) - framesBefore;
  return ((after.TaskDuration - before.TaskDuration) * 1000) / frames;
}

// Milliseconds from spawning the native program to its trace's first flip.
function nativeFirstFlip(program) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(path.join(binDir, program), [], {
      env: {...process.env, ORVANE_VIDEO: 'headless', ORVANE_TRACE: '-'},
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let seen = '';
    child.stderr.on('data', (chunk) => {
      seen += chunk;
      if (seen.includes('.Flip(')) {
        resolve(performance.now() - started);
        child.kill();
      }
    });
    child.on('error', reject);
    child.on('exit', () => reject(new Error(`${program} ended before its first flip`)));
  });
}

const server = await serve({'/': webDir});
const chrome = await launch();
const rows = [];
try {
  for (const program of programs) {
    const size = gzippedKiB(program);
    const firstFrames = [];
    const busy = {still: [], turning: [], backdrop: []};
    const native = [];
    for (let i = 0; i < loads; ++i) {
      const measured = await load(chrome.browser, server.origin, program);
      firstFrames.push(measured.firstFrame);
      for (const name in busy) busy[name].push(measured.busy[name]);
      native.push(await nativeFirstFlip(program));
    }
    rows.push({program, size, firstFrames, busy, native});
  }
} finally {
  await chrome.close();
  server.close();
}

const ms = (values, digits) => `${median(values).toFixed(digits)} ms (${range(values)})`;
console.log(`${loads} loads of each program, ${new Date().toISOString()}\n`);
console.log('| Program | gzipped .wasm + .js | navigation to first frame | native start to first ' +
            'flip | main thread per frame: still | turning | backdrop stepping |');
console.log('|---|---|---|---|---|---|---|');
for (const r of rows) {
  console.log(`| ${r.program} | ${r.size.total.toFixed(1)} KiB (${r.size.wasm.toFixed(1)} + ` +
              `${r.size.js.toFixed(1)}) | ${ms(r.firstFrames, 0)} | ${ms(r.native, 2)} | ` +
              `${ms(r.busy.still, 2)} | ${ms(r.busy.turning, 2)} | ${ms(r.busy.backdrop, 2)} |`);
}

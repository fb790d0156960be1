// The browser build in headless Chromium, against the native programs on the headless driver.
//
//   node web_test.mjs GROUP
//
// GROUP: snaps (every snap of a key script equals the native one, pixel for pixel), keys (real
// key events by physical position, as the keyboard service reads them), end (Escape, and
// failpoints taking the native route) or environment (bad query values are refused).
// Environment: ORVANE_WEB_DIR (the pages), ORVANE_BIN_DIR (the native programs),
// ORVANE_SOURCE_DIR, ORVANE_TEST_OUTPUT (where the pictures of a failed comparison are kept).
// Exit: 0 passed, 1 failed, 77 skipped (chromium or puppeteer-core missing; the reason is printed).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {framesPresented, launch, missingTool, open, runNative, serve, waitForEnd, waitFrames}
    from './browser.mjs';
import {dataUrlBytes, decodePng} from './png.mjs';

const webDir = process.env.ORVANE_WEB_DIR;
const binDir = process.env.ORVANE_BIN_DIR;
const sourceDir = process.env.ORVANE_SOURCE_DIR;
const outputDir = process.env.ORVANE_TEST_OUTPUT ?? os.tmpdir();

// Each case gets a folder under work/cases/, served at /cases/ beside the pages: a key script
// there is fetched by the page and read by the native program alike (run from work/).
let work;
function caseFolder(name) {
  const folder = path.join(work, 'cases', name);
  fs.mkdirSync(folder, {recursive: true});
  return folder;
}
function writeScript(name, text) {
  fs.writeFileSync(path.join(caseFolder(name), 'script.keys'), text);
  return `cases/${name}/script.keys`;
}

let server;
let browser;
const url = (page, query = '') => `${server.origin}/${page}${query}`;

// What a page said on standard error with the program's name in front, as the page shows it.
async function pageMessages(page) {
  return page.$$eval('#messages > div', (lines) => lines.map((line) => line.textContent));
}

// The canvas's own pixels, as a PNG.
async function canvasPicture(page) {
  return dataUrlBytes(await page.evaluate(
      () => document.getElementById('display').toDataURL('image/png')));
}

// The trace lines among what the page wrote to the console.
function traceOf(lines, program) {
  return lines.filter((line) => !line.startsWith(`${program}: `));
}

// ---------------------------------------------------------------------------------- snaps

// A snap named shown.png after the last hold is the frame shown at the end: the canvas, which
// the page updates row by row, must show it too.
const snapCases = [
  {name: 'orvane2_pictures', program: 'orvane2', file: 'docs/pictures/orvane2.keys'},
  {name: 'orvane_pictures', program: 'orvane', file: 'docs/pictures/orvane.keys'},
  {name: 'zoomed_out_to_half', program: 'orvane',
   keys: 'hold 50 O\nhold 1 LEFT\nsnap a.png\nhold 1 ESC\nsnap shown.png\n'},
  {name: 'backdrop_after_1000_up', program: 'orvane2',
   keys: 'hold 1000 UP\nhold 1\nsnap a.png\nhold 1 ESC\n'},
  {name: 'zoomed_past_1', program: 'orvane2',
   keys: 'hold 92 O\nhold 91 I\nsnap a.png\nhold 1 ESC\n'},
  {name: 'snaps_after_the_last_hold', program: 'orvane2',
   keys: 'hold 3 RIGHT\nhold 2 UP\nhold 1 ESC LEFT\nsnap a.png\nsnap shown.png\n'},
];

// Compares two decoded pictures; on a difference both are kept in the output folder.
function expectSamePicture(caseName, snap, browserBytes, nativeBytes) {
  const ours = decodePng(browserBytes);
  const theirs = decodePng(nativeBytes);
  let wrong = ours.width === theirs.width && ours.height === theirs.height ? 0 : Infinity;
  if (wrong === 0) {
    for (let i = 0; i < ours.rgb.length; ++i) wrong += ours.rgb[i] !== theirs.rgb[i] ? 1 : 0;
  }
  if (wrong === 0) return;
  const saved = path.join(outputDir, `web-snaps-${caseName}`);
  fs.mkdirSync(saved, {recursive: true});
  fs.writeFileSync(path.join(saved, `browser-${snap}`), browserBytes);
  fs.writeFileSync(path.join(saved, `native-${snap}`), nativeBytes);
  assert.fail(`${snap}: ${ours.width}x${ours.height} in the browser, ${theirs.width}x` +
              `${theirs.height} natively, ${wrong} colour values differ; both kept in ${saved}`);
}

async function snapCase(c) {
  const text = c.keys ?? fs.readFileSync(path.join(sourceDir, c.file), 'utf8');
  const script = writeScript(c.name, text);
  const native = runNative(binDir, c.program, work, {ORVANE_KEYS: script});
  assert.equal(native.status, 0, native.stderr.join('\n'));
  const {page} = await open(browser, url(`${c.program}.html`, `?keys=${script}`));
  assert.equal(await waitForEnd(page), 0);
  const snaps = await page.evaluate(() => window.orvaneSnaps);
  const canvas = await canvasPicture(page);
  await page.close();
  const nativeSnaps = fs.readdirSync(caseFolder(c.name)).filter((f) => f.endsWith('.png')).sort();
  assert.deepEqual(Object.keys(snaps).sort(), nativeSnaps);
  for (const snap of nativeSnaps) {
    expectSamePicture(c.name, snap, dataUrlBytes(snaps[snap]),
                      fs.readFileSync(path.join(caseFolder(c.name), snap)));
  }
  if (nativeSnaps.includes('shown.png')) {
    expectSamePicture(`${c.name}-canvas`, 'shown.png', canvas,
                      fs.readFileSync(path.join(caseFolder(c.name), 'shown.png')));
  }
}

// ---------------------------------------------------------------------------------- keys

// The passes of a trace: the frame sprite 0 shows (its surface's number less the primary, the
// back buffer and the first frame's) and the backdrop filled at the end of the pass.
function passesOf(trace) {
  const passes = [];
  for (const line of trace) {
    if (line.startsWith('DirectInputDevice.GetDeviceStateKeyboard()')) passes.push({});
    const pass = passes.at(-1);
    if (!pass) continue;
    const blit = line.match(/^DirectDrawSurface7#2\.Blt\(\(\d+, \d+, \d+, \d+\), #(\d+),/);
    if (blit && pass.frame === undefined) pass.frame = Number(blit[1]) - 3;
    const fill = line.match(/^DirectDrawSurface7#2\.BltColorFill\(\(0, 0, 640, 480\), (-?\d+)\)/);
    if (fill) pass.fill = Number(fill[1]);
  }
  return passes.filter((p) => p.frame !== undefined && p.fill !== undefined);
}

// How many passes in a row changed `what` by one (steps) and how many passes came after them
// (still); checks that nothing changed it before or after.
function stepsOf(passes, what, first) {
  const values = passes.map((p) => p[what]);
  const start = values.findIndex((v) => v !== first);
  if (start < 0) return {steps: 0, still: values.length};
  let steps = 0;
  while (start + steps < values.length && values[start + steps] === first + steps + 1) ++steps;
  const after = values.slice(start + steps);
  assert.deepEqual(after, Array(after.length).fill(first + steps),
                   `${what} after its steps: ${values.join(' ')}`);
  return {steps, still: after.length};
}

async function heldKeysTurnAndStep() {
  const {page, lines} = await open(browser, url('orvane2.html', '?trace=1'));
  await waitFrames(page, 3);
  for (const key of ['ArrowRight', 'ArrowUp']) {
    await page.keyboard.down(key);
    await waitFrames(page, 6);
    await page.keyboard.up(key);
    await waitFrames(page, 4);
  }
  await page.close();
  const passes = passesOf(traceOf(lines, 'orvane2'));
  const turned = stepsOf(passes, 'frame', 0);
  assert.ok(turned.steps >= 5 && turned.still >= 3,
            `Right held over 6 frames: ${turned.steps} turns, then ${turned.still} passes still`);
  const stepped = stepsOf(passes, 'fill', 0);
  assert.ok(stepped.steps >= 5 && stepped.still >= 3,
            `Up held over 6 frames: ${stepped.steps} steps, then ${stepped.still} passes still`);
  // Right was let go before Up went down: no pass turned and stepped.
  const bothAt = passes.findIndex((p, i) => i > 0 && p.frame !== passes[i - 1].frame &&
                                            p.fill !== passes[i - 1].fill);
  assert.equal(bothAt, -1, 'a pass saw Right and Up down together');
}

// Key events sent inside one animation frame: all of them reach the keyboard before its next
// poll, which sees only the state they leave.
const oneFrameCases = [
  {name: 'pressed and released', events: ['keydown', 'keyup'], seen: false},
  {name: 'pressed', events: ['keydown'], seen: true},
];

async function keysWithinOneFrame(c) {
  const {page, lines} = await open(browser, url('orvane2.html', '?trace=1'));
  await waitFrames(page, 3);
  await page.evaluate((events) => new Promise((resolve) => requestAnimationFrame(() => {
    for (const type of events) window.dispatchEvent(new KeyboardEvent(type, {code: 'ArrowRight'}));
    resolve();
  })), c.events);
  await waitFrames(page, 4);
  await page.close();
  const {steps} = stepsOf(passesOf(traceOf(lines, 'orvane2')), 'frame', 0);
  assert.equal(steps > 0, c.seen, `${c.name} within one frame: turned ${steps} times`);
}

async function focusLostReleasesKeys() {
  const {page, lines} = await open(browser, url('orvane2.html', '?trace=1'));
  await waitFrames(page, 3);
  await page.keyboard.down('ArrowRight');
  await waitFrames(page, 4);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await waitFrames(page, 6);
  const passes = passesOf(traceOf(lines, 'orvane2'));
  await page.keyboard.up('ArrowRight');
  await page.close();
  // The ship stands still after its turns, though Right was never let go.
  const turned = stepsOf(passes, 'frame', 0);
  assert.ok(turned.steps >= 3 && turned.still >= 4,
            `${turned.steps} turns, then ${turned.still} passes still after the focus was lost`);
}

// Another tab in front: the page is hidden and loses the focus. The loop pauses (no animation
// frames), and the keys that were down are let go, though no key-up came.
async function anotherTabInFront() {
  const {page, lines} = await open(browser, url('orvane2.html', '?trace=1'));
  await waitFrames(page, 3);
  await page.keyboard.down('ArrowRight');
  await waitFrames(page, 4);
  const other = await browser.newPage();
  await other.bringToFront();
  const hiddenAt = await framesPresented(page);
  await new Promise((resolve) => setTimeout(resolve, 500));
  const whileHidden = (await framesPresented(page)) - hiddenAt;
  await page.bringToFront();
  await waitFrames(page, 6);
  const passes = passesOf(traceOf(lines, 'orvane2'));
  await page.keyboard.up('ArrowRight');
  await other.close();
  await page.close();
  assert.ok(whileHidden <= 1, `${whileHidden} frames presented while hidden`);
  const turned = stepsOf(passes, 'frame', 0);
  assert.ok(turned.steps >= 3 && turned.still >= 5,
            `${turned.steps} turns, then ${turned.still} passes still after the page came back`);
}

async function scrollKeysStayWithTheProgram() {
  const {page} = await open(browser, url('orvane2.html'));
  await waitFrames(page, 2);
  // A listener added after the page's own sees what it did with each key.
  await page.evaluate(() => {
    window.prevented = {};
    addEventListener('keydown', (e) => { window.prevented[e.code] = e.defaultPrevented; });
  });
  for (const key of ['ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'Space', 'KeyO']) {
    await page.keyboard.down(key);
    await page.keyboard.up(key);
  }
  const prevented = await page.evaluate(() => window.prevented);
  await page.close();
  assert.deepEqual(prevented, {ArrowDown: true, ArrowUp: true, ArrowLeft: true, ArrowRight: true,
                               Space: true, KeyO: false});
}

// ---------------------------------------------------------------------------------- end

async function escapeEndsWithTheLastFrameShown() {
  // Natively, the frame shown when the program ends (a snap after the last hold).
  const script = writeScript('escape', 'hold 1 ESC\nsnap last.png\n');
  const native = runNative(binDir, 'orvane', work, {ORVANE_KEYS: script});
  assert.equal(native.status, 0, native.stderr.join('\n'));

  const {page} = await open(browser, url('orvane.html'));
  await waitFrames(page, 3);
  await page.keyboard.down('Escape');
  const status = await waitForEnd(page);
  await page.keyboard.up('Escape');
  assert.equal(status, 0);
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'Orvane ended with status 0');
  assert.deepEqual(await pageMessages(page), []);
  const shown = await canvasPicture(page);
  await page.close();
  expectSamePicture('escape', 'last.png', shown,
                    fs.readFileSync(path.join(caseFolder('escape'), 'last.png')));
}

// The same failpoint in the browser and natively: the same trace line for line, the same
// messages and the same exit status.
const failpointCases = [
  {name: 'flip_fails_and_is_handled', program: 'orvane2', failpoints: 'DirectDrawSurface7.Flip@3',
   status: 1},
  {name: 'keyboard_poll_fails', program: 'orvane',
   failpoints: 'DirectInputDevice.GetDeviceStateKeyboard@2', status: 1},
  {name: 'release_fails_twice_and_is_reported', program: 'orvane2',
   failpoints: 'DirectDraw7.RestoreDisplayMode@1+', keys: 'hold 1 ESC\n', status: 2},
  {name: 'start_fails', program: 'orvane2', failpoints: 'DirectDraw7.SetDisplayMode@1', status: 1},
];

async function failpointCase(c) {
  const variables = {ORVANE_FAILPOINTS: c.failpoints,
                     ORVANE_TRACE: path.join(work, `${c.name}.trace`)};
  let query = `?trace=1&failpoints=${encodeURIComponent(c.failpoints)}`;
  if (c.keys) {
    variables.ORVANE_KEYS = writeScript(c.name, c.keys);
    query += `&keys=${variables.ORVANE_KEYS}`;
  }
  const native = runNative(binDir, c.program, work, variables);
  assert.equal(native.status, c.status, native.stderr.join('\n'));
  const nativeTrace = fs.readFileSync(variables.ORVANE_TRACE, 'utf8').split('\n').filter((l) => l);

  const {page, lines} = await open(browser, url(`${c.program}.html`, query));
  assert.equal(await waitForEnd(page), c.status);
  assert.deepEqual(await pageMessages(page), native.stderr);
  await page.close();
  assert.deepEqual(traceOf(lines, c.program), nativeTrace);
}

// ---------------------------------------------------------------------------------- environment

// A bad value: the one line the program says (natively, with the variable that carries it), shown
// on the page, status 2, and no frame drawn.
const environmentCases = [
  {name: 'unknown_failpoint', query: '?failpoints=Nope.Op@1',
   native: {ORVANE_FAILPOINTS: 'Nope.Op@1'}},
  {name: 'failpoint_without_number', query: '?failpoints=DirectDrawSurface7.Flip',
   native: {ORVANE_FAILPOINTS: 'DirectDrawSurface7.Flip'}},
  {name: 'missing_key_script', query: '?keys=cases/none.keys',
   native: {ORVANE_KEYS: 'cases/none.keys'}},
  {name: 'empty_key_script_name', query: '?keys=', native: {ORVANE_KEYS: ''}},
  {name: 'key_script_with_a_bad_key', script: 'hold 2 RIGHT\nhold 1 FOO\n'},
  {name: 'key_script_snap_in_a_missing_folder', script: 'hold 1\nsnap nowhere/a.png\n'},
  {name: 'trace_not_0_or_1', query: '?trace=yes',
   line: 'orvane2: ORVANE_TRACE: page parameter trace="yes" is not 0 or 1 ' +
         '(1: the trace goes to the console)'},
  {name: 'unknown_parameter', query: '?key=a.keys',
   line: 'orvane2: page parameter "key" is unknown; use keys, trace or failpoints'},
  {name: 'parameter_twice', query: '?trace=1&trace=1',
   line: 'orvane2: page parameter trace is given 2 times; give it once'},
];

async function environmentCase(c) {
  let {query, line} = c;
  let variables = c.native;
  if (c.script) {
    const script = writeScript(c.name, c.script);
    query = `?keys=${script}`;
    variables = {ORVANE_KEYS: script};
  }
  if (variables) {
    const native = runNative(binDir, 'orvane2', work, variables);
    assert.equal(native.status, 2);
    assert.equal(native.stderr.length, 1, native.stderr.join('\n'));
    line = native.stderr[0];
  }
  const {page} = await open(browser, url('orvane2.html', query));
  assert.equal(await waitForEnd(page), 2);
  assert.deepEqual(await pageMessages(page), [line]);
  assert.equal(await framesPresented(page), 0);
  assert.equal(await page.$eval('#display', (canvas) => canvas.hidden), true);
  await page.close();
}

// ---------------------------------------------------------------------------------- running

const groups = {
  snaps: snapCases.map((c) => [c.name, () => snapCase(c)]),
  keys: [
    ['held_keys_turn_and_step', heldKeysTurnAndStep],
    ...oneFrameCases.map((c) => [`${c.name.replaceAll(' ', '_')}_within_one_frame`,
                                 () => keysWithinOneFrame(c)]),
    ['focus_lost_releases_keys', focusLostReleasesKeys],
    ['another_tab_in_front_pauses_and_lets_keys_go', anotherTabInFront],
    ['scroll_keys_stay_with_the_program', scrollKeysStayWithTheProgram],
  ],
  end: [
    ['escape_ends_with_the_last_frame_shown', escapeEndsWithTheLastFrameShown],
    ...failpointCases.map((c) => [c.name, () => failpointCase(c)]),
  ],
  environment: environmentCases.map((c) => [c.name, () => environmentCase(c)]),
};

const group = groups[process.argv[2]];
if (!group || !webDir || !binDir || !sourceDir) {
  console.error(`usage: ORVANE_WEB_DIR=... ORVANE_BIN_DIR=... ORVANE_SOURCE_DIR=... ` +
                `node web_test.mjs ${Object.keys(groups).join('|')}`);
  process.exit(2);
}
const missing = await missingTool();
if (missing) {
  console.log(`SKIP: ${missing}`);
  process.exit(77);
}
for (const page of ['orvane.html', 'orvane2.html']) {
  if (!fs.existsSync(path.join(webDir, page))) {
    console.error(`FAIL: ${path.join(webDir, page)} is missing: the web build did not run`);
    process.exit(1);
  }
}

work = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-web-'));
server = await serve({'/cases/': path.join(work, 'cases'), '/': webDir});
const chrome = await launch();
browser = chrome.browser;
let failed = 0;
try {
  for (const [name, run] of group) {
    try {
      await run();
      console.log(`ok ${name}`);
    } catch (error) {
      ++failed;
      console.log(`FAIL ${name}: ${error.message}`);
    }
  }
} finally {
  await chrome.close();
  server.close();
  fs.rmSync(work, {recursive: true, force: true});
}
console.log(`${group.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);

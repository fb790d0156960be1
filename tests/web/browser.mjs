// What the web tests and the browser benchmark share: a static server on the loopback address,
// headless Chromium driven by puppeteer-core, a page of a program with what it says gathered,
// and a native run of the same program on the headless driver.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

export const chromium = '/usr/bin/chromium';

// Why the browser tests cannot run here, or null: 77 is CTest's skip status.
export async function missingTool() {
  if (!fs.existsSync(chromium)) return 'chromium is not installed (scripts/setup installs it)';
  try {
    await import('puppeteer-core');
  } catch {
    return 'puppeteer-core is not installed in tests/web (scripts/setup runs npm ci there)';
  }
  return null;
}

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Serves each folder under its prefix ("/" last) on 127.0.0.1, on a free port.
export async function serve(folders) {
  const server = http.createServer((request, response) => {
    const wanted = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    const prefix = Object.keys(folders).find((p) => wanted.startsWith(p));
    const file = path.join(folders[prefix], wanted.slice(prefix.length));
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {'Content-Type': types[path.extname(file)] ?? 'text/plain'});
      response.end(bytes);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close()};
}

// Headless Chromium that tries no connection of its own (this machine has no network).
export async function launch() {
  const {default: puppeteer} = await import('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// Opens a page; `lines` collects what the program writes (standard error, the trace), in order.
export async function open(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({width: 800, height: 600});
  const lines = [];
  const errors = [];
  page.on('console', (message) => lines.push(message.text()));
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  return {page, lines, errors};
}

export async function framesPresented(page) {
  return page.evaluate(() => window.orvaneFrames ?? 0);
}

// Waits until `count` more frames than now have been presented.
export async function waitFrames(page, count) {
  const target = (await framesPresented(page)) + count;
  await page.waitForFunction((n) => window.orvaneFrames >= n, {polling: 'raf'}, target);
}

// Waits for the program's end and returns its exit status.
export async function waitForEnd(page, timeout = 60000) {
  await page.waitForFunction(() => document.body.dataset.status !== undefined, {timeout});
  return Number(await page.evaluate(() => document.body.dataset.status));
}

// Runs a native program on the headless driver in `folder` with extra variables.
export function runNative(binDir, program, folder, variables) {
  const run = spawnSync(path.join(binDir, program), [], {
    cwd: folder,
    env: {...process.env, ORVANE_VIDEO: 'headless', ...variables},
    encoding: 'utf8',
    timeout: 60000,
  });
  if (run.error) throw run.error;
  return {status: run.status, stderr: run.stderr.split('\n').filter((line) => line !== '')};
}

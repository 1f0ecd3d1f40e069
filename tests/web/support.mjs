// What the page's tests and benchmark share: the site served by a static file server on the
// loopback, and Debian's Chromium driven by playwright-core (never a browser download), started
// headless with a fresh profile and without the background traffic that a closed network refuses.

import {spawn} from 'node:child_process';
import {createRequire} from 'node:module';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import net from 'node:net';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = process.env.RECIPE_SITE || path.join(root, 'build-web/site');
export const cases = path.join(root, 'tests/cases');
const require = createRequire(path.join(root, 'web/package.json'));
const {chromium} = require('playwright-core');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// python3's file server: any static host will do, this one sends .wasm with its type.
export async function serve(folder = site) {
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1',
                                   '--directory', folder], {stdio: 'ignore'});
  const url = `http://127.0.0.1:${port}/`;
  for (let tries = 0; tries < 100; ++tries) {
    try {
      const response = await fetch(url);
      if (response.ok) break;
    } catch (error) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  return {url, close: () => server.kill()};
}

export async function launch() {
  const profile = mkdtempSync(path.join(tmpdir(), 'recipe-chromium-'));
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--no-first-run', '--disable-quic', '--disable-gpu'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
    acceptDownloads: true,
    viewport: {width: 640, height: 480},
  });
  return {
    context,
    profile,
    close: async () => {
      await context.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}

// A page of the site with its form shown.
export async function openPage(context, url) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector('#CMDLoadRecipes');
  return page;
}

// The box's parts once it is open, and closes it.
export async function takeBox(page) {
  await page.waitForSelector('#box[open]');
  const box = await page.evaluate(() => ({
    title: document.getElementById('box-title').textContent,
    text: document.getElementById('box-text').textContent,
    severity: document.getElementById('box-icon').className.replace('icon ', ''),
  }));
  await page.click('#box-ok');
  return box;
}

// Does what starts a run (GO! clicked, unless told otherwise) and waits until it has ended; then
// the box, if the run showed one, and closes it.
export async function run(page, start = () => page.click('#CMDLoadRecipes')) {
  const ended = await page.evaluate(() => recipePage.runsEnded());
  await start();
  await page.waitForFunction((before) => recipePage.runsEnded() > before, ended);
  return (await page.locator('#box[open]').count()) > 0 ? takeBox(page) : null;
}

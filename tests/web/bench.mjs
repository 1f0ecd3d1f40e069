// The page's figures in headless Chromium (make bench-web): the size of the module's .js and .wasm
// gzip-compressed, the time from navigation to the form shown, a large mixed file converted in the
// worker (GO! to the closing box, the longest wait of a timer on the page's thread meanwhile, the
// memory of the whole browser), and the longest frame while a million names and a million log lines
// scroll. Usage: node bench.mjs FOLDER (with item_pch.txt and recipe_client.txt) [NATIVE], where
// NATIVE is the native web_bench, run once before each of the page's runs, so that both are timed
// on the machine as it is at that moment: over the system's files, as the desktop's run on one
// thread goes, and over the page's file system in memory, which leaves the engine alone.

import {execFileSync} from 'node:child_process';
import {readFileSync, readdirSync} from 'node:fs';
import path from 'node:path';
import {gzipSync} from 'node:zlib';

import {launch, openPage, run, serve, site} from './support.mjs';

const folder = process.argv[2];
const native = process.argv[3];
const nativeTimes = {files: [], memory: []};
function runNative() {
  if (!native) return;
  for (const [kind, times] of Object.entries(nativeTimes)) {
    const out = execFileSync(native, ['run', folder, kind, '1'], {encoding: 'utf8'});
    times.push(Number(/^(\d+) ms/.exec(out)[1]));
  }
}
const runs = Number(process.env.RECIPE_BENCH_RUNS || 3);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Proportional set size of every process of this browser (its profile folder in the command
// line), in MiB: shared pages counted once.
function browserMemory(profile) {
  let kib = 0;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      if (!command.includes(profile)) continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'latin1');
      kib += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    } catch (error) {
      // The process ended meanwhile.
    }
  }
  return kib / 1024;
}

const gzip = (file) => gzipSync(readFileSync(path.join(site, file)), {level: 9}).length;
const js = gzip('recipe-converter.js');
const wasm = gzip('recipe-converter.wasm');
console.log(`size: recipe-converter.js ${(js / 1024).toFixed(1)} KiB + .wasm ` +
            `${(wasm / 1024).toFixed(1)} KiB = ${((js + wasm) / 1024).toFixed(1)} KiB gzip-compressed`);

const server = await serve();
const browser = await launch();
const profile = browser.profile;

const starts = [];
for (let i = 0; i < 5; ++i) {
  const page = await openPage(browser.context, server.url);
  await page.waitForFunction(() => recipePage.timings.formShown !== null);
  starts.push(await page.evaluate(() => recipePage.timings.formShown));
  await page.close();
}
console.log(`start (navigation to the form shown, module compiled): median ${median(starts).toFixed(0)} ms ` +
            `of ${starts.map((ms) => ms.toFixed(0)).join(', ')}`);

const page = await openPage(browser.context, server.url);
// Every task of the page's thread of 50 ms or more, as the browser reports them.
await page.evaluate(() => {
  window.benchLongTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.benchLongTasks.push(entry.duration);
  }).observe({type: 'longtask'});
});
await page.setInputFiles('#file-items', path.join(folder, 'item_pch.txt'));
await page.setInputFiles('#file-source', path.join(folder, 'recipe_client.txt'));
const times = [];
const pauses = [];
const peaks = [];
for (let i = 0; i < runs; ++i) {
  runNative();
  // A timer on the page's thread, every 10 ms, and how late it ever came.
  await page.evaluate(() => {
    window.benchPause = 0;
    let last = performance.now();
    window.benchTimer = setInterval(() => {
      const now = performance.now();
      window.benchPause = Math.max(window.benchPause, now - last);
      last = now;
    }, 10);
    document.getElementById('CMDLoadRecipes').addEventListener(
        'click', () => { window.benchGo = performance.now(); }, {once: true});
    new MutationObserver((changes, observer) => {
      if (document.getElementById('box').open) {
        window.benchBox = performance.now();
        observer.disconnect();
      }
    }).observe(document.getElementById('box'), {attributes: true});
  });
  let peak = 0;
  const sampler = setInterval(() => { peak = Math.max(peak, browserMemory(profile)); }, 250);
  const box = await run(page);
  clearInterval(sampler);
  peaks.push(Math.max(peak, browserMemory(profile)));
  const [go, shown, pause] = await page.evaluate(() => {
    clearInterval(window.benchTimer);
    return [window.benchGo, window.benchBox, window.benchPause];
  });
  times.push(shown - go);
  pauses.push(pause);
  console.log(`run ${i + 1}: GO! to the box ${(shown - go).toFixed(0)} ms, longest wait of the ` +
              `page's timer ${pause.toFixed(0)} ms, browser memory peak ${peaks[i].toFixed(0)} MiB, ` +
              `"${box.text.replace(/\n/g, ' ')}"`);
}
if (native) {
  for (const [kind, label] of [['files', "the system's files"], ['memory', "the page's file system"]]) {
    console.log(`native, one thread, ${label}, between the runs: ${nativeTimes[kind].join(', ')} ms; ` +
                `the page's median is ${(median(times) / median(nativeTimes[kind])).toFixed(2)} ` +
                `times the native median`);
  }
}
const longTasks = await page.evaluate(() => window.benchLongTasks);
console.log(`Chromium worker: median ${median(times).toFixed(0)} ms; longest wait of the page's ` +
            `timer ${Math.max(...pauses).toFixed(0)} ms; tasks of 50 ms or more on the page's ` +
            `thread: ${longTasks.length ? longTasks.map((ms) => ms.toFixed(0)).join(', ') : 'none'}; ` +
            `browser memory (proportional set size of all its processes) peak ` +
            `${peaks[0].toFixed(0)} MiB in the first run, ${Math.max(...peaks).toFixed(0)} MiB ` +
            `after ${runs} runs (the list holding every run's names)`);

// Scrolling the list (every name of the runs) and a log of a million lines, a frame a step.
async function longestFrame(selector, steps) {
  return page.evaluate(async ([selector, steps]) => {
    const box = document.querySelector(selector);
    let longest = 0;
    for (let i = 0; i <= steps; ++i) {
      const start = performance.now();
      box.scrollTop = (box.scrollHeight - box.clientHeight) * i / steps;
      box.dispatchEvent(new Event('scroll'));
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      longest = Math.max(longest, performance.now() - start);
    }
    return longest;
  }, [selector, steps]);
}
const names = await page.evaluate(() => recipePage.nameCount());
console.log(`list of ${names} names: longest frame while scrolling ${(await longestFrame('#LSTRecipes', 100)).toFixed(0)} ms`);
const logLines = 1000000;
const setLog = await page.evaluate((count) => {
  const start = performance.now();
  const lines = [];
  for (let i = 0; i < count; ++i) lines.push(`Line ${i + 1}: the recipe line could not be converted`);
  recipePage.setLog(lines.join('\r\n') + '\r\n');
  return performance.now() - start;
}, logLines);
console.log(`log of ${logLines} lines: shown in ${setLog.toFixed(0)} ms, longest frame while ` +
            `scrolling ${(await longestFrame('#Text1-box', 100)).toFixed(0)} ms`);
const whole = await page.evaluate(() => {
  const start = performance.now();
  const size = recipePage.logText().length;
  return [performance.now() - start, size];
});
console.log(`the whole log (${(whole[1] / 1048576).toFixed(1)} M characters) taken for select all ` +
            `and copy in ${whole[0].toFixed(0)} ms`);

await browser.close();
server.close();

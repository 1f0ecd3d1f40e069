// The page in headless Chromium, as a user drives it: files set through the file inputs, GO!, the
// box, the log, the list and the download compared with the golden cases byte for byte; typed text
// kept in the log across a failed run; Cancel on a large file; the keyboard's order and access
// keys; every control named in the accessibility tree; no request once the page has loaded; the
// double-byte table the page builds against the native build's decoding; Exit.

import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';

import {cases, launch, openPage, root, run, serve} from './support.mjs';

let server;
let browser;
const scratch = mkdtempSync(path.join(tmpdir(), 'recipe-page-'));

before(async () => {
  server = await serve();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(scratch, {recursive: true, force: true});
});

const read = (file) => (existsSync(file) ? readFileSync(file) : null);

// A line of an expected log, where {time} and {reason} stand for one or more characters.
function lineMatches(pattern, actual) {
  for (const hole of ['{time}', '{reason}']) {
    const at = pattern.indexOf(hole);
    if (at === -1) continue;
    if (actual.slice(0, at) !== pattern.slice(0, at)) return false;
    const rest = pattern.slice(at + hole.length);
    for (let end = at + 1; end <= actual.length; ++end) {
      if (/[\r\n]/.test(actual.slice(at, end))) break;
      if (lineMatches(rest, actual.slice(end))) return true;
    }
    return false;
  }
  return pattern === actual;
}

function assertLinesMatch(what, expected, actual) {
  const split = (text) => text.match(/[^\n]*\n|[^\n]+$/g) || [];
  const want = split(expected);
  const got = split(actual);
  for (let i = 0; i < Math.max(want.length, got.length); ++i) {
    assert.ok(want[i] !== undefined && got[i] !== undefined && lineMatches(want[i], got[i]),
              `${what} differs at line ${i + 1}:\n  expected ${JSON.stringify(want[i])}\n` +
              `  actual   ${JSON.stringify(got[i])}`);
  }
}

const kStyles = {error: 16, warning: 48, information: 64};
const inputs = {'item_pch.txt': '#file-items', 'recipe_client.txt': '#file-source'};

async function downloadBytes(page) {
  if (await page.locator('#download').isHidden()) return null;
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.equal(download.suggestedFilename(), await page.inputValue('#TXTDest'));
  const file = path.join(scratch, `download-${Date.now()}`);
  await download.saveAs(file);
  return readFileSync(file);
}

// Each case as one window would run it: its inputs picked, its runs in a row, what the page shows
// compared with what the case expects. The destination is never read in a browser: where the
// case's runs leave the old one, no download may be offered.
describe('golden cases through the page', () => {
  for (const name of readdirSync(cases).sort()) {
    test(name, async () => {
      const folder = path.join(cases, name);
      const codePage = (read(path.join(folder, 'code_page')) || 'UTF-8').toString().trim();
      const runs = Number((read(path.join(folder, 'runs')) || '1').toString().trim());
      const encoding = codePage === 'UTF-8' ? 'utf8' : 'latin1';
      const page = await openPage(browser.context, server.url);
      await page.selectOption('#code-page', codePage);
      // The log as the golden runner's view starts it: empty, or the case's text typed in.
      const before = read(path.join(folder, 'log_before.txt'));
      await page.fill('#Text1', before ? before.toString(encoding).replace(/\r\n/g, '\n') : '');
      for (const [file, input] of Object.entries(inputs)) {
        if (existsSync(path.join(folder, file))) await page.setInputFiles(input, path.join(folder, file));
      }
      const boxes = [];
      for (let round = 1; round <= runs; ++round) {
        const changes = path.join(folder, `run${round}`);
        if (round > 1 && existsSync(changes)) {
          for (const file of readdirSync(changes)) {
            const input = inputs[file.replace(/\.absent$/, '')];
            if (!input) continue;
            await page.setInputFiles(input, file.endsWith('.absent') ? [] : path.join(changes, file));
          }
        }
        const box = await run(page);
        if (box) boxes.push(box);
      }
      const expected = path.join(folder, 'expected');
      const wantBoxes = read(path.join(expected, 'boxes.txt')).toString(encoding);
      const gotBoxes = boxes.map((box) => `${kStyles[box.severity]}|${box.title}|` +
                                          `${box.text.replace(/\n/g, '\\n')}\n`).join('');
      assert.equal(gotBoxes, wantBoxes, 'boxes');
      assertLinesMatch('log', read(path.join(expected, 'log.txt')).toString(encoding),
                       await page.evaluate(() => recipePage.logText()));
      const names = await page.evaluate(() => recipePage.names());
      assert.equal(names.map((n) => `${n}\n`).join(''),
                   read(path.join(expected, 'names.txt')).toString(encoding), 'names');
      const want = read(path.join(expected, 'recipe.txt'));
      const old = read(path.join(folder, 'recipe.txt'));
      const got = await downloadBytes(page);
      if (got === null) {
        assert.ok(want === null || (old !== null && want.equals(old)), 'no download offered');
      } else {
        assert.ok(want !== null && got.equals(want), 'the download is the expected destination');
      }
      await page.close();
    });
  }
});

describe('the page', () => {
  const example = path.join(cases, 'worked_example');

  async function pickExample(page) {
    await page.setInputFiles('#file-items', path.join(example, 'item_pch.txt'));
    await page.setInputFiles('#file-source', path.join(example, 'recipe_client.txt'));
  }

  test('keeps typed text in the log across a failed run, and a run that finds the items replaces it',
       async () => {
         const page = await openPage(browser.context, server.url);
         await page.fill('#Text1', 'my notes\nsecond line');
         assert.deepEqual(await run(page),
                          {title: 'Error', text: 'DataFile not found.', severity: 'error'});
         assert.equal(await page.evaluate(() => recipePage.logText()), 'my notes\r\nsecond line');
         await page.locator('#Text1').press('End');
         await page.keyboard.type(' and more');
         await pickExample(page);
         await run(page);
         const log = await page.evaluate(() => recipePage.logText());
         assert.ok(log.startsWith('5 Items read.\r\n'), log);
         assert.ok(!log.includes('my notes'));
         await page.close();
       });

  test('never takes the destination for the source, whatever their names', async () => {
    const page = await openPage(browser.context, server.url);
    await pickExample(page);
    await page.fill('#TXTDest', 'recipe_client.txt');
    assert.equal((await run(page)).text, 'Converted 1 Recipes.');
    const got = await downloadBytes(page);
    assert.ok(got.equals(readFileSync(path.join(example, 'expected/recipe.txt'))));
    await page.close();
  });

  test('reads the picked files in parts, ahead of the run and as it goes, byte for byte', async () => {
    const page = await openPage(browser.context, server.url);
    await pickExample(page);
    const want = readFileSync(path.join(example, 'expected/recipe.txt'));
    // Parts of 16 bytes, all read ahead; then only the first 100 bytes ahead, the rest as read.
    for (const ahead of [1 << 30, 100]) {
      await page.workers()[0].evaluate((ahead) => { kRecipePart = 16; kRecipeAhead = ahead; }, ahead);
      assert.match((await run(page)).text, /^Converted \d Recipes\.$/);
      assert.ok((await downloadBytes(page)).equals(want), `${ahead} bytes ahead`);
    }
    await page.close();
  });

  test('tells two picked files of the same name apart by their boxes', async () => {
    const page = await openPage(browser.context, server.url);
    for (const [input, file] of [['#file-items', 'item_pch.txt'], ['#file-source', 'recipe_client.txt']]) {
      await page.setInputFiles(input, {name: 'same.txt', mimeType: 'text/plain',
                                       buffer: readFileSync(path.join(example, file))});
    }
    await page.fill('#TXTDest', 'same.txt');
    assert.equal((await run(page)).text, 'Converted 1 Recipes.');
    const log = await page.evaluate(() => recipePage.logText());
    assert.match(log, /^5 Items read\.\r\nFile opened: same\.txt \(167 bytes\)\r\n/);
    assert.ok((await downloadBytes(page)).equals(readFileSync(path.join(example, 'expected/recipe.txt'))));
    await page.close();
  });

  test('cancels a long run: no download, nothing listed, the log and the list kept, and the next ' +
       'run counts on', async () => {
    const line = readFileSync(path.join(example, 'recipe_client.txt'));
    const large = path.join(scratch, 'large_source.txt');
    writeFileSync(large, Buffer.concat(Array(1500000).fill(line)));
    const page = await openPage(browser.context, server.url);
    await pickExample(page);
    await run(page);
    const logBefore = await page.evaluate(() => recipePage.logText());
    const hidden = await page.locator('#download').textContent();
    await page.setInputFiles('#file-source', large);
    // Cancel is clicked the moment the progress shows: the run is then sure to be under way.
    await page.evaluate(() => {
      const progress = document.getElementById('progress');
      new MutationObserver((changes, observer) => {
        if (!progress.open) return;
        observer.disconnect();
        document.getElementById('progress-cancel').click();
      }).observe(progress, {attributes: true});
    });
    const box = await run(page, async () => {
      await page.click('#CMDLoadRecipes');
      // Busy at once, while the worker still reads the file ahead.
      assert.ok(await page.isDisabled('#CMDLoadRecipes'), 'GO! disabled');
    });
    assert.equal(box, null, 'no box');
    assert.equal(await page.locator('#progress[open]').count(), 0, 'the progress closed');
    const log = await page.evaluate(() => recipePage.logText());
    assert.ok(log.startsWith(logBefore), 'the log kept');
    assert.match(log.slice(logBefore.length), /^Conversion cancelled: \d\d:\d\d:\d\d\r\n$/);
    assert.equal(await page.evaluate(() => recipePage.nameCount()), 1, 'nothing added');
    assert.equal(await page.locator('#download').textContent(), hidden, 'no new download');
    // The next worker takes the list over: the count goes on from it.
    await page.setInputFiles('#file-source', path.join(example, 'recipe_client.txt'));
    assert.equal((await run(page)).text, 'Converted 2 Recipes.');
    assert.deepEqual(await page.evaluate(() => recipePage.names()),
                     ['craft_small_crate', 'craft_small_crate']);
    await page.close();
  });

  test('takes the keyboard in the window\'s tab order, and Alt+G and Alt+E', async () => {
    const page = await openPage(browser.context, server.url);
    const order = [];
    for (let i = 0; i < 12; ++i) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.id));
    }
    assert.deepEqual(order, ['Text1', 'TXTDataFile', 'CMDBrowseData', 'TXTSource', 'CMDBrowseC2',
                             'TXTDest', 'CMDBrowseC1', 'LSTRecipes', 'CMDLoadRecipes', 'CMDQuit',
                             'code-page', 'download-log']);
    assert.equal((await run(page, () => page.keyboard.press('Alt+g'))).text, 'DataFile not found.');
    await page.keyboard.press('Alt+e');
    await page.waitForSelector('#ended', {state: 'visible'});
    assert.equal(await page.locator('#window').count(), 0, 'the form is gone');
    await page.close();
  });

  test('takes files dropped on the boxes, and writes the destination back into the file picked ' +
       'for it, replacing it on the next run', async () => {
    const page = await browser.context.newPage();
    // The browser's save picker, answered as a user would: a file named picked.txt.
    await page.addInitScript(() => {
      window.writtenBack = [];
      window.showSaveFilePicker = async () => ({
        name: 'picked.txt',
        createWritable: async () => {
          let text = null;
          return {
            write: async (blob) => { text = await blob.text(); },
            close: async () => { window.writtenBack.push(text); },
          };
        },
      });
    });
    await page.goto(server.url);
    await page.waitForSelector('#CMDLoadRecipes');
    const drop = async (box, file) => {
      const bytes = [...readFileSync(file)];
      await page.evaluate(([box, name, bytes]) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(bytes)], name));
        document.getElementById(box).dispatchEvent(
            new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
      }, [box, path.basename(file), bytes]);
    };
    await drop('TXTDataFile', path.join(example, 'item_pch.txt'));
    await drop('TXTSource', path.join(example, 'recipe_client.txt'));
    await page.click('#CMDBrowseC1');
    await page.waitForFunction(() => document.getElementById('TXTDest').value === 'picked.txt');
    assert.equal((await run(page)).text, 'Converted 1 Recipes.');
    const want = readFileSync(path.join(example, 'expected/recipe.txt'), 'latin1');
    await page.waitForFunction(() => window.writtenBack.length === 1);
    assert.equal(await page.evaluate(() => window.writtenBack[0]), want);
    await drop('TXTSource', path.join(cases, 'two_runs/recipe_client.txt'));
    await run(page);
    await page.waitForFunction(() => window.writtenBack.length === 2);
    assert.equal(await page.evaluate(() => window.writtenBack[1]),
                 readFileSync(path.join(cases, 'two_runs/expected/recipe.txt'), 'latin1'));
    assert.equal(await page.textContent('#written'), 'Written to picked.txt.');
    await page.close();
  });

  test('edits a long log where it is shown, and select all copies the whole of it', async () => {
    const page = await openPage(browser.context, server.url);
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'],
                                           {origin: server.url});
    const lines = Array.from({length: 20000}, (_, i) => `line ${i + 1}`);
    // In pieces as a run's log comes, cut inside lines and between CR and LF.
    const whole = lines.join('\r\n');
    const pieces = [];
    for (let at = 0; at < whole.length; at += 7883) pieces.push(whole.slice(at, at + 7883));
    await page.evaluate((pieces) => recipePage.setLogPieces(pieces), pieces);
    // Only the lines around the box's view are in the text area.
    assert.ok((await page.inputValue('#Text1')).split('\n').length < 300);
    await page.evaluate(() => {
      const box = document.getElementById('Text1-box');
      box.scrollTop = 12000 * 16;
      box.dispatchEvent(new Event('scroll'));
    });
    await page.evaluate(() => {
      const area = document.getElementById('Text1');
      const at = area.value.indexOf('line 12001\n');
      area.focus();
      area.setSelectionRange(at, at);
    });
    await page.keyboard.type('typed ');
    await page.evaluate(() => {
      const box = document.getElementById('Text1-box');
      box.scrollTop = 0;
      box.dispatchEvent(new Event('scroll'));
    });
    lines[12000] = `typed ${lines[12000]}`;
    assert.equal(await page.evaluate(() => recipePage.logText()), lines.join('\r\n'));
    await page.focus('#Text1');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+c');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), lines.join('\n'));
    await page.close();
  });

  test('names every control in the accessibility tree', async () => {
    const page = await openPage(browser.context, server.url);
    const cdp = await browser.context.newCDPSession(page);
    const {nodes} = await cdp.send('Accessibility.getFullAXTree');
    const controls = nodes.filter((node) => !node.ignored &&
        ['textbox', 'button', 'combobox', 'listbox', 'link'].includes(node.role?.value));
    const named = Object.fromEntries(controls.map((node) => [node.name?.value ?? '', node.role.value]));
    for (const node of controls) assert.ok(node.name?.value, `a ${node.role.value} without a name`);
    assert.deepEqual(
        Object.fromEntries(Object.entries(named).filter(([, role]) => role !== 'link')), {
          'Status': 'textbox', 'Data File:': 'textbox', 'Browse for the item data file': 'button',
          'Source (C2)': 'textbox', 'Browse for the source recipe file': 'button',
          'Dest.(C1)': 'textbox', 'Browse for the destination recipe file': 'button',
          'Recipes Read': 'listbox', 'GO!': 'button', 'Exit': 'button', 'Code page': 'combobox',
          'Download the log': 'button',
        });
    await page.close();
  });

  test('sends no request once it has loaded, and shows the run (docs/screenshot-web.png)',
       async () => {
         const page = await openPage(browser.context, server.url);
         const requests = [];
         page.on('request', (request) => requests.push(request.url()));
         browser.context.on('request', (request) => requests.push(request.url()));
         await pickExample(page);
         await run(page);
         assert.deepEqual(requests, []);
         await page.screenshot({path: path.join(root, 'build-web/screenshot-web.png')});
         await page.close();
       });

  test('builds the CP949 table as the native build decodes, and converts in it', async () => {
    const native = process.env.RECIPE_CP949_TABLE;
    const page = await openPage(browser.context, server.url);
    if (native) {
      const want = new Uint32Array(new Uint8Array(readFileSync(native)).buffer);
      const got = await page.evaluate(async () => Array.from(await recipePage.buildTable('euc-kr')));
      let differences = 0;
      for (let i = 0; i < want.length; ++i) if (want[i] !== got[i]) ++differences;
      assert.equal(got.length, want.length);
      assert.equal(differences, 0, 'entries that differ from the native decoding');
    }
    // Item and recipe names in CP949, one of them of the extended range that EUC-KR lacks.
    const hangul = Buffer.from('c7d1b1db', 'hex');
    const made = Buffer.concat([Buffer.from('c1a6c0db', 'hex'), Buffer.from('8c63', 'hex')]);
    const swap = (bytes) => Buffer.from(bytes.toString('latin1')
        .replaceAll('oak_plank', hangul.toString('latin1'))
        .replaceAll('craft_small_crate', made.toString('latin1')), 'latin1');
    writeFileSync(path.join(scratch, 'item_pch.txt'), swap(readFileSync(path.join(example, 'item_pch.txt'))));
    writeFileSync(path.join(scratch, 'recipe_client.txt'),
                  swap(readFileSync(path.join(example, 'recipe_client.txt'))));
    await page.selectOption('#code-page', 'CP949');
    await page.setInputFiles('#file-items', path.join(scratch, 'item_pch.txt'));
    await page.setInputFiles('#file-source', path.join(scratch, 'recipe_client.txt'));
    assert.equal((await run(page)).text, 'Converted 1 Recipes.');
    assert.deepEqual(await page.evaluate(() => recipePage.names()), ['제작똠']);
    const want = swap(readFileSync(path.join(example, 'expected/recipe.txt')));
    assert.ok((await downloadBytes(page)).equals(want));
    // The worker keeps the table it was given: a second run converts the same without it.
    assert.equal((await run(page)).text, 'Converted 2 Recipes.');
    assert.ok((await downloadBytes(page)).equals(want));
    await page.close();
  });
});

// The converter's page: the desktop window's form, built from the layout the worker's module
// describes, and the view of the session that runs in that worker. The page never converts and
// never waits for a run: it hands GO! to the worker with the picked files, paints what the worker
// posts back (the log, the list, the progress, the closing box) and offers the destination, whose
// pieces come as blobs, as a download, and writes it into the file picked for it.
// Cancel ends the worker: the page keeps the log and the list, and starts a new worker for the
// next run.
'use strict';

(function () {
  const kNoChar = 0xFFFFFFFF;
  const kLineEnd = '\r\n';
  // Double-byte code pages, each from the browser's decoder of that label.
  const kDoubleBytePages = [{name: 'CP949', label: 'euc-kr'}];

  const $ = (id) => document.getElementById(id);
  const utf8 = new TextDecoder();

  let layout = null;
  let worker = null;
  let workerReady = false;
  let pendingRestore = false;

  // What a run needs and what it made.
  const picked = {items: null, source: null};
  let saveHandle = null;
  let running = false;
  let cancellable = true;
  let pieces = [];  // the destination's pieces so far, as blobs
  let logPieces = [];  // the log on its way from the worker
  let destination = null;  // the blob of a complete destination
  let destName = '';
  let offered = null;  // the blob the download link offers
  let downloadUrl = null;  // its address, once the link was touched
  const tables = new Map();
  const tablesSent = new Set();  // the tables the worker of now has been given
  const timings = {formShown: null};

  // The time of day as the engine writes it: HH:MM:SS, the browser's local time.
  function timeText() {
    const now = new Date();
    return [now.getHours(), now.getMinutes(), now.getSeconds()]
        .map((n) => String(n).padStart(2, '0')).join(':');
  }

  // ---------------------------------------------------------------------------------------------
  // A long text as the pieces it came in: a run's log arrives in pieces of a few megabytes, and
  // joining them into one string would hold the page's thread for tens of milliseconds. They are
  // joined only when the whole text is needed as one string (an edit, a copy of it all).
  class PieceText {
    constructor() { this.set(['']); }

    set(pieces) {
      this.pieces = pieces.filter((piece) => piece.length > 0);
      this.ends = [];
      let end = 0;
      for (const piece of this.pieces) this.ends.push(end += piece.length);
      this.length = end;
    }

    push(piece) {
      if (piece.length === 0) return;
      this.pieces.push(piece);
      this.ends.push(this.length += piece.length);
    }

    // The piece that holds offset `at` (below the length).
    pieceAt(at) {
      let low = 0;
      let high = this.ends.length - 1;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (this.ends[middle] > at) high = middle; else low = middle + 1;
      }
      return low;
    }

    charAt(at) {
      if (at < 0 || at >= this.length) return '';
      const k = this.pieceAt(at);
      return this.pieces[k][at - (this.ends[k] - this.pieces[k].length)];
    }

    slice(from, to) {
      if (from >= to) return '';
      let k = this.pieceAt(from);
      let text = '';
      for (; k < this.pieces.length && this.ends[k] - this.pieces[k].length < to; ++k) {
        const begin = this.ends[k] - this.pieces[k].length;
        text += this.pieces[k].slice(Math.max(0, from - begin), Math.min(to, this.ends[k]) - begin);
      }
      return text;
    }

    whole() {
      if (this.pieces.length > 1) this.set([this.pieces.join('')]);
      return this.pieces.length ? this.pieces[0] : '';
    }
  }

  // ---------------------------------------------------------------------------------------------
  // The status log: the whole text in memory as the session has it (lines ending in CR LF), with
  // where each line starts; only the lines on screen (and a margin) are in the text area, which
  // scrolls with its box. Edits go back into the text when the lines shown change and whenever the
  // whole text is needed; select all and copy take the whole text.
  class LogBox {
    constructor(box, area, spacer) {
      this.box = box;
      this.area = area;
      this.spacer = spacer;
      this.text = new PieceText();
      this.starts = Uint32Array.of(0);
      this.first = -1;
      this.last = -1;
      this.dirty = false;
      // Whether the text is still what the worker last set, which it keeps a copy of.
      this.asSet = false;
      this.allSelected = false;
      this.parked = null;  // the caret's place while its lines are off screen
      this.lineHeight = 16;
      box.addEventListener('scroll', () => this.render());
      area.addEventListener('mousedown', () => { this.parked = null; });
      area.addEventListener('input', () => {
        if (this.allSelected) {
          // What replaced the whole selection is the whole text now.
          this.allSelected = false;
          this.setText(area.value, true);
          return;
        }
        this.dirty = true;
      });
      area.addEventListener('keydown', (event) => {
        this.unpark(event);
        if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'a') {
          event.preventDefault();
          area.select();
          this.allSelected = true;
        }
      });
      const forget = () => {
        if (this.allSelected &&
            !(area.selectionStart === 0 && area.selectionEnd === area.value.length)) {
          this.allSelected = false;
        }
      };
      area.addEventListener('keyup', forget);
      area.addEventListener('mouseup', forget);
      area.addEventListener('blur', () => { this.allSelected = false; });
      const copyAll = (event, cut) => {
        if (!this.allSelected) return;
        event.preventDefault();
        event.clipboardData.setData('text/plain', this.wholeText('\n'));
        if (cut && !area.readOnly) this.setText('', true);
      };
      area.addEventListener('copy', (event) => copyAll(event, false));
      area.addEventListener('cut', (event) => copyAll(event, true));
      new ResizeObserver(() => this.render(true)).observe(box);
    }

    lineCount() { return this.starts.length; }

    // True while the text is what the worker last set: the worker then takes its own copy, and
    // tens of megabytes need not be copied to it at GO!.
    unchangedSinceSet() { return this.asSet && !this.dirty; }

    // Where the text of line k ends: at its CR LF, or the end of the text.
    lineEnd(k) {
      if (k + 1 >= this.lineCount()) return this.text.length;
      const end = this.starts[k + 1] - 1;
      return this.text.charAt(end - 1) === '\r' ? end - 1 : end;
    }

    // Puts the text area's lines back into the whole text.
    commit() {
      if (!this.dirty) return;
      this.dirty = false;
      this.asSet = false;
      const from = this.starts[this.first];
      const to = this.lineEnd(this.last - 1);
      const whole = this.text.whole();
      this.text.set([whole.slice(0, from) + this.area.value.replace(/\n/g, kLineEnd) +
                     whole.slice(to)]);
      this.index();
    }

    index() {
      const starts = [0];
      const text = this.text.whole();
      for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) {
        starts.push(at + 1);
      }
      this.setStarts(Uint32Array.from(starts));
    }

    setStarts(starts) {
      this.starts = starts;
      this.spacer.style.height = `${starts.length * this.lineHeight + 4}px`;
    }

    // The text as the session and the download take it, lines ending in CR LF, or as a copy
    // takes it.
    wholeText(lineEnd = kLineEnd) {
      this.commit();
      const text = this.text.whole();
      return lineEnd === kLineEnd ? text : text.replace(/\r\n/g, lineEnd);
    }

    // The same text as its pieces, for what takes pieces as well (a blob, the worker).
    pieces() {
      this.commit();
      return this.text.pieces.slice();
    }

    // Text typed or set: its lines end in CR LF from here on.
    setText(text, keepFocus = false) {
      this.dirty = false;
      this.asSet = false;
      this.text.set([text.replace(/\r?\n/g, kLineEnd)]);
      this.index();
      this.rerender(keepFocus);
    }

    // The session's text in its pieces, with where each line starts.
    setLines(pieces, starts) {
      this.dirty = false;
      this.asSet = true;
      this.text.set(pieces);
      this.setStarts(starts);
      this.rerender(false);
    }

    rerender(keepFocus) {
      this.first = this.last = -1;
      this.parked = null;
      this.render(true);
      if (keepFocus) {
        const end = this.area.value.length;
        this.area.setSelectionRange(end, end);
      }
    }

    append(lines) {
      this.commit();
      this.asSet = false;
      const base = this.text.length;
      this.text.push(lines);
      const added = [];
      for (let at = lines.indexOf('\n'); at !== -1; at = lines.indexOf('\n', at + 1)) {
        added.push(base + at + 1);
      }
      const starts = new Uint32Array(this.starts.length + added.length);
      starts.set(this.starts);
      starts.set(added, this.starts.length);
      this.setStarts(starts);
      this.rerender(false);
    }

    // Where an offset of the text area is in the text: its line and its column.
    caretAt(offset) {
      const before = this.area.value.slice(0, offset);
      const newline = before.lastIndexOf('\n');
      let lines = 0;
      for (let at = before.indexOf('\n'); at !== -1; at = before.indexOf('\n', at + 1)) ++lines;
      return {line: this.first + lines, column: offset - newline - 1};
    }

    // The offset in the text area of a line and column of the text shown.
    offsetOf(caret) {
      let offset = 0;
      for (let k = this.first; k < caret.line; ++k) offset += this.lineEnd(k) - this.starts[k] + 1;
      return offset + Math.min(caret.column, this.lineEnd(caret.line) - this.starts[caret.line]);
    }

    // Shows the lines around the box's scroll position. A caret in the text area stays where it
    // is in the text: its lines are shown too when they are near, and otherwise it waits off
    // screen until the next key brings its lines back.
    render(force = false) {
      const visible = Math.ceil(this.box.clientHeight / this.lineHeight) + 1;
      const top = Math.floor(this.box.scrollTop / this.lineHeight);
      const margin = 60;
      const count = this.lineCount();
      if (!force && this.first >= 0) {
        const inside = (top - this.first >= 10 || this.first === 0) &&
            (this.last - (top + visible) >= 10 || this.last === count);
        if (inside) return;
      }
      const focused = document.activeElement === this.area;
      if (focused && this.first >= 0 && !this.parked) {
        this.parked = [this.caretAt(this.area.selectionStart), this.caretAt(this.area.selectionEnd)];
      }
      this.commit();
      let first = Math.max(0, top - margin);
      let last = Math.min(count, top + visible + margin);
      const caret = focused ? this.parked : null;
      if (caret) {
        const low = Math.min(caret[0].line, caret[1].line);
        const high = Math.max(caret[0].line, caret[1].line);
        if (low >= first - 500 && high < last + 500 && high - low < 2000) {
          first = Math.min(first, low);
          last = Math.max(last, high + 1);
        }
      }
      const from = this.starts[first];
      const to = this.lineEnd(last - 1);
      this.first = first;
      this.last = last;
      this.area.value = this.text.slice(from, to).replace(/\r\n/g, '\n');
      this.area.style.top = `${first * this.lineHeight}px`;
      this.area.style.height = `${(last - first) * this.lineHeight + 4}px`;
      if (caret && caret[0].line >= first && caret[1].line < last) {
        this.area.setSelectionRange(this.offsetOf(caret[0]), this.offsetOf(caret[1]));
        this.parked = null;
      } else if (!caret) {
        this.parked = null;
      }
    }

    // A key while the caret waits off screen: its lines come back first.
    unpark(event) {
      if (!this.parked || ['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) return;
      this.box.scrollTop = Math.max(0, this.parked[0].line - 2) * this.lineHeight;
      this.render(true);
    }

    scrollToEnd() { this.box.scrollTop = this.box.scrollHeight; this.render(true); }
  }

  // ---------------------------------------------------------------------------------------------
  // The list of converted recipes, across runs: the names as the worker sent them (UTF-8, one a
  // line), indexed by where each starts; only the rows on screen are decoded and drawn.
  class RecipeList {
    constructor(box, rows) {
      this.box = box;
      this.rows = rows;
      this.chunks = [];  // {bytes, starts, first}
      this.count = 0;
      this.active = -1;
      this.rowHeight = 16;
      box.addEventListener('scroll', () => this.render());
      box.addEventListener('keydown', (event) => this.onKey(event));
      box.addEventListener('click', (event) => {
        const row = event.target.closest('[role="option"]');
        if (row) this.select(Number(row.dataset.index));
      });
      new ResizeObserver(() => this.render()).observe(box);
    }

    append(buffer, startsBuffer) {
      const bytes = new Uint8Array(buffer);
      const starts = new Uint32Array(startsBuffer);
      if (starts.length === 0) return;
      this.chunks.push({bytes, starts, first: this.count});
      this.count += starts.length;
      this.rows.style.height = `${this.count * this.rowHeight}px`;
      this.render();
    }

    clear() {
      this.chunks = [];
      this.count = 0;
      this.active = -1;
      this.rows.style.height = '0px';
      this.render();
    }

    name(index) {
      let low = 0;
      let high = this.chunks.length - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (this.chunks[middle].first <= index) low = middle; else high = middle - 1;
      }
      const chunk = this.chunks[low];
      const at = index - chunk.first;
      const start = chunk.starts[at];
      const end = at + 1 < chunk.starts.length ? chunk.starts[at + 1] - 1 : chunk.bytes.length - 1;
      return utf8.decode(chunk.bytes.subarray(start, end));
    }

    render() {
      const top = Math.floor(this.box.scrollTop / this.rowHeight);
      const visible = Math.ceil(this.box.clientHeight / this.rowHeight) + 1;
      const first = Math.max(0, top - 2);
      const last = Math.min(this.count, top + visible + 2);
      const shown = [];
      for (let index = first; index < last; ++index) {
        const row = document.createElement('div');
        row.setAttribute('role', 'option');
        row.id = `recipe-${index}`;
        row.dataset.index = String(index);
        row.style.top = `${index * this.rowHeight}px`;
        row.setAttribute('aria-setsize', String(this.count));
        row.setAttribute('aria-posinset', String(index + 1));
        row.setAttribute('aria-selected', index === this.active ? 'true' : 'false');
        row.textContent = this.name(index);
        shown.push(row);
      }
      this.rows.replaceChildren(...shown);
      if (this.active >= first && this.active < last) {
        this.box.setAttribute('aria-activedescendant', `recipe-${this.active}`);
      } else {
        this.box.removeAttribute('aria-activedescendant');
      }
    }

    select(index) {
      if (this.count === 0) return;
      this.active = Math.max(0, Math.min(this.count - 1, index));
      const top = this.active * this.rowHeight;
      if (top < this.box.scrollTop) this.box.scrollTop = top;
      const bottom = top + this.rowHeight - this.box.clientHeight;
      if (bottom > this.box.scrollTop) this.box.scrollTop = bottom;
      this.render();
    }

    onKey(event) {
      const page = Math.max(1, Math.floor(this.box.clientHeight / this.rowHeight) - 1);
      const moves = {
        ArrowDown: this.active + 1, ArrowUp: this.active - 1, PageDown: this.active + page,
        PageUp: this.active - page, Home: 0, End: this.count - 1,
      };
      if (!(event.key in moves)) return;
      event.preventDefault();
      this.select(moves[event.key]);
    }
  }

  let log = null;
  let list = null;
  const boxes = {};

  // ---------------------------------------------------------------------------------------------
  // The form, from the worker's description of the window's layout.
  function buildForm(description) {
    layout = description;
    const px = (twips) => `${twips / description.twipsPerPixel}px`;
    const form = $('form');
    form.style.width = px(description.width);
    form.style.height = px(description.height);
    $('caption').textContent = description.caption;
    document.title = description.caption;
    const controls = [...description.controls].sort((a, b) => a.tabIndex - b.tabIndex);
    for (const control of controls) {
      let element;
      if (control.kind === 'label') {
        element = document.createElement('label');
        element.textContent = control.text;
        element.htmlFor = control.labelFor;
      } else if (control.kind === 'path') {
        element = document.createElement('input');
        element.type = 'text';
        element.value = control.text;
        element.spellcheck = false;
        element.autocomplete = 'off';
      } else if (control.kind === 'button') {
        element = document.createElement('button');
        element.type = 'button';
        const key = control.text.indexOf('&');
        if (key >= 0) {
          const letter = control.text[key + 1];
          element.append(control.text.slice(0, key));
          const u = document.createElement('u');
          u.textContent = letter;
          element.append(u, control.text.slice(key + 2));
          element.setAttribute('aria-keyshortcuts', `Alt+${letter.toUpperCase()}`);
          element.dataset.accessKey = letter.toLowerCase();
        } else {
          element.textContent = control.text;
        }
        if (control.accessibleName) element.setAttribute('aria-label', control.accessibleName);
      } else if (control.kind === 'log') {
        element = document.createElement('div');
        element.className = 'log';
        const spacer = document.createElement('div');
        spacer.className = 'log-spacer';
        const area = document.createElement('textarea');
        area.id = control.name;
        area.wrap = 'off';
        area.spellcheck = false;
        element.append(spacer, area);
        element.dataset.text = control.text;
      } else {
        element = document.createElement('div');
        element.className = 'list';
        element.tabIndex = 0;
        element.setAttribute('role', 'listbox');
        const rows = document.createElement('div');
        rows.className = 'list-rows';
        element.append(rows);
      }
      if (control.kind !== 'log') element.id = control.name;
      else element.id = `${control.name}-box`;
      element.style.left = px(control.left);
      element.style.top = px(control.top);
      element.style.width = px(control.width);
      if (control.kind !== 'label') element.style.height = px(control.height);
      form.append(element);
    }
    // The labels name their controls; the list takes its name from its label.
    $('LSTRecipes').setAttribute('aria-labelledby', 'Label5');
    const logArea = $('Text1');
    log = new LogBox($('Text1-box'), logArea, logArea.previousElementSibling);
    log.setText(logArea.parentElement.dataset.text);
    list = new RecipeList($('LSTRecipes'), $('LSTRecipes').firstElementChild);
    boxes.items = $('TXTDataFile');
    boxes.source = $('TXTSource');
    boxes.dest = $('TXTDest');
    $('progress-title').textContent = description.productTitle;
    $('progress-text').textContent = description.progressText;
    $('progress-cancel').textContent = description.cancelText;

    const select = $('code-page');
    for (const name of [...description.codePages, ...kDoubleBytePages.map((page) => page.name)]) {
      select.append(new Option(name, name));
    }
    select.value = 'UTF-8';
    select.addEventListener('change', () => prepareTable(select.value));

    wireForm(description);
    $('loading').hidden = true;
    $('tools').hidden = false;
    $('window').setAttribute('aria-busy', 'false');
    timings.formShown = performance.now();
  }

  function wireForm(description) {
    const pickers = {
      CMDBrowseData: ['items', $('file-items')],
      CMDBrowseC2: ['source', $('file-source')],
    };
    for (const [button, [role, input]] of Object.entries(pickers)) {
      input.title = description.browse[button];
      $(button).addEventListener('click', () => input.click());
      input.addEventListener('change', () => {
        // No file chosen: the box names no picked file any more.
        if (input.files.length > 0) takeInput(role, input.files[0]); else picked[role] = null;
        input.value = '';
      });
    }
    $('file-dest').title = description.browse.CMDBrowseC1;
    $('CMDBrowseC1').addEventListener('click', browseDestination);
    $('file-dest').addEventListener('change', () => {
      const input = $('file-dest');
      // Only the name is taken: the destination's old bytes are never read.
      if (input.files.length > 0) { saveHandle = null; boxes.dest.value = input.files[0].name; }
      input.value = '';
    });
    for (const [role, box] of Object.entries(boxes)) {
      box.addEventListener('dragover', (event) => {
        if ([...event.dataTransfer.types].includes('Files')) {
          event.preventDefault();
          box.classList.add('dropping');
        }
      });
      box.addEventListener('dragleave', () => box.classList.remove('dropping'));
      box.addEventListener('drop', (event) => {
        event.preventDefault();
        box.classList.remove('dropping');
        const file = event.dataTransfer.files[0];
        if (!file) return;
        if (role === 'dest') { saveHandle = null; box.value = file.name; }
        else takeInput(role, file);
      });
    }
    $('CMDLoadRecipes').addEventListener('click', go);
    $('CMDQuit').addEventListener('click', exit);
    $('progress-cancel').addEventListener('click', cancel);
    $('progress').addEventListener('cancel', (event) => { event.preventDefault(); cancel(); });
    $('box-ok').addEventListener('click', () => $('box').close());
    $('download-log').addEventListener('click', downloadLog);
    for (const type of ['focus', 'pointerdown', 'click']) {
      $('download').addEventListener(type, offerDownload);
    }
    document.addEventListener('keydown', (event) => {
      if (!event.altKey || event.ctrlKey || event.metaKey) return;
      const button = document.querySelector(`[data-access-key="${event.key.toLowerCase()}"]`);
      if (!button || document.querySelector('dialog[open]')) return;
      event.preventDefault();
      button.focus();
      button.click();
    });
  }

  function takeInput(role, file) {
    picked[role] = file;
    boxes[role].value = file.name;
  }

  async function browseDestination() {
    if (typeof window.showSaveFilePicker !== 'function') {
      $('file-dest').click();
      return;
    }
    try {
      saveHandle = await window.showSaveFilePicker({
        suggestedName: boxes.dest.value || 'recipe.txt',
        types: [{description: 'Text files', accept: {'text/plain': ['.txt']}}],
      });
      boxes.dest.value = saveHandle.name;
    } catch (error) {
      // Dismissed: the box keeps its name.
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Double-byte tables, from the browser's decoder: what each byte and each pair decodes to.
  function decodeOne(decoder, bytes) {
    let text;
    try {
      text = decoder.decode(bytes);
    } catch (error) {
      return kNoChar;
    }
    if (text.length === 0) return kNoChar;
    const c = text.codePointAt(0);
    return String.fromCodePoint(c).length === text.length ? c : kNoChar;
  }

  async function buildTable(label) {
    const decoder = new TextDecoder(label, {fatal: true});
    const table = new Uint32Array(256 + 256 * 256).fill(kNoChar);
    const one = new Uint8Array(1);
    const two = new Uint8Array(2);
    for (let b = 0; b < 256; ++b) { one[0] = b; table[b] = decodeOne(decoder, one); }
    for (let lead = 0x80; lead < 256; ++lead) {
      two[0] = lead;
      for (let trail = 0; trail < 256; ++trail) {
        two[1] = trail;
        table[256 + lead * 256 + trail] = decodeOne(decoder, two);
      }
      // A few lead bytes at a time, so that the page goes on answering.
      if (lead % 8 === 7) await new Promise((resolve) => setTimeout(resolve));
    }
    return table;
  }

  function prepareTable(name) {
    const page = kDoubleBytePages.find((candidate) => candidate.name === name);
    if (!page || tables.has(name)) return tables.get(name);
    const table = buildTable(page.label);
    tables.set(name, table);
    return table;
  }

  // ---------------------------------------------------------------------------------------------
  // The worker.
  function startWorker() {
    workerReady = false;
    tablesSent.clear();
    // A new worker has no copy of the log.
    if (log) log.asSet = false;
    worker = new Worker('recipe-converter.js');
    worker.onmessage = (event) => onWorkerMessage(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      if (!workerReady) {
        // It never started (a host that does not serve the module, or serves it wrongly).
        worker.terminate();
        $('loading').textContent = `The converter could not start: ${event.message || 'no module'}`;
        $('loading').hidden = false;
        return;
      }
      // The module ended (out of memory, most likely): its run is lost, the page's state is not.
      const wasRunning = running;
      replaceWorker();
      if (wasRunning) {
        const text = /memory/i.test(event.message || '') ? 'Out of memory' :
            `The converter stopped: ${event.message}`;
        showBox({text, title: 'Error', severity: 'error'});
      }
    };
  }

  // Ends the worker where it is, and its run with it; the next one takes the list over.
  function replaceWorker() {
    worker.terminate();
    endRun();
    pendingRestore = list !== null && list.count > 0;
    startWorker();
  }

  function onWorkerMessage(message) {
    switch (message.type) {
      case 'ready':
        workerReady = true;
        if (!layout) buildForm(message.form);
        if (pendingRestore) {
          // The page keeps the names: the new worker counts on from them.
          pendingRestore = false;
          worker.postMessage({type: 'restore', count: list.count});
        }
        break;
      case 'running':
        setRunning(message.value === 1);
        break;
      case 'log-piece':
        logPieces.push(message.text);
        break;
      case 'log':
        log.setLines(logPieces, new Uint32Array(message.starts));
        logPieces = [];
        log.scrollToEnd();
        break;
      case 'names':
        list.append(message.bytes, message.starts);
        break;
      case 'progress-shown':
        $('progress-bar').value = 0;
        $('progress-cancel').disabled = false;
        if (!$('progress').open) $('progress').showModal();
        break;
      case 'progress':
        $('progress-bar').value = message.value;
        cancellable = message.flag === 1;
        $('progress-cancel').disabled = !cancellable;
        break;
      case 'progress-closed':
        if ($('progress').open) $('progress').close();
        break;
      case 'box':
        showBox(message);
        break;
      case 'dest-begin':
        pieces = [];
        destination = null;
        break;
      case 'dest-piece':
        // A blob the worker made: the page holds no bytes of it.
        pieces.push(message.blob);
        break;
      case 'dest-complete':
        destination = new Blob(pieces, {type: 'text/plain'});
        pieces = [];
        cancellable = false;
        break;
      case 'refused':
        showBox({text: `The ${message.codePage} code page cannot be used here.`, title: 'Error',
                 severity: 'error'});
        break;
      case 'done':
        deliver();
        endRun();
        break;
    }
  }

  // A run under way: GO! disabled, the log not editable, a busy cursor.
  function setRunning(value) {
    $('CMDLoadRecipes').disabled = value;
    $('Text1').readOnly = value;
    document.body.classList.toggle('busy', value);
  }

  let runsEnded = 0;

  function endRun() {
    ++runsEnded;
    running = false;
    pieces = [];
    logPieces = [];  // of a worker that ended while it sent them
    destination = null;
    setRunning(false);
    if ($('progress').open) $('progress').close();
  }

  function showBox(message) {
    const icon = $('box-icon');
    icon.className = `icon ${message.severity}`;
    icon.setAttribute('aria-label', message.severity);
    $('box-title').textContent = message.title;
    $('box-text').textContent = message.text;
    if ($('box').open) $('box').close();
    $('box').showModal();
    $('box-ok').focus();
  }

  async function go() {
    if (running || !workerReady) return;
    running = true;
    cancellable = true;
    // Busy from here on: a double-byte table may be built first, and the worker reads the files
    // ahead before its run says that it runs.
    setRunning(true);
    const codePage = $('code-page').value;
    let table = null;
    try {
      const tablePromise = prepareTable(codePage);
      table = tablePromise ? await tablePromise : null;
    } catch (error) {
      // This browser has no decoder for it.
      tables.delete(codePage);
      endRun();
      showBox({text: `The ${codePage} code page cannot be used here.`, title: 'Error',
               severity: 'error'});
      return;
    }
    if (!worker) return;  // the page was exited meanwhile
    // A box holds a picked file while it holds that file's name.
    const input = (role) => picked[role] && picked[role].name === boxes[role].value ?
        picked[role] : null;
    destName = boxes.dest.value;
    worker.postMessage({
      type: 'go',
      items: boxes.items.value,
      source: boxes.source.value,
      dest: destName,
      itemsFile: input('items'),
      sourceFile: input('source'),
      log: log.unchangedSinceSet() ? null : log.pieces(),
      codePage,
      // Each table goes to a worker once: it keeps what it was given.
      table: table && !tablesSent.has(codePage) ? table.slice() : null,
    });
    if (table) tablesSent.add(codePage);
  }

  // The finished destination: a download under the destination box's name, and written into the
  // file picked for it where the browser can.
  async function deliver() {
    const blob = destination;
    if (!blob) return;
    forgetDownload();
    offered = blob;
    const link = $('download');
    link.href = '#';
    link.download = destName;
    link.textContent = `Download ${destName} (${grouped(blob.size)} bytes)`;
    link.hidden = false;
    $('written').textContent = '';
    if (saveHandle && saveHandle.name === destName) {
      try {
        const writable = await saveHandle.createWritable();
        await writable.write(blob);
        await writable.close();
        $('written').textContent = `Written to ${saveHandle.name}.`;
      } catch (error) {
        $('written').textContent = `${saveHandle.name} could not be written: ${error.message}`;
      }
    }
  }

  // The blob's address is made when the link is first touched, not when the run ends: registering
  // a large blob can keep the page's thread waiting on the browser for tens of milliseconds.
  function offerDownload() {
    if (!offered) return;
    if (!downloadUrl) downloadUrl = URL.createObjectURL(offered);
    $('download').href = downloadUrl;
  }

  function forgetDownload() {
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    offered = null;
  }

  // 1234567 as "1,234,567", without loading the browser's locale data.
  const grouped = (n) => String(n).replace(/\B(?=(\d{3})+$)/g, ',');

  // Cancel: the worker is ended where it is, nothing of its run is kept; the log says so.
  function cancel() {
    if (!running || !cancellable || destination) return;
    replaceWorker();
    log.append(`Conversion cancelled: ${timeText()}${kLineEnd}`);
    log.scrollToEnd();
  }

  function downloadLog() {
    const blob = new Blob(log.pieces(), {type: 'text/plain'});
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = 'status-log.txt';
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function exit() {
    if (worker) worker.terminate();
    worker = null;
    forgetDownload();
    picked.items = picked.source = null;
    saveHandle = null;
    destination = null;
    tables.clear();
    if (list) list.clear();
    if (log) log.setText('');
    $('window').remove();
    for (const dialog of document.querySelectorAll('dialog')) {
      if (dialog.open) dialog.close();
    }
    $('ended').hidden = false;
    document.title = 'Tarvek Recipe Converter has ended';
  }

  // For the page's tests and benchmarks.
  window.recipePage = {
    buildTable,
    timings,
    logText: () => log.wholeText(),
    setLog: (text) => log.setText(text),
    // The text as the worker sets it: in pieces, a line possibly cut between two of them.
    setLogPieces: (pieces) => {
      const starts = [0];
      const text = pieces.join('');
      for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) {
        starts.push(at + 1);
      }
      log.setLines(pieces, Uint32Array.from(starts));
      log.asSet = false;  // the worker has no copy of this text
    },
    names: (from = 0, to = list.count) => {
      const names = [];
      for (let index = from; index < Math.min(to, list.count); ++index) names.push(list.name(index));
      return names;
    },
    nameCount: () => list.count,
    runsEnded: () => runsEnded,
  };

  startWorker();
})();

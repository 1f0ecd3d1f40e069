// The worker's side of the page: appended to the module's script by the build, so it shares the
// module's scope (HEAPU8, _malloc, the exported functions). It reads the page's messages, hands a
// run its picked files (read a block at a time as the run asks), its paths and code page, and posts
// what the session shows back to the page, the destination in pieces as it is made. A run goes to
// its end before the next message is read: the page cancels a run by ending this worker.

var recipeQueue = [];
var recipeReady = false;
var recipeFiles = [null, null];
var recipeLog = [];  // the page's log, in its pieces
var recipeUtf8 = new TextDecoder();

var recipeLogPieces = [];

function postRecipeLines(type, bytes, size, starts, count) {
  var begins = HEAPU32.slice(starts >> 2, (starts >> 2) + count);
  var copy = HEAPU8.slice(bytes, bytes + size);
  postMessage({type: type, bytes: copy.buffer, starts: begins.buffer},
              [copy.buffer, begins.buffer]);
}

function addRecipeLogPiece(bytes, size) {
  recipeLogPieces.push(recipeUtf8.decode(HEAPU8.subarray(bytes, bytes + size)));
}

// The log's pieces, each a message of its own (so that the page takes none long to receive), then
// where each line of them all starts.
function postRecipeLog() {
  var starts = [0];
  var base = 0;
  recipeLogPieces.forEach(function(piece) {
    for (var at = piece.indexOf('\n'); at !== -1; at = piece.indexOf('\n', at + 1)) {
      starts.push(base + at + 1);
    }
    base += piece.length;
    postMessage({type: 'log-piece', text: piece});
  });
  recipeLogPieces = [];
  var begins = Uint32Array.from(starts);
  postMessage({type: 'log', starts: begins.buffer}, [begins.buffer]);
}

function postRecipeBox(text, textSize, title, titleSize, severity) {
  postMessage({
    type: 'box',
    text: UTF8ArrayToString(HEAPU8, text, textSize),
    title: UTF8ArrayToString(HEAPU8, title, titleSize),
    severity: ['error', 'warning', 'information'][severity]
  });
}

// A piece of the destination goes to the page as it is made, as a blob made here: its bytes then
// never pass through the page's thread, whose garbage collector would otherwise free hundreds of
// megabytes of them between two frames.
function postRecipePiece(pointer, size) {
  postMessage({type: 'dest-piece', blob: new Blob([HEAPU8.subarray(pointer, pointer + size)])});
}

function postRecipeComplete() { postMessage({type: 'dest-complete'}); }

// A run's picked files are read ahead before it starts, in parts that are all asked for at once:
// the browser reads them side by side, about three times as fast as one read after another (which
// is all a run could do, since it holds the worker until it ends). Each part is let go once the
// run has read past it, so the file is held once, and less of it as the run goes on. Only the
// first kRecipeAhead bytes are read so: the rest of a larger file is read as the run needs it.
var kRecipePart = 8 << 20;
var kRecipeAhead = 128 << 20;
var recipeParts = [null, null];

// The parts of a file, each a Uint8Array, or null where the part could not be read.
function recipeReadAhead(file) {
  if (!file) return Promise.resolve(null);
  var parts = [];
  for (var at = 0; at < Math.min(file.size, kRecipeAhead); at += kRecipePart) {
    parts.push(file.slice(at, at + kRecipePart).arrayBuffer().then(
        function(buffer) { return new Uint8Array(buffer); },
        function() { return null; }));
  }
  return Promise.all(parts);
}

// Copies bytes of the parts read ahead into the module's memory; false when one of them is not
// at hand (it could not be read, or was let go).
function recipeCopyParts(parts, offset, pointer, size) {
  var first = Math.floor(offset / kRecipePart);
  var last = Math.floor((offset + size - 1) / kRecipePart);
  for (var k = first; k <= last; ++k) {
    if (!parts[k]) return false;
  }
  for (k = first; k <= last; ++k) {
    var begin = k * kRecipePart;
    var from = Math.max(offset, begin) - begin;
    var to = Math.min(offset + size, begin + parts[k].length) - begin;
    HEAPU8.set(parts[k].subarray(from, to), pointer + (begin + from - offset));
  }
  for (k = 0; k < first; ++k) parts[k] = null;
  if (offset + size >= last * kRecipePart + parts[last].length) parts[last] = null;
  return true;
}

// Reads part of a picked file into the module's memory; the bytes read, or -1 when the file is
// gone or changed since it was picked.
function recipeReadSlice(role, offset, pointer, size) {
  var file = recipeFiles[role];
  size = Math.max(0, Math.min(size, file.size - offset));
  if (size === 0) return 0;
  var parts = recipeParts[role];
  if (parts && recipeCopyParts(parts, offset, pointer, size)) return size;
  try {
    var part = new FileReaderSync().readAsArrayBuffer(file.slice(offset, offset + size));
    HEAPU8.set(new Uint8Array(part), pointer);
    return part.byteLength;
  } catch (error) {
    return -1;
  }
}

function recipeString(text) {
  var size = lengthBytesUTF8(text) + 1;
  var pointer = _malloc(size);
  stringToUTF8(text, pointer, size);
  return pointer;
}

// The page's log as one UTF-8 string from malloc, written a piece at a time (each piece holds
// whole characters).
function recipeLogBytes() {
  var lengths = recipeLog.map(lengthBytesUTF8);
  var pointer = _malloc(lengths.reduce(function(sum, length) { return sum + length; }, 1));
  var at = pointer;
  recipeLog.forEach(function(piece, k) {
    stringToUTF8(piece, at, lengths[k] + 1);
    at += lengths[k];
  });
  HEAPU8[at] = 0;
  return pointer;
}

// GO!: the picked files read ahead, then the run.
function recipeGo(message) {
  var files = [message.itemsFile, message.sourceFile];
  return Promise.all(files.map(recipeReadAhead)).then(function(parts) {
    recipeParts = parts;
    recipeRun(message);
    recipeParts = [null, null];
  });
}

function recipeRun(message) {
  if (message.table) {
    var table = _malloc(message.table.length * 4);
    HEAPU32.set(message.table, table >> 2);
    var name = recipeString(message.codePage);
    var usable = _RecipeAddTable(name, table);
    _free(name);
    _free(table);
    if (!usable) {
      postMessage({type: 'refused', codePage: message.codePage});
      postMessage({type: 'done'});
      return;
    }
  }
  // No log: the page's is still the one this worker's module set, which keeps a copy.
  recipeLog = message.log || [];
  recipeFiles = [message.itemsFile, message.sourceFile];
  recipeFiles.forEach(function(file, role) {
    var name = recipeString(role === 0 ? message.items : message.source);
    _RecipeSetInput(role, name, file ? file.size : -1);
    _free(name);
  });
  var texts = [message.items, message.source, message.dest, message.codePage].map(recipeString);
  var refused = _RecipeGo(texts[0], texts[1], texts[2], texts[3], message.log === null ? 1 : 0);
  texts.forEach(function(pointer) { _free(pointer); });
  recipeFiles = [null, null];
  recipeLog = [];
  if (refused) postMessage({type: 'refused', codePage: message.codePage});
  postMessage({type: 'done'});
}

function recipeHandle(message) {
  if (message.type === 'go') {
    return recipeGo(message);
  } else if (message.type === 'restore') {
    _RecipeRestoreCount(message.count);
  }
}

// Messages are handled one after another, each once the one before has ended (a run waits for
// its files first).
// What a message's handling throws (the module out of memory, say) is thrown again outside the
// chain, so that it ends the worker as the page expects.
var recipeChain = Promise.resolve();
function recipeEnqueue(message) {
  recipeChain = recipeChain.then(function() { return recipeHandle(message); }).catch(function(error) {
    setTimeout(function() { throw error; });
  });
}

onmessage = function(event) {
  if (recipeReady) {
    recipeEnqueue(event.data);
  } else {
    recipeQueue.push(event.data);
  }
};

Module['onRuntimeInitialized'] = function() {
  recipeReady = true;
  postMessage({type: 'ready', form: JSON.parse(UTF8ToString(_RecipeForm()))});
  recipeQueue.splice(0).forEach(recipeEnqueue);
};

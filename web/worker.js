// The worker's side of the page: appended to the module's script by the build, so it shares the
// module's scope (HEAPU8, _malloc, the exported functions). It reads the page's messages, hands a
// run its picked files (read a block at a time as the run asks), its paths and code page, and posts
// what the session shows back to the page, the destination in pieces as it is made. A run goes to
// its end before the next message is read: the page cancels a run by ending this worker.

var recipeQueue = [];
var recipeReady = false;
var recipeFiles = [null, null];
var recipeLog = '';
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

// A piece of the destination goes to the page as it is made, which keeps it as a blob.
function postRecipePiece(pointer, size) {
  var bytes = HEAPU8.slice(pointer, pointer + size);
  postMessage({type: 'dest-piece', bytes: bytes.buffer}, [bytes.buffer]);
}

function postRecipeComplete() { postMessage({type: 'dest-complete'}); }

// Reads part of a picked file into the module's memory; the bytes read, or -1 when the file is
// gone or changed since it was picked.
function recipeReadSlice(role, offset, pointer, size) {
  var file = recipeFiles[role];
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

function recipeLogBytes() { return recipeString(recipeLog); }

function recipeGo(message) {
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
  recipeLog = message.log;
  recipeFiles = [message.itemsFile, message.sourceFile];
  recipeFiles.forEach(function(file, role) {
    var name = recipeString(role === 0 ? message.items : message.source);
    _RecipeSetInput(role, name, file ? file.size : -1);
    _free(name);
  });
  var texts = [message.items, message.source, message.dest, message.codePage].map(recipeString);
  var refused = _RecipeGo(texts[0], texts[1], texts[2], texts[3]);
  texts.forEach(function(pointer) { _free(pointer); });
  recipeFiles = [null, null];
  recipeLog = '';
  if (refused) postMessage({type: 'refused', codePage: message.codePage});
  postMessage({type: 'done'});
}

function recipeHandle(message) {
  if (message.type === 'go') {
    recipeGo(message);
  } else if (message.type === 'restore') {
    var bytes = new Uint8Array(message.bytes);
    var pointer = _malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, pointer);
    _RecipeRestoreList(pointer, bytes.length);
    _free(pointer);
  }
}

onmessage = function(event) {
  if (recipeReady) {
    recipeHandle(event.data);
  } else {
    recipeQueue.push(event.data);
  }
};

Module['onRuntimeInitialized'] = function() {
  recipeReady = true;
  postMessage({type: 'ready', form: JSON.parse(UTF8ToString(_RecipeForm()))});
  recipeQueue.splice(0).forEach(recipeHandle);
};

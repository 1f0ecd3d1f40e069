// The worker's side of the page: appended to the module's script by the build, so it shares the
// module's scope (HEAPU8, _malloc, the exported functions). It reads the page's messages, hands a
// run its picked files (read into the module's memory, once), its paths, log and code page, and
// posts what the session shows back to the page. A run goes to its end before the next message is
// read: the page cancels a run by ending this worker.

var recipeQueue = [];
var recipeReady = false;

function postRecipeText(type, pointer, size) {
  var bytes = HEAPU8.slice(pointer, pointer + size);
  postMessage({type: type, bytes: bytes.buffer}, [bytes.buffer]);
}

function postRecipeBox(text, textSize, title, titleSize, severity) {
  postMessage({
    type: 'box',
    text: UTF8ArrayToString(HEAPU8, text, textSize),
    title: UTF8ArrayToString(HEAPU8, title, titleSize),
    severity: ['error', 'warning', 'information'][severity]
  });
}

function postRecipePiece(pointer, size) {
  var bytes = HEAPU8.slice(pointer, pointer + size);
  postMessage({type: 'dest-piece', bytes: bytes.buffer}, [bytes.buffer]);
}

function recipeString(text) {
  var size = lengthBytesUTF8(text) + 1;
  var pointer = _malloc(size);
  stringToUTF8(text, pointer, size);
  return pointer;
}

// The file's bytes in the module's memory, read in slices so that they are held once; [0, 0]
// when there is no file or no memory for it.
function recipeRead(file) {
  if (!file) return [0, 0];
  var size = file.size;
  var pointer = _malloc(Math.max(size, 1));
  if (!pointer) return [0, 0];
  try {
    var reader = new FileReaderSync();
    var step = 16 << 20;
    for (var at = 0; at < size; at += step) {
      var part = reader.readAsArrayBuffer(file.slice(at, Math.min(size, at + step)));
      HEAPU8.set(new Uint8Array(part), pointer + at);
    }
  } catch (error) {
    // The file is gone or changed since it was picked: the run finds no file.
    _free(pointer);
    return [0, 0];
  }
  return [pointer, size];
}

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
      return;
    }
  }
  var roles = [[message.items, message.itemsFile], [message.source, message.sourceFile]];
  roles.forEach(function(role, index) {
    var read = recipeRead(role[1]);
    var name = recipeString(role[0]);
    _RecipeSetInput(index, name, read[0], read[1]);
    _free(name);
  });
  var texts = [message.items, message.source, message.dest, message.log, message.codePage].map(
      recipeString);
  var refused = _RecipeGo(texts[0], texts[1], texts[2], texts[3], texts[4]);
  texts.forEach(function(pointer) { _free(pointer); });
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

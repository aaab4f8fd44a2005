// The worker half of the web player, put before emscripten's code in q9web.js: the page starts
// q9web.js as a dedicated worker, and this part takes the page's messages (see q9player.js)
// and hands them to the module's exported functions. The module's own threads load q9web.js
// too; they skip this part.
if (!Module['ENVIRONMENT_IS_PTHREAD']) {
  (function () {
    var ready = false;
    var waiting = [];

    function withString(text, use) {
      var size = lengthBytesUTF8(text) + 1;
      var at = _malloc(size);
      stringToUTF8(text, at, size);
      try {
        return use(at);
      } finally {
        _free(at);
      }
    }

    function handle(message) {
      switch (message.type) {
        case 'start': {
          var bytes = new Uint8Array(message.archive);
          var at = _malloc(Math.max(1, bytes.length));
          HEAPU8.set(bytes, at);
          try {
            withString(String(message.name || ''), function (name) {
              withString(String(message.vars || ''), function (vars) {
                _q9web_start(at, bytes.length, name, message.width | 0, message.height | 0, vars);
              });
            });
          } finally {
            _free(at);
          }
          break;
        }
        case 'stop':
          _q9web_stop();
          break;
        case 'mouse':
          withString(String(message.kind), function (kind) {
            _q9web_mouse(kind, Math.floor(message.x), Math.floor(message.y), message.button | 0);
          });
          break;
        case 'key':
          withString(String(message.kind), function (kind) {
            withString(String(message.key || ''), function (key) {
              withString(String(message.code || ''), function (code) {
                _q9web_key(kind, key, code);
              });
            });
          });
          break;
        case 'sound-ended':
          _q9web_sound_ended(message.id | 0);
          break;
      }
    }

    self.onmessage = function (event) {
      if (ready) handle(event.data);
      else waiting.push(event.data);
    };

    // The fonts shipped with the player (fonts/ beside q9web.js, listed in fonts/fonts.txt:
    // FAMILY, BOLD, ITALIC, FILE a line) become files of the worker's file system that are
    // fetched with a synchronous request the first time a face is opened, so a page downloads
    // only the faces its program draws with. They are where the engine looks for its faces.
    var FONT_FOLDERS = ['/q9player/fonts', '/usr/share/fonts/truetype/dejavu'];
    Module['preRun'] = Module['preRun'] || [];
    Module['preRun'].push(function () {
      var table = '';
      try {
        var request = new XMLHttpRequest();
        request.open('GET', locateFile('fonts/fonts.txt'), false);
        request.send(null);
        if (request.status >= 200 && request.status < 300) table = request.responseText;
      } catch (e) {
        console.warn('The player found no fonts: ' + e);
      }
      // A file may stand on several lines (a generic family names a real family's file).
      var files = {};
      table.split('\n').forEach(function (line) {
        var file = line.split('\t')[3];
        if (file && /^[A-Za-z0-9._-]+$/.test(file)) files[file] = true;
      });
      FONT_FOLDERS.forEach(function (folder) {
        try {
          FS.mkdirTree(folder);
          if (table) FS.writeFile(folder + '/fonts.txt', table);
          Object.keys(files).forEach(function (file) {
            FS.createLazyFile(folder, file, locateFile('fonts/' + file), true, false);
          });
        } catch (e) {
          console.warn('The player could not place its fonts in ' + folder + ': ' + e);
        }
      });
    });

    Module['postRun'] = Module['postRun'] || [];
    Module['postRun'].push(function () {
      ready = true;
      self.postMessage({type: 'ready'});
      while (waiting.length) handle(waiting.shift());
    });
    // A fault of the module itself (out of memory, a trap) ends the player: the page says so.
    Module['onAbort'] = function (what) {
      self.postMessage({type: 'error', message: 'The player stopped: ' + what, line: 0});
      self.postMessage({type: 'ended', status: 3});
    };
    // What the module prints goes to the console of the page's developer tools.
    Module['print'] = function (text) { console.log(text); };
    Module['printErr'] = function (text) { console.warn(text); };
  })();
}

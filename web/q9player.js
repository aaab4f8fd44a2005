// The Q9 web player, page side. A page holds
//   <div class="q9player" data-archive="prog.Q9A" data-width="400" data-height="300"></div>
//   <script src="q9player/q9player.js"></script>
// and this script turns each such element into a player: a canvas of the drawing area's size,
// a line under it for the program's Halt text or error, and a Stop/Restart button. The program
// runs in a dedicated worker (q9web.js, beside this script), which posts the changed parts of
// the picture; mouse and keys go to it while the canvas has the focus, and the sounds it posts
// are played here with Web Audio (from the first click or key on, as browsers require).
(function () {
  'use strict';

  var script = document.currentScript;
  var base = script ? script.src.replace(/[^\/]*([?#].*)?$/, '') : 'q9player/';

  var TEXTS = {
    isolation: 'This page needs the headers Cross-Origin-Opener-Policy and ' +
      'Cross-Origin-Embedder-Policy from its web server (or the player\'s service worker ' +
      'q9sw.js) to play Q9 programs; see "Putting a published program on a web server" in ' +
      'the Q9 Studio README.',
    // Why the service worker (q9sw.js) could not give the page the headers either.
    reasons: {
      file: 'This page was opened as a file: Q9 programs play only from a web server.',
      insecure: 'This page came over http:// from another machine: it needs https:// (or ' +
        'the headers from its web server).',
      unsupported: 'This browser runs no service workers here (a private window?), and the ' +
        'web server does not send the headers.',
      blocked: 'The player\'s service worker could not be registered.',
      'no-effect': 'The player\'s service worker did not give the page the headers.',
      'no-storage': 'This tab keeps no storage, so the page could not load itself again with ' +
        'the player\'s service worker.'
    },
    noArchive: 'The page names no archive to play (data-archive).',
    loading: 'Loading\u2026',
    notLoaded: function (name, why) { return 'The archive ' + name + ' could not be loaded: ' + why + '.'; },
    noWorker: 'The player could not start: ',
    stop: 'Stop',
    restart: 'Restart'
  };

  // Sounds: one AudioContext for the page, made and resumed at the first click or key.
  var audio = {
    context: null,
    unlocked: false,
    players: [],
    unlock: function () {
      if (audio.unlocked) return;
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio.context = audio.context || new Context();
      audio.context.resume().then(function () {
        audio.unlocked = true;
        audio.players.forEach(function (player) { player.soundUnlocked(); });
      }, function () {});
    }
  };
  ['pointerdown', 'keydown', 'touchstart'].forEach(function (type) {
    window.addEventListener(type, audio.unlock, true);
  });

  function number(text) {
    var n = parseInt(text, 10);
    return n > 0 ? n : 0;
  }

  function Player(element) {
    this.element = element;
    this.archiveName = element.getAttribute('data-archive') || '';
    this.width = number(element.getAttribute('data-width'));
    this.height = number(element.getAttribute('data-height'));
    this.vars = element.getAttribute('data-vars') || '';
    this.archive = null;
    this.worker = null;
    this.running = false;
    this.buttons = 0;
    this.sound = null; // {id, buffer, loop, askedAt, source, startedAt}
    // What happened, for whoever watches the page (its tests among them).
    this.log = [];
    this.build();
    audio.players.push(this);
  }

  Player.prototype.build = function () {
    var element = this.element;
    element.textContent = '';
    // As wide as the canvas, so the line and the button sit under the picture.
    // Its place stays when the line's text comes and goes.
    element.style.display = 'inline-block';
    element.style.verticalAlign = 'top';
    var canvas = this.canvas = document.createElement('canvas');
    canvas.className = 'q9player-canvas';
    canvas.tabIndex = 0; // focusable: keys go to the program while it has the focus
    canvas.style.display = 'block';
    canvas.style.outline = 'none';
    canvas.style.border = '1px solid #6464c8';
    canvas.style.imageRendering = 'pixelated';
    this.resize(this.width || 640, this.height || 480);
    var context = this.context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    var bar = document.createElement('div');
    bar.className = 'q9player-bar';
    bar.style.display = 'flex';
    bar.style.alignItems = 'baseline';
    bar.style.gap = '0.5em';
    bar.style.font = '13px sans-serif';
    var line = this.line = document.createElement('span');
    line.className = 'q9player-line';
    line.style.flex = '1';
    line.style.minHeight = '1.3em';
    line.setAttribute('role', 'status');
    var button = this.button = document.createElement('button');
    button.type = 'button';
    button.className = 'q9player-button';
    button.textContent = TEXTS.stop;
    button.disabled = true;
    var self = this;
    button.addEventListener('click', function () { self.stopOrRestart(); });
    bar.appendChild(line);
    bar.appendChild(button);
    element.appendChild(canvas);
    element.appendChild(bar);
    this.listen();
  };

  Player.prototype.resize = function (width, height) {
    this.canvas.width = width;
    this.canvas.height = height;
    this.canvas.style.width = width + 'px';
    this.canvas.style.height = height + 'px';
  };

  Player.prototype.say = function (text) {
    this.line.textContent = text;
  };

  Player.prototype.record = function (what, detail) {
    var entry = {what: what, time: performance.now()};
    for (var key in detail) entry[key] = detail[key];
    this.log.push(entry);
    this.element.dispatchEvent(new CustomEvent('q9player', {detail: entry}));
  };

  Player.prototype.post = function (message, transfer) {
    if (this.worker) this.worker.postMessage(message, transfer || []);
  };

  // Drawing-area pixels of a mouse event. The page's layout may put the canvas at a fraction
  // of a pixel; the browser shows it snapped to whole pixels, and so are the events' places.
  // The canvas may be scaled by the page's style; its border is not part of the drawing area.
  Player.prototype.where = function (event) {
    var canvas = this.canvas, box = canvas.getBoundingClientRect();
    var sx = canvas.clientWidth > 0 ? canvas.width / canvas.clientWidth : 1;
    var sy = canvas.clientHeight > 0 ? canvas.height / canvas.clientHeight : 1;
    return {x: Math.floor((event.clientX - Math.round(box.left + canvas.clientLeft)) * sx),
            y: Math.floor((event.clientY - Math.round(box.top + canvas.clientTop)) * sy)};
  };

  Player.prototype.mouse = function (kind, event) {
    var at = this.where(event);
    this.post({type: 'mouse', kind: kind, x: at.x, y: at.y, button: event.button | 0});
    if (kind === 'down' || kind === 'up') this.record('mouse-' + kind, {x: at.x, y: at.y});
  };

  Player.prototype.listen = function () {
    var self = this, canvas = this.canvas;
    canvas.addEventListener('mousemove', function (e) { self.mouse('move', e); });
    canvas.addEventListener('mouseleave', function (e) {
      if (!self.buttons) self.mouse('leave', e);
    });
    canvas.addEventListener('mousedown', function (e) {
      canvas.focus();
      self.buttons |= 1 << e.button;
      self.mouse('down', e);
      e.preventDefault();
    });
    // A button let go outside the canvas is let go all the same.
    window.addEventListener('mouseup', function (e) {
      if (!(self.buttons & (1 << e.button))) return;
      self.buttons &= ~(1 << e.button);
      self.mouse('up', e);
    });
    window.addEventListener('mousemove', function (e) {
      if (self.buttons && e.target !== canvas) self.mouse('move', e);
    });
    // The right button is the program's.
    canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    function key(kind) {
      return function (e) {
        if (e.ctrlKey || e.metaKey || e.altKey) return; // the browser's and the system's
        self.post({type: 'key', kind: kind, key: e.key, code: e.code});
        e.preventDefault(); // no scrolling by Space or the arrows, no leaving by Tab
      };
    }
    canvas.addEventListener('keydown', key('down'));
    canvas.addEventListener('keyup', key('up'));
  };

  Player.prototype.stopOrRestart = function () {
    if (this.running) {
      this.post({type: 'stop'});
    } else if (this.archive) {
      this.start();
    }
  };

  Player.prototype.load = function () {
    var self = this;
    if (!this.archiveName) {
      this.say(TEXTS.noArchive);
      return;
    }
    // The service worker beside the page (q9sw.js), when the page has it, first makes sure
    // of the isolation headers, reloading the page once if it must.
    var gate = window.q9CrossOrigin && window.q9CrossOrigin.ready;
    if (gate && !window.crossOriginIsolated) {
      gate.then(function (state) {
        if (state && state.reloading) return; // the page loads again at once
        if (window.crossOriginIsolated) self.fetchArchive();
        else self.notIsolated(state && state.reason);
      }, function () { self.notIsolated('blocked'); });
      return;
    }
    if (!window.crossOriginIsolated) {
      this.notIsolated();
      return;
    }
    this.fetchArchive();
  };

  // Without the headers there is no SharedArrayBuffer, and the engine's threads cannot run.
  Player.prototype.notIsolated = function (reason) {
    var why = reason && TEXTS.reasons[reason];
    this.say(TEXTS.isolation + (why ? ' ' + why : ''));
    this.record('not-isolated', {reason: reason || ''});
  };

  Player.prototype.fetchArchive = function () {
    var self = this;
    this.say(TEXTS.loading);
    var url = new URL(this.archiveName, document.baseURI).href;
    fetch(url).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    }).then(function (bytes) {
      self.archive = bytes;
      self.start();
    }, function (error) {
      self.say(TEXTS.notLoaded(self.archiveName, error.message || String(error)));
      self.record('error', {message: String(error)});
    });
  };

  Player.prototype.start = function () {
    var self = this;
    if (!this.worker) {
      try {
        this.worker = new Worker(base + 'q9web.js');
      } catch (error) {
        this.say(TEXTS.noWorker + error.message);
        return;
      }
      this.worker.onmessage = function (event) { self.receive(event.data); };
      this.worker.onerror = function (event) {
        self.say(TEXTS.noWorker + (event.message || 'the worker failed'));
        self.record('error', {message: event.message || ''});
      };
    }
    this.say('');
    this.running = true;
    this.button.textContent = TEXTS.stop;
    this.button.disabled = false;
    this.stopSound();
    this.record('start', {});
    // A copy: the page keeps the archive for a restart.
    var copy = this.archive.slice(0);
    this.post({type: 'start', archive: copy, name: this.archiveName.replace(/^.*\//, ''),
               width: this.width, height: this.height, vars: this.vars}, [copy]);
  };

  Player.prototype.receive = function (message) {
    switch (message.type) {
      case 'ready':
        this.record('ready', {});
        break;
      case 'size':
        this.canvas.style.cursor = 'default';
        if (message.width !== this.canvas.width || message.height !== this.canvas.height)
          this.resize(message.width, message.height);
        this.context.fillStyle = '#ffffff';
        this.context.fillRect(0, 0, this.canvas.width, this.canvas.height);
        break;
      case 'frame':
        for (var i = 0; i < message.rects.length; ++i) {
          var r = message.rects[i];
          this.context.putImageData(
              new ImageData(new Uint8ClampedArray(r.pixels), r.w, r.h), r.x, r.y);
        }
        this.record('frame', {count: message.rects.length});
        break;
      case 'halt':
        this.say(message.text);
        this.record('halt', {text: message.text, line: message.line});
        break;
      case 'error':
        this.say(message.line > 0 ? 'line ' + message.line + ': ' + message.message
                                  : message.message);
        this.record('error', {message: message.message, line: message.line});
        break;
      case 'ended':
        this.running = false;
        this.button.textContent = TEXTS.restart;
        this.button.disabled = !this.archive;
        this.record('ended', {status: message.status});
        break;
      case 'sound':
        this.playSound(message);
        break;
      case 'cursor':
        // The shapes a program can ask for (mousecursor()); any other is the arrow.
        this.canvas.style.cursor = {1: 'default', 2: 'text', 3: 'wait', 4: 'crosshair'}[
            message.shape] || 'default';
        break;
      case 'sound-stop':
        if (this.sound && this.sound.id === message.id) this.stopSound();
        break;
    }
  };

  // Sounds. The worker keeps each sound's time; the page plays it from where it should be now,
  // so a sound asked for before the first click or key starts then with what is left of it.
  Player.prototype.playSound = function (message) {
    var self = this;
    this.stopSound();
    var sound = this.sound = {id: message.id, loop: message.loop, askedAt: performance.now(),
                              buffer: null, source: null};
    this.record('sound', {id: message.id, loop: message.loop, bytes: message.wav.byteLength});
    var decoder = audio.context ||
        new (window.OfflineAudioContext || window.webkitOfflineAudioContext)(1, 1, 44100);
    decoder.decodeAudioData(message.wav, function (buffer) {
      sound.buffer = buffer;
      if (self.sound === sound) self.soundUnlocked();
    }, function () {
      self.record('sound-undecodable', {id: sound.id});
    });
  };

  Player.prototype.soundUnlocked = function () {
    var sound = this.sound, self = this;
    if (!sound || !sound.buffer || sound.source || !audio.unlocked) return;
    var duration = sound.buffer.duration;
    var offset = (performance.now() - sound.askedAt) / 1000;
    if (sound.loop) offset = duration > 0 ? offset % duration : 0;
    else if (offset >= duration) return; // its time is over
    var source = sound.source = audio.context.createBufferSource();
    source.buffer = sound.buffer;
    source.loop = sound.loop;
    source.connect(audio.context.destination);
    source.onended = function () {
      if (self.sound !== sound || sound.source !== source) return;
      self.sound = null;
      self.record('sound-ended', {id: sound.id});
      self.post({type: 'sound-ended', id: sound.id});
    };
    source.start(0, offset);
    this.record('sound-started', {id: sound.id, offset: offset});
  };

  Player.prototype.stopSound = function () {
    var sound = this.sound;
    this.sound = null;
    if (!sound) return;
    if (sound.source) {
      try { sound.source.stop(); } catch (e) {}
    }
    this.record('sound-stopped', {id: sound.id});
  };

  // The picture as the page shows it, RGBA: for whoever checks the page.
  Player.prototype.pixels = function () {
    return this.context.getImageData(0, 0, this.canvas.width, this.canvas.height).data;
  };

  function startAll() {
    var elements = document.querySelectorAll('div.q9player');
    window.q9players = window.q9players || [];
    for (var i = 0; i < elements.length; ++i) {
      if (elements[i].q9player) continue;
      var player = elements[i].q9player = new Player(elements[i]);
      window.q9players.push(player);
      player.load();
    }
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', startAll);
  else startAll();
})();

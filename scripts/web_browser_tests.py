#!/usr/bin/env python3
"""Plays published programs in headless Chromium and checks them against the desktop.

Each test publishes a program with the native q9run (--publish), serves it with the web
player's folder from a small server of its own (127.0.0.1, with the two isolation headers the
player needs), opens the page in Chromium driven over the DevTools protocol (a pipe, no
package needed) and checks:

  picture   the page's canvas equals q9run --png of the same archive, pixel for pixel
  input     keys typed into the canvas and mouse clicks on it reach the program
  sound     a sound waited for keeps the program for its length; the page plays it from
            the first click
  errors    a run-time error is shown as "line N: message"
  stop      the Stop button stops the run and becomes Restart, which plays it again
  service worker  without the headers, the player's q9sw.js beside the page gives them
  isolation a server without the headers gets the page's explanation, not a silent page

usage: web_browser_tests.py --player DIR --q9run FILE [--chromium FILE] [--screenshot FILE]
                            [--measure] [--keep DIR]
--measure also prints the page's ready-to-draw time, the frame rate of 200 sprites, the peer
workloads against native and the download's size.
Exit status 0 when every test passed; 1 otherwise.
"""
import argparse
import base64
import http.server
import json
import os
import shutil
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

DEADLINE = 60.0  # seconds a page may take for one step; only a guard against hangs


# --- the server ------------------------------------------------------------------------------

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".wasm": "application/wasm",
    ".q9a": "application/octet-stream",
    ".ttf": "font/ttf",
    ".txt": "text/plain; charset=utf-8",
    ".png": "image/png",
}


def make_handler(root, isolated):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_HEAD(self):
            self.do_GET(head=True)

        def do_GET(self, head=False):
            path = self.path.split("?", 1)[0].split("#", 1)[0]
            full = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if not full.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(full):
                self.send_error(404)
                return
            with open(full, "rb") as f:
                body = f.read()
            self.send_response(200)
            ext = os.path.splitext(full)[1].lower()
            self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "max-age=3600")
            if isolated:
                self.send_header("Cross-Origin-Opener-Policy", "same-origin")
                self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.end_headers()
            if not head:
                self.wfile.write(body)

    return Handler


class Server:
    def __init__(self, root, isolated=True):
        socketserver.TCPServer.allow_reuse_address = True
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(root, isolated))
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# --- Chromium over the DevTools pipe ---------------------------------------------------------

class Browser:
    def __init__(self, chromium, profile):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()
        # Chromium reads commands on fd 3 and writes answers on fd 4. The child's other
        # descriptors are closed after this runs, so these two are closed by hand instead.
        keep = (to_chrome_r, from_chrome_w, self.to_chrome, self.from_chrome)

        def arrange():
            # Copies first, above every descriptor involved, so that neither dup2 overwrites
            # the other's source.
            read_end, write_end = os.dup(to_chrome_r), os.dup(from_chrome_w)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)
            os.close(read_end)
            os.close(write_end)
            for fd in keep:
                if fd > 4:
                    os.close(fd)
        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", f"--user-data-dir={profile}", "--remote-debugging-pipe",
                "--autoplay-policy=user-gesture-required", "--window-size=900,700"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        self.process = subprocess.Popen(args + ["about:blank"], preexec_fn=arrange,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        close_fds=False)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        return self.wait_for(self.next_id)

    def read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_chrome, 1 << 20)
            if not chunk:
                raise RuntimeError("Chromium closed the DevTools pipe")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def wait_for(self, wanted):
        while True:
            message = self.read_message()
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError(f"DevTools: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def open_page(self):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.send("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        self.send("Page.enable")
        self.send("Runtime.enable")

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})
        self.evaluate("new Promise(r => document.readyState === 'complete' ? r() : "
                      "addEventListener('load', () => r()))")

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True,
                                                "timeout": int(DEADLINE * 1000)})
        if "exceptionDetails" in result:
            raise RuntimeError(f"page: {result['exceptionDetails'].get('exception', {}).get('description', result['exceptionDetails'])}")
        return result["result"].get("value")

    def mouse(self, kind, x, y, button="left"):
        self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": button,
                                               "buttons": 0 if kind == "mouseReleased" else
                                               (1 if button == "left" else 2),
                                               "clickCount": 1})

    def key(self, text):
        for character in text:
            for kind in ("keyDown", "keyUp"):
                self.send("Input.dispatchKeyEvent", {"type": kind, "key": character,
                                                     "text": character if kind == "keyDown"
                                                     else ""})

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_chrome)
        os.close(self.from_chrome)


# The page's side of the checks: waits on the player's log (q9player.js keeps one per player).
WAIT_FOR = """
new Promise((resolve, reject) => {
  const started = performance.now();
  (function look() {
    const p = (window.q9players || [])[0];
    const entry = p && p.log.find(e => e.what === %s);
    if (entry) return resolve(entry);
    // A player that failed or ended says so instead of what was waited for.
    const over = %s && p && p.log.find(e => ['error', 'not-isolated', 'ended'].includes(e.what));
    if (over) return resolve(Object.assign({line_text: p.line.textContent}, over));
    if (performance.now() - started > %d) return reject(new Error('no %s: ' + (p ? p.line.textContent : 'no player')));
    setTimeout(look, 10);
  })();
})
"""


def wait_for(browser, what, or_line=False):
    return browser.evaluate(WAIT_FOR % (json.dumps(what), "true" if or_line else "false",
                                        DEADLINE * 1000, what))


def page_pixels(browser):
    text = browser.evaluate("""(() => {
      const p = window.q9players[0], d = p.pixels();
      let s = ''; for (let i = 0; i < d.length; i += 8192)
        s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
      return {w: p.canvas.width, h: p.canvas.height, data: btoa(s)};
    })()""")
    return text["w"], text["h"], base64.b64decode(text["data"])


# --- PNG reading (the native picture), stdlib only -------------------------------------------

def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and interlace == 0 and colour in (2, 6), f"PNG kind {header}"
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        previous = line
    rgba = bytearray()
    for line in rows:
        for x in range(width):
            px = line[x * channels:x * channels + channels]
            rgba += px[:3] + b"\xff"
    return width, height, bytes(rgba)


# --- the tests -------------------------------------------------------------------------------

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{title}</title></head>
<body style="margin:16px;font-family:sans-serif">
<h3>{title}</h3>
<div class="q9player" data-archive="{archive}" data-width="{width}" data-height="{height}"></div>
<script src="q9player/q9player.js"></script>
</body></html>
"""


class Site:
    """A folder with the player and the pages of the tests, and its server."""

    def __init__(self, root, player, q9run):
        self.root, self.q9run = root, q9run
        shutil.copytree(player, os.path.join(root, "q9player"))

    def publish(self, name, program, width, height, files=None):
        folder = os.path.join(self.root, "src-" + name)
        os.makedirs(folder, exist_ok=True)
        source = os.path.join(folder, name + ".Q9")
        with open(source, "w", newline="", encoding="latin-1") as f:
            f.write(program)
        for file_name, data in (files or {}).items():
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(data)
        archive = os.path.join(self.root, name + ".Q9A")
        command = [self.q9run, "--publish", archive] + (["--with-files"] if files else []) + [source]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(self.root, name + ".html"), "w") as f:
            f.write(PAGE.format(title=name, archive=name + ".Q9A", width=width, height=height))
        return archive

    def native_picture(self, archive, width, height):
        png = archive + ".png"
        subprocess.run([self.q9run, "--size", f"{width}x{height}", "--png", png, archive],
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=DEADLINE)
        return read_png(png)


def wav(seconds, rate=8000):
    samples = int(seconds * rate)
    body = bytes(0x80 + (40 if (i // 8) % 2 else -40) for i in range(samples))
    return (b"RIFF" + struct.pack("<I", 36 + samples) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate, 1, 8) + b"data" +
            struct.pack("<I", samples) + body)


def example_bytes(name):
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    with open(os.path.join(root, name), "rb") as f:
        return f.read()


def example(name):
    return example_bytes(name).decode("latin-1")


class Skip(Exception):
    pass


def shipped_families(site):
    path = os.path.join(site.root, "q9player", "fonts", "fonts.txt")
    if not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8") as f:
        return {line.split("\t")[0] for line in f if line.strip()}


def test_picture(site, server, browser, program_name, width, height, files=(), faces=()):
    missing = [face for face in faces if face not in shipped_families(site)]
    if missing:
        raise Skip(f"the player ships no {', '.join(missing)}: its text would be drawn in "
                   "another face")
    program = example(program_name + ".Q9")
    archive = site.publish(program_name, program, width, height,
                           {name: example_bytes(name) for name in files})
    browser.navigate(server.url(program_name + ".html"))
    ended = wait_for(browser, "ended", or_line=False)
    w, h, pixels = page_pixels(browser)
    nw, nh, native = site.native_picture(archive, width, height)
    if (w, h) != (nw, nh):
        return f"the page's canvas is {w}x{h}, the native picture {nw}x{nh}"
    if pixels != native:
        differ = sum(1 for i in range(0, len(pixels), 4) if pixels[i:i + 3] != native[i:i + 3])
        said = browser.evaluate("window.q9players[0].line.textContent")
        return f"{differ} pixels differ from q9run --png (status {ended.get('status')}: {said!r})"
    return None


INPUT_PROGRAM = """k = get_char(30)
w = wait(mousebutton() == 2, 30)
m = mouseat()
Halt "key " . k . " buttons " . mousebutton() . " at " . m[0] . "," . m[1]
"""


def test_input(site, server, browser):
    site.publish("input", INPUT_PROGRAM, 200, 100)
    browser.navigate(server.url("input.html"))
    wait_for(browser, "start")
    box = browser.evaluate("(() => { const r = window.q9players[0].canvas.getBoundingClientRect();"
                           " return {x: r.left + window.q9players[0].canvas.clientLeft,"
                           " y: r.top + window.q9players[0].canvas.clientTop}; })()")
    # The canvas gets the focus from a click (the right button, which the program reads as 1
    # and lets go of again), then a key, then the left button held down.
    # The canvas pixel (150, 30): events come at whole pixels, and the canvas is shown at the
    # whole pixel nearest to where the layout puts it.
    x, y = round(box["x"]) + 150, round(box["y"]) + 30
    browser.mouse("mouseMoved", x, y)
    browser.mouse("mousePressed", x, y, "right")
    browser.mouse("mouseReleased", x, y, "right")
    browser.key("q")
    browser.mouse("mousePressed", x, y, "left")
    halt = wait_for(browser, "halt", or_line=True)
    browser.mouse("mouseReleased", x, y, "left")
    want = "key q buttons 2 at 50,20"
    presses = browser.evaluate("window.q9players[0].log.filter(e => e.what.startsWith('mouse'))")
    return None if halt.get("text") == want else f"the program said {halt!r}, not {want!r}; the page: {presses}"


SOUND_PROGRAM = """Import "tone", "tone.wav"
t = seconds1()
Sound "tone"
Halt "waited " . format("%.1f", seconds1() - t)
"""


def test_sound(site, server, browser, seconds=1.5):
    site.publish("sound", SOUND_PROGRAM, 100, 60, files={"tone.wav": wav(seconds)})
    browser.navigate(server.url("sound.html"))
    wait_for(browser, "sound")
    # The first click lets the page play; the sound starts with what is left of it.
    box = browser.evaluate("(() => { const r = window.q9players[0].canvas.getBoundingClientRect();"
                           " return {x: r.left + 5, y: r.top + 5}; })()")
    browser.mouse("mousePressed", box["x"], box["y"])
    browser.mouse("mouseReleased", box["x"], box["y"])
    halt = wait_for(browser, "halt", or_line=True)
    log = browser.evaluate("window.q9players[0].log.filter(e => e.what.startsWith('sound') || "
                           "e.what === 'start' || e.what === 'halt')")
    kinds = [e["what"] for e in log]
    started = next((e for e in log if e["what"] == "start"), None)
    asked = next((e for e in log if e["what"] == "sound"), None)
    halted = next((e for e in log if e["what"] == "halt"), None)
    if not str(halt.get("text", "")).startswith("waited "):
        return f"the program said {halt!r}; the page's log: {kinds}"
    if not (started and halted and halted["time"] - started["time"] >= seconds * 1000):
        return f"the program did not wait {seconds} s: {log}"
    if "sound-started" not in kinds:
        return f"the page never played the sound after the click: {kinds}"
    # The program's own clock measured the wait too.
    if halt["text"] != f"waited {seconds:.1f}":
        return f"the program's clock says {halt['text']!r}, the page's {halted['time'] - started['time']:.0f} ms"
    print(f"      sound: asked {asked['time'] - started['time']:.0f} ms after the start, "
          f"the program went on {halted['time'] - started['time']:.0f} ms after it")
    return None


def click_button(browser):
    box = browser.evaluate("(() => { const r = window.q9players[0].button.getBoundingClientRect();"
                           " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()")
    browser.mouse("mousePressed", box["x"], box["y"])
    browser.mouse("mouseReleased", box["x"], box["y"])


def test_stop_restart(site, server, browser):
    site.publish("endless", "n = 0\nWhile 1\n  n = n + 1\n  Forward 1\n  Left 1\n", 100, 100)
    browser.navigate(server.url("endless.html"))
    wait_for(browser, "frame")
    label = browser.evaluate("window.q9players[0].button.textContent")
    click_button(browser)
    ended = wait_for(browser, "ended")
    after = browser.evaluate("window.q9players[0].button.textContent")
    if (label, after) != ("Stop", "Restart") or ended.get("status") != 6:
        return f"the button said {label!r} then {after!r}; the run ended with {ended}"
    click_button(browser)
    starts = browser.evaluate("""new Promise(resolve => { const look = () => {
      const log = window.q9players[0].log;
      const n = log.filter(e => e.what === 'start').length;
      const framed = log.findLastIndex(e => e.what === 'frame') >
                     log.findLastIndex(e => e.what === 'start');
      if (n >= 2 && framed) resolve(n); else setTimeout(look, 10); }; look(); })""")
    running = browser.evaluate("window.q9players[0].button.textContent")
    return None if starts == 2 and running == "Stop" else f"after Restart: {starts} starts, {running!r}"


def test_error(site, server, browser):
    site.publish("error", "x = 0\nForward 20\ny = 1 / x\n", 100, 60)
    browser.navigate(server.url("error.html"))
    wait_for(browser, "ended")
    line = browser.evaluate("window.q9players[0].line.textContent")
    return None if line.startswith("line 3: ") else f"the player's line says {line!r}"


def test_not_isolated(site, plain, browser):
    browser.navigate(plain.url("error.html"))
    line = wait_for(browser, "not-isolated", or_line=True)
    text = browser.evaluate("window.q9players[0].line.textContent")
    del line
    return None if "Cross-Origin-Opener-Policy" in text else f"the player's line says {text!r}"


SPRITES_PROGRAM = """// 200 sprites glide and bounce in one arena, ten tasks moving twenty each; every sprite has
// boundary and collision events.
Function ball(name, r, g, b)
  Picture name
    Color r, g, b
    Width 12
    Forward 1

Function Bounce(direction)
  Left recoilDir(direction)
  Return 1

Function Hit(direction, other)
  Return 1

Function mover(first, rounds)
  Repeat i, 0, 19
    n = first + i
    Pen name="p" . n, sprite="s" . n, speed=600, boundary="Bounce", collision="Hit"
    Up -300 + (n % 20) * 30, -200 + int(n / 20) * 40, n * 37
    Down
  Repeat rounds
    Repeat i, 0, 19
      Pen name="p" . (first + i)
      Forward 2

Background 0.95, 0.95, 1
Repeat n, 0, 199
  ball("s" . n, (n % 7) / 7, (n % 11) / 11, (n % 13) / 13)
  Sprite "s" . n, picture="s" . n
Repeat t, 1, 9
  Task "m" . t, mover(t * 20, 1500)
mover(0, 1500)
"""


def page_run_ms(browser, server, page):
    """Milliseconds from the start message to the end, as the page saw them."""
    browser.navigate(server.url(page))
    ended = wait_for(browser, "ended")
    started = browser.evaluate("window.q9players[0].log.find(e => e.what === 'start').time")
    return ended["time"] - started


def native_run_ms(q9run, archive, repeat=3):
    best = None
    for _ in range(repeat):
        began = time.monotonic()
        subprocess.run([q9run, archive], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
        took = (time.monotonic() - began) * 1000
        best = took if best is None else min(best, took)
    return best


def gzip_size(path):
    with open(path, "rb") as f:
        return len(zlib.compress(f.read(), 9)) + 18  # gzip's header and trailer


def test_service_worker(site, plain, browser):
    """A server without the headers: the service worker beside the page gives them."""
    worker = os.path.join(site.root, "q9player", "q9sw.js")
    if not os.path.exists(worker):
        raise Skip("the player has no service worker (q9sw.js)")
    shutil.copy(worker, os.path.join(site.root, "q9sw.js"))
    site.publish("served", example("square.Q9"), 300, 240)
    page = os.path.join(site.root, "served.html")
    with open(page) as f:
        text = f.read()
    with open(page, "w") as f:
        f.write(text.replace('<script src="q9player/q9player.js">',
                             '<script src="q9sw.js"></script>\n<script src="q9player/q9player.js">'))
    browser.navigate(plain.url("served.html"))
    # The page loads itself again once the worker controls it; the player then plays.
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        state = browser.evaluate("({isolated: window.crossOriginIsolated, ended: !!(window.q9players"
                                 " && window.q9players[0] && window.q9players[0].log.find("
                                 "e => e.what === 'ended'))})")
        if state["isolated"] and state["ended"]:
            return None
        time.sleep(0.1)
    line = browser.evaluate("window.q9players && window.q9players[0].line.textContent")
    return f"the page did not play through the service worker: {line!r}"


def measure(site, server, browser, q9run):
    """Ready-to-draw time, 200 sprites, the peer workloads, the download."""
    site.publish("spiral", example("spiral.Q9"), 400, 300)
    firsts, readies = [], []
    for _ in range(5):
        browser.navigate(server.url("spiral.html"))
        frame = wait_for(browser, "frame")
        readies.append(browser.evaluate("window.q9players[0].log.find(e => e.what === 'ready').time"))
        firsts.append(frame["time"])
    print("measure: after the navigation started, ms (first load, then warm cache):")
    print(f"  worker ready    {', '.join(f'{t:.0f}' for t in readies)}")
    print(f"  first frame     {', '.join(f'{t:.0f}' for t in firsts)}")

    archive = site.publish("sprites", SPRITES_PROGRAM, 640, 480)
    browser.navigate(server.url("sprites.html"))
    wait_for(browser, "ended")
    frames = browser.evaluate("""(() => { const log = window.q9players[0].log;
      const f = log.filter(e => e.what === 'frame');
      return {count: f.length, first: f[0].time, last: f[f.length - 1].time,
              start: log.find(e => e.what === 'start').time,
              end: log.find(e => e.what === 'ended').time}; })()""")
    seconds = (frames["last"] - frames["first"]) / 1000
    print(f"  200 sprites: {frames['count']} frames in {seconds:.1f} s: "
          f"{frames['count'] / seconds:.0f} frames a second on the page; the run took "
          f"{(frames['end'] - frames['start']) / 1000:.1f} s (native "
          f"{native_run_ms(q9run, archive, 1) / 1000:.1f} s)")

    peers = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench", "peers",
                         "workloads")
    results = {}
    for name in ("empty", "loop", "lists", "fib", "lines"):
        with open(os.path.join(peers, name + ".Q9"), encoding="latin-1") as f:
            archive = site.publish("peer-" + name, f.read(), 640, 480)
        page = min(page_run_ms(browser, server, f"peer-{name}.html") for _ in range(2))
        results[name] = (page, native_run_ms(q9run, archive))
    base_page, base_native = results.pop("empty")
    print(f"  peer workloads, net of an empty program's start-up ({base_page:.0f} ms on the "
          f"page, {base_native:.0f} ms native):")
    for name, (page, native) in results.items():
        net_page, net_native = page - base_page, native - base_native
        print(f"    {name:6} page {net_page:7.0f} ms  native {net_native:7.0f} ms  "
              f"{net_page / max(net_native, 1):4.1f}x")

    player = os.path.join(site.root, "q9player")
    total = 0
    print("  download (gzip -9):")
    for name in ("q9player.js", "q9web.js", "q9web.worker.js", "q9web.wasm",
                 "fonts/fonts.txt", "fonts/DejaVuSans.ttf"):
        size = gzip_size(os.path.join(player, name))
        total += size
        print(f"    {name:22} {size / 1024:7.1f} KB")
    size = gzip_size(os.path.join(site.root, "spiral.Q9A"))
    total += size
    print(f"    {'spiral.Q9A':22} {size / 1024:7.1f} KB")
    print(f"    {'total':22} {total / 1024:7.1f} KB (the other faces only when drawn with)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--player", required=True)
    parser.add_argument("--q9run", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--screenshot")
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--keep")
    options = parser.parse_args()
    for need in (os.path.join(options.player, "q9web.js"), options.q9run, options.chromium):
        if not os.path.exists(need):
            print(f"web_browser_tests: {need} is missing", file=sys.stderr)
            return 1
    work = tempfile.mkdtemp(prefix="q9-web-browser-")
    site = Site(os.path.join(work, "site"), options.player, options.q9run)
    server, plain = Server(site.root), Server(site.root, isolated=False)
    browser = Browser(options.chromium, os.path.join(work, "profile"))
    failures = skipped = 0
    try:
        browser.open_page()
        tests = [
            ("picture: square", lambda: test_picture(site, server, browser, "square", 300, 240)),
            ("picture: stars", lambda: test_picture(site, server, browser, "stars", 400, 300)),
            ("picture: spiral", lambda: test_picture(site, server, browser, "spiral", 400, 300)),
            ("picture: postcard (text, pattern fill, an imported BMP)",
             lambda: test_picture(site, server, browser, "postcard", 640, 480, ["sun.bmp"],
                                  ["Liberation Serif", "DejaVu Sans"])),
            ("input", lambda: test_input(site, server, browser)),
            ("sound", lambda: test_sound(site, server, browser)),
            ("error line", lambda: test_error(site, server, browser)),
            ("stop and restart", lambda: test_stop_restart(site, server, browser)),
            ("not isolated", lambda: test_not_isolated(site, plain, browser)),
            ("service worker", lambda: test_service_worker(site, plain, browser)),
        ]
        for name, test in tests:
            started = time.monotonic()
            try:
                problem = test()
            except Skip as why:
                print(f"skip {name}: {why}")
                skipped += 1
                continue
            except Exception as error:  # a hung or broken page is a failure, not a crash
                problem = f"{type(error).__name__}: {error}"
            took = time.monotonic() - started
            print(f"{'ok  ' if not problem else 'FAIL'} {name} ({took:.1f} s)"
                  + (f": {problem}" if problem else ""))
            failures += bool(problem)
        if options.screenshot:
            browser.navigate(server.url("postcard.html"))
            wait_for(browser, "ended")
            browser.screenshot(options.screenshot)
        if options.measure:
            measure(site, server, browser, options.q9run)
    finally:
        browser.close()
        server.close()
        plain.close()
        if options.keep:
            shutil.copytree(site.root, options.keep, dirs_exist_ok=True)
        shutil.rmtree(work, ignore_errors=True)
    print(f"web_browser_tests: {len(tests) - failures - skipped} of {len(tests)} passed"
          + (f", {skipped} skipped" if skipped else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

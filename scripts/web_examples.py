#!/usr/bin/env python3
"""Plays every example on its published page, as a user does, against q9run --png.

For each examples/NAME.Q9 it runs what the README tells a user to run:

  Q9_WEB_PLAYER=PLAYER q9run --publish OUT/NAME.Q9A --with-files --page examples/NAME.Q9
  q9run --serve OUT --port N

then opens http://127.0.0.1:N/NAME.html in headless Chromium (driven over the DevTools pipe,
see web_browser_tests.py), waits for the run to end and compares the page's canvas with
`q9run --png` of the same program (640x480, the size both use when none is given) pixel for
pixel, and the line under the canvas with the Halt text q9run prints. A program whose picture
follows the threads' timing is played for a fixed time and named in NOT_COMPARABLE with its
reason: it must still play without an error. One whose picture is nearly always the same is
named in MAY_DIFFER with the reason it may not be: it is compared, and a difference is shown
with that reason but not counted.

usage: web_examples.py --player DIR --q9run FILE [--chromium FILE] [--examples DIR]
                       [--screenshots DIR] [--measure NAME] [--keep DIR]
                       [--differences DIR]
--screenshots DIR  also saves a screenshot of the whole page of each of SCREENSHOT_EXAMPLES
                   as DIR/web-player-NAME.png once the run has drawn
--differences DIR  saves the page's picture and q9run's of an example that differs as
                   DIR/NAME-page.png and DIR/NAME-q9run.png
--measure NAME     (repeatable) also prints, for NAME's page, the time from the navigation to the first
                   frame (the first load, then warm loads) and the gzip -9 size of every file
                   the page fetched, as the server saw them
Prints a table: example, result (same / differs: N pixels / not comparable: reason).
Exit status 1 when an example differs, fails to play, or its line differs; 0 otherwise.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

# The sibling script is imported for its browser and PNG reader; no __pycache__ in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_browser_tests import (DEADLINE, Browser, Server, gzip_size,  # noqa: E402
                               page_pixels, read_png, wait_for)

# Examples whose picture cannot be the same twice, with the reason. They are played for
# PLAY_SECONDS and must show no error.
NOT_COMPARABLE = {
    "bounce": "three tasks' sprites collide where the threads' timing puts them "
              "(q9run --png differs from run to run)",
}

# Examples that are the same nearly always but may not be, with the reason: they are played to
# the end and compared, and a difference is shown with the reason, not counted. (random() is
# no reason: every task's generator starts from the same state, so the bees fly the same way
# everywhere; nor is the mouse, which never enters the drawing area, neither on the page nor
# in q9run.)
MAY_DIFFER = {
    "garden": "a bee bounces off an edge where the refresh thread sees it cross, a pixel or "
              "two on along its glide when the threads' timing shifts",
    "shy_bug": "the bug bounces off an edge where the refresh thread sees it cross, a pixel "
               "or two on along its glide when the threads' timing shifts",
}
PLAY_SECONDS = 2.0

# Examples that draw something worth showing in the documentation, and when: at the end of
# the run, or (garden) while the bees fly, with the Stop button under the picture.
SCREENSHOT_EXAMPLES = {"flower": "end", "postcard": "end", "garden": "running"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Serve:
    """`q9run --serve DIR --port N`, with every request it reports kept for the caller."""

    def __init__(self, q9run, root):
        self.port = free_port()
        self.process = subprocess.Popen([q9run, "--serve", root, "--port", str(self.port)],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        line = self.process.stdout.readline()
        if "Serving" not in line:
            self.process.kill()
            raise RuntimeError(f"q9run --serve said {line!r}: "
                               f"{self.process.stderr.read()}")
        self.requests = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read_log, daemon=True).start()

    def read_log(self):
        for line in self.process.stderr:
            match = re.match(r"q9run: (GET|HEAD) (\S+) (\d+)", line)
            if match:
                with self.lock:
                    self.requests.append((match.group(1), match.group(2),
                                          int(match.group(3))))

    def take_requests(self):
        with self.lock:
            taken, self.requests = self.requests, []
        return taken

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"

    def close(self):
        self.process.send_signal(signal.SIGINT)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def publish(q9run, player, program, out):
    environment = dict(os.environ, Q9_WEB_PLAYER=player)
    done = subprocess.run([q9run, "--publish", out, "--with-files", "--page", program],
                          env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=DEADLINE)
    if done.returncode != 0:
        raise RuntimeError(f"q9run --publish exited {done.returncode}: {done.stderr.strip()}")
    # A warning here would mean the page was written without the player.
    if "without the web player" in done.stderr:
        raise RuntimeError(done.stderr.strip())


def native(q9run, program, png):
    """The desktop's picture and Halt text of the program."""
    # No keys for the program: standard input stays the caller's.
    done = subprocess.run([q9run, "--png", png, program], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True,
                          timeout=DEADLINE, cwd=os.path.dirname(program))
    return read_png(png), done.stdout.strip()


def differing_pixels(a, b):
    return sum(1 for i in range(0, len(a), 4) if a[i:i + 3] != b[i:i + 3])


def differing_box(a, b, width):
    """The rectangle around the differing pixels: x, y, w, h."""
    at = [i // 4 for i in range(0, len(a), 4) if a[i:i + 3] != b[i:i + 3]]
    xs, ys = [i % width for i in at], [i // width for i in at]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def write_png(path, width, height, rgba):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body)))
    rows = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def play(browser, serve, name, to_the_end):
    """Opens the page; returns its player's state once the run ended (or was played long
    enough), or raises with what the page said."""
    browser.navigate(serve.url(name + ".html"))
    if to_the_end:
        wait_for(browser, "ended", or_line=True)
    else:
        wait_for(browser, "frame", or_line=True)
        time.sleep(PLAY_SECONDS)
    return browser.evaluate("""(() => { const p = window.q9players[0];
      return {line: p.line.textContent, button: p.button.textContent,
              errors: p.log.filter(e => ['error', 'not-isolated'].includes(e.what)),
              ended: p.log.find(e => e.what === 'ended') || null}; })()""")


def check(browser, serve, natives, name, differences=None):
    reason = NOT_COMPARABLE.get(name)
    state = play(browser, serve, name, reason is None)
    if state["errors"]:
        return False, f"failed: {state['line'] or state['errors']}"
    if reason:
        return True, f"not comparable: {reason}"
    width, height, pixels = page_pixels(browser)
    (nw, nh, want), halt = natives[name].result()
    if (width, height) != (nw, nh):
        return False, f"differs: the canvas is {width}x{height}, q9run's picture {nw}x{nh}"
    if pixels != want:
        if differences:
            os.makedirs(differences, exist_ok=True)
            write_png(os.path.join(differences, name + "-page.png"), width, height, pixels)
            write_png(os.path.join(differences, name + "-q9run.png"), nw, nh, want)
        x, y, w, h = differing_box(pixels, want, width)
        count = f"{differing_pixels(pixels, want)} pixels (in {w}x{h} at {x},{y})"
        if name in MAY_DIFFER:
            return True, f"not comparable this time: {count} differ: {MAY_DIFFER[name]}"
        return False, f"differs: {count}"
    if state["line"].strip() != halt:
        return False, f"differs: the line says {state['line']!r}, q9run {halt!r}"
    return True, "same"


def screenshot(browser, serve, name, path):
    play(browser, serve, name, SCREENSHOT_EXAMPLES[name] == "end")
    # The last frame is on the canvas; one more animation frame for it to be on the screen.
    browser.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
    browser.screenshot(path)


def first_frames(browser, server, name, loads):
    """Milliseconds from the navigation to the first frame, and the requests each load made
    (when the server tells them)."""
    times, requests = [], []
    for _ in range(loads):
        browser.navigate(server.url(name + ".html"))
        times.append(wait_for(browser, "frame", or_line=True)["time"])
        wait_for(browser, "ended", or_line=True)
        if hasattr(server, "take_requests"):
            time.sleep(0.2)  # the server's log of the last requests
            requests.append(server.take_requests())
    return times, requests


def measure(browser, serve, root, name, loads=5):
    """Navigation to first frame through q9run --serve and, beside it, a server that lets the
    browser keep the files (max-age); the gzip -9 of what the first load fetched."""
    serve.take_requests()
    times, requests = first_frames(browser, serve, name, loads)
    cached = Server(root)
    try:
        cached_times, _ = first_frames(browser, cached, name, loads)
    finally:
        cached.close()
    print(f"measure {name}: navigation to the first frame, ms (first load, then {loads - 1} "
          "more):")
    print(f"  q9run --serve (revalidated)  {', '.join(f'{t:5.0f}' for t in times)}   "
          f"requests: {', '.join(str(len(r)) for r in requests)}")
    print(f"  a server with max-age=3600   {', '.join(f'{t:5.0f}' for t in cached_times)}")
    print("  requests of the first load: " + " ".join(f"{m} {p}" for m, p, _ in requests[0]))
    # A file the browser already had (an earlier page of the run) is answered 304 and counts
    # nothing here: a fresh browser's first load fetches everything.
    print("  fetched on the first load (gzip -9):")
    total, seen = 0, set()
    for method, path, status in requests[0]:
        if method != "GET" or status != 200 or path in seen:
            continue
        seen.add(path)
        size = gzip_size(os.path.join(root, path.lstrip("/")))
        total += size
        print(f"    {path:32} {size / 1024:8.1f} KB")
    print(f"    {'total':32} {total / 1024:8.1f} KB")
    # What the page's workers fetched again in the same load (each asks for its script).
    again = sum(gzip_size(os.path.join(root, p.lstrip("/"))) for m, p, status in requests[0]
                if m == "GET" and status == 200) - total
    print(f"    {'fetched again in the same load':32} {again / 1024:8.1f} KB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--player", required=True)
    parser.add_argument("--q9run", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--examples", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
    parser.add_argument("--screenshots")
    parser.add_argument("--measure", action="append", default=[])
    parser.add_argument("--keep")
    parser.add_argument("--differences")
    options = parser.parse_args()
    options.q9run = os.path.abspath(options.q9run)
    options.player = os.path.abspath(options.player)
    options.examples = os.path.abspath(options.examples)
    for need in (os.path.join(options.player, "q9web.js"), options.q9run, options.chromium):
        if not os.path.exists(need):
            print(f"web_examples: {need} is missing", file=sys.stderr)
            return 1
    names = sorted(f[:-3] for f in os.listdir(options.examples) if f.endswith(".Q9"))
    work = tempfile.mkdtemp(prefix="q9-web-examples-")
    site = os.path.join(work, "site")
    os.makedirs(site)
    for name in names:
        publish(options.q9run, options.player, os.path.join(options.examples, name + ".Q9"),
                os.path.join(site, name + ".Q9A"))
    # The desktop's pictures are made meanwhile: the sprite examples take their seconds.
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=4)
    natives = {name: pool.submit(native, options.q9run,
                                 os.path.join(options.examples, name + ".Q9"),
                                 os.path.join(work, name + ".png"))
               for name in names if name not in NOT_COMPARABLE}
    serve = Serve(options.q9run, site)
    browser = Browser(options.chromium, os.path.join(work, "profile"))
    failures = 0
    try:
        browser.open_page()
        print(f"{'example':10} result")
        for name in names:
            started = time.monotonic()
            try:
                good, result = check(browser, serve, natives, name, options.differences)
            except Exception as error:  # a hung or broken page is a failure, not a crash
                good, result = False, f"failed: {type(error).__name__}: {error}"
            failures += not good
            print(f"{name:10} {result} ({time.monotonic() - started:.1f} s)", flush=True)
        if options.screenshots:
            os.makedirs(options.screenshots, exist_ok=True)
            # The whole window's size for the page, not what headless Chromium leaves of it.
            browser.send("Emulation.setDeviceMetricsOverride",
                         {"width": 900, "height": 700, "deviceScaleFactor": 1, "mobile": False})
            for name in SCREENSHOT_EXAMPLES:
                screenshot(browser, serve, name,
                           os.path.join(options.screenshots, f"web-player-{name}.png"))
        for name in options.measure:
            measure(browser, serve, site, name)
    finally:
        browser.close()
        serve.close()
        pool.shutdown(cancel_futures=True)
        if options.keep:
            shutil.copytree(site, options.keep, dirs_exist_ok=True)
        shutil.rmtree(work, ignore_errors=True)
    print(f"web_examples: {len(names) - failures} of {len(names)} played as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

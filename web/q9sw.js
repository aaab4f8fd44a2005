// q9sw.js: the web player's service worker, for web hosts that cannot send the two headers the
// player's threads need (Cross-Origin-Opener-Policy: same-origin and
// Cross-Origin-Embedder-Policy: require-corp; without them a browser offers no
// SharedArrayBuffer, and the engine's tasks cannot run).
//
// One file, two sides. The published page loads it with <script src="q9sw.js"> before the
// player's script:
//   - On the page it does nothing when the page already has the headers. Otherwise it registers
//     itself as the service worker of the page's folder and, once that worker controls the
//     page, reloads the page once: the page then comes through the worker, with the headers.
//     The reload happens at most once in a browser tab (a mark in sessionStorage), so a host or
//     browser where the worker does not help cannot make the page reload for ever.
//   - As the service worker it answers every request of the page for its own site with the
//     site's answer, the headers added. Requests for other sites pass untouched.
// It stands beside the page, not in q9player/: a service worker controls only the pages at or
// below its own folder.
//
// What the page learns: window.q9CrossOrigin.ready, a promise of
//   { isolated: true }                  the page has the headers: the player may start;
//   { reloading: true }                 the page is about to load again: show nothing yet;
//   { isolated: false, reason: TEXT }   neither the host nor the worker gave the headers, and
//                                       the player shows why; TEXT is one of
//     "file"        the page was opened as a file, not from a web server
//     "insecure"    the page came over http:// from another machine (service workers need
//                   https:// or this machine)
//     "unsupported" the browser has no service workers (or they are switched off, as in some
//                   private windows)
//     "blocked"     the worker could not be registered
//     "no-effect"   the worker controls the page, but the page still lacks the headers
//     "no-storage"  the tab's storage is switched off, so a reload could not be kept to one
//     "timeout"     the worker did not take control of the page in time
(function () {
    'use strict';

    if (typeof window === 'undefined') {
        serveWithHeaders();
        return;
    }

    var RELOADED = 'q9sw-reloaded';
    var settle;
    var ready = new Promise(function (resolve) {
        settle = resolve;
    });
    window.q9CrossOrigin = { ready: ready };

    function give(state) {
        if (settle) settle(state);
        settle = null;
    }

    function readMark() {
        try {
            return window.sessionStorage.getItem(RELOADED) === '1' ? 'set' : 'clear';
        } catch (e) {
            return 'none';
        }
    }

    function setMark(value) {
        try {
            if (value)
                window.sessionStorage.setItem(RELOADED, '1');
            else
                window.sessionStorage.removeItem(RELOADED);
            return true;
        } catch (e) {
            return false;
        }
    }

    // Loads the page again through the worker, once.
    function reloadOnce() {
        if (readMark() === 'set') {
            give({ isolated: false, reason: 'no-effect' });
            return;
        }
        if (!setMark(true)) {
            give({ isolated: false, reason: 'no-storage' });
            return;
        }
        give({ reloading: true });
        window.location.reload();
    }

    if (window.crossOriginIsolated) {
        setMark(false);
        give({ isolated: true });
        return;
    }
    var protocol = window.location.protocol;
    if (protocol !== 'http:' && protocol !== 'https:') {
        give({ isolated: false, reason: 'file' });
        return;
    }
    if (!window.isSecureContext) {
        give({ isolated: false, reason: 'insecure' });
        return;
    }
    if (!('serviceWorker' in navigator)) {
        give({ isolated: false, reason: 'unsupported' });
        return;
    }
    if (readMark() === 'none') {
        give({ isolated: false, reason: 'no-storage' });
        return;
    }
    var container = navigator.serviceWorker;
    // Already controlled, yet without the headers: the page came past the worker (a reload
    // that bypasses it, a worker of an older page). One more load goes through it.
    if (container.controller) {
        reloadOnce();
        return;
    }
    var script = document.currentScript ? document.currentScript.src : 'q9sw.js';
    container.addEventListener('controllerchange', reloadOnce);
    container.register(script).then(
        function (registration) {
            // A worker active from an earlier visit, when this load came past it (a reload
            // that bypasses workers): the next load goes through it.
            if (registration.active && !container.controller) reloadOnce();
            // A new worker claims the page as soon as it is active; a browser that lets it
            // wait for ever leaves the page to say so.
            window.setTimeout(function () {
                give({ isolated: false, reason: 'timeout' });
            }, 15000);
        },
        function () {
            give({ isolated: false, reason: 'blocked' });
        });

    // The service worker's side.
    function serveWithHeaders() {
        // Answers without a body may not be made with one.
        var NO_BODY = [101, 103, 204, 205, 304];

        function withHeaders(response) {
            if (response.status === 0 || response.type === 'opaque' ||
                response.type === 'opaqueredirect')
                return response;
            var headers = new Headers(response.headers);
            headers.set('Cross-Origin-Opener-Policy', 'same-origin');
            headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
            headers.set('Cross-Origin-Resource-Policy', 'same-origin');
            var body = NO_BODY.indexOf(response.status) >= 0 ? null : response.body;
            return new Response(body, {
                status: response.status,
                statusText: response.statusText,
                headers: headers
            });
        }

        self.addEventListener('install', function () {
            self.skipWaiting();
        });
        self.addEventListener('activate', function (event) {
            event.waitUntil(self.clients.claim());
        });
        self.addEventListener('fetch', function (event) {
            var request = event.request;
            // A browser refuses this pair when the request is not for the same site.
            if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
            if (new URL(request.url).origin !== self.location.origin) return;
            event.respondWith(fetch(request).then(withHeaders));
        });
    }
})();

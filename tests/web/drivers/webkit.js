// WebKitGTK's MiniBrowser through WebKitWebDriver: plain W3C WebDriver over HTTP, no client
// library. Under a private X server (WebKitGTK has no headless mode) and a private PulseAudio
// null sink. What this engine lacks is made up here: no init scripts (the test server writes
// them into the page), console only through a script in the page (polled), touch as mouse
// events, and a window at least 447 px wide.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const { Tab, call } = require('./tab.js');
const processes = require('./processes.js');

/** The MiniBrowser that Debian's WebKitGTK package installs (its path names the architecture). */
function miniBrowser() {
  if (process.env.GLOWPIKE_MINIBROWSER) return process.env.GLOWPIKE_MINIBROWSER;
  for (const pkg of ['libwebkit2gtk-4.1-0', 'libwebkitgtk-6.0-4', 'libwebkit2gtk-4.0-37']) {
    try {
      const found = execFileSync('dpkg', ['-L', pkg], { encoding: 'utf8', timeout: 10000, stdio: ['ignore', 'pipe', 'ignore'] })
        .split('\n').find((f) => /\/MiniBrowser$/.test(f));
      if (found) return found;
    } catch (e) {
      /* not installed */
    }
  }
  throw new Error('no MiniBrowser: install webkit2gtk-driver (scripts/web-setup.sh does)');
}
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const KEYS = { Enter: '\uE007', Space: ' ', Escape: '\uE00C' };

/** The console as the page itself records it: log, warn, debug and errors, taken by polling. */
const CONSOLE_TAP = () => {
  const lines = (window.__glowpikeConsole = []);
  for (const type of ['log', 'warn', 'debug', 'error', 'info']) {
    const original = console[type];
    console[type] = function (...args) {
      lines.push([type, args.map(String).join(' ')]);
      return original.apply(console, args);
    };
  }
  window.addEventListener('error', (e) => lines.push(['pageerror', 'pageerror: ' + e.message]));
};

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

class WebKitTab extends Tab {
  constructor(session) {
    super('webkit');
    this.session = session;
    this.queue = Promise.resolve();
    this.polling = true;
    this.poller = this.poll();
  }
  /** One WebDriver command at a time: the console poll and the test's own commands take turns. */
  command(method, path, body, timeout) {
    const run = () => this.session.command(method, path, body, timeout);
    const result = this.queue.then(run, run);
    this.queue = result.catch(() => {});
    return result;
  }
  async poll() {
    while (this.polling) {
      try {
        const got = await this.command('POST', '/execute/sync', {
          script: 'return window.__glowpikeConsole ? window.__glowpikeConsole.splice(0) : [];', args: [] });
        for (const [type, text] of got) {
          if (type === 'pageerror') this.consoleText.push(text);
          else this.heard(type, text);
        }
      } catch (e) {
        /* between pages */
      }
      await processes.sleep(40);
    }
  }
  /** A script that the page leaves (a navigation, a reload) answers at once rather than at the
   *  deadline, and a call that times out says which script it was. */
  async evaluate(fn, arg, timeout = 120000) {
    let got;
    try {
      got = await this.command('POST', '/execute/async', {
        script: `const done = arguments[arguments.length - 1];
          const gone = () => done({ err: 'the page was left before the script answered' });
          window.addEventListener('pagehide', gone, { once: true });
          Promise.resolve().then(() => ${call(fn, arg)}).then(
            (v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String((e && e.stack) || e) }))
            .finally(() => window.removeEventListener('pagehide', gone));`,
        args: [] }, timeout);
    } catch (e) {
      e.message += ` (running ${String(fn).replace(/\s+/g, ' ').slice(0, 120)})`;
      throw e;
    }
    if (got.err) throw new Error('in the page: ' + got.err);
    return got.ok;
  }
  tap(x, y) {
    return this.pointer([{ type: 'pointerMove', duration: 0, x: Math.round(x), y: Math.round(y), origin: 'viewport' },
                         { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
  }
  async pointer(actions) {
    await this.command('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
    await this.command('DELETE', '/actions');
  }
  async key(name) {
    const value = KEYS[name] || name;
    await this.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }] });
    await this.command('DELETE', '/actions');
  }
  reload() { return this.command('POST', '/refresh', {}); }
  goto(url) { return this.command('POST', '/url', { url }); }
  async screenshot(file, selector) {
    let png;
    if (selector) {
      const el = await this.command('POST', '/element', { using: 'css selector', value: selector });
      png = await this.command('GET', `/element/${el[ELEMENT]}/screenshot`);
    } else {
      png = await this.command('GET', '/screenshot');
    }
    const bytes = Buffer.from(png, 'base64');
    if (file) fs.writeFileSync(file, bytes);
    return bytes;
  }
  async close() {
    this.polling = false;
    await this.poller;
  }
  /** As every engine's, but a poll the driver leaves unanswered (now and then, on a loaded
   *  machine) is asked again rather than waited on for the whole deadline. */
  async waitFor(fn, arg, timeout = 60000, what = String(fn)) {
    const deadline = Date.now() + timeout;
    for (;;) {
      let v = null;
      try {
        v = await this.evaluate(fn, arg, 20000);
      } catch (e) {
        if (!/timeout/i.test(e.message) || Date.now() > deadline) throw e;
      }
      if (v) return v;
      if (Date.now() > deadline) throw new Error(`waited ${timeout} ms in webkit for ${what}`);
      await processes.sleep(30);
    }
  }
}

async function launch({ server }) {
  const binary = miniBrowser();
  const display = await processes.xvfb();
  const sound = await processes.pulse();
  let driver = null;
  let base = '';
  async function http(method, path, body, timeout = 120000) {
    let got;
    try {
      const res = await fetch(base + path, {
        method, headers: { 'content-type': 'application/json; charset=utf-8' },
        body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(timeout) });
      got = await res.json();
    } catch (e) {
      throw new Error(`WebDriver ${method} ${path}: ${e.message}`);
    }
    if (got.value && got.value.error) throw new Error(`WebDriver ${method} ${path}: ${got.value.error}: ${got.value.message}`);
    return got.value;
  }
  /** A WebDriver server of its own (a new one replaces a stuck one, with its browsers). */
  async function startDriver() {
    if (driver) driver.stop();
    const port = await freePort();
    driver = processes.start(process.env.GLOWPIKE_WEBKITDRIVER || 'WebKitWebDriver', [`--port=${port}`],
                             { env: { ...process.env, DISPLAY: display.display, PULSE_SERVER: sound.server } });
    base = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + 20000;
    for (;;) {
      try {
        await http('GET', '/status', undefined, 2000);
        return;
      } catch (e) {
        if (Date.now() > deadline || driver.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${driver.stderrText || e.message}`);
        await processes.sleep(100);
      }
    }
  }
  const stop = () => {
    if (driver) driver.stop();
    sound.stop();
    display.stop();
  };
  try {
    await startDriver();
  } catch (e) {
    stop();
    throw e;
  }
  /** A new session; on a loaded machine the driver now and then never answers, so a stuck one
   *  is replaced once. */
  async function newSession() {
    // Without --automation the session never answers.
    const ask = () => http('POST', '/session', { capabilities: { alwaysMatch: {
      'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } }, 60000);
    try {
      return await ask();
    } catch (e) {
      console.error(`# webkit: no new session (${e.message}); the driver is started again`);
      await startDriver();
      return ask();
    }
  }
  const sessions = new Set();
  return {
    name: 'webkit',
    async session({ viewport, init = [] }) {
      // The driver runs one session at a time: a new profile ends the one before.
      for (const s of [...sessions]) await s.close().catch(() => {});
      const made = await newSession();
      const id = made.sessionId;
      const session = {
        command: (method, path, body, timeout) => http(method, `/session/${id}${path}`, body, timeout),
        async close() {
          sessions.delete(session);
          if (session.tab) await session.tab.close();
          server.init = '';
          await http('DELETE', `/session/${id}`, undefined, 30000).catch(() => {});
        },
        async open(url) {
          server.init = [CONSOLE_TAP, ...init].map((fn) => `(${fn})();`).join('\n');
          const tab = (session.tab = new WebKitTab(session));
          await tab.goto(url);
          return tab;
        },
      };
      sessions.add(session);
      await session.command('POST', '/timeouts', { script: 120000, pageLoad: 120000 });
      // The window's size is its outside: grow it until the page's viewport is the one asked for.
      let rect = { width: viewport.width, height: viewport.height };
      for (let i = 0; i < 3; ++i) {
        await session.command('POST', '/window/rect', rect);
        const inner = await session.command('POST', '/execute/sync', { script: 'return [innerWidth, innerHeight]', args: [] });
        if (inner[0] === viewport.width && inner[1] === viewport.height) break;
        rect = { width: rect.width + viewport.width - inner[0], height: rect.height + viewport.height - inner[1] };
      }
      return session;
    },
    async close() {
      for (const s of [...sessions]) await s.close().catch(() => {});
      stop();
    },
  };
}

module.exports = { launch, CONSOLE_TAP };

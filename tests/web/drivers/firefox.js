// Debian's Firefox ESR through puppeteer-core over WebDriver BiDi. Under a private X server with
// a window (headless Firefox has no WebGL) and a private PulseAudio null sink (without a sound
// device its AudioContext never starts). A BiDi evaluate counts as a user gesture, so checks of
// what starts without one read the page's own state, never a click's.
'use strict';
const puppeteer = require('puppeteer-core');
const { Tab } = require('./tab.js');
const processes = require('./processes.js');

class FirefoxTab extends Tab {
  constructor(page) {
    super('firefox');
    this.page = page;
    page.on('console', (m) => this.heard(m.type(), m.text()));
    page.on('pageerror', (e) => this.consoleText.push('pageerror: ' + (e.message || e)));
  }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  async tap(x, y, how = 'touch') {
    if (how === 'touch') await this.page.touchscreen.tap(x, y);
    else await this.page.mouse.click(x, y);
  }
  key(name) { return this.page.keyboard.press(name === 'Space' ? ' ' : name); } // puppeteer names the space bar ' '
  reload() { return this.page.reload({ waitUntil: 'load', timeout: 60000 }); }
  goto(url) { return this.page.goto(url, { waitUntil: 'load', timeout: 60000 }); }
  async screenshot(file, selector) {
    const target = selector ? await this.page.$(selector) : this.page;
    // Capturing beyond the viewport would resize the page's viewport to the window for a moment.
    return target.screenshot({ path: file, captureBeyondViewport: false });
  }
  close() { return this.page.close(); }
}

async function launch() {
  const display = await processes.xvfb();
  const sound = await processes.pulse();
  let browser;
  try {
    browser = await processes.within(90000, 'starting Firefox', puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.GLOWPIKE_FIREFOX || '/usr/bin/firefox-esr',
      headless: false,
      timeout: 90000,
      protocolTimeout: 120000,
      env: { ...process.env, DISPLAY: display.display, PULSE_SERVER: sound.server, MOZ_CRASHREPORTER_DISABLE: '1' },
      extraPrefsFirefox: {
        'media.autoplay.default': 1, // as a phone's browser: no sound before a gesture
        'media.autoplay.blocking_policy': 0,
        // No camera here and no one to answer a prompt: a camera stream is refused at once.
        'media.navigator.permission.disabled': true,
      },
    }));
  } catch (e) {
    display.stop();
    sound.stop();
    throw e;
  }
  const proc = browser.process();
  if (proc) processes.adopt(proc.pid);
  return {
    name: 'firefox',
    async session({ viewport, scale = 1, touch = true, init = [] }) {
      const context = await browser.createBrowserContext();
      return {
        async open(url) {
          const page = await context.newPage();
          await page.setViewport({ ...viewport, deviceScaleFactor: scale, hasTouch: touch });
          for (const fn of init) await page.evaluateOnNewDocument(fn);
          const tab = new FirefoxTab(page);
          await tab.goto(url);
          return tab;
        },
        close: () => context.close(),
      };
    },
    async close() {
      await processes.within(30000, 'closing Firefox', browser.close()).catch(() => {});
      if (proc) processes.kill(proc.pid);
      sound.stop();
      display.stop();
    },
  };
}

module.exports = { launch };

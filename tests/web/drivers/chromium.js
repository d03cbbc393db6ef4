// Debian's Chromium through playwright-core (the DevTools protocol), headless, WebGL on
// SwiftShader, real touch events. The only engine with contexts of any pixel ratio and the
// DevTools' own controls, so the checks that need them stay here (engine.playwright).
'use strict';
const { chromium } = require('playwright-core');
const { Tab } = require('./tab.js');
const { within } = require('./processes.js');

class ChromiumTab extends Tab {
  constructor(page) {
    super('chromium');
    this.page = page;
    page.on('console', (m) => this.heard(m.type(), m.text()));
    page.on('pageerror', (e) => this.consoleText.push('pageerror: ' + e.message));
  }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  async tap(x, y, how = 'touch') {
    if (how === 'touch') await this.page.touchscreen.tap(x, y);
    else await this.page.mouse.click(x, y);
  }
  key(name) { return this.page.keyboard.press(name); }
  reload() { return this.page.reload(); }
  goto(url) { return this.page.goto(url); }
  screenshot(file, selector) {
    return selector ? this.page.locator(selector).screenshot({ path: file }) : this.page.screenshot({ path: file });
  }
  close() { return this.page.close(); }
}

async function launch() {
  const browser = await within(60000, 'starting Chromium', chromium.launch({
    executablePath: process.env.GLOWPIKE_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    timeout: 60000,
    // Playwright lets pages play sound without a gesture; a phone's browser does not.
    ignoreDefaultArgs: ['--autoplay-policy=no-user-gesture-required'],
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--no-default-browser-check', '--disable-default-apps',
           '--disable-features=Translate,MediaRouter,OptimizationHints',
           '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--ignore-gpu-blocklist',
           // As a phone's browser: no sound before the user's first gesture.
           '--autoplay-policy=user-gesture-required'],
  }));
  return {
    name: 'chromium',
    playwright: browser,
    /** A browser profile of its own; `init` functions run in every page before its scripts. */
    async session({ viewport, scale = 1, touch = true, init = [] }) {
      const context = await browser.newContext({ viewport, deviceScaleFactor: scale, hasTouch: touch, isMobile: false });
      for (const fn of init) await context.addInitScript(fn);
      return {
        context,
        async open(url) {
          const tab = new ChromiumTab(await context.newPage());
          await tab.goto(url);
          return tab;
        },
        close: () => context.close(),
      };
    },
    close: () => within(30000, 'closing Chromium', browser.close()).catch(() => {}),
  };
}

module.exports = { launch };

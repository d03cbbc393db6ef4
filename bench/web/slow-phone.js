// The slow phone the start-up benchmarks measure on: Lighthouse's mobile conditions (CPU 4x slower,
// 150 ms round trip, 1.6 Mbit/s down) with a real phone's viewport and user agent.
'use strict';
const { startHost, startProxy } = require('../../tests/web/delivery-server.js');

const PHONE = {
  viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true,
  userAgent: 'Mozilla/5.0 (Linux; Android 11; moto g power (2022)) AppleWebKit/537.36 (KHTML, like Gecko) ' +
             'Chrome/120.0.0.0 Mobile Safari/537.36',
};

/** Slows the page's CPU 4x; the CDP session it returns keeps the throttle while it is attached. */
async function slowPhone(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  return cdp;
}

/** The site served as a static host would, behind a proxy with the slow link; close() stops both. */
async function slowLink(site) {
  const host = await startHost(site);
  const proxy = await startProxy({ latencyMs: 150, bytesPerSecond: 1.6e6 / 8 });
  proxy.state.upstream = host;
  return { host, proxy, close: () => { proxy.close(); host.close(); } };
}

module.exports = { PHONE, slowPhone, slowLink };

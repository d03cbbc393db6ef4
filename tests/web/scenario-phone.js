// A phone's devices, faked in the page: a rear camera with a torch, and the screen wake lock.
'use strict';
const assert = require('node:assert/strict');
const h = require('./harness.js');

/** A camera whose track has a torch, and a wake lock, both recorded in window.__device. */
const FAKE_DEVICES = () => {
  const seen = (window.__device = { asked: [], torch: [], stopped: 0, locks: 0 });
  const media = navigator.mediaDevices || {};
  if (!navigator.mediaDevices) Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: media });
  media.getUserMedia = async (constraints) => {
    seen.asked.push(JSON.stringify(constraints));
    const track = {
      getCapabilities: () => ({ torch: true }),
      applyConstraints: async (c) => { seen.torch.push(c.advanced[0].torch); },
      stop: () => { ++seen.stopped; },
    };
    return { getVideoTracks: () => [track], getTracks: () => [track] };
  };
  // Allowed before, on an earlier visit.
  const query = navigator.permissions && navigator.permissions.query.bind(navigator.permissions);
  if (query) {
    navigator.permissions.query = (d) => (d && d.name === 'camera' ? Promise.resolve({ state: window.__cameraPermission || 'granted' }) : query(d));
  }
  Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: {
    request: async () => {
      ++seen.locks;
      return { release: async () => { --seen.locks; }, addEventListener() {} };
    },
  } });
};

/** A return visit on the light side: the profile as stored while no page of the app is open.
 *  The tab is on a page of the origin that runs no app, opened before the app's first visit:
 *  once the app's service worker controls the origin, every page it opens is the app. */
async function storeLightSide(tab) {
  await tab.evaluate((xml) => new Promise((resolve, reject) => {
    if (document.getElementById('canvas')) throw new Error('the profile is to be stored from a page that runs no app');
    const open = indexedDB.open('/data');
    // A new profile: the store is made as the app makes it, which takes it as its own.
    open.onupgradeneeded = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) db.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
    };
    open.onsuccess = () => {
      try {
        const tx = open.result.transaction('FILE_DATA', 'readwrite');
        tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 33188, contents: new TextEncoder().encode(xml) },
                                        '/data/profile.xml');
        tx.oncomplete = () => {
          open.result.close();
          resolve(true);
        };
        tx.onerror = tx.onabort = () => reject(tx.error || new Error('the profile write was aborted'));
      } catch (e) {
        reject(e);
      }
    };
    open.onerror = () => reject(open.error);
    open.onblocked = () => reject(new Error('the data folder is held open by another page'));
  }), ["<?xml version='1.0' encoding='utf-8' standalone='yes' ?>", '<map>', '    <string name="name">name</string>',
       '    <int name="indexSword" value="0" />', '    <boolean name="soundOn" value="true" />',
       '    <boolean name="vibrationOn" value="true" />', '    <boolean name="lightOn" value="true" />',
       '    <int name="yourSide" value="0" />', '</map>', ''].join('\n'));
}

/** A phone's touch screen without a fine pointer, as the page sees it. */
const PHONE_SCREEN = () => {
  Object.defineProperty(navigator, 'maxTouchPoints', { configurable: true, value: 5 });
  const match = window.matchMedia.bind(window);
  window.matchMedia = (q) => (/pointer/.test(q) ? { matches: /coarse/.test(q) && !/any-pointer: fine/.test(q), media: q,
                                                     addEventListener() {}, removeEventListener() {} } : match(q));
};

const POWER = [54.130435, 190.21739];

const tests = [];

tests.push({ name: 'on a phone with a torch: the rear camera lights it, the screen stays on while lit, both let go after', async run(ctx) {
  const tab = await h.openPage(await ctx.session({ init: [FAKE_DEVICES] }), ctx.url + 'sw.js');
  await storeLightSide(tab);
  await tab.goto(ctx.url);
  await h.waitLaunched(tab);
  await h.motion(tab, 0, 0, 9.80665); // a phone at rest, whose motion sensor answers
  await h.waitVirtual(tab, 0.5);
  await h.tapDesign(tab, ...POWER);
  await tab.waitFor(() => window.__device.torch.length === 1 && window.__device.locks === 1);
  assert.deepEqual(await tab.evaluate(() => ({ ...window.__device, lamp: Module.glowpikeStats.lamp })), {
    asked: ['{"video":{"facingMode":{"ideal":"environment"}}}'], torch: [true], stopped: 0, locks: 1, lamp: false,
  });
  await h.waitVirtual(tab, 0.5);
  await h.tapDesign(tab, ...POWER); // power off
  await tab.waitFor(() => window.__device.stopped === 1 && window.__device.locks === 0);
  assert.equal(await tab.evaluate(() => Module.glowpikeStats.lamp), false);
} });

tests.push({ name: 'the camera is asked for from a tap on a line saying why the torch needs it, not at the ignition', async run(ctx) {
  const tab = await h.openPage(await ctx.session({ init: [FAKE_DEVICES, PHONE_SCREEN, () => { window.__cameraPermission = 'prompt'; }] }), ctx.url + 'sw.js');
  await storeLightSide(tab);
  await tab.goto(ctx.url);
  await h.waitLaunched(tab);
  await h.motion(tab, 0, 0, 9.80665); // a phone at rest, whose motion sensor answers
  await h.waitVirtual(tab, 0.5);
  await h.tapDesign(tab, ...POWER);
  await tab.waitFor(() => !!document.getElementById('camera-allow'));
  assert.deepEqual(await tab.evaluate(() => ({ asked: window.__device.asked.length, lamp: Module.glowpikeStats.lamp,
                                               why: document.getElementById('camera-ask').textContent })),
                   { asked: 0, lamp: true, why: 'The saber can light your phone\'s torch. Browsers reach the torch through ' +
                     'the camera: no picture is taken.Use the torchNot now' });
  const at = await tab.evaluate(() => {
    const r = document.getElementById('camera-allow').getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  });
  await tab.tap(at[0], at[1], 'mouse');
  await tab.waitFor(() => window.__device.torch.length === 1 && !Module.glowpikeStats.lamp && !document.getElementById('camera-ask'));
} });

tests.push({ name: 'a phone that gives no motion says so on screen, and a refused motion permission too', async run(ctx) {
  const quiet = await h.openApp(await ctx.session({ init: [PHONE_SCREEN] }), ctx.url);
  await h.waitVirtual(quiet, 0.5);
  await quiet.key('Escape'); // a gesture: where motion must be asked for, it is asked now
  await quiet.waitFor(() => /no motion readings/.test(document.getElementById('notice').textContent), null, 20000);
  // iOS: motion is asked at the first gesture; refused, the page says what to do.
  const ios = await h.openApp(await ctx.session({ init: [PHONE_SCREEN, () => {
    window.DeviceMotionEvent = window.DeviceMotionEvent || function () {};
    window.DeviceMotionEvent.requestPermission = () => Promise.resolve('denied');
  }] }), ctx.url);
  await h.waitVirtual(ios, 0.5);
  await ios.key('Escape'); // a gesture
  await ios.waitFor(() => /Motion access was refused/.test(document.getElementById('notice').textContent), null, 20000);
  assert.match(await ios.evaluate(() => document.getElementById('notice').textContent), /then reload the page/);
} });

tests.push({ name: 'a touch the browser cancels presses nothing', async run(ctx) {
  const tab = await h.openApp(await ctx.session(), ctx.url);
  await h.motion(tab, 0, 0, 9.80665);
  await h.waitVirtual(tab, 1);
  const from = tab.trace.length;
  await tab.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const unit = r.height / 480;
    const send = (type) => c.dispatchEvent(new PointerEvent(type, {
      pointerId: 7, pointerType: 'touch', isPrimary: true, bubbles: true, cancelable: true,
      clientX: r.left + 135 * unit, clientY: r.bottom - 220 * unit }));
    send('pointerdown');
    send('pointercancel'); // over the quiz's second answer
    return true;
  });
  await h.waitVirtual(tab, 0.5);
  assert.deepEqual(tab.trace.slice(from).filter((l) => / effect | event /.test(l)), []);
  await h.tapDesign(tab, 135, 220, 'mouse'); // the same spot, tapped, answers
  await h.waitTrace(tab, /^\d+\.\d{3} effect random[1-5]\.mp3$/, from);
} });

module.exports = { name: 'a phone\'s torch, wake lock, motion sensor and touches', tests, FAKE_DEVICES, storeLightSide };

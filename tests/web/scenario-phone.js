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
  Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: {
    request: async () => {
      ++seen.locks;
      return { release: async () => { --seen.locks; }, addEventListener() {} };
    },
  } });
};

/** A return visit on the light side: the profile as stored while no page of the app is open. */
async function storeLightSide(tab, url) {
  await tab.goto(url + 'icon.svg'); // any page of the origin that is not the app
  await tab.evaluate((xml) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/data');
    open.onsuccess = () => {
      const tx = open.result.transaction('FILE_DATA', 'readwrite');
      tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 33188, contents: new TextEncoder().encode(xml) },
                                      '/data/profile.xml');
      tx.oncomplete = () => {
        open.result.close();
        resolve(true);
      };
      tx.onerror = () => reject(tx.error);
    };
    open.onerror = () => reject(open.error);
  }), ["<?xml version='1.0' encoding='utf-8' standalone='yes' ?>", '<map>', '    <string name="name">name</string>',
       '    <int name="indexSword" value="0" />', '    <boolean name="soundOn" value="true" />',
       '    <boolean name="vibrationOn" value="true" />', '    <boolean name="lightOn" value="true" />',
       '    <int name="yourSide" value="0" />', '</map>', ''].join('\n'));
}

const POWER = [54.130435, 190.21739];

const tests = [];

tests.push({ name: 'on a phone with a torch: the rear camera lights it, the screen stays on while lit, both let go after', async run(ctx) {
  const tab = await h.openApp(await ctx.session({ init: [FAKE_DEVICES] }), ctx.url);
  await storeLightSide(tab, ctx.url);
  await tab.goto(ctx.url);
  await h.waitLaunched(tab);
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

module.exports = { name: 'a phone\'s torch and wake lock', tests, FAKE_DEVICES, storeLightSide };

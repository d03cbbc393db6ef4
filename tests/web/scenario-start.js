// The start's work split across tasks and threads: the WebGL context the host makes ahead of SDL's
// renderer is the one the app draws with, and a download checked off the page's thread (or on it,
// where no worker can) is still refused when its bytes are not the build's; what the page keeps to
// fetch ahead of the next start never changes that start.
'use strict';
const assert = require('node:assert/strict');
const h = require('./harness.js');

const tests = [];

tests.push({ name: 'the WebGL context made ahead of the renderer is the one the app draws with, as SDL asks for it', async run(ctx) {
  const p = await h.openApp(await ctx.session(), ctx.url);
  await h.waitVirtual(p, 0.2);
  const got = await h.tabOf(p).evaluate(() => {
    const ahead = Module.glowpikeContextAhead;
    const asked = (Module.canvas.GLctxObject || {}).attributes || {};
    const keys = [...new Set([...Object.keys(asked), ...Object.keys((ahead && ahead.attributes) || {})])].sort();
    return {
      made: !!(ahead && ahead.context),
      same: !!ahead && ahead.context === Module.ctx,
      webgl2: typeof WebGL2RenderingContext === 'function' && Module.ctx instanceof WebGL2RenderingContext,
      ahead: ahead ? keys.map((k) => [k, ahead.attributes[k]]) : null,
      asked: keys.map((k) => [k, asked[k]]),
      state: Module.glowpikeState(),
    };
  });
  // Every engine here has WebGL 2: the app's context is the one made ahead, with SDL's attributes.
  assert.ok(got.webgl2, JSON.stringify(got));
  assert.ok(got.made && got.same, JSON.stringify(got));
  assert.deepEqual(got.ahead, got.asked);
  assert.ok(got.asked.some(([k]) => k === 'depth'), 'the attributes are those of SDL\'s window');
} });

tests.push({ name: 'a download whose bytes are not the build\'s is refused, checked by the worker or, without one, by the page', async run(ctx) {
  for (const init of [[], [() => { delete window.Worker; }]]) {
    // One byte of the packed assets turned over on its way: the length is right, the hash is not.
    const session = await ctx.session({ init: [...init, () => {
      const fetch = window.fetch;
      window.fetch = async (url, options) => {
        const response = await fetch(url, options);
        if (!/glowpike\.[0-9a-f]+\.data$/.test(String(url))) return response;
        const bytes = new Uint8Array(await response.arrayBuffer());
        bytes[bytes.length >> 1] ^= 1;
        return new Response(bytes, { status: response.status, headers: response.headers });
      };
    }] });
    const tab = h.tabOf(await h.openPage(session, ctx.url));
    const text = await tab.waitFor(() => {
      const line = document.getElementById('loading-text').textContent;
      return /could not be downloaded/.test(line) && line;
    }, null, 60000);
    assert.match(text, /a file arrived incomplete/);
    assert.equal(await tab.evaluate(() => document.getElementById('loading-retry').hidden), false);
    assert.equal(await tab.evaluate(() => Module.glowpikeStats.downloaded.includes('glowpike.data')), false);
  }
} });

tests.push({ name: 'what the page keeps to fetch ahead is only a head start: a wrong or broken list changes no start', async run(ctx) {
  const { storeLightSide } = require('./scenario-phone.js');
  const session = await ctx.session();
  const tab = await h.openPage(session, ctx.url + 'sw.js');
  await storeLightSide(tab);
  // Broken, not the build's, and another saber than the stored one (fetched ahead for nothing).
  for (const kept of ['{', '[5, "nothing.png", "../../etc/passwd"]', 'another saber']) {
    await tab.evaluate((k) => localStorage.setItem('glowpike-launch-files', k), kept);
    if (kept === 'another saber') {
      await tab.goto(ctx.url);
      await h.waitLaunched(tab);
      await tab.evaluate(() => {
        const art = window.GLOWPIKE_BUILD.sets[Module.glowpikeStats.artSet].art;
        localStorage.setItem('glowpike-launch-files', JSON.stringify([art['png/sabers/darth_vader.png']]));
      });
      await tab.goto(ctx.url + 'sw.js');
    }
    await tab.goto(ctx.url);
    await h.waitLaunched(tab);
    await h.waitVirtual(tab, 0.3);
    assert.match(await tab.evaluate(() => Module.glowpikeState()), /^side=0 .*saber=anakin skywalker$/, kept);
    // The start tells the page what the next one waits for, whatever it found.
    assert.deepEqual(...await tab.evaluate(() => {
      const art = window.GLOWPIKE_BUILD.sets[Module.glowpikeStats.artSet].art;
      return [JSON.parse(localStorage.getItem('glowpike-launch-files')),
              [art['png/sabers/anakin_skywalker.png'], art['png/textures.png']]];
    }));
    await tab.goto(ctx.url + 'sw.js');
  }
} });

module.exports = { name: 'start', tests };

// What only Chromium's driver can set up: windows of any pixel ratio, resized on the fly, and
// pages whose browser lacks IndexedDB and WebGL.
'use strict';
const assert = require('node:assert/strict');
const h = require('./harness.js');

const tests = [];

tests.push({ name: 'a landscape window shows the 9:16 play area between bars, at the pixel ratio', engines: ['chromium'], async run(ctx) {
  const p = await h.openApp(await ctx.session({ viewport: { width: 1280, height: 720 }, scale: 2, touch: false }), ctx.url);
  const layout = () => p.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const hint = document.getElementById('hint').getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return { css: [r.left, r.top, r.width, r.height], px: [c.width, c.height], onTop: top === c,
             hintInBar: hint.width > 0 && hint.right <= r.left };
  });
  assert.deepEqual(await layout(), { css: [437, 0, 405, 720], px: [810, 1440], onTop: true, hintInBar: true });
  // One finger is the touch: a second finger's tap on an answer, while the first rests on an
  // empty spot, is ignored as the engine's single-touch menus expect.
  await h.waitVirtual(p, 1);
  const before = p.trace.length;
  await p.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const unit = r.height / 480;
    const send = (type, id, x, y) => c.dispatchEvent(new PointerEvent(type, {
      pointerId: id, pointerType: 'touch', isPrimary: id === 1, bubbles: true, cancelable: true,
      clientX: r.left + x * unit, clientY: r.bottom - y * unit }));
    send('pointerdown', 1, 135, 20);
    send('pointerdown', 2, 135, 220);
    send('pointerup', 2, 135, 220);
    send('pointerup', 1, 135, 20);
  });
  await h.waitVirtual(p, 0.5);
  assert.deepEqual(p.trace.slice(before).filter((l) => / effect /.test(l)), []);
  // A tap lands where the design canvas has it: the quiz's second answer.
  const from = p.trace.length;
  await h.tapDesign(p, 135, 220, 'mouse');
  await h.waitTrace(p, /^\d+\.\d{3} effect random[1-5]\.mp3$/, from);
  // Resized (turned, or gone full screen), the area keeps the shape the scenes were laid out
  // for, still drawn at the pixel ratio.
  await p.page.setViewportSize({ width: 360, height: 740 });
  await p.waitFor(() => Module.canvas.width === 720 && Module.canvas.height === 1280);
  await h.waitVirtual(p, 0.2);
} });

tests.push({ name: 'without IndexedDB and WebGL the app runs, says so once, and keeps its values in memory', engines: ['chromium'], async run(ctx) {
  const bare = await ctx.session({ init: [() => {
    Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
    };
  }] });
  const p = await h.openApp(bare, ctx.url);
  await h.waitVirtual(p, 1);
  await h.tapDesign(p, 135, 220);
  await h.waitVirtual(p, 0.5);
  const notices = p.consoleText.filter((l) => l.startsWith('Glowpike: '));
  // The data folder is mounted before the renderer is made, which tells whether it draws in software.
  assert.deepEqual(notices, [
    'Glowpike: IndexedDB is not available (private mode?): settings are kept in memory only.',
    'Glowpike: WebGL is not available: the app draws in software, more slowly.',
  ]);
  const onPage = await p.evaluate(() => {
    const n = document.getElementById('notice');
    const c = document.getElementById('canvas').getBoundingClientRect();
    return { text: n.innerText, below: n.getBoundingClientRect().bottom <= c.top };
  });
  assert.equal(onPage.text.split('\n').length, 2);
  assert.ok(onPage.below, 'the notice must not cover the play area');
  // The first run's flush went to the data folder in memory.
  assert.match(await p.evaluate(() => FS.readFile('/data/profile.xml', { encoding: 'utf8' })),
               /<int name="yourSide" value="-1" \/>/);
} });

tests.push({ name: 'a worker starts the GPU side before the app makes its context; without workers the app starts all the same', engines: ['chromium'], async run(ctx) {
  for (const [init, warmed] of [[[], true], [[() => { delete window.Worker; }], false]]) {
    const p = await h.openApp(await ctx.session({ init }), ctx.url);
    await h.waitVirtual(p, 0.2);
    assert.equal(await p.evaluate(() => Module.glowpikeStats.gpuWarmed), warmed);
    const from = p.trace.length;
    await h.tapDesign(p, 135, 220);
    await h.waitTrace(p, /^\d+\.\d{3} effect random[1-5]\.mp3$/, from);
    await p.close();
  }
} });

tests.push({ name: 'a canvas a hair off a height the art is drawn for takes that height; one further off keeps its own', engines: ['chromium'], async run(ctx) {
  // 412 x 915 at 2.625: a 412 x 732 area is 1082 x 1922 pixels, the art's 1920 with a hair more
  // (1081 x 1920 keeps the shape); at 2 the 405 x 720 area is 1440 pixels high, no height the art
  // is drawn for.
  for (const [viewport, scale, px] of [[{ width: 412, height: 915 }, 2.625, [1081, 1920]],
                                       [{ width: 405, height: 720 }, 2, [810, 1440]]]) {
    const p = await h.openApp(await ctx.session({ viewport, scale }), ctx.url);
    await h.waitVirtual(p, 0.2);
    const got = await p.evaluate(() => {
      const c = document.getElementById('canvas');
      return { px: [c.width, c.height], state: Module.glowpikeState(), visible: getComputedStyle(c).visibility };
    });
    assert.deepEqual(got.px, px, JSON.stringify(got));
    assert.equal(got.visible, 'visible');
    // A tap still lands where the design canvas has it: the quiz's second answer.
    const from = p.trace.length;
    await h.tapDesign(p, 135, 220);
    await h.waitTrace(p, /^\d+\.\d{3} effect random[1-5]\.mp3$/, from);
    await p.close();
  }
} });

tests.push({ name: 'a first visit whose paint is never reported still downloads and starts', engines: ['chromium'], async run(ctx) {
  // The loader waits for the loading screen's first paint before it downloads; a browser that
  // never reports one must not leave it waiting.
  const p = await h.openApp(await ctx.session({ init: [() => {
    const observe = PerformanceObserver.prototype.observe;
    PerformanceObserver.prototype.observe = function (options) {
      if (options && options.type === 'paint') return undefined;
      return observe.call(this, options);
    };
    const entries = performance.getEntriesByType.bind(performance);
    performance.getEntriesByType = (type) => (type === 'paint' ? [] : entries(type));
  }] }), ctx.url);
  const began = await p.evaluate(() => performance.getEntriesByName('glowpike-downloaded').length);
  assert.equal(began, 1);
  await h.waitVirtual(p, 0.2);
} });

tests.push({ name: 'the launch runs step by step, each step in a task of its own, on a first and a return visit', engines: ['chromium'], async run(ctx) {
  // The app's launch is a sequence of steps; a step run straight after another, without the page's
  // event loop in between, would block the page for both. Counted by the page, not timed.
  const { storeLightSide } = require('./scenario-phone.js');
  const session = await ctx.session();
  const launchOf = async (tab) => {
    await h.waitLaunched(tab);
    return tab.evaluate(() => ({ ...Module.glowpikeLaunchSteps, state: Module.glowpikeState() }));
  };
  const tab = await h.openPage(session, ctx.url);
  const first = await launchOf(tab);
  assert.match(first.state, /side=-1 /, 'the first visit shows the quiz');
  // The host's three steps, the canvas, the scene's five parts, its run and the launched session;
  // then those that upload the first frame's pictures (as many as the pictures take).
  const launchSteps = (launch) => ({ steps: launch.steps - launch.uploads, tasks: launch.tasks });
  assert.ok(first.uploads >= 1, JSON.stringify(first));
  assert.deepEqual(launchSteps(first), { steps: 11, tasks: first.steps });
  await tab.goto(ctx.url + 'sw.js');
  await storeLightSide(tab);
  await tab.goto(ctx.url);
  const again = await launchOf(tab);
  assert.match(again.state, /side=0 /, 'the return visit starts in play');
  assert.ok(again.uploads >= 1, JSON.stringify(again));
  assert.deepEqual(launchSteps(again), { steps: 11, tasks: again.steps });
  await tab.close();
} });

module.exports = { name: 'windows and browsers only Chromium can make', tests };

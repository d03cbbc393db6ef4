// The page's torch and wake-lock code (hosts/web/glowpike-page.js) against a fake camera and wake lock
// whose answers come when the test says: under every order of the app's calls and the browser's
// answers, the torch and the lock end in the state the app last asked for.
//   node --test tests/web/page-devices.test.js
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const { glowpikeDevices } = require('../../hosts/web/glowpike-page.js');

const settle = () => new Promise((resolve) => setImmediate(resolve));

/** A phone whose camera (with a torch) and wake lock answer only when told to, oldest first. */
function phone({ permission = 'granted', cameraMs = null } = {}) {
  const waiting = { camera: [], lock: [] };
  const seen = { opened: 0, tracks: [], locks: [], asked: 0, refused: 0, lamp: false, torchTimes: [] };
  const answer = (kind, go) => new Promise((resolve, reject) => {
    const run = () => { try { resolve(go()); } catch (e) { reject(e); } };
    if (cameraMs === null) waiting[kind].push(run);
    else setTimeout(run, kind === 'open' ? cameraMs : 0);
  });
  const media = {
    getUserMedia: () => answer(cameraMs === null ? 'camera' : 'open', () => {
      ++seen.opened;
      const track = {
        torch: false, stopped: false,
        getCapabilities: () => ({ torch: true }),
        applyConstraints: (c) => answer('camera', () => {
          if (track.stopped) throw new Error('the track was stopped');
          track.torch = c.advanced[0].torch;
          if (track.torch) seen.torchTimes.push(Date.now());
        }),
        stop: () => { track.stopped = true; track.torch = false; },
      };
      seen.tracks.push(track);
      return { getVideoTracks: () => [track], getTracks: () => [track] };
    }),
  };
  const wakeLock = {
    request: () => answer('lock', () => {
      const l = { held: true, release: async () => { l.held = false; }, addEventListener() {} };
      seen.locks.push(l);
      return l;
    }),
  };
  const devices = glowpikeDevices({
    media, wakeLock, visible: () => true, permission: async () => permission,
    mayAsk: () => true, ask: async () => { ++seen.asked; return true; }, refused: () => { ++seen.refused; }, lamp: (on) => { seen.lamp = on; },
  });
  return {
    devices, seen, waiting,
    /** Answers the oldest waiting call of `kind`, if any. */
    async answer(kind) {
      const next = waiting[kind].shift();
      if (next) next();
      await settle();
    },
    /** Answers until nothing has been waiting for a while. */
    async answerAll() {
      for (let quiet = 0, i = 0; quiet < 3 && i < 100; ++i) {
        quiet = waiting.camera.length || waiting.lock.length ? 0 : quiet + 1;
        await this.answer('camera');
        await this.answer('lock');
      }
    },
    openTracks: () => seen.tracks.filter((t) => !t.stopped),
    heldLocks: () => seen.locks.filter((l) => l.held).length,
  };
}

/** Every interleaving of the app's calls (in their order) with `answers` browser answers. */
function interleavings(calls, answers) {
  const out = [];
  const walk = (i, left, acc) => {
    if (i === calls.length && left === 0) return out.push(acc);
    if (i < calls.length) walk(i + 1, left, [...acc, calls[i]]);
    if (left > 0) walk(i, left - 1, [...acc, 'answer']);
  };
  walk(0, answers, []);
  return out;
}

const STEPS = {
  'torch on': (p) => p.devices.torch(true),
  'torch off': (p) => p.devices.torch(false),
  lit: (p) => p.devices.lit(1),
  'lit in a duel': (p) => p.devices.lit(2),
  off: (p) => p.devices.lit(0),
};

// The app's calls, the kind of answer they wait for, and how many answers are interleaved.
const TABLE = [
  { calls: ['torch on', 'torch off'], kind: 'camera', answers: 2 },
  { calls: ['torch on', 'torch off', 'torch on'], kind: 'camera', answers: 3 },
  { calls: ['torch off', 'torch on', 'torch off', 'torch on', 'torch off'], kind: 'camera', answers: 2 },
  { calls: ['lit', 'off'], kind: 'lock', answers: 1 },
  { calls: ['lit', 'off', 'lit'], kind: 'lock', answers: 2 },
  { calls: ['lit', 'off', 'lit', 'off'], kind: 'lock', answers: 2 },
];

for (const row of TABLE) {
  const orders = interleavings(row.calls, row.answers);
  test(`${row.calls.join(', ')} with ${row.answers} ${row.kind} answers, in all ${orders.length} orders`, async () => {
    const torchWanted = row.calls.filter((c) => c.startsWith('torch')).pop() === 'torch on';
    const litWanted = row.calls.filter((c) => !c.startsWith('torch')).pop() === 'lit';
    for (const order of orders) {
      const p = phone();
      for (const step of order) {
        if (step === 'answer') await p.answer(row.kind);
        else STEPS[step](p);
        await settle();
      }
      await p.answerAll();
      const open = p.openTracks();
      const what = order.join(' > ');
      assert.equal(open.length, torchWanted ? 1 : 0, `open camera tracks after ${what}`);
      assert.equal(open.some((t) => t.torch), torchWanted, `the torch after ${what}`);
      assert.equal(p.seen.lamp, false, `the lamp after ${what}`);
      assert.equal(p.heldLocks(), litWanted ? 1 : 0, `wake locks held after ${what}`);
    }
  });
}

test('in a duel the camera stays open while lit, so every flash of a slow camera lights the torch', async () => {
  const p = phone({ cameraMs: 300 });
  p.devices.lit(2);
  await new Promise((r) => setTimeout(r, 400));
  let lit = 0;
  for (let clash = 0; clash < 5; ++clash) {
    const before = p.seen.torchTimes.length;
    p.devices.torch(true);
    await new Promise((r) => setTimeout(r, 200)); // the app's re-arm turns the flash off after 0.2 s
    if (p.seen.torchTimes.length > before) ++lit;
    p.devices.torch(false);
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(lit, 5);
  assert.equal(p.seen.opened, 1, 'one camera opening for the whole duel');
  p.devices.lit(0);
  await new Promise((r) => setTimeout(r, 50));
  assert.equal(p.openTracks().length, 0, 'the camera is let go with the saber');
});

test('the camera is asked only from the user\'s tap on the line saying why, and never for a duel by itself', async () => {
  const p = phone({ permission: 'prompt' });
  p.devices.lit(2); // the ignition: no question yet
  await p.answerAll();
  assert.equal(p.seen.asked, 0);
  assert.equal(p.seen.opened, 0);
  p.devices.torch(true);
  await p.answerAll();
  assert.equal(p.seen.asked, 1);
  assert.equal(p.openTracks().filter((t) => t.torch).length, 1);
  // Refused: the lamp stands in, said once, and the camera is not asked again.
  const no = phone({ permission: 'denied' });
  no.devices.torch(true);
  await no.answerAll();
  assert.deepEqual([no.seen.asked, no.seen.opened, no.seen.refused, no.seen.lamp], [0, 0, 1, true]);
  no.devices.torch(false);
  no.devices.torch(true);
  await no.answerAll();
  assert.deepEqual([no.seen.opened, no.seen.refused], [0, 1]);
});

// The page's sound output queue and lead (hosts/web/glowpike-page.js): the worklet's queue plays
// blocks in order across quantum boundaries and counts the silence it had to make, and the main
// thread's lead keeps the queue topped up from the worklet's reports and grows after a miss.
//   node --test tests/web/page-audio.test.js
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const { GlowpikeFrameQueue, GlowpikeLead } = require('../../hosts/web/glowpike-page.js');

/** A planar stereo block of `n` frames: left counts up from `from`, right is its negation. */
function block(n, from) {
  const b = new Float32Array(2 * n);
  for (let i = 0; i < n; ++i) {
    b[i] = from + i;
    b[n + i] = -(from + i);
  }
  return b;
}
const quantum = (n = 4) => [new Float32Array(n).fill(7), new Float32Array(n).fill(7)];

test('the queue plays blocks in order across quanta, both channels, then silence counted as missed', () => {
  const q = new GlowpikeFrameQueue();
  q.push(block(3, 1), 3);
  q.push(block(3, 4), 3);
  const cases = [
    // [left, right, queued after, played, missed]
    [[1, 2, 3, 4], [-1, -2, -3, -4], 2, 4, 0],
    [[5, 6, 0, 0], [-5, -6, 0, 0], 0, 6, 2],
    [[0, 0, 0, 0], [0, 0, 0, 0], 0, 6, 6],
  ];
  for (const [left, right, queued, played, missed] of cases) {
    const out = quantum();
    q.pull(out);
    assert.deepEqual([[...out[0]], [...out[1]], q.queued, q.played, q.missed], [left, right, queued, played, missed]);
  }
});

test('the queue counts no miss before its first block, and a mono output takes the left channel', () => {
  const q = new GlowpikeFrameQueue();
  q.pull(quantum());
  assert.equal(q.missed, 0);
  q.push(block(4, 1), 4);
  const mono = [new Float32Array(4)];
  q.pull(mono);
  assert.deepEqual([...mono[0]], [1, 2, 3, 4]);
  assert.deepEqual([q.queued, q.missed], [0, 0]);
});

const RATE = 1000; // a frame a millisecond keeps the figures readable
const lead = () => new GlowpikeLead({ rate: RATE, block: 4, leadMs: 10, maxMs: 18 });

test('the lead tops the queue up to its target from what the clock has played since the last report', () => {
  const l = lead();
  assert.equal(l.due(0), 3); // 10 frames wanted: three blocks of 4
  l.sent(12);
  assert.equal(l.due(0), 0);
  // Before the worklet's first report (a suspended context) nothing has played, however the clock reads.
  assert.equal(l.due(500), 0);
  // From a report on, the clock says what played since, never more than was sent.
  l.heard({ played: 6, missed: 0, at: 8 });
  assert.equal(l.depth(8), 6);
  assert.equal(l.depth(10), 4);
  assert.equal(l.due(10), 2);
  assert.equal(l.depth(40), 0);
});

test('a run dry the lead could have covered raises it a block when it ends, a longer stall does not', () => {
  const l = lead();
  l.heard({ played: 0, missed: 0, at: 0 });
  // [missed so far, at] -> the target after the report
  const cases = [
    [[2, 1], 10], [[5, 2], 10], [[5, 3], 14], // a run dry of 5 frames, over: a block more
    [[6, 4], 14], [[6, 5], 18],               // another
    [[7, 6], 18], [[7, 7], 18],               // at the most already
    [[40, 8], 18], [[40, 9], 18],             // a stall of 33 frames, longer than any lead
  ];
  for (const [[missed, at], target] of cases) {
    l.heard({ played: 0, missed, at });
    assert.equal(l.target, target, `after missed ${missed} at ${at}`);
  }
});

test('ten calm seconds lower the lead a block, down to its least', () => {
  const l = lead();
  l.heard({ played: 0, missed: 0, at: 0 });
  for (const [missed, at] of [[2, 1], [2, 2], [4, 3], [4, 4]]) l.heard({ played: 0, missed, at });
  assert.equal(l.target, 18);
  const cases = [[4 + 10 * RATE - 1, 18], [4 + 10 * RATE, 14], [4 + 20 * RATE, 10], [4 + 60 * RATE, 10]];
  for (const [at, target] of cases) {
    l.heard({ played: 0, missed: 4, at });
    assert.equal(l.target, target, `at ${at}`);
  }
});

// The drivers' waits: a predicate that answers with a promise (an async one) is waited on for
// what the promise resolves to, not taken for true at once, and one that never holds times out.
'use strict';
const assert = require('node:assert/strict');
const h = require('./harness.js');

/** A wait on `tab` for an async predicate that turns true 300 ms from now. */
async function waitsForTheAnswer(tab) {
  await tab.evaluate(() => {
    window.__waitsDone = false;
    setTimeout(() => { window.__waitsDone = true; }, 300);
    return true;
  });
  const answer = await tab.waitFor(async () => {
    await new Promise((resolve) => setTimeout(resolve, 5));
    return window.__waitsDone && 'done';
  }, null, 20000);
  assert.equal(answer, 'done');
  assert.equal(await tab.evaluate(() => window.__waitsDone), true);
  await assert.rejects(tab.waitFor(async () => false, null, 200), /waited 200 ms/);
}

const tests = [];

tests.push({ name: 'a wait on an async predicate lasts until it resolves true', async run(ctx) {
  const tab = await h.openPage(await ctx.session(), ctx.url);
  await waitsForTheAnswer(tab);
  // The harness's own waits on a bare playwright page (the checks that drive their own browser).
  if (tab.page) await waitsForTheAnswer(h.tabOf(tab.page));
} });

module.exports = { name: 'waits', tests };

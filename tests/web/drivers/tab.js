// What every engine's driver gives a scenario: a Tab (one page of the app) with its console
// split into trace lines and other text, scripts evaluated in the page, taps, keys, reloads and
// screenshots. Each driver fills in the engine's own way of doing these.
'use strict';
const { sleep } = require('./processes.js');

const TRACE_LINE = /^\d+\.\d{3} \S/;

class Tab {
  constructor(engine) {
    this.engine = engine;
    this.trace = [];
    this.consoleText = [];
  }

  /** One console message of the page. */
  heard(type, text) {
    this.consoleText.push(text);
    if (type === 'log' && TRACE_LINE.test(text)) this.trace.push(text);
  }

  /** Polls `fn(arg)` in the page until it is truthy; resolves to its value. */
  waitFor(fn, arg, timeout = 60000, what = String(fn)) {
    return pollPage((f, a) => this.evaluate(f, a), fn, arg, timeout, `${what} in ${this.engine}`);
  }

  sleep(ms) {
    return sleep(ms);
  }
}

/** Polls `fn(arg)` through `evaluate` until it is truthy; resolves to its value. Each answer is
 *  awaited, so a predicate that gives a promise (an async one) is waited for what it resolves
 *  to: playwright's waitForFunction takes the promise itself for true and waits for nothing. */
async function pollPage(evaluate, fn, arg, timeout, what) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const v = await evaluate(fn, arg);
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`waited ${timeout} ms for ${what}`);
    await sleep(20);
  }
}

/** The source of a function called at once in a page, for the drivers that take strings. */
const call = (fn, arg) => `(${fn})(${JSON.stringify(arg === undefined ? null : arg)})`;

module.exports = { Tab, call, pollPage };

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
  async waitFor(fn, arg, timeout = 60000, what = String(fn)) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const v = await this.evaluate(fn, arg);
      if (v) return v;
      if (Date.now() > deadline) throw new Error(`waited ${timeout} ms in ${this.engine} for ${what}`);
      await sleep(30);
    }
  }

  sleep(ms) {
    return sleep(ms);
  }
}

/** The source of a function called at once in a page, for the drivers that take strings. */
const call = (fn, arg) => `(${fn})(${JSON.stringify(arg === undefined ? null : arg)})`;

module.exports = { Tab, call };

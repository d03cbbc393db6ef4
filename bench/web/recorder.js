// What the sound benchmarks put between the app's output and the speakers: an AudioWorklet that
// passes the sound through and, on the audio thread, notes the first sample louder than the hum
// after a motion event was dispatched (armed with the context's time at the dispatch), and every
// silence longer than 2 ms while watched. It takes whatever the app connects to a destination: the
// page's sound graph (in older builds, SDL's ScriptProcessorNode or their worklet output). Shared by
// latency.js, hum.js and the sound scenario.
'use strict';

/** Run in the page before its scripts: every connection to a destination goes through the recorder. */
const RECORDER = () => {
  const source = `
    class Recorder extends AudioWorkletProcessor {
      constructor() {
        super();
        this.peaks = new Float32Array(64); // per-quantum peaks of the last ~190 ms
        this.at = 0;
        this.armed = null;
        this.watching = false;
        this.port.onmessage = (e) => {
          const m = e.data;
          if (m.arm !== undefined) this.armed = { time: m.arm, floor: Math.max(...this.peaks) * 1.5 + 0.01 };
          if (m.watch !== undefined) {
            this.watching = m.watch;
            this.gaps = [];
            this.run = 0;
            this.frames = 0;
          }
          if (m.report) this.port.postMessage({ gaps: this.gaps || [], frames: this.frames || 0 });
        };
      }
      process(inputs, outputs) {
        const input = inputs[0], output = outputs[0];
        const n = output[0].length;
        let peak = 0;
        for (let i = 0; i < n; ++i) {
          let v = 0;
          for (let c = 0; c < output.length; ++c) {
            const s = input[c] ? input[c][i] : input[0] ? input[0][i] : 0;
            output[c][i] = s;
            v = Math.max(v, Math.abs(s));
          }
          peak = Math.max(peak, v);
          if (this.armed && v > this.armed.floor) {
            this.port.postMessage({ onset: currentTime + i / sampleRate, armed: this.armed.time, floor: this.armed.floor });
            this.armed = null;
          }
          if (this.watching) {
            ++this.frames;
            if (v < 1e-3) ++this.run;
            else {
              if (this.run > 0.002 * sampleRate) {
                this.gaps.push([(this.run / sampleRate) * 1000, (this.frames - this.run) / sampleRate]);
              }
              this.run = 0;
            }
          }
        }
        this.peaks[this.at++ % this.peaks.length] = peak;
        return true;
      }
    }
    registerProcessor('glowpike-recorder', Recorder);`;
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  const connect = AudioNode.prototype.connect;
  const recorders = new Map();
  const rec = (window.__glowpikeRecorder = { node: null, context: null, onsets: [], report: null });
  AudioNode.prototype.connect = function (target, ...rest) {
    if (!(target instanceof AudioDestinationNode) || this === rec.node) return connect.call(this, target, ...rest);
    const ctx = target.context;
    let entry = recorders.get(ctx);
    if (!entry) {
      entry = ctx.createGain();
      recorders.set(ctx, entry);
      connect.call(entry, target);
      ctx.audioWorklet.addModule(url).then(() => {
        const node = new AudioWorkletNode(ctx, 'glowpike-recorder', { outputChannelCount: [2] });
        node.port.onmessage = (e) => {
          if (e.data.onset !== undefined) rec.onsets.push(e.data);
          else if (rec.report) rec.report(e.data);
        };
        entry.disconnect();
        connect.call(entry, node);
        connect.call(node, target);
        rec.node = node;
        rec.context = ctx;
      });
    }
    return connect.call(this, entry, ...rest);
  };
};

const h = require('../../tests/web/harness.js');

/** A first run in `session` up to the lit saber, with the recorder in place. */
async function lightUp(session, url) {
  const tab = await h.openApp(session, url);
  await h.waitVirtual(tab, 1);
  for (let q = 0; q < 5; ++q) {
    await h.tapDesign(tab, 135, 220);
    await h.waitVirtual(tab, 1);
  }
  await h.tapDesign(tab, 135, 70);
  await h.waitTrace(tab, /effect start\.mp3$/);
  await h.waitTrace(tab, /music background\.mp3 loop$/);
  await tab.waitFor(() => !!(window.__glowpikeRecorder.node && window.__glowpikeRecorder.context.state === 'running'), null, 30000);
  // The output on its own path: the graph with its limiter in place (older pages: their worklet,
  // or SDL's node where it could not load).
  await tab.waitFor(() => {
    const out = Module.glowpikeSound || Module.glowpikeAudio;
    return !out || !['none', 'pending'].includes(out.state.path);
  }, null, 30000);
  await h.waitVirtual(tab, 1.5);
  return tab;
}

const inits = () => [RECORDER];

/** The p-th percentile (0-100) of `values`, nearest rank. */
function percentile(values, p) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.max(0, Math.ceil((p / 100) * v.length) - 1))];
}

/** The value after NAME on the command line, or FALLBACK. */
const argOf = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 && process.argv[i + 1] ? process.argv[i + 1] : fallback;
};

module.exports = { RECORDER, inits, lightUp, percentile, argOf };

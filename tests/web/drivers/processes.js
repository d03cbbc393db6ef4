// The processes the browser tests start (Xvfb, PulseAudio, WebDriver servers, browsers): each is
// in its own process group, and every group still alive is killed when the run ends, however it
// ends, so a hung browser never outlives its test run.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const groups = new Set();

function killGroup(pid) {
  try {
    process.kill(-pid, 'SIGKILL');
  } catch (e) {
    /* already gone */
  }
  groups.delete(pid);
}
function killAll() {
  for (const pid of [...groups]) killGroup(pid);
}
process.on('exit', killAll);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    killAll();
    process.exit(130);
  });
}

/** Starts `cmd` in its own process group, to be killed at the end of the run at the latest. */
function start(cmd, args, options = {}) {
  const child = spawn(cmd, args, { stdio: ['ignore', 'ignore', 'pipe'], ...options, detached: true });
  groups.add(child.pid);
  child.stderrText = '';
  if (child.stderr) child.stderr.on('data', (d) => { child.stderrText = (child.stderrText + d).slice(-4000); });
  child.on('exit', () => groups.delete(child.pid));
  child.stop = () => killGroup(child.pid);
  return child;
}

/** Registers a process someone else started (a browser a client library launched). */
function adopt(pid) {
  if (pid) groups.add(pid);
}
/** Kills a process and its group, if still there. */
function kill(pid) {
  try {
    process.kill(pid, 'SIGKILL');
  } catch (e) {
    /* already gone */
  }
  killGroup(pid);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Resolves with `promise`, or rejects after `ms` with `what` in the message. */
function within(ms, what, promise) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

/** A private X server (no headless mode in WebKitGTK; Firefox's headless mode has no WebGL). */
async function xvfb() {
  const child = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'],
                      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  const display = await within(15000, 'Xvfb', new Promise((resolve, reject) => {
    child.stdio[3].once('data', (d) => resolve(':' + String(d).trim()));
    child.once('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${child.stderrText}`)));
  }));
  return { display, stop: child.stop };
}

/** A private PulseAudio server with one null sink: a browser without a sound device never
 *  starts its AudioContext. */
async function pulse() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowpike-pulse-'));
  const socket = path.join(dir, 'native');
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: dir, PULSE_STATE_PATH: dir };
  const child = start('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
                                     '--load=module-null-sink sink_name=glowpike',
                                     `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
                                     '--log-target=stderr', '--log-level=error'], { env });
  const deadline = Date.now() + 15000;
  while (!fs.existsSync(socket)) {
    if (child.exitCode !== null || Date.now() > deadline) {
      child.stop();
      throw new Error(`PulseAudio did not start: ${child.stderrText}`);
    }
    await sleep(50);
  }
  return {
    server: 'unix:' + socket,
    stop: () => {
      child.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { start, adopt, kill, killAll, sleep, within, xvfb, pulse };

// Opens built pages in headless Chromium over the DevTools protocol (a pipe, no
// port) and prints, per page and colour scheme, as JSON lines: the first paint and
// the load event (ms from the navigation's start), and how long a script sent right
// after the load takes to answer, once at once and once after the next frame.
//   node browser_pages.js CHROMIUM FILE... [--runs N] [--scheme light|dark]
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const argv = process.argv.slice(2);
const chromium = argv.shift();
let runs = 1;
let schemes = [false, true]; // light, dark
const files = [];
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === '--runs') runs = Number(argv[++i]);
  else if (argv[i] === '--scheme') schemes = [argv[++i] === 'dark'];
  else files.push(path.resolve(argv[i]));
}

function browser(dark) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pages-bench-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--remote-debugging-pipe',
                '--user-data-dir=' + profile, '--window-size=1280,900',
                '--blink-settings=preferredColorScheme=' + (dark ? 0 : 1), 'about:blank'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const child = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const out = child.stdio[3], incoming = child.stdio[4];
  let nextId = 1, buffer = '';
  const waiting = new Map(), listeners = [];
  incoming.on('data', (chunk) => {
    buffer += chunk.toString('utf8');
    let end;
    while ((end = buffer.indexOf('\0')) >= 0) {
      const msg = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      if (msg.id && waiting.has(msg.id)) {
        const { resolve, reject } = waiting.get(msg.id);
        waiting.delete(msg.id);
        if (msg.error) reject(new Error(JSON.stringify(msg.error)));
        else resolve(msg.result);
      } else if (msg.method) {
        for (const l of listeners.slice()) l(msg);
      }
    }
  });
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    out.write(JSON.stringify(sessionId ? { id, method, params, sessionId } : { id, method, params }) + '\0');
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const close = async () => {
    child.kill();
    await exited;
    try {
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
    } catch (e) {
      // a helper process of the browser may still be writing there
    }
  };
  return { send, listeners, close };
}

async function measure(b, file) {
  const { targetId } = await b.send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await b.send('Target.attachToTarget', { targetId, flatten: true });
  const s = (m, p) => b.send(m, p, sessionId);
  await s('Page.enable');
  await s('Page.setLifecycleEventsEnabled', { enabled: true });
  const times = {};
  let loaded;
  const done = new Promise((resolve) => { loaded = resolve; });
  const listener = (msg) => {
    if (msg.sessionId !== sessionId) return;
    if (msg.method === 'Page.lifecycleEvent') {
      const name = msg.params.name;
      if (name === 'init' && times.init === undefined) times.init = msg.params.timestamp;
      if (times[name] === undefined) times[name] = msg.params.timestamp;
    }
    if (msg.method === 'Page.loadEventFired') loaded(Date.now());
  };
  b.listeners.push(listener);
  await s('Page.navigate', { url: 'file://' + file });
  await done;
  let t = Date.now();
  await s('Runtime.evaluate', { expression: 'document.title' });
  const answer = Date.now() - t;
  t = Date.now();
  await s('Runtime.evaluate', {
    expression: 'new Promise(function (r) { requestAnimationFrame(function () { r(document.body.scrollHeight); }); })',
    awaitPromise: true });
  const frame = Date.now() - t;
  // A short wait for the paint events, which may follow the load.
  for (let i = 0; i < 50 && times.firstContentfulPaint === undefined; i++)
    await new Promise((r) => setTimeout(r, 20));
  b.listeners.splice(b.listeners.indexOf(listener), 1);
  await b.send('Target.closeTarget', { targetId });
  const ms = (name) => times[name] === undefined ? null : Math.round((times[name] - times.init) * 1000);
  return { page: path.basename(file), firstPaint: ms('firstContentfulPaint'), load: ms('load'),
           answer, answerAfterFrame: frame, bytes: fs.statSync(file).size };
}

(async () => {
  for (const dark of schemes) {
    for (const file of files) {
      for (let r = 0; r < runs; r++) {
        const b = browser(dark);
        try {
          const m = await measure(b, file);
          m.scheme = dark ? 'dark' : 'light';
          console.log(JSON.stringify(m));
        } finally {
          await b.close();
        }
      }
    }
  }
})().catch((e) => { console.error(e); process.exit(1); });

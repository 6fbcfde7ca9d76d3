// The gallery page in headless Chromium, driven over its DevTools pipe:
// it loads from a file with no console error, every image loads and is
// animated (more than one frame, by the browser's own decoder), the cards
// are all there and not blank in a screenshot, and on a phone-sized screen
// the page fits its width in one column.
//
//   node browser.mjs PAGE CARDS SCREENSHOT
//
// Chromium comes from $FX_CHROMIUM or PATH. Without it the test is skipped
// (exit 77), except in CI (CI=true), where that fails.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';

const [page, cardsText, shotPath] = process.argv.slice(2);
const wantCards = Number(cardsText);
if (!page || !shotPath || !(wantCards > 0)) {
  console.error('usage: node browser.mjs PAGE CARDS SCREENSHOT');
  process.exit(2);
}

function findChromium() {
  if (process.env.FX_CHROMIUM) return process.env.FX_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const f = path.join(dir || '.', name);
      try {
        fs.accessSync(f, fs.constants.X_OK);
        return f;
      } catch {}
    }
  }
  return null;
}

const chromium = findChromium();
if (!chromium) {
  if (process.env.CI === 'true') {
    console.error('chromium is needed in CI (scripts/deps.sh installs it)');
    process.exit(1);
  }
  console.log('chromium not found; skipped');
  process.exit(77);
}

const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'fx-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  `--user-data-dir=${profile}`, '--remote-debugging-pipe',
  // The test reads the previews' bytes from the page, file to file.
  '--allow-file-access-from-files', 'about:blank'];
// Chromium will not start as root without this; users are not root.
if (process.getuid?.() === 0) args.unshift('--no-sandbox');
const browser = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
let browserErr = '';
browser.stderr.on('data', (d) => { browserErr += d; });

let nextId = 1;
const waiting = new Map();
const listeners = [];
let inbox = '';
browser.stdio[4].on('data', (chunk) => {
  inbox += chunk.toString('utf8');
  let end;
  while ((end = inbox.indexOf('\0')) >= 0) {
    const msg = JSON.parse(inbox.slice(0, end));
    inbox = inbox.slice(end + 1);
    if (msg.id && waiting.has(msg.id)) {
      const { resolve, reject } = waiting.get(msg.id);
      waiting.delete(msg.id);
      if (msg.error) reject(new Error(`${msg.error.message}`));
      else resolve(msg.result);
    } else if (msg.method) {
      for (const l of listeners) l(msg);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  const msg = { id, method, params };
  if (sessionId) msg.sessionId = sessionId;
  browser.stdio[3].write(JSON.stringify(msg) + '\0');
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}
function once(method, sessionId) {
  return new Promise((resolve) => {
    const l = (m) => {
      if (m.method === method && m.sessionId === sessionId) {
        listeners.splice(listeners.indexOf(l), 1);
        resolve(m.params);
      }
    };
    listeners.push(l);
  });
}

// A PNG (8-bit RGB or RGBA, not interlaced, as Chromium writes them) into
// its width, height, channels and pixels.
function decodePng(buf) {
  let pos = 8, w = 0, h = 0, type = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), kind = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      w = data.readUInt32BE(0); h = data.readUInt32BE(4); type = data[9];
      if (data[8] !== 8 || data[12] !== 0 || (type !== 2 && type !== 6))
        throw new Error('unexpected screenshot PNG format');
    } else if (kind === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const ch = type === 6 ? 4 : 3, stride = w * ch;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const px = Buffer.alloc(stride * h);
  for (let y = 0; y < h; y++) {
    const row = y * (stride + 1), f = raw[row], src = raw.subarray(row + 1, row + 1 + stride);
    for (let x = 0; x < stride; x++) {
      const a = x >= ch ? px[y * stride + x - ch] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= ch && y > 0 ? px[(y - 1) * stride + x - ch] : 0;
      let v = src[x];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + x] = v & 0xFF;
    }
  }
  return { w, h, ch, px };
}

// What the page reports of itself once loaded.
const inspect = `(async () => {
  const images = [];
  for (const img of document.images) {
    try { await img.decode(); } catch (e) {}
    const r = { src: img.getAttribute('src'), loaded: img.complete && img.naturalWidth > 0,
                frames: 0 };
    try {
      const data = await new Promise((resolve, reject) => {
        const x = new XMLHttpRequest();
        x.open('GET', img.src);
        x.responseType = 'arraybuffer';
        x.onload = () => resolve(x.response);
        x.onerror = () => reject(new Error('cannot read ' + img.src));
        x.send();
      });
      const d = new ImageDecoder({ data, type: 'image/gif' });
      await d.tracks.ready;
      await d.completed;
      r.frames = d.tracks.selectedTrack ? d.tracks.selectedTrack.frameCount : 0;
      d.close();
    } catch (e) { r.error = String(e); }
    images.push(r);
  }
  const cards = [...document.querySelectorAll('.card')].map((c) => {
    const b = c.getBoundingClientRect();
    return { id: c.id, x: b.left + scrollX, y: b.top + scrollY, w: b.width, h: b.height };
  });
  return { images, cards, scrollWidth: document.documentElement.scrollWidth,
           innerWidth, height: document.documentElement.scrollHeight };
})()`;

async function evaluate(sessionId) {
  const r = await send('Runtime.evaluate',
    { expression: inspect, awaitPromise: true, returnByValue: true }, sessionId);
  if (r.exceptionDetails) throw new Error('inspecting the page failed: ' + r.exceptionDetails.text);
  return r.result.value;
}

async function load(sessionId, url) {
  const loaded = once('Page.loadEventFired', sessionId);
  const nav = await send('Page.navigate', { url }, sessionId);
  if (nav.errorText) throw new Error(`cannot load ${url}: ${nav.errorText}`);
  await loaded;
}

async function main() {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const errors = [];
  listeners.push((m) => {
    if (m.sessionId !== sessionId) return;
    if (m.method === 'Runtime.exceptionThrown')
      errors.push('exception: ' + m.params.exceptionDetails.text);
    else if (m.method === 'Runtime.consoleAPICalled' && m.params.type === 'error')
      errors.push('console.error: ' + m.params.args.map((a) => a.value).join(' '));
    else if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error')
      errors.push(`${m.params.entry.source}: ${m.params.entry.text} ${m.params.entry.url || ''}`);
  });
  for (const d of ['Page.enable', 'Runtime.enable', 'Log.enable']) await send(d, {}, sessionId);

  // Desktop.
  await send('Emulation.setDeviceMetricsOverride',
    { width: 1280, height: 900, deviceScaleFactor: 1, mobile: false }, sessionId);
  const url = pathToFileURL(path.resolve(page)).href;
  await load(sessionId, url);
  const desk = await evaluate(sessionId);
  check(desk.images.length > wantCards, `only ${desk.images.length} images`);
  for (const im of desk.images) {
    check(im.loaded, `${im.src} did not load`);
    const why = im.error ? ` (${im.error})` : '';
    check(im.frames > 1, `${im.src} has ${im.frames} frames${why}`);
  }
  check(desk.cards.length === wantCards, `${desk.cards.length} cards, expected ${wantCards}`);
  check(desk.scrollWidth <= desk.innerWidth,
    `desktop page ${desk.scrollWidth} wide in ${desk.innerWidth}`);
  check(new Set(desk.cards.map((c) => Math.round(c.x))).size > 1, 'desktop shows one column');

  // The whole page in one screenshot; each card's part of it must show a
  // picture, not one flat colour.
  const shot = await send('Page.captureScreenshot',
    { format: 'png', captureBeyondViewport: true,
      clip: { x: 0, y: 0, width: 1280, height: desk.height, scale: 1 } }, sessionId);
  const png = Buffer.from(shot.data, 'base64');
  fs.writeFileSync(shotPath, png);
  const img = decodePng(png);
  for (const c of desk.cards) {
    const colours = new Set();
    let inside = 0;
    for (let y = Math.ceil(c.y); y < Math.min(img.h, c.y + c.h); y += 2)
      for (let x = Math.ceil(c.x); x < Math.min(img.w, c.x + c.w); x += 2) {
        const o = (y * img.w + x) * img.ch;
        colours.add((img.px[o] << 16) | (img.px[o + 1] << 8) | img.px[o + 2]);
        inside++;
      }
    check(inside > 1000 && colours.size > 50,
      `card ${c.id} looks blank in the screenshot (${colours.size} colours in ${inside} samples)`);
  }

  // A phone: one column, nothing wider than the screen.
  await send('Emulation.setDeviceMetricsOverride',
    { width: 390, height: 844, deviceScaleFactor: 2, mobile: true }, sessionId);
  await load(sessionId, url);
  const phone = await evaluate(sessionId);
  check(phone.scrollWidth <= phone.innerWidth,
    `phone page ${phone.scrollWidth} wide in ${phone.innerWidth}`);
  check(new Set(phone.cards.map((c) => Math.round(c.x))).size === 1,
    'phone shows more than one column');
  check(phone.cards.every((c) => c.w <= phone.innerWidth), 'a card is wider than the phone');

  for (const e of errors) failures.push('console: ' + e);
  console.log(`${desk.cards.length} cards, ${desk.images.length} images, ` +
              `frames ${desk.images.map((i) => i.frames).join(' ')}; screenshot ${shotPath}`);
}

let status = 0;
try {
  await main();
  if (failures.length) {
    for (const f of failures) console.error('FAIL: ' + f);
    status = 1;
  }
} catch (e) {
  const said = browserErr ? '\nchromium said:\n' + browserErr.slice(-2000) : '';
  console.error('FAIL: ' + e.message + said);
  status = 1;
}
const exited = new Promise((resolve) => browser.once('exit', resolve));
send('Browser.close').catch(() => {});
const timer = setTimeout(() => browser.kill('SIGKILL'), 5000);
await exited;
clearTimeout(timer);
fs.rmSync(profile, { recursive: true, force: true });
process.exit(status);

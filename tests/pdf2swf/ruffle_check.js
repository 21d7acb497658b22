#!/usr/bin/env node
// Plays pdf2swf movies in Ruffle inside headless Chromium and compares each
// shown page with pdftoppm's rendering of the same PDF page (mean SSIM).
//
// Every PDF is converted with the command line the desktop program uses
// (simple viewer, 0.5 frames per second, compressed). Page 1 is captured
// after the first frame interval; later pages are reached by clicking the
// movie's own "next" button, as a reader would.
//
// usage: node ruffle_check.js --pdf2swf BIN --corpus DIR [--pages N]
//        [--threshold T] [--only SUBSTRING] [--report FILE] [--jobs N]
//        [--extra "MORE ARGS"] (added to the desktop's command line)
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const { PNG } = require('pngjs');
const { chromium } = require('playwright-core');

function parseArgs(argv) {
  const a = { pages: 3, threshold: 0.75, jobs: 2, only: '', report: '' };
  for (let i = 2; i < argv.length; i += 2) {
    const k = argv[i].replace(/^--/, '');
    a[k] = argv[i + 1];
  }
  a.pages = Number(a.pages);
  a.threshold = Number(a.threshold);
  a.jobs = Number(a.jobs);
  if (!a.pdf2swf || !a.corpus) throw new Error('usage: --pdf2swf BIN --corpus DIR');
  return a;
}

// Encrypted sample: the desktop passes no password, so that run must fail
// cleanly; the picture check uses the documented open password.
const PASSWORDS = { 'libreoffice-writer-password.pdf': 'openpassword' };

// Simple-viewer buttons: 24 pt squares 4 pt from the bottom-right corner.
const BUTTON = 24, MARGIN = 4;

function listPdfs(dir) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) out.push(...listPdfs(p));
    else if (e.name.toLowerCase().endsWith('.pdf')) out.push(p);
  }
  return out.sort();
}

// Minimal SWF header check: Ruffle plays a truncated file without a word.
function readSwf(file) {
  const raw = fs.readFileSync(file);
  const sig = raw.toString('latin1', 0, 3);
  if (sig !== 'FWS' && sig !== 'CWS') throw new Error(`${file}: bad signature ${sig}`);
  const length = raw.readUInt32LE(4);
  const body = sig === 'CWS' ? zlib.inflateSync(raw.subarray(8)) : raw.subarray(8);
  if (body.length + 8 !== length) throw new Error(`${file}: header length ${length}, data ${body.length + 8}`);
  const nbits = body[0] >> 3;
  const rectBytes = Math.ceil((5 + 4 * nbits) / 8);
  const rate = body.readUInt16LE(rectBytes) / 256;
  const frames = body.readUInt16LE(rectBytes + 2);
  // Stage size from the RECT (xmin, xmax, ymin, ymax signed fields).
  let bit = 5;
  const field = () => {
    let v = 0;
    for (let i = 0; i < nbits; i++, bit++) v = (v << 1) | ((body[bit >> 3] >> (7 - (bit & 7))) & 1);
    if (v & (1 << (nbits - 1))) v -= 1 << nbits;
    return v;
  };
  const xmin = field(), xmax = field(), ymin = field(), ymax = field();
  return { sig, version: raw[3], rate, frames, width: (xmax - xmin) / 20, height: (ymax - ymin) / 20 };
}

function pdfPageCount(pdf, password) {
  const args = password ? ['-upw', password, pdf] : [pdf];
  const info = execFileSync('pdfinfo', args, { encoding: 'latin1' });
  return Number(/Pages:\s+(\d+)/.exec(info)[1]);
}

// The page's crop box (what the movie shows) at the player's scale.
function renderReference(pdf, page, dir, password, zoom) {
  const prefix = path.join(dir, `ref-${page}`);
  const args = ['-q', '-cropbox', '-r', String(72 * zoom), '-f', String(page), '-l', String(page), '-singlefile', '-png'];
  if (password) args.push('-upw', password);
  execFileSync('pdftoppm', [...args, pdf, prefix], { timeout: 60000 });
  return PNG.sync.read(fs.readFileSync(prefix + '.png'));
}

function gray(png) {
  const g = new Float64Array(png.width * png.height);
  for (let i = 0; i < g.length; i++) {
    const a = png.data[4 * i + 3] / 255;
    // Composite over white: the stage background.
    const r = png.data[4 * i] * a + 255 * (1 - a);
    const gg = png.data[4 * i + 1] * a + 255 * (1 - a);
    const b = png.data[4 * i + 2] * a + 255 * (1 - a);
    g[i] = 0.299 * r + 0.587 * gg + 0.114 * b;
  }
  return g;
}

// Mean SSIM over 8x8 windows (stride 4) of the common area, with the
// viewer buttons' corner painted white in both pictures. The player may
// place the stage up to a pixel away from pdftoppm's grid (centring a stage
// of fractional size), so the best of the offsets within one pixel counts.
function ssim(a, b, W, H, zoom) {
  const ga = gray(a), gb = gray(b);
  const w = Math.min(a.width, b.width, W), h = Math.min(a.height, b.height, H);
  const mask = (x, y) => x >= W - 2 * (BUTTON + MARGIN) * zoom - 2 && y >= H - (BUTTON + MARGIN) * zoom - 2;
  const C1 = (0.01 * 255) ** 2, C2 = (0.03 * 255) ** 2, N = 8, S = 4;
  let best = 0;
  for (let dy = -1; dy <= 1; dy++) {
    for (let dx = -1; dx <= 1; dx++) {
      let sum = 0, count = 0;
      for (let y0 = 1; y0 + N + 1 <= h; y0 += S) {
        for (let x0 = 1; x0 + N + 1 <= w; x0 += S) {
          let ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
          for (let y = y0; y < y0 + N; y++) {
            for (let x = x0; x < x0 + N; x++) {
              const pa = mask(x, y) ? 255 : ga[y * a.width + x];
              const pb = mask(x + dx, y + dy) ? 255 : gb[(y + dy) * b.width + x + dx];
              ma += pa; mb += pb; va += pa * pa; vb += pb * pb; cov += pa * pb;
            }
          }
          const n = N * N;
          ma /= n; mb /= n;
          va = va / n - ma * ma; vb = vb / n - mb * mb; cov = cov / n - ma * mb;
          sum += ((2 * ma * mb + C1) * (2 * cov + C2)) / ((ma * ma + mb * mb + C1) * (va + vb + C2));
          count++;
        }
      }
      if (count) best = Math.max(best, sum / count);
    }
  }
  return best;
}

const PLAYER_HTML = `<!doctype html>
<html><head><meta charset="utf-8">
<style>html,body{margin:0;padding:0;background:#fff;overflow:hidden} #host{position:absolute;left:0;top:0}</style>
<script>
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
  publicPath: "/ruffle/", autoplay: "on", unmuteOverlay: "hidden", splashScreen: false, preferredRenderer: "canvas",
  letterbox: "off", backgroundColor: "#FFFFFF", contextMenu: "on",
  warnOnUnsupportedContent: false, openUrlMode: "deny", allowNetworking: "none", logLevel: "error"
};
</script>
<script src="/ruffle/ruffle.js"></script></head>
<body><div id="host"></div>
<script>
// One player per movie; the Ruffle module (and its compiled wasm) stays loaded.
window.loadMovie = (url, w, h) => {
  window.loaded = false;
  window.loadError = null;
  const host = document.getElementById("host");
  host.replaceChildren();
  const player = window.RufflePlayer.newest().createPlayer();
  player.id = "player";
  player.style.width = w + "px";
  player.style.height = h + "px";
  host.appendChild(player);
  player.ruffle().load({ url }).then(() => { window.loaded = true; }, (e) => { window.loadError = String(e); });
};
</script></body></html>`;

function startServer(ruffleDir, swfDir) {
  const types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.swf': 'application/x-shockwave-flash', '.map': 'application/json' };
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = null;
    if (url === '/player.html') {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end(PLAYER_HTML);
      return;
    }
    if (url.startsWith('/ruffle/')) file = path.join(ruffleDir, path.basename(url));
    else if (url.startsWith('/swf/')) file = path.join(swfDir, path.basename(url));
    if (!file || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function shoot(page, W, H) {
  const buf = await page.screenshot({ clip: { x: 0, y: 0, width: W, height: H }, timeout: 15000 });
  return PNG.sync.read(buf);
}

// Ruffle repaints at its next tick; resizing the player forces it now.
async function repaint(page, W, H) {
  await page.evaluate(([w, h]) => {
    const p = document.getElementById('player');
    p.style.width = (w + 1) + 'px';
    return new Promise((r) => requestAnimationFrame(() => { p.style.width = w + 'px'; requestAnimationFrame(() => r()); }));
  }, [W, H]);
  await sleep(300);
}

async function checkFile(page, job, opts) {
  const result = { name: job.name, pages: [], errors: [] };
  const onError = (e) => result.errors.push('page error: ' + e.message);
  page.on('pageerror', onError);
  try {
    const { W, H, zoom } = job;
    const button = BUTTON * zoom, margin = MARGIN * zoom;
    await page.setViewportSize({ width: W + 40, height: H + 40 });
    await page.evaluate(([u, w, h]) => window.loadMovie(u, w, h), [`/swf/${job.id}.swf`, W, H]);
    await page.waitForFunction(() => window.loaded || window.loadError, null, { timeout: 60000 });
    const loadError = await page.evaluate(() => window.loadError);
    if (loadError) throw new Error('Ruffle: ' + loadError);
    await page.waitForFunction(() => document.getElementById('player').ruffle().metadata, null, { timeout: 60000 });
    const meta = await page.evaluate(() => document.getElementById('player').ruffle().metadata);
    if (!meta || meta.numFrames !== job.swf.frames) throw new Error(`Ruffle reports ${meta && meta.numFrames} frames, file has ${job.swf.frames}`);
    // Frame 1 shows after one frame interval (2 s at 0.5 fps).
    await sleep(1000 / job.swf.rate + 500);
    await repaint(page, W, H);
    for (let p = 1; p <= job.checkPages; p++) {
      if (p > 1) {
        await page.mouse.click(W - button / 2 - margin, H - button / 2 - margin);
        await page.mouse.move(1, 1);
        if (process.env.SLOW) await sleep(2500);
        await repaint(page, W, H);
      }
      const shot = await shoot(page, W, H);
      if (opts.keep) fs.writeFileSync(path.join(job.dir, `shot-${p}.png`), PNG.sync.write(shot));
      const score = ssim(shot, job.refs[p - 1], W, H, zoom);
      // Other pages of the same file: the shown page must look more like
      // its own page than like them (catches a step that did not happen).
      let other = -1;
      for (let q = 0; q < job.refs.length; q++) if (q !== p - 1) other = Math.max(other, ssim(shot, job.refs[q], W, H, zoom));
      result.pages.push({ page: p, ssim: score, other });
    }
  } catch (e) {
    result.errors.push(String(e.message || e));
  } finally {
    page.off('pageerror', onError);
  }
  return result;
}

async function main() {
  const opts = parseArgs(process.argv);
  const ruffleDir = path.dirname(require.resolve('@ruffle-rs/ruffle/package.json'));
  const started = Date.now();
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ruffle-check-'));
  let server, ctx, profile;
  let failed = false;
  const results = [];
  try {
    // Convert every PDF with the desktop's command line.
    const jobs = [];
    let id = 0;
    for (const pdf of listPdfs(opts.corpus)) {
      const name = path.relative(opts.corpus, pdf);
      if (opts.only && !name.includes(opts.only)) continue;
      const dir = path.join(tmp, String(id));
      fs.mkdirSync(dir);
      const out = path.join(tmp, `${id}.swf`);
      const pw = PASSWORDS[path.basename(pdf)];
      const extra = opts.extra ? opts.extra.split(' ').filter(Boolean) : [];
      const desktopArgs = [...extra, '-s', 'simpleviewer', '-s', 'framerate=0.5', '-q', '-z', pdf, '-o', out];
      let args = desktopArgs;
      if (pw) {
        let rc = 0;
        try { execFileSync(opts.pdf2swf, desktopArgs, { stdio: 'pipe', timeout: 120000 }); } catch (e) { rc = e.status; }
        if (rc === 0 || fs.existsSync(out)) { results.push({ name, pages: [], errors: ['encrypted file converted without a password'] }); failed = true; continue; }
        args = ['-P', pw, ...desktopArgs];
      }
      try {
        execFileSync(opts.pdf2swf, args, { stdio: 'pipe', timeout: 300000 });
      } catch (e) {
        results.push({ name, pages: [], errors: ['pdf2swf failed: ' + String(e.stderr || e.message).trim()] });
        failed = true;
        continue;
      }
      const swf = readSwf(out);
      const count = pdfPageCount(pdf, pw);
      if (swf.sig !== 'CWS' || swf.frames !== count || Math.abs(swf.rate - 0.5) > 1e-9) {
        results.push({ name, pages: [], errors: [`header: ${swf.sig} ${swf.frames} frames for ${count} pages, rate ${swf.rate}`] });
        failed = true;
        continue;
      }
      const checkPages = Math.min(count, opts.pages);
      // One pixel per point, enlarged for tiny pages so that they still hold
      // enough windows for the similarity measure.
      const zoom = Math.max(1, 300 / Math.min(swf.width, swf.height));
      const W = Math.round(swf.width * zoom), H = Math.round(swf.height * zoom);
      const refs = [];
      for (let p = 1; p <= checkPages; p++) refs.push(renderReference(pdf, p, dir, pw, zoom));
      jobs.push({ id: id++, name, dir, swf, refs, checkPages, W, H, zoom });
    }

    console.log(`converted and rendered references in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    server = await startServer(ruffleDir, tmp);
    const port = server.address().port;
    profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ruffle-profile-'));
    ctx = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      locale: 'en-US',
      deviceScaleFactor: 1,
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--lang=en-US'],
      timeout: 60000,
    });
    let next = 0;
    const worker = async () => {
      const page = await ctx.newPage();
      await page.goto(`http://127.0.0.1:${port}/player.html`, { timeout: 60000 });
      await page.waitForFunction(() => window.RufflePlayer && window.RufflePlayer.newest(), null, { timeout: 60000 });
      while (next < jobs.length) {
        const job = jobs[next++];
        const t0 = Date.now();
        const r = await checkFile(page, job, opts);
        r.seconds = (Date.now() - t0) / 1000;
        results.push(r);
      }
    };
    await Promise.all(Array.from({ length: opts.jobs }, worker));
  } finally {
    if (ctx) await ctx.close();
    if (server) server.close();
    if (profile) fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    if (!opts.keep) fs.rmSync(tmp, { recursive: true, force: true });
    else console.log('kept ' + tmp);
  }

  results.sort((a, b) => a.name.localeCompare(b.name));
  const lines = ['| file | page | SSIM | best other page | player seconds |', '|---|---|---|---|---|'];
  for (const r of results) {
    for (const e of r.errors) { lines.push(`| ${r.name} | - | FAIL | ${e} | |`); failed = true; }
    for (const p of r.pages) {
      // Near-identical pages (e.g. the same page rotated) may tie.
      const ok = p.ssim >= opts.threshold && (p.other < 0 || p.ssim > p.other - 0.01);
      if (!ok) failed = true;
      lines.push(`| ${r.name} | ${p.page} | ${p.ssim.toFixed(3)}${ok ? '' : ' FAIL'} | ${p.other < 0 ? '-' : p.other.toFixed(3)} | ${p.page === 1 ? r.seconds.toFixed(1) : ''} |`);
    }
  }
  const table = lines.join('\n');
  console.log(table);
  if (opts.report) fs.writeFileSync(opts.report, table + '\n');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(2); });

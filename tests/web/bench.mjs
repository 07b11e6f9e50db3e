// The page's speed beside the native program's, in each engine
// (engines.mjs): the page's load from file: until it is ready, and a whole
// patch run on the stand-in image in the page (file bytes in, "All available
// fixes" = MAIN then ALL, patched bytes out) beside the same run natively
// in-process (bench/web_run_bench); then Lighthouse's mobile audit in
// Chromium, the page served compressed as a static host serves it.
// Prints medians, their ratio and the goals; REPEATS (default 15) sets how
// often, QUILLANE_ENGINES which engines, QUILLANE_LIGHTHOUSE=0 skips the audit.
import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { makeImage, pagePath, pathToFileURL, root, scratch } from './browser.mjs';
import { engineNames, launchEngine } from './engines.mjs';

const repeats = Number(process.env.REPEATS ?? 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : 'n/a');
const imageFile = path.join(scratch(), 'ff6.smc');
const image = makeImage(imageFile);

/// Runs in the page before its scripts: times every compile and
/// instantiation of the program's wasm.
function timeWasm() {
  window.wasmTimes = [];
  for (const name of ['compile', 'compileStreaming', 'instantiate']) {
    const original = WebAssembly[name];
    WebAssembly[name] = function (...args) {
      const start = performance.now();
      return original.apply(this, args).then((result) => {
        window.wasmTimes.push({ name, start, end: performance.now() });
        return result;
      });
    };
  }
}

const stepNames = ['file read', 'scripts reached', 'page script starts', 'wasm compile starts', 'wasm compiled',
                   'wasm instantiated', 'program started', 'ready', 'first paint', 'first contentful paint'];

/// Where one load's time went, in ms from the start of the navigation.
function loadSteps() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))).then(() => {
    // The first paint is recorded a frame after it happens.
    const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
    const navigation = performance.getEntriesByType('navigation')[0];
    const times = (names) => (window.wasmTimes ?? []).filter((time) => names.includes(time.name));
    const compiled = times(['compile', 'compileStreaming', 'instantiate'])[0] ?? { start: NaN, end: NaN };
    const instantiated = times(['instantiate']).at(-1) ?? { end: NaN };
    const steps = {
      'file read': navigation?.responseEnd ?? NaN,
      'scripts reached': at('quillane-scripts'),
      'page script starts': at('quillane-page-script'),
      'wasm compile starts': compiled.start,
      'wasm compiled': compiled.end,
      'wasm instantiated': instantiated.end,
      'program started': at('quillane-program'),
      'ready': Number(document.body.dataset.readyAt),
      'first paint': at('first-paint'),
      'first contentful paint': at('first-contentful-paint'),
    };
    // NaN does not cross every driver's wire.
    return Object.fromEntries(Object.entries(steps).map(([key, value]) => [key, Number.isFinite(value) ? value : null]));
  });
}

/// The page's run, `repeats` times: each part's time, and the patched size.
function pageRuns({ base64, repeats }) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  const program = window.quillanePage.program;
  const runs = [];
  let size = 0;
  for (let i = 0; i < repeats; ++i) {
    const start = performance.now();
    program.clearFiles();
    program.putFile('ff6.smc', bytes);
    const put = performance.now();
    const run = program.runPatch('No');  // No backup: the page's run where it can't write in place.
    if (run.result !== 'Patched') throw new Error(JSON.stringify(run));
    const patched = performance.now();
    // Out as the page offers a download: a Blob of the bytes (run.js).
    size = new Blob([program.fileView('ff6.smc')]).size;
    const end = performance.now();
    runs.push({ whole: end - start, in: put - start, run: patched - put, out: end - patched });
  }
  // The copy out alone, many times over: a figure the run's noise does not
  // hide; as the download's Blob, and as the copy the in-place path keeps.
  const medianOf31 = (copy) => {
    const times = [];
    for (let i = 0; i < 31; ++i) {
      const start = performance.now();
      copy();
      times.push(performance.now() - start);
    }
    return times.sort((a, b) => a - b)[15];
  };
  return { runs, size, copyOut: medianOf31(() => new Blob([program.fileView('ff6.smc')])),
           sliceOut: medianOf31(() => program.fileBytes('ff6.smc')) };
}

const [nativeMs, nativeSize] = execFileSync(process.env.QUILLANE_WEB_RUN_BENCH ?? path.join(root, 'build/bench/web_run_bench'),
                                            [imageFile, String(repeats)], { encoding: 'utf8' }).trim().split(' ').map(Number);
console.log(`stand-in image: ${image.length} bytes, patched ${nativeSize} bytes; medians of ${repeats}`);
console.log(`patch run, native in-process on in-memory files: ${nativeMs.toFixed(2)} ms`);

const summary = [];
for (const name of engineNames()) {
  const engine = await launchEngine(name);
  try {
    const loads = [];
    for (let i = 0; i < repeats; ++i) {
      const page = await engine.open(pathToFileURL(pagePath).href, { beforePage: timeWasm });
      loads.push(await page.evaluate(loadSteps));
      await page.close();
    }
    const page = await engine.open(pathToFileURL(pagePath).href);
    const { runs, size, copyOut, sliceOut } = await page.evaluate(pageRuns, { base64: image.toString('base64'), repeats });
    await page.close();
    if (size !== nativeSize) throw new Error(`${name}: the page made ${size} bytes, the native run ${nativeSize}`);

    const ready = median(loads.map((load) => load.ready));
    const pageMs = median(runs.map((run) => run.whole));
    summary.push({ name, ready, pageMs });
    console.log(`\n${name} ${engine.version}`);
    console.log(`  page ready after a file: load   ${ms(ready)} ms   (goal: at most 300 ms)`);
    console.log('  the load step by step, medians in ms from the start:');
    for (const step of stepNames) {
      console.log(`    ${step.padEnd(32)} ${ms(median(loads.map((load) => load[step] ?? NaN))).padStart(7)}`);
    }
    // Each part's median, and its mean: WebKit's clock ticks in whole milliseconds here.
    const part = (name) => {
      const times = runs.map((run) => run[name]);
      return `${median(times).toFixed(2)} (${(times.reduce((sum, time) => sum + time, 0) / times.length).toFixed(2)})`;
    };
    console.log(`  patch run in the page           ${pageMs.toFixed(2)} ms`);
    console.log(`    its parts, median (mean) ms:  bytes in ${part('in')}, run ${part('run')}, bytes out ${part('out')}`);
    console.log(`  the patched bytes out alone     ${copyOut.toFixed(2)} ms as a Blob, ${sliceOut.toFixed(2)} ms as a copy (medians of 31)`);
    console.log(`  ratio page / native             ${(pageMs / nativeMs).toFixed(2)}   (goal: at most 2)`);
  } finally {
    await engine.close();
  }
}

/// Serves the page gzipped, as a static host does, on 127.0.0.1 only.
async function serveCompressed() {
  const page = gzipSync(readFileSync(pagePath), { level: 9 });
  const server = createServer((request, response) => {
    if (request.url === '/' || request.url === '/quillane.html') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'content-encoding': 'gzip',
                                'cache-control': 'max-age=3600' });
      response.end(page);
    } else {
      response.writeHead(404, { 'content-type': 'text/plain' });
      response.end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/quillane.html`,
           stop: () => new Promise((resolve) => server.close(resolve)) };
}

/// Lighthouse's default audit (a phone on a slow network, simulated) in
/// Debian's Chromium: its four scores out of 100.
async function lighthouseScores() {
  const server = await serveCompressed();
  try {
    // Not execFileSync: the server answers from this process.
    const { stdout: report } = await promisify(execFile)(path.join(root, 'ui/web/node_modules/.bin/lighthouse'), [
      server.url, '--output=json', '--output-path=stdout', '--quiet',
      '--only-categories=performance,accessibility,best-practices,seo',
      '--chrome-flags=--headless=new --no-sandbox --disable-background-networking --disable-component-update --disable-sync --no-first-run --disable-quic',
    ], { env: { ...process.env, CHROME_PATH: '/usr/bin/chromium' }, encoding: 'utf8', maxBuffer: 64 << 20 });
    const { categories, audits } = JSON.parse(report);
    return { scores: Object.fromEntries(Object.entries(categories).map(([key, { score }]) => [key, Math.round(score * 100)])),
             audits };
  } finally {
    await server.stop();
  }
}

if (process.env.QUILLANE_LIGHTHOUSE !== '0') {
  const { scores, audits } = await lighthouseScores();
  const goals = { performance: 90, accessibility: 100, 'best-practices': 95, seo: 90 };
  console.log('\nLighthouse, mobile (simulated slow network), the page served gzipped, Debian\'s Chromium:');
  for (const [key, goal] of Object.entries(goals)) {
    console.log(`  ${key.padEnd(16)} ${String(scores[key]).padStart(3)}   (goal: at least ${goal})`);
  }
  for (const id of ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'speed-index']) {
    console.log(`  ${audits[id].title.padEnd(28)} ${audits[id].displayValue}`);
  }
  const failing = Object.values(audits).filter((audit) => audit.score !== null && audit.score < 0.9 &&
                                                        ['binary', 'numeric'].includes(audit.scoreDisplayMode));
  if (failing.length) console.log(`  below 90: ${failing.map((audit) => audit.id).join(', ')}`);
}

console.log('\nsummary          ready (goal 300 ms)   page run / native (goal 2)');
for (const { name, ready, pageMs } of summary) {
  console.log(`  ${name.padEnd(14)} ${ms(ready).padStart(8)} ms          ${(pageMs / nativeMs).toFixed(2)}`);
}

// The page's speed beside the native program's, in one run: the page's load
// from file: until it is ready, and a whole patch run on the stand-in image
// in the page (file bytes in, "All available fixes" = MAIN then ALL, patched
// bytes out) beside the same run natively in-process (bench/web_run_bench).
// Prints medians and their ratio; REPEATS (default 15) sets how often.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { launch, makeImage, openPage, pagePath, pathToFileURL, root, scratch } from './browser.mjs';

const repeats = Number(process.env.REPEATS ?? 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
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

/// Where one load's time went, in ms from the start of the navigation.
async function loadSteps(page) {
  return page.evaluate(async () => {
    // The first paint is recorded a frame after it happens.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)));
    const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
    const navigation = performance.getEntriesByType('navigation')[0];
    const times = (names) => window.wasmTimes.filter((time) => names.includes(time.name));
    const compiled = times(['compile', 'compileStreaming', 'instantiate'])[0] ?? { start: NaN, end: NaN };
    const instantiated = times(['instantiate']).at(-1) ?? { end: NaN };
    return {
      'file read': navigation.responseEnd,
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
  });
}

const browser = await launch();
const loads = [];
for (let i = 0; i < repeats; ++i) {
  const { page, context } = await openPage(browser, pathToFileURL(pagePath).href, { beforePage: timeWasm });
  loads.push(await loadSteps(page));
  await context.close();
}

const { page, context } = await openPage(browser, pathToFileURL(pagePath).href);
const runs = await page.evaluate(async ({ base64, repeats }) => {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  const program = window.quillanePage.program;
  const times = [];
  let size = 0;
  for (let i = 0; i < repeats; ++i) {
    const start = performance.now();
    program.clearFiles();
    program.putFile('ff6.smc', bytes);
    const run = program.runPatch(1);  // No backup: the page's run where it can't write in place.
    if (run.result !== 'Patched') throw new Error(JSON.stringify(run));
    size = program.fileBytes('ff6.smc').length;
    times.push(performance.now() - start);
  }
  return { times, size };
}, { base64: image.toString('base64'), repeats });
await context.close();
await browser.close();

const [nativeMs, nativeSize] = execFileSync(process.env.QUILLANE_WEB_RUN_BENCH ?? path.join(root, 'build/bench/web_run_bench'),
                                            [imageFile, String(repeats)], { encoding: 'utf8' }).trim().split(' ').map(Number);
if (nativeSize !== runs.size) throw new Error(`the page made ${runs.size} bytes, the native run ${nativeSize}`);
const pageMs = median(runs.times);
console.log(`stand-in image: ${image.length} bytes, patched ${runs.size} bytes; medians of ${repeats}`);
console.log(`page ready after a file: load   ${median(loads.map((load) => load.ready)).toFixed(1)} ms   (goal: at most 300 ms)`);
console.log('  the load step by step, medians in ms from the start:');
for (const step of Object.keys(loads[0])) {
  console.log(`    ${step.padEnd(32)} ${median(loads.map((load) => load[step])).toFixed(1).padStart(7)}`);
}
console.log(`patch run in the page           ${pageMs.toFixed(2)} ms`);
console.log(`patch run, native in-process    ${nativeMs.toFixed(2)} ms`);
console.log(`ratio page / native             ${(pageMs / nativeMs).toFixed(2)}   (goal: at most 2)`);

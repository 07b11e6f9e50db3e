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

const browser = await launch();
const loads = [];
for (let i = 0; i < repeats; ++i) {
  const { page, context } = await openPage(browser, pathToFileURL(pagePath).href);
  loads.push(await page.evaluate(() => Number(document.body.dataset.readyAt)));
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
console.log(`page ready after a file: load   ${median(loads).toFixed(1)} ms   (goal: at most 300 ms)`);
console.log(`patch run in the page           ${pageMs.toFixed(2)} ms`);
console.log(`patch run, native in-process    ${nativeMs.toFixed(2)} ms`);
console.log(`ratio page / native             ${(pageMs / nativeMs).toFixed(2)}   (goal: at most 2)`);

// node page_policy.mjs <page>
//
// Puts the hashes of the page's inline scripts into its content security
// policy, in place of @SCRIPT_HASHES@: the policy lets exactly those run.
// A script's hash covers the text between its tags as the page holds it.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const file = process.argv[2];
const page = readFileSync(file, 'utf8');
// Scripts with a type (the wasm's) are data, never run.
const hashes = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)]
  .map(([, text]) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`);
if (!page.includes('@SCRIPT_HASHES@') || hashes.length === 0) {
  console.error(`${file}: no policy to fill in, or no script`);
  process.exit(1);
}
writeFileSync(file, page.replace('@SCRIPT_HASHES@', [...new Set(hashes)].join(' ')));

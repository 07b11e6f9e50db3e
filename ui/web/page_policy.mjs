// node page_policy.mjs <page>
//
// Puts the hashes of the page's inline scripts and style sheets into its
// content security policy, in place of @SCRIPT_HASHES@ and @STYLE_HASHES@:
// the policy lets exactly those run and apply. A hash covers the text
// between the element's tags as the page holds it.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const file = process.argv[2];
let page = readFileSync(file, 'utf8');
const hashesOf = (pattern) => [...new Set([...page.matchAll(pattern)]
  .map(([, text]) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`))];
// Scripts with a type (the wasm's) are data, never run.
for (const [placeholder, pattern, what] of [['@SCRIPT_HASHES@', /<script>([\s\S]*?)<\/script>/g, 'script'],
                                            ['@STYLE_HASHES@', /<style>([\s\S]*?)<\/style>/g, 'style sheet']]) {
  const hashes = hashesOf(pattern);
  if (!page.includes(placeholder) || hashes.length === 0) {
    console.error(`${file}: no ${placeholder} in the policy to fill in, or no ${what}`);
    process.exit(1);
  }
  page = page.replace(placeholder, hashes.join(' '));
}
writeFileSync(file, page);

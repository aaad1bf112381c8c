// Renders each LaTeX string of a JSON array with KaTeX in display mode.
// Usage: node render.js strings.json
// Prints every string that fails with its error and exits 1 if any fails.
'use strict';

const fs = require('fs');
const katex = require('/usr/share/javascript/katex/katex.min.js');

const strings = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
let failed = 0;
for (const s of strings) {
  try {
    katex.renderToString(s, {throwOnError: true, displayMode: true});
  } catch (e) {
    failed += 1;
    console.log(`KaTeX cannot render ${JSON.stringify(s)}: ${e.message}`);
  }
}
process.exit(failed > 0 ? 1 : 0);

// Renders LaTeX with KaTeX, one JSON string per input line; answers each with
// one line: "ok" or the error message (as JSON). Errors are thrown, never
// drawn in red.
const katex = require("/usr/share/javascript/katex/katex.min.js");
const readline = require("readline");

const rl = readline.createInterface({ input: process.stdin });
rl.on("line", (line) => {
  let answer = "ok";
  try {
    let tex = JSON.parse(line);
    // A notebook shows "$$...$$" as display math.
    if (tex.startsWith("$$") && tex.endsWith("$$") && tex.length >= 4) tex = tex.slice(2, -2);
    katex.renderToString(tex, { throwOnError: true, displayMode: true});
  } catch (e) {
    answer = JSON.stringify(String(e.message || e));
  }
  process.stdout.write(answer + "\n");
});

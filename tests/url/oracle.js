// Reads JSON lines [input] or [input, base] from standard input and answers
// each, in order, with "1 " and the href of new URL(input, base), or "0" when
// that throws. All lines are read first and answered in one write.
'use strict';
const lines = require('fs').readFileSync(0, 'utf8').split('\n');
const out = [];
for (const line of lines) {
  if (line === '') continue;
  const [input, base] = JSON.parse(line);
  try {
    out.push('1 ' + (base === undefined ? new URL(input) : new URL(input, base)).href);
  } catch {
    out.push('0');
  }
}
process.stdout.write(out.join('\n') + '\n');

// What the browser test and the play script share: their command line, Debian's chromium and
// the local server of the web build.
import { spawn, execFileSync } from 'node:child_process';
import path from 'node:path';

export const arg = (name, dflt) => {
  const i = process.argv.indexOf('--' + name);
  return i > 0 ? process.argv[i + 1] : dflt;
};

export function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH (tools/setup.sh installs Debian\'s); or set CHROMIUM');
}

// Serves `dir` on 127.0.0.1 (tools/web/serve.py picks the port); the url ends in '/'.
export async function serve(dir) {
  const here = path.dirname(new URL(import.meta.url).pathname);
  const p = spawn('python3', [path.join(here, 'serve.py'), '--dir', dir], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    p.stdout.once('data', (d) => resolve(d.toString().trim()));
    p.once('exit', (c) => reject(new Error('the server ended with ' + c)));
  });
  return { url: url.replace(/index\.html$/, ''), stop: () => p.kill() };
}

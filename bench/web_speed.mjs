// The WebAssembly module's speed against the peq tool's on the same audio:
// a 60-second stereo 48 kHz 16-bit noise file (sox) with the AutoEQ
// fixture, as the device and by default. The module's time is the whole
// process() call (WAV parsing, library, output stage, WAV writing) and,
// apart, the library's own frames (its library_seconds), best of five runs
// after a first one (timed too: the first call runs while the runtime
// still compiles the hot code for speed). The tool's time is its own
// report (library with file reading and writing on threads beside it) on
// a 600-second file of the same noise, divided by ten (the report has 10 ms
// steps), with its chosen kernels, and for comparison the AVX2, SSE4.1 and
// portable C paths (PEQ_ISA).
//
//   node bench/web_speed.mjs build/web/web/dist build/release/tools/peq/peq
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [dist, peqTool] = process.argv.slice(2);
const here = path.dirname(new URL(import.meta.url).pathname);
const settings = path.join(here, '..', 'tests', 'tool', 'fixtures', 'autoeq_ParametricEQ.txt');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'peq-web-speed-'));
const noise = (file, seconds) => execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', file,
  'synth', String(seconds), 'pinknoise', 'vol', '0.6']);
const best = (n, f) => Math.min(...Array.from({ length: n }, f));
try {
  const input = path.join(dir, 'in.wav'), long = path.join(dir, 'long.wav');
  noise(input, 60);
  noise(long, 600);
  const { loadPeq } = await import(pathToFileURL(path.join(dist, 'peq.mjs')).href);
  const peq = await loadPeq();
  const wav = fs.readFileSync(input), text = fs.readFileSync(settings, 'utf8');
  const tool = (asDevice, isa) => best(3, () => {
    const run = spawnSync(peqTool, ['process', '--import', settings, ...(asDevice ? ['--as-device'] : []), long,
      path.join(dir, 'out.wav')], { encoding: 'utf8', env: { ...process.env, ...(isa ? { PEQ_ISA: isa } : {}) } });
    const m = /, ([\d.]+) s, [\d]+x real time/.exec(run.stderr);
    if (run.status !== 0 || !m) throw new Error(`peq process failed: ${run.stderr}`);
    return Number(m[1]) / 10;
  });
  for (const asDevice of [true, false]) {
    const call = () => {
      const info = {};
      const t = performance.now();
      peq.process(wav, text, { asDevice, info });
      return { whole: (performance.now() - t) / 1000, library: info.library_seconds };
    };
    const first = call().whole;
    const runs = Array.from({ length: 5 }, call);
    const whole = Math.min(...runs.map((r) => r.whole)), library = Math.min(...runs.map((r) => r.library));
    const native = tool(asDevice, '');
    const paths = ['avx2', 'sse4.1', 'reference'].map((isa) => `${isa} ${tool(asDevice, isa).toFixed(3)} s`);
    console.log(`${asDevice ? 'as the device' : 'default      '}: module ${whole.toFixed(3)} s (first call ${first.toFixed(3)} s), ` +
      `its library ${library.toFixed(3)} s; tool ${native.toFixed(3)} s: ratio ${(whole / native).toFixed(1)} ` +
      `(library alone ${(library / native).toFixed(1)}); the tool's other paths: ${paths.join(', ')}`);
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}

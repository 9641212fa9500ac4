// The WebAssembly module's speed against the peq tool's on the same file:
// a 60-second stereo 48 kHz 16-bit noise file (sox) with the AutoEQ
// fixture, as the device and by default, best of five runs each. The
// tool's time is its own report (library and file I/O), with its chosen
// kernels and with the portable C path (PEQ_ISA=reference).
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
try {
  const input = path.join(dir, 'in.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', input, 'synth', '60', 'pinknoise', 'vol', '0.6']);
  const { loadPeq } = await import(pathToFileURL(path.join(dist, 'peq.mjs')).href);
  const peq = await loadPeq();
  const wav = fs.readFileSync(input), text = fs.readFileSync(settings, 'utf8');
  const best = (f) => Math.min(...Array.from({ length: 5 }, f));
  for (const asDevice of [true, false]) {
    const wasm = best(() => { const t = performance.now(); peq.process(wav, text, { asDevice }); return (performance.now() - t) / 1000; });
    const tool = (isa) => best(() => {
      const run = spawnSync(peqTool, ['process', '--import', settings, ...(asDevice ? ['--as-device'] : []), input, path.join(dir, 'out.wav')],
        { encoding: 'utf8', env: { ...process.env, ...(isa ? { PEQ_ISA: isa } : {}) } });
      const m = /, ([\d.]+) s, [\d]+x real time/.exec(run.stderr);
      if (run.status !== 0 || !m) throw new Error(`peq process failed: ${run.stderr}`);
      return Number(m[1]);
    });
    const native = tool(''), reference = tool('reference');
    console.log(`${asDevice ? 'as the device' : 'default     '}: wasm ${wasm.toFixed(3)} s, tool ${native.toFixed(3)} s ` +
      `(ratio ${(wasm / native).toFixed(1)}), tool's C path ${reference.toFixed(3)} s (ratio ${(wasm / reference).toFixed(1)})`);
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}

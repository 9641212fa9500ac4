// The Node module's output against the peq tool's, byte for byte, for a
// table of settings and files (made by sox): the device's stream
// (--as-device) and the tool's default delivery, each against the tool with
// its own kernels and with the portable C path (PEQ_ISA=reference), since
// the module runs WebAssembly's vector paths. CamillaDSP YAML among the
// settings (parsed by js-yaml in the module, by yaml-cpp in the tool), and
// CamillaDSP files with faults refused with the tool's messages. Where
// libsndfile adds a PEAK chunk (float files; it holds the time of writing)
// the other chunks are compared.
//
//   node node_process_test.mjs DIST PEQ FIXTURES SCRATCH SOX
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { wavChunks } from './wav_chunks.mjs';

const [dist, peqTool, fixtures, scratch, sox] = process.argv.slice(2);
const { loadPeq } = await import(pathToFileURL(path.join(dist, 'peq.mjs')).href);
const peq = await loadPeq();
fs.mkdirSync(scratch, { recursive: true });

// Realistic inputs: noise and tones in every sample form the page reads.
const files = {
  's16_stereo_48k.wav': ['-r', '48000', '-c', '2', '-b', '16', '-e', 'signed-integer', 'synth', '0.7', 'pinknoise', 'vol', '0.7'],
  's24_stereo_44k1.wav': ['-r', '44100', '-c', '2', '-b', '24', '-e', 'signed-integer', 'synth', '0.5', 'sine', '60-15000', 'vol', '0.8'],
  's32_stereo_96k.wav': ['-r', '96000', '-c', '2', '-b', '32', '-e', 'signed-integer', 'synth', '0.3', 'whitenoise', 'vol', '0.5'],
  'f32_mono_48k.wav': ['-r', '48000', '-c', '1', '-b', '32', '-e', 'floating-point', 'synth', '0.4', 'sine', '1000', 'vol', '0.9'],
  's16_mono_22k05.wav': ['-r', '22050', '-c', '1', '-b', '16', '-e', 'signed-integer', 'synth', '0.4', 'square', '220', 'vol', '0.3'],
  // Channels across the vector lanes: two full groups, a group and a part,
  // a part alone; lengths that end in a part of a frame and of a block.
  's16_8ch_48k.wav': ['-r', '48000', '-c', '8', '-b', '16', '-e', 'signed-integer', 'synth', '0.3013', 'pinknoise', 'vol', '0.9'],
  's32_8ch_48k.wav': ['-r', '48000', '-c', '8', '-b', '32', '-e', 'signed-integer', 'synth', '0.2011', 'whitenoise', 'vol', '0.6'],
  's24_6ch_44k1.wav': ['-r', '44100', '-c', '6', '-b', '24', '-e', 'signed-integer', 'synth', '0.2503', 'pinknoise', 'vol', '0.8'],
  's16_3ch_48k.wav': ['-r', '48000', '-c', '3', '-b', '16', '-e', 'signed-integer', 'synth', '0.1507', 'sine', '40-9000', 'vol', '0.95'],
};
for (const [name, args] of Object.entries(files))
  execFileSync(sox, ['-n', ...args.slice(0, 8), path.join(scratch, name), ...args.slice(8)]);

const inline = (name, json) => {
  const p = path.join(scratch, name);
  fs.writeFileSync(p, JSON.stringify(json));
  return p;
};
// CamillaDSP: a file `peq export` wrote, and one written by hand as
// CamillaDSP 3 documents it (per-channel steps, a Gain filter, a bypassed
// step), beside the fixture in version 2's style.
const exportedYaml = path.join(scratch, 'exported.yml');
execFileSync(peqTool, ['export', path.join(fixtures, 'rew_filters.txt'), '--format', 'camilladsp', '-o', exportedYaml],
  { stdio: 'ignore' });
const handYaml = path.join(scratch, 'camilladsp3.yml');
fs.writeFileSync(handYaml, `---
title: desk speakers
devices:
  samplerate: 48000
  chunksize: 1024
  capture: {type: Stdin, channels: 2, format: S16LE}
  playback: {type: Stdout, channels: 2, format: S16LE}
filters:
  volume:
    type: Gain
    parameters:
      gain: -3.5
      scale: dB
  room_mode:
    type: Biquad
    parameters: {type: Peaking, freq: 47.5, gain: -6, q: 4.2}
  "tilt":
    type: Biquad
    parameters:
      type: Highshelf
      freq: 4000
      gain: -1.5
      slope: 6
  left_dip:
    type: Biquad
    parameters: {type: Peaking, freq: 1.2e3, gain: -2.25, bandwidth: 0.5}
  spare:
    type: Delay
    parameters: {delay: 3, unit: ms}
pipeline:
  - type: Filter
    channels: [0, 1]
    names: [volume, room_mode, tilt]
  - type: Filter
    description: left only
    channels: [0]
    names:
      - left_dip
  - type: Filter
    bypassed: true
    channels: [1]
    names: [spare]
`);
const settings = [
  ['--import', path.join(fixtures, 'camilladsp_config.yml')],
  ['--import', exportedYaml],
  ['--import', handYaml],
  ['--config', path.join(fixtures, 'one_peak.json')],
  ['--import', path.join(fixtures, 'autoeq_ParametricEQ.txt')],
  ['--import', path.join(fixtures, 'rew_filters.txt')],
  ['--import', path.join(fixtures, 'apo_channels.txt')],
  ['--config', inline('scene5.json', { scene: 5, master_gain_db: -2 })],
  ['--config', inline('scene3_zero_phase.json', { scene: 3, zero_phase: true })],
  ['--config', inline('custom_zero_phase.json', {
    groups: [{ name: 'a', bands: [{ type: 'peak', freq_hz: 250, gain_db: -5.5, q: 2 },
      { type: 'highshelf', freq_hz: 6000, gain_db: 3, q: 0.7 }] }], zero_phase: true })],
];

let failures = 0, cases = 0, refused = 0;
const comparable = (bytes) => wavChunks(bytes).filter((c) => c.id !== 'PEAK');
for (const [option, file] of settings) {
  const text = fs.readFileSync(file, 'utf8');
  for (const name of Object.keys(files)) {
    for (const asDevice of [true, false]) {
      ++cases;
      const input = path.join(scratch, name);
      const label = `${option} ${path.basename(file)} ${name}${asDevice ? ' --as-device' : ''}`;
      let mine = null, mineError = null;
      try {
        mine = peq.process(fs.readFileSync(input), text, { asDevice });
      } catch (e) {
        mineError = e.message;
      }
      for (const isa of ['', 'reference']) {
        const out = path.join(scratch, `tool_${path.basename(file)}_${name}_${asDevice ? 'device' : 'default'}${isa}.wav`);
        let toolError = null;
        try {
          execFileSync(peqTool, ['process', '-q', option, file, ...(asDevice ? ['--as-device'] : []), input, out],
            { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, PEQ_ISA: isa } });
        } catch (e) {
          toolError = String(e.stderr);
        }
        // What the tool refuses (a band above half the rate) the module refuses.
        if (toolError || mineError) {
          if (!toolError || !mineError) {
            console.log(`FAIL ${label}: tool ${toolError ? 'refused: ' + toolError.trim() : 'wrote'}; module ${mineError ? 'refused: ' + mineError : 'wrote'}`);
            ++failures;
          } else {
            ++refused;
          }
          continue;
        }
        const tool = fs.readFileSync(out);
        const a = comparable(tool), b = comparable(mine);
        const hasPeak = wavChunks(tool).some((c) => c.id === 'PEAK');
        const same = hasPeak
          ? a.length === b.length && a.every((c, i) => c.id === b[i].id && c.body.equals(b[i].body))
          : Buffer.compare(tool, Buffer.from(mine)) === 0;
        if (!same) {
          const at = Buffer.from(mine).findIndex((v, i) => v !== tool[i]);
          console.log(`FAIL ${label}: the bytes differ from the tool's${isa ? ' (PEQ_ISA=' + isa + ')' : ''} ` +
            `(${tool.length} vs ${mine.length} bytes, first at ${at})`);
          ++failures;
        }
      }
    }
  }
}

// Errors come back as errors: not a WAV file, and a band the rate cannot hold.
const refusals = [
  [new Uint8Array([1, 2, 3, 4]), fs.readFileSync(path.join(fixtures, 'one_peak.json'), 'utf8'), /not a WAV file/],
  [fs.readFileSync(path.join(scratch, 's16_mono_22k05.wav')),
    JSON.stringify({ groups: [{ name: 'g', bands: [{ type: 'peak', freq_hz: 15000, gain_db: 3, q: 1 }] }] }), /15000|half|Nyquist/i],
];
for (const [bytes, text, expected] of refusals) {
  ++cases;
  try {
    peq.process(bytes, text, { asDevice: true });
    console.log(`FAIL: no error for ${expected}`);
    ++failures;
  } catch (e) {
    if (!expected.test(e.message)) {
      console.log(`FAIL: error "${e.message}" does not match ${expected}`);
      ++failures;
    }
  }
}
// CamillaDSP files with faults: the tool's messages (the file's name and
// the line aside: the module's come without lines, its name is "settings").
// Where the YAML itself is broken the two parsers word it their own way;
// js-yaml's line is kept.
const unplaced = (line) => line.trim().replace(/^(error|warning|note): /, '').replace(/^.*?(:\d+)*: /, '');
const faulty = [
  ['lowpass', 'filters:\n  lp:\n    type: Biquad\n    parameters: {type: Lowpass, freq: 80, q: 0.7}\npipeline:\n  - type: Filter\n    names: [lp]\n'],
  ['mixer and channel', 'filters:\n  g: {type: Gain, parameters: {gain: -3}}\n  p: {type: Biquad, parameters: {type: Peaking, freq: high, gain: 3, q: 1}}\n' +
    'pipeline:\n  - {type: Mixer, name: m}\n  - {type: Filter, channels: [8], names: [g]}\n  - {type: Filter, names: [g, p, nothing]}\n'],
  ['gains differ', 'filters:\n  a: {type: Gain, parameters: {gain: -3}}\npipeline:\n  - {type: Filter, channels: [0], names: [a]}\n  - {type: Filter, channels: [1], names: []}\n'],
  ['key twice', 'filters:\n  p: {type: Gain, parameters: {gain: -3}}\n  p: {type: Gain, parameters: {gain: -1}}\n'],
];
for (const [what, yaml] of faulty) {
  ++cases;
  const file = path.join(scratch, 'faulty.yml');
  fs.writeFileSync(file, yaml);
  let toolLines = [];
  try {
    execFileSync(peqTool, ['process', '-q', '--import', file, path.join(scratch, 's16_stereo_48k.wav'), path.join(scratch, 'faulty.wav')],
      { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    toolLines = String(e.stderr).trim().split('\n').slice(1).map(unplaced);
  }
  let mine = [];
  try {
    peq.process(fs.readFileSync(path.join(scratch, 's16_stereo_48k.wav')), yaml, { asDevice: true });
  } catch (e) {
    mine = e.message.split('\n').map(unplaced);
  }
  if (!toolLines.length || toolLines.join('\n') !== mine.join('\n')) {
    console.log(`FAIL CamillaDSP ${what}: tool "${toolLines.join(' | ')}", module "${mine.join(' | ')}"`);
    ++failures;
  }
}
{
  ++cases;
  const r = peq.readSettings('filters:\n  p: {type: Gain, parameters: {gain: -3}\n  q: 1\n', 'broken.yml');
  const e = r.errors[0] || {};
  if (r.ok || r.kind !== 'camilladsp' || !/^broken\.yml:\d+:\d+: invalid YAML: \S/.test(e.text) || !(e.line > 0)) {
    console.log(`FAIL broken YAML: ${JSON.stringify(r)}`);
    ++failures;
  }
}

// The measured curve (the library's frame path under long noise, the
// transform of web/fftw/ in place of FFTW3) against `peq response --measure`.
{
  ++cases;
  const file = path.join(scratch, 'measure.json');
  const config = { groups: [{ name: 'g', bands: [{ type: 'peak', freq_hz: 1000, gain_db: 6, q: 1.4 },
    { type: 'lowshelf', freq_hz: 120, gain_db: -4, q: 0.7 }] }] };
  fs.writeFileSync(file, JSON.stringify(config));
  const csv = execFileSync(peqTool, ['response', '--config', file, '--measure', '--csv', '-'],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim().split('\n');
  const column = csv[0].split(',').indexOf('group0_measured_db');
  const rows = csv.slice(1).map((l) => l.split(','));
  const mine = peq.response(config, { measure: true });
  let worst = 0, compared = 0;
  rows.forEach((r, k) => {
    if (r[column] === '' || mine.groups[0].measured_db[k] == null) return;
    worst = Math.max(worst, Math.abs(Number(r[column]) - mine.groups[0].measured_db[k]));
    ++compared;
  });
  if (mine.freqs.length !== rows.length || compared < rows.length / 2 || worst > 0.01) {
    console.log(`FAIL measured curve: ${compared} points compared, largest difference ${worst} dB`);
    ++failures;
  }
}
// Exports: the text of `peq export` in every format, where the module names
// its source "settings".
for (const format of ['apo', 'camilladsp', 'pipewire', 'easyeffects', 'minidsp']) {
  for (const file of [path.join(fixtures, 'one_peak.json'), path.join(scratch, 'custom_zero_phase.json')]) {
    ++cases;
    const tool = execFileSync(peqTool, ['export', file, '--format', format], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    const mine = peq.exportText(fs.readFileSync(file, 'utf8'), format).text;
    const expected = tool.split(file).join('settings');
    if (expected !== mine) {
      const a = expected.split('\n'), b = mine.split('\n');
      const k = a.findIndex((l, i) => l !== b[i]);
      console.log(`FAIL export ${format} ${path.basename(file)}: line ${k}: "${a[k]}" vs "${b[k]}"`);
      ++failures;
    }
  }
}
// A runtime without WebAssembly SIMD cannot compile the module: loading says
// so rather than failing in the compiler (simulated: validation refused).
{
  ++cases;
  const validate = WebAssembly.validate;
  WebAssembly.validate = () => false;
  try {
    await loadPeq();
    console.log('FAIL: the module loaded where SIMD is missing');
    ++failures;
  } catch (e) {
    if (!/lacks WebAssembly SIMD/.test(e.message)) {
      console.log(`FAIL: without SIMD the error is "${e.message}"`);
      ++failures;
    }
  } finally {
    WebAssembly.validate = validate;
  }
}
console.log(`${cases - failures} of ${cases} cases as the tool (${refused} refused by both)`);
process.exit(failures ? 1 : 0);

// The peq WebAssembly module as an ES module, for Node and the browser
// (the page's worker): settings in and out, responses, exports, and WAV
// files processed in memory with the library's exact arithmetic.
//
//   import { loadPeq } from './peq.mjs';
//   const peq = await loadPeq();
//   const out = peq.process(wavBytes, settings, { asDevice: true });  // WAV bytes
//
// `settings` is a config object (the JSON the peq tool reads with --config)
// or any settings text the tool reads: config JSON, Equalizer APO / AutoEQ /
// REW text, CamillaDSP YAML (parsed here with js-yaml, camilla_yaml.mjs).
// Errors throw an Error whose message is the reader's.
import { camillaJson } from './camilla_yaml.mjs';

const isNode = typeof process !== 'undefined' && process.versions != null && process.versions.node != null;

async function factory() {
  const here = new URL('.', import.meta.url);
  if (isNode) {
    const { createRequire } = await import('node:module');
    return createRequire(import.meta.url)('./peq_wasm.js');
  }
  // The browser: the classic Emscripten script, evaluated as a function.
  const text = await (await fetch(new URL('peq_wasm.js', here))).text();
  return new Function(`${text}\nreturn createPeqWasm;`)();
}

function fail(result) {
  const lines = (result.errors || []).map((e) => e.text);
  const err = new Error(lines.join('\n') || 'failed');
  err.details = result;
  throw err;
}

// A module of one function returning a v128 (i32.const 0, i8x16.splat,
// i8x16.popcnt): valid only where the runtime has WebAssembly's 128-bit SIMD,
// which the library's vector paths are built with.
const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
  10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

export async function loadPeq() {
  if (!WebAssembly.validate(simdProbe))
    throw new Error('this browser lacks WebAssembly SIMD, which the equalizer needs ' +
      '(Chrome or Edge 91, Firefox 89, Safari 16.4, Node 16.4 or later)');
  const create = await factory();
  const here = new URL('.', import.meta.url);
  const options = { locateFile: (name) => new URL(name, here).href };
  if (isNode) {  // Node's fetch takes no file: URLs; the bytes are handed over
    const { readFile } = await import('node:fs/promises');
    options.wasmBinary = await readFile(new URL('peq_wasm.wasm', here));
  }
  const m = await create(options);

  const cstr = (s) => {
    const n = m.lengthBytesUTF8(s) + 1;
    const p = m._peq_web_alloc(n);
    m.stringToUTF8(s, p, n);
    return p;
  };
  const takeJson = (p) => {
    const text = m.UTF8ToString(p);
    m._peq_web_free(p);
    return JSON.parse(text);
  };
  const configText = (settings) => (typeof settings === 'string' ? settings : JSON.stringify(settings));
  const bytesIn = (bytes, body) => {
    const p = m._peq_web_alloc(bytes.length);
    m.HEAPU8.set(bytes, p);
    try {
      return body(p, bytes.length);
    } finally {
      m._peq_web_free(p);
    }
  };
  const bounds = { maxNodes: m._peq_web_camilla_max_nodes(), maxDepth: m._peq_web_camilla_max_depth() };
  // Settings as the facade takes them: [text, parsed], where CamillaDSP YAML
  // (known by the rule of the tool, looks_like_camilladsp) is parsed here.
  const settingsIn = (settings, name) => {
    const text = configText(settings);
    if (typeof settings !== 'string') return [text, 0];
    const kind = withStrings([name], (n) =>
      bytesIn(new TextEncoder().encode(text), (p, size) => m._peq_web_settings_kind(p, size, n)));
    return kind === 1 ? [camillaJson(text, bounds), 1] : [text, 0];
  };
  const withStrings = (strings, body) => {
    const ptrs = strings.map(cstr);
    try {
      return body(...ptrs);
    } finally {
      ptrs.forEach((p) => m._peq_web_free(p));
    }
  };

  return {
    // Any settings text: config JSON, Equalizer APO / AutoEQ / REW text,
    // CamillaDSP YAML. Returns { ok, kind, config, origins, errors, warnings, notes }.
    readSettings(text, name = '', rate = 48000) {
      const [input, parsed] = settingsIn(text, name);
      return withStrings([name], (n) => bytesIn(new TextEncoder().encode(input), (p, size) =>
        takeJson(m._peq_web_read_settings(p, size, n, rate, parsed))));
    },
    // { freqs, groups: [{ label, bands, designed_db, words_db, measured_db }], master_gain_applied_db }
    response(settings, { rate = 48000, measure = false, asDevice = false } = {}) {
      const r = withStrings([configText(settings)], (c) =>
        takeJson(m._peq_web_response(c, rate, measure ? 1 : 0, asDevice ? 1 : 0)));
      if (!r.ok) fail(r);
      return r;
    },
    // As `peq export --format`: 'apo', 'camilladsp', 'pipewire', 'easyeffects', 'minidsp'.
    exportText(settings, format = 'apo', { rate = 48000 } = {}) {
      const r = withStrings([configText(settings), format], (c, f) => takeJson(m._peq_web_export(c, rate, f)));
      if (!r.ok) fail(r);
      return r;
    },
    // WAV bytes in, WAV bytes out; `info` gets the summary, the warnings and
    // the library's own time (library_seconds).
    process(wavBytes, settings, { asDevice = false, level = '', info = null } = {}) {
      const input = wavBytes instanceof Uint8Array ? wavBytes : new Uint8Array(wavBytes);
      const inPtr = m._peq_web_alloc(input.length);
      m.HEAPU8.set(input, inPtr);
      const slots = m._peq_web_alloc(8);  // the output pointer and size
      try {
        const [text, parsed] = settingsIn(settings, 'settings');
        const r = withStrings([text, level], (c, l) =>
          takeJson(m._peq_web_process(inPtr, input.length, c, parsed, asDevice ? 1 : 0, l, slots, slots + 4)));
        const outPtr = m.HEAPU32[slots >> 2], outSize = m.HEAPU32[(slots >> 2) + 1];
        const out = outPtr ? m.HEAPU8.slice(outPtr, outPtr + outSize) : null;
        if (outPtr) m._peq_web_free(outPtr);
        if (info) Object.assign(info, r);
        if (!r.ok) fail(r);
        return out;
      } finally {
        m._peq_web_free(inPtr);
        m._peq_web_free(slots);
      }
    },
  };
}

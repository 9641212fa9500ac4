// The tuning page: settings edited on the curve and in the table, responses
// and imports through the WebAssembly module on this thread, audio
// processed in a worker.
import { loadPeq } from './peq.mjs';
import { drawPlot, plotScale } from './plot.js';
import { wavFromAudioBuffer, downloadBytes } from './audio.js';

const $ = (id) => document.getElementById(id);
const RATE = 48000;
const state = {
  scene: 0,
  groups: [{ name: 'group 1', bands: [{ type: 'peak', freq_hz: 1000, gain_db: 0, q: 1 }] }],
  channelGroups: [0, 0],
  master: 0,
  zeroPhase: false,
  group: 0,
  notes: [[[]]],  // per group, per band: warnings of the import
  response: null,
  problems: new Map(),  // 'group/band' -> what the reader refuses in it
  measured: false,
};
let peq;

// The config the peq tool reads (--config): scene or groups.
export function config() {
  const c = { master_gain_db: state.master, zero_phase: state.zeroPhase };
  if (state.scene) return { scene: state.scene, ...c };
  return { groups: state.groups.map((g) => ({ name: g.name, bands: g.bands })), channel_groups: state.channelGroups, ...c };
}

function message(text, kind = 'info') {
  const li = document.createElement('li');
  li.textContent = text;
  li.className = kind;
  $('messages').append(li);
}
function clearMessages() { $('messages').replaceChildren(); }

// Problems the reader finds in a band (/groups/G/bands/B/...) are shown
// beside it; the others in the message list.
function bandProblems(errors) {
  const at = new Map();
  for (const e of errors || []) {
    const m = /^\/groups\/(\d+)\/bands\/(\d+)/.exec(e.json_path || '');
    if (!m) { message(e.text, 'error'); continue; }
    const key = `${m[1]}/${m[2]}`;
    at.set(key, [...(at.get(key) || []), e.message]);
  }
  return at;
}

function refresh({ measure = false } = {}) {
  state.problems = new Map();
  try {
    state.response = peq.response(config(), { rate: RATE, measure });
    state.measured = measure;
    const applied = state.response.master_gain_applied_db;
    $('delivered').textContent = `delivered by the device's gain stage: ${applied.toFixed(1)} dB`;
    for (const w of state.response.warnings) message(w, 'warning');
  } catch (e) {
    state.response = null;
    if (e.details) state.problems = bandProblems(e.details.errors);
    else message(e.message, 'error');
  }
  drawPlot($('plot'), state, { onDrag, onWheel, onKey });
  renderTable();
}

const round1 = (v) => Math.round(v * 10) / 10;
function setBand(i, change) {
  const band = state.groups[state.group].bands[i];
  Object.assign(band, change);
  band.freq_hz = Math.min(Math.max(round1(band.freq_hz), 2), RATE * 0.49);
  band.gain_db = Math.min(Math.max(round1(band.gain_db), -30), 24);
  band.q = Math.min(Math.max(round1(band.q), 0.1), 100);
  refresh();
}
function onDrag(i, freq, gain) { setBand(i, { freq_hz: freq, gain_db: gain }); }
function onWheel(i, up) { const b = state.groups[state.group].bands[i]; setBand(i, { q: b.q * (up ? 1.1 : 1 / 1.1) }); }
function onKey(i, key) {
  const b = state.groups[state.group].bands[i];
  const step = { ArrowLeft: { freq_hz: b.freq_hz / 2 ** (1 / 12) }, ArrowRight: { freq_hz: b.freq_hz * 2 ** (1 / 12) },
    ArrowUp: { gain_db: b.gain_db + 0.5 }, ArrowDown: { gain_db: b.gain_db - 0.5 },
    '+': { q: b.q * 1.1 }, '=': { q: b.q * 1.1 }, '-': { q: b.q / 1.1 } }[key];
  if (!step) return false;
  setBand(i, step);
  return true;
}

function renderTable() {
  const body = $('bands').tBodies[0];
  body.replaceChildren();
  const custom = !state.scene;
  $('groups-section').classList.toggle('disabled', !custom);
  const bands = custom ? state.groups[state.group].bands : [];
  bands.forEach((b, i) => {
    const tr = document.createElement('tr');
    const cell = (el) => { const td = document.createElement('td'); td.append(el); tr.append(td); return td; };
    cell(document.createTextNode(String(i + 1)));
    const type = document.createElement('select');
    for (const t of ['peak', 'lowshelf', 'highshelf']) type.add(new Option(t, t, false, t === b.type));
    type.onchange = () => setBand(i, { type: type.value });
    cell(type);
    for (const [key, step, label] of [['freq_hz', 1, 'frequency'], ['gain_db', 0.1, 'gain'], ['q', 0.1, 'Q']]) {
      const input = document.createElement('input');
      Object.assign(input, { type: 'number', step, value: b[key] });
      input.setAttribute('aria-label', `band ${i + 1} ${label}`);
      input.dataset.band = i;
      input.dataset.key = key;
      input.onchange = () => { const v = Number(input.value); if (Number.isFinite(v)) setBand(i, { [key]: v }); };
      cell(input);
    }
    const said = [...((state.notes[state.group] || [])[i] || []), ...(state.problems.get(`${state.group}/${i}`) || [])];
    const notes = cell(document.createTextNode(said.join('; ')));
    if (state.problems.has(`${state.group}/${i}`)) tr.classList.add('refused');
    notes.className = 'notes';
    const del = document.createElement('button');
    del.textContent = 'Remove';
    del.setAttribute('aria-label', `remove band ${i + 1}`);
    del.onclick = () => { bands.splice(i, 1); (state.notes[state.group] || []).splice(i, 1); refresh(); };
    cell(del);
    body.append(tr);
  });
  const groupSelect = $('group');
  groupSelect.replaceChildren(...state.groups.map((g, k) => new Option(g.name || `group ${k + 1}`, k, false, k === state.group)));
  const map = $('channel-groups');
  map.replaceChildren(...state.channelGroups.map((g, c) => {
    const label = document.createElement('label');
    const select = document.createElement('select');
    state.groups.forEach((grp, k) => select.add(new Option(grp.name || `group ${k + 1}`, k, false, k === g)));
    select.onchange = () => { state.channelGroups[c] = Number(select.value); refresh(); };
    label.append(`ch ${c + 1} `, select);
    return label;
  }));
  $('channel-count').value = state.channelGroups.length;
  $('scene').value = state.scene;
  $('master').value = state.master;
  $('zero-phase').checked = state.zeroPhase;
}

// Settings text (pasted, dropped or a file): the record values fitted at
// 48 kHz as a config, with the reader's warnings beside their bands.
function importText(text, name = '') {
  clearMessages();
  const r = peq.readSettings(text, name, RATE);
  for (const e of r.errors) message(e.text, 'error');
  if (!r.ok) return false;
  const c = r.config;
  state.scene = c.scene || 0;
  state.groups = c.groups && c.groups.length ? c.groups : [{ name: 'group 1', bands: [] }];
  state.master = c.master_gain_db || 0;
  state.zeroPhase = !!c.zero_phase;
  const named = Math.max(2, (c.channel_groups || []).length);
  state.channelGroups = Array.from({ length: named }, (_, ch) => (c.channel_groups || [])[ch] || 0);
  state.group = 0;
  state.notes = (r.origins || []).map((g) => g.map(() => []));
  const lineToBand = new Map(), wordsToBand = [];
  (r.origins || []).forEach((g, gi) => g.forEach((b, bi) => {
    if (b.line) lineToBand.set(b.line, [gi, bi]);
    // Without lines (CamillaDSP YAML, parsed here): a band's warning opens with its source's words.
    else if (b.written) wordsToBand.push([`${b.written}: `, [gi, bi]]);
    if (b.residual_db > 0.05) state.notes[gi][bi].push(`fit residual ${b.residual_db.toFixed(2)} dB`);
  }));
  for (const d of [...r.warnings, ...r.notes]) {
    const at = lineToBand.get(d.line) || (wordsToBand.find(([words]) => d.message.startsWith(words)) || [])[1];
    if (at) state.notes[at[0]][at[1]].push(d.message);
    else message(d.text, r.warnings.includes(d) ? 'warning' : 'info');
  }
  message(`imported ${name || 'the pasted text'} (${r.kind})`);
  refresh();
  return true;
}

function exportAs(format) {
  try {
    $('export-text').value = format === 'json' ? JSON.stringify(config(), null, 2)
      : peq.exportText(config(), format, { rate: RATE }).text;
  } catch (e) {
    message(e.message, 'error');
  }
}

// Audio: a WAV file goes to the library as it is (its samples exactly);
// any other file the browser decodes, to 32-bit float.
const worker = new Worker(new URL('worker.js', import.meta.url), { type: 'module' });
const audio = { ctx: null, original: null, processed: null, processedBytes: null, name: '', source: null, playingB: true, gain: 1 };
let jobs = 0;
async function loadAudio(file) {
  $('audio-status').textContent = `reading ${file.name}…`;
  const bytes = new Uint8Array(await file.arrayBuffer());
  audio.ctx = audio.ctx || new AudioContext();
  const isWav = bytes.length > 12 && String.fromCharCode(...bytes.subarray(0, 4)) === 'RIFF' &&
    String.fromCharCode(...bytes.subarray(8, 12)) === 'WAVE';
  let decoded = null;
  try { decoded = await audio.ctx.decodeAudioData(bytes.slice().buffer); } catch (e) { if (!isWav) throw e; }
  audio.original = decoded;
  audio.name = file.name.replace(/\.[^.]*$/, '');
  const wav = isWav ? bytes : wavFromAudioBuffer(decoded);
  const id = ++jobs;
  $('audio-status').textContent = `processing ${file.name} in the worker…`;
  worker.postMessage({ id, wav, settings: config(), asDevice: $('as-device').checked });
}
worker.onmessage = async ({ data }) => {
  if (data.id !== jobs) return;
  if (!data.ok) { $('audio-status').textContent = data.error; return; }
  audio.processedBytes = data.wav;
  try { audio.processed = await audio.ctx.decodeAudioData(data.wav.slice().buffer); } catch { audio.processed = null; }
  // A/B at the same level: the original is played at the processed one's RMS.
  const rms = (b) => { if (!b) return 0; const x = b.getChannelData(0); let s = 0; for (let i = 0; i < x.length; ++i) s += x[i] * x[i]; return Math.sqrt(s / Math.max(1, x.length)); };
  const ro = rms(audio.original), rp = rms(audio.processed);
  audio.gain = ro > 0 && rp > 0 ? rp / ro : 1;
  const makeup = 20 * Math.log10(audio.gain);
  $('audio-status').textContent = `${data.info.summary}; ${data.ms.toFixed(0)} ms; A plays the original ${makeup.toFixed(1)} dB to match`;
  for (const w of data.info.warnings || []) message(w, 'warning');
  for (const id of ['play', 'ab', 'download-audio']) $(id).disabled = false;
  $('download-audio').dataset.ready = '1';
};
function play() {
  if (audio.source) { audio.source.stop(); audio.source = null; $('play').textContent = 'Play'; return; }
  const buffer = audio.playingB ? audio.processed : audio.original;
  if (!buffer) return;
  const src = audio.ctx.createBufferSource();
  const gain = audio.ctx.createGain();
  gain.gain.value = audio.playingB ? 1 : audio.gain;
  src.buffer = buffer;
  src.connect(gain).connect(audio.ctx.destination);
  src.onended = () => { if (audio.source === src) { audio.source = null; $('play').textContent = 'Play'; } };
  src.start();
  audio.source = src;
  $('play').textContent = 'Stop';
}

function wire() {
  const scene = $('scene');
  scene.add(new Option('custom groups', 0));
  for (let s = 1; s <= 22; ++s) scene.add(new Option(`scene ${s}`, s));
  scene.onchange = () => { state.scene = Number(scene.value); refresh(); };
  $('master').onchange = () => { state.master = round1(Number($('master').value) || 0); refresh(); };
  $('zero-phase').onchange = () => { state.zeroPhase = $('zero-phase').checked; refresh(); };
  $('group').onchange = () => { state.group = Number($('group').value); refresh(); };
  $('add-group').onclick = () => { state.groups.push({ name: `group ${state.groups.length + 1}`, bands: [] }); state.notes.push([]); state.group = state.groups.length - 1; refresh(); };
  $('channel-count').onchange = () => {
    const n = Math.min(8, Math.max(1, Number($('channel-count').value) || 2));
    state.channelGroups = Array.from({ length: n }, (_, c) => state.channelGroups[c] || 0);
    refresh();
  };
  $('add-band').onclick = () => { state.groups[state.group].bands.push({ type: 'peak', freq_hz: 1000, gain_db: 0, q: 1 }); refresh(); };
  $('measure').onclick = () => refresh({ measure: true });
  $('import').onclick = () => importText($('import-text').value);
  $('export-apo').onclick = () => exportAs('apo');
  $('export-camilla').onclick = () => exportAs('camilladsp');
  $('export-other').onchange = () => { if ($('export-other').value) exportAs($('export-other').value); };
  $('export-json').onclick = () => exportAs('json');
  $('download-config').onclick = () => downloadBytes(new TextEncoder().encode(JSON.stringify(config(), null, 2) + '\n'), 'peq-config.json', 'application/json');
  $('audio-file').onchange = (e) => { if (e.target.files[0]) loadAudio(e.target.files[0]).catch((err) => { $('audio-status').textContent = err.message; }); };
  $('play').onclick = play;
  $('ab').onclick = () => {
    audio.playingB = !audio.playingB;
    $('ab').textContent = audio.playingB ? 'B: processed' : 'A: original';
    $('ab').setAttribute('aria-pressed', String(!audio.playingB));
    if (audio.source) { play(); play(); }
  };
  $('download-audio').onclick = () => downloadBytes(audio.processedBytes, `${audio.name}.peq.wav`, 'audio/wav');
  // Drops: audio to the worker, text to the import.
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const file = e.dataTransfer.files[0];
    if (file) {
      const audioLike = /^audio\//.test(file.type) || /\.(wav|flac|mp3|ogg|oga|opus|m4a|aac|aiff?)$/i.test(file.name);
      if (audioLike) loadAudio(file).catch((err) => { $('audio-status').textContent = err.message; });
      else { const text = await file.text(); $('import-text').value = text; importText(text, file.name); }
      return;
    }
    const text = e.dataTransfer.getData('text/plain');
    if (text) { $('import-text').value = text; importText(text); }
  });
}

loadPeq().then((module) => {
  peq = module;
  wire();
  refresh();
  $('status').textContent = 'ready: the library runs in this page (WebAssembly)';
  window.peqPage = { state, config, plotScale };  // for scripted checks
  document.body.dataset.ready = '1';
}).catch((e) => { $('status').textContent = `the equalizer did not load: ${e.message}`; });

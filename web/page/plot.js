// The response plot: designed, coefficient-word and measured curves of
// every group, and a handle per band of the group being edited (drag for
// frequency and gain, wheel or +/- for Q, arrow keys to move).
const NS = 'http://www.w3.org/2000/svg';
const W = 800, H = 320, LEFT = 36, BOTTOM = 20, TOP = 8;
const F_LO = 10, F_HI = 24000, DB = 20;

export const plotScale = {
  x: (f) => LEFT + (Math.log10(f / F_LO) / Math.log10(F_HI / F_LO)) * (W - LEFT - 4),
  y: (db) => TOP + ((DB - db) / (2 * DB)) * (H - TOP - BOTTOM),
  f: (x) => F_LO * (F_HI / F_LO) ** ((x - LEFT) / (W - LEFT - 4)),
  db: (y) => DB - ((y - TOP) / (H - TOP - BOTTOM)) * 2 * DB,
};

function el(name, attrs, parent) {
  const e = document.createElementNS(NS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (parent) parent.append(e);
  return e;
}

function path(freqs, values) {
  let d = '';
  freqs.forEach((f, i) => {
    const v = values[i];
    if (v == null || !Number.isFinite(v)) return;
    const cmd = d && values[i - 1] != null ? 'L' : 'M';
    d += `${cmd}${plotScale.x(f).toFixed(1)},${plotScale.y(Math.max(-DB - 5, Math.min(DB + 5, v))).toFixed(1)}`;
  });
  return d;
}

export function drawPlot(svg, state, { onDrag, onWheel, onKey }) {
  const focused = document.activeElement && document.activeElement.dataset ? document.activeElement.dataset.handle : undefined;
  svg.replaceChildren();
  for (const f of [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]) {
    el('line', { class: 'grid', x1: plotScale.x(f), x2: plotScale.x(f), y1: TOP, y2: H - BOTTOM }, svg);
    el('text', { class: 'axis', x: plotScale.x(f) - 8, y: H - 5 }, svg).textContent = f >= 1000 ? `${f / 1000}k` : String(f);
  }
  for (let db = -DB; db <= DB; db += 5) {
    el('line', { class: 'grid', x1: LEFT, x2: W, y1: plotScale.y(db), y2: plotScale.y(db) }, svg);
    el('text', { class: 'axis', x: 2, y: plotScale.y(db) + 4 }, svg).textContent = `${db}`;
  }
  const r = state.response;
  if (r) {
    r.groups.forEach((g, gi) => {
      el('path', { class: 'designed', d: path(r.freqs, g.designed_db), 'data-group': gi }, svg);
      el('path', { class: 'words', d: path(r.freqs, g.words_db), 'data-group': gi }, svg);
      if (g.measured_db.length) el('path', { class: 'measured', d: path(r.freqs, g.measured_db), 'data-group': gi }, svg);
    });
  }
  if (state.scene) return;
  const bands = state.groups[state.group].bands;
  bands.forEach((b, i) => {
    const c = el('circle', { class: 'handle', cx: plotScale.x(b.freq_hz), cy: plotScale.y(b.gain_db), r: 9, tabindex: 0,
      role: 'slider', 'aria-label': `band ${i + 1}: ${b.type} ${b.freq_hz} Hz ${b.gain_db} dB Q ${b.q}`, 'data-handle': i }, svg);
    el('title', {}, c).textContent = `band ${i + 1}: ${b.freq_hz} Hz, ${b.gain_db} dB, Q ${b.q} (drag; wheel or +/- for Q)`;
    c.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      c.setPointerCapture(e.pointerId);
      c.focus();
      const move = (ev) => {
        const pt = svg.createSVGPoint();
        pt.x = ev.clientX;
        pt.y = ev.clientY;
        const p = pt.matrixTransform(svg.getScreenCTM().inverse());
        onDrag(i, plotScale.f(p.x), plotScale.db(p.y));
      };
      const up = () => { svg.removeEventListener('pointermove', move); svg.removeEventListener('pointerup', up); };
      svg.addEventListener('pointermove', move);
      svg.addEventListener('pointerup', up);
    });
    c.addEventListener('wheel', (e) => { e.preventDefault(); onWheel(i, e.deltaY < 0); }, { passive: false });
    c.addEventListener('keydown', (e) => { if (onKey(i, e.key)) e.preventDefault(); });
    if (String(i) === focused) c.focus();
  });
}

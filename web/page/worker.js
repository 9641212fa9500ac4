// Processing off the page's thread: WAV bytes and settings in, WAV bytes out.
import { loadPeq } from './peq.mjs';

// A second of silence (16-bit stereo WAV) through the module once it has
// loaded, as the device and by default: the runtime then compiles the hot
// code for speed before the first file comes (that file takes about twice
// as long otherwise).
function silence(rate = 48000, channels = 2) {
  const data = rate * channels * 2, v = new DataView(new ArrayBuffer(44 + data));
  [[0, 'RIFF'], [8, 'WAVE'], [12, 'fmt '], [36, 'data']].forEach(([at, id]) =>
    [...id].forEach((ch, i) => v.setUint8(at + i, ch.charCodeAt(0))));
  [[4, 36 + data, 4], [16, 16, 4], [20, 1, 2], [22, channels, 2], [24, rate, 4], [28, rate * channels * 2, 4],
    [32, channels * 2, 2], [34, 16, 2], [40, data, 4]].forEach(([at, x, n]) =>
    (n === 4 ? v.setUint32(at, x, true) : v.setUint16(at, x, true)));
  return new Uint8Array(v.buffer);
}
const warmUp = { groups: [{ name: 'g', bands: [{ type: 'peak', freq_hz: 1000, gain_db: 3, q: 1 }] }] };
const ready = loadPeq().then((peq) => {
  for (const asDevice of [true, false]) peq.process(silence(), warmUp, { asDevice });
  return peq;
});
self.onmessage = async ({ data }) => {
  const peq = await ready;
  const info = {};
  try {
    const started = performance.now();
    const out = peq.process(data.wav, data.settings, { asDevice: data.asDevice, info });
    self.postMessage({ id: data.id, ok: true, wav: out, info, ms: performance.now() - started }, [out.buffer]);
  } catch (e) {
    self.postMessage({ id: data.id, ok: false, error: e.message });
  }
};

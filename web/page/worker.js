// Processing off the page's thread: WAV bytes and settings in, WAV bytes out.
import { loadPeq } from './peq.mjs';

const ready = loadPeq();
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

// WAV files of decoded audio (32-bit float, as the browser decodes), and downloads.
export function wavFromAudioBuffer(buffer) {
  const C = buffer.numberOfChannels, n = buffer.length, rate = buffer.sampleRate;
  const data = n * C * 4;
  const out = new DataView(new ArrayBuffer(44 + data));
  const text = (at, s) => [...s].forEach((ch, k) => out.setUint8(at + k, ch.charCodeAt(0)));
  text(0, 'RIFF'); out.setUint32(4, 36 + data, true); text(8, 'WAVEfmt ');
  out.setUint32(16, 16, true); out.setUint16(20, 3, true); out.setUint16(22, C, true);
  out.setUint32(24, rate, true); out.setUint32(28, rate * C * 4, true); out.setUint16(32, C * 4, true);
  out.setUint16(34, 32, true); text(36, 'data'); out.setUint32(40, data, true);
  const channels = Array.from({ length: C }, (_, c) => buffer.getChannelData(c));
  for (let i = 0, at = 44; i < n; ++i) for (let c = 0; c < C; ++c, at += 4) out.setFloat32(at, channels[c][i], true);
  return new Uint8Array(out.buffer);
}

export function downloadBytes(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

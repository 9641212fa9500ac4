// The chunks of a RIFF WAVE file, for comparing two files chunk by chunk.
export function wavChunks(bytes) {
  const b = Buffer.from(bytes);
  if (b.toString('latin1', 0, 4) !== 'RIFF' || b.toString('latin1', 8, 12) !== 'WAVE') throw new Error('not a WAV file');
  const chunks = [];
  for (let pos = 12; pos + 8 <= b.length;) {
    const id = b.toString('latin1', pos, pos + 4);
    const len = b.readUInt32LE(pos + 4);
    chunks.push({ id, body: b.subarray(pos + 8, pos + 8 + len) });
    pos += 8 + len + (len & 1);
  }
  return chunks;
}

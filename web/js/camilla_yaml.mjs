// CamillaDSP YAML for the module, whose build has no YAML parser: js-yaml
// (Debian's node-js-yaml, copied beside this file) parses the text, and the
// document goes to the settings library's reader as the JSON of
// read_camilladsp_json: scalars as their text, maps in the file's order.
import yaml from './js-yaml.mjs';

// A plain scalar stays text, as yaml-cpp keeps it (the reader parses numbers
// itself, the same way on both paths); "~", "null", "Null" and "NULL" are
// null, an empty one is null already. The mark in front keeps a key such
// as "2" in the file's order (an object puts integer keys first); it is
// taken off when the JSON is written.
const MARK = '\u0001';
const plain = new yaml.Type('tag:peq.invalid,2027:plain', {
  kind: 'scalar',
  resolve: () => true,
  construct: (s) => (s === '~' || s === 'null' || s === 'Null' || s === 'NULL' ? null : MARK + s),
});
// A scalar tagged !!int, !!float, !!bool or !!null keeps its text too.
const tagged = ['int', 'float', 'bool', 'null'].map((t) => new yaml.Type(`tag:yaml.org,2002:${t}`, {
  kind: 'scalar',
  construct: (s) => MARK + s,
}));
const schema = yaml.FAILSAFE_SCHEMA.extend({ implicit: [plain], explicit: tagged });

const unmark = (s) => (s.startsWith(MARK) ? s.slice(1) : s);

class Beyond extends Error {
  constructor(limit) {
    super(limit);
    this.limit = limit;
  }
}

class Duplicate extends Error {}

// The document as JSON text, within the reader's bounds: an alias repeats
// its node wherever it is used.
function documentJson(doc, maxNodes, maxDepth) {
  let nodes = 0;
  const write = (v, depth) => {
    if (depth > maxDepth) throw new Beyond('depth');
    if (++nodes > maxNodes) throw new Beyond('nodes');
    if (v === null || v === undefined) return 'null';
    if (typeof v !== 'object') return JSON.stringify(unmark(String(v)));
    if (Array.isArray(v)) return `[${v.map((x) => write(x, depth + 1)).join(',')}]`;
    const seen = new Set();
    return `{${Object.keys(v).map((k) => {
      // 'p' and p are one key to YAML (js-yaml saw the mark on one of them).
      if (seen.has(unmark(k))) throw new Duplicate();
      seen.add(unmark(k));
      return `${JSON.stringify(unmark(k))}:${write(v[k], depth + 1)}`;
    }).join(',')}}`;
  };
  return `{"document":${write(doc, 0)}}`;
}

// The JSON read_camilladsp_json takes for a CamillaDSP text: the document,
// or the parser's error with its line and column (from 1) where it gives
// them. js-yaml refuses a few texts yaml-cpp reads: several documents in
// one text, tags other than YAML's own.
export function camillaJson(text, { maxNodes, maxDepth }) {
  let doc;
  try {
    doc = yaml.load(text, { schema });
  } catch (e) {
    if (e instanceof RangeError) return JSON.stringify({ error: { limit: 'depth' } });
    if (!(e instanceof yaml.YAMLException)) throw e;
    const m = e.mark;
    const at = m && m.line >= 0 ? { line: m.line + 1, column: m.column + 1 } : {};
    return JSON.stringify({ error: { message: e.reason || e.message, ...at } });
  }
  try {
    return documentJson(doc, maxNodes, maxDepth);
  } catch (e) {
    if (e instanceof Beyond) return JSON.stringify({ error: { limit: e.limit } });
    if (e instanceof Duplicate) return JSON.stringify({ error: { message: 'duplicated mapping key' } });
    if (e instanceof RangeError) return JSON.stringify({ error: { limit: 'depth' } });
    throw e;
  }
}

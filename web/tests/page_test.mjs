// The page in headless Chromium (Debian's, driven by playwright-core): it
// loads with no console error and no request outside its own server; an
// imported AutoEQ file gives the bands `peq check` lists and the curve of
// `peq response --csv` within 0.01 dB; dragging a handle moves the band
// and the curve, the arrow keys and the wheel too; a band the rate cannot hold says why beside it; a WAV dropped on the page and processed as the device
// downloads the bytes `peq process --as-device` writes; the layout fits a
// phone's width; a screenshot is written for a person to look at; a
// CamillaDSP file dropped on it gives the bands and curves of the tool.
//
//   node page_test.mjs DIST PEQ FIXTURES SCRATCH CHROMIUM NODE_MODULES
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const [dist, peqTool, fixtures, scratch, chromiumPath, nodeModules] = process.argv.slice(2);
const { chromium } = createRequire(path.join(nodeModules, 'x.js'))('playwright-core');
fs.mkdirSync(scratch, { recursive: true });
let failures = 0;
const check = (ok, what) => { console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`); if (!ok) ++failures; };

// The server: on 127.0.0.1, a port of the system's choosing, stopped by its pid.
const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', dist, '0'],
  { stdio: ['ignore', 'pipe', 'pipe'] });
const port = await new Promise((resolve, reject) => {
  let text = '';
  server.stdout.on('data', (d) => { text += d; const m = /port (\d+)/.exec(text); if (m) resolve(Number(m[1])); });
  server.on('exit', () => reject(new Error(`the server ended: ${text}`)));
  setTimeout(() => reject(new Error('the server did not start in 20 s')), 20000);
});
const origin = `http://127.0.0.1:${port}`;

const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
try {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1100, height: 1000 } });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('request', (r) => { if (!r.url().startsWith(origin) && !r.url().startsWith('blob:') && !r.url().startsWith('data:')) problems.push(`external request: ${r.url()}`); });
  await page.goto(`${origin}/index.html`);
  await page.waitForSelector('body[data-ready="1"]', { timeout: 30000 });
  check(problems.length === 0, `loads with no console error or outside request ${problems.join('; ')}`);

  // Import by paste: the AutoEQ fixture.
  const autoeq = path.join(fixtures, 'autoeq_ParametricEQ.txt');
  await page.fill('#import-text', fs.readFileSync(autoeq, 'utf8'));
  await page.click('#import');
  const rows = await page.$$eval('#bands tbody tr', (trs) => trs.map((tr) => ({
    type: tr.querySelector('select').value,
    values: [...tr.querySelectorAll('input')].map((i) => Number(i.value)),
  })));
  const listed = execFileSync(peqTool, ['check', '--import', autoeq], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
    .split('\n').map((l) => /^\s+(peak|lowshelf|highshelf)\s+([\d.]+) Hz\s+([+-][\d.]+) dB\s+Q ([\d.]+)/.exec(l)).filter(Boolean);
  const sameBands = rows.length === listed.length && rows.every((r, i) => r.type === listed[i][1] &&
    Math.abs(r.values[0] - Number(listed[i][2])) < 0.05 && Math.abs(r.values[1] - Number(listed[i][3])) < 0.05 &&
    Math.abs(r.values[2] - Number(listed[i][4])) < 0.06);
  check(sameBands, `the imported bands are those of peq check (${rows.length} rows, ${listed.length} listed)`);

  const csv = execFileSync(peqTool, ['response', '--import', autoeq, '--csv', '-'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
    .trim().split('\n');
  const head = csv[0].split(',');
  const table = csv.slice(1).map((l) => l.split(',').map(Number));
  const col = (name) => head.indexOf(name);
  const shown = await page.evaluate(() => window.peqPage.state.response);
  let worst = 0;
  const near = (a, b) => Math.abs(a - b) <= Math.max(1e-6, 1e-4 * Math.abs(b));
  const sameGrid = shown.freqs.length === table.length && shown.freqs.every((f, k) => near(f, table[k][0]));
  for (let k = 0; sameGrid && k < table.length; ++k)
    for (const [curve, name] of [['words_db', 'group0_words_db'], ['designed_db', 'group0_designed_db']])
      worst = Math.max(worst, Math.abs(shown.groups[0][curve][k] - table[k][col(name)]));
  check(sameGrid && worst <= 0.01, `the curve equals peq response --csv at its ${table.length} points (largest difference ${worst.toExponential(2)} dB)`);
  const drawn = await page.$eval('#plot path.words', (p) => (p.getAttribute('d').match(/[ML]/g) || []).length);
  check(drawn >= table.length * 0.9, `the curve is drawn (${drawn} points)`);

  // Drag the third band's handle right and up.
  const before = await page.evaluate(() => ({ band: { ...window.peqPage.state.groups[0].bands[2] }, curve: window.peqPage.state.response.groups[0].words_db.slice() }));
  const box = await page.locator('#plot circle.handle').nth(2).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 60, box.y + box.height / 2 - 40, { steps: 5 });
  await page.mouse.up();
  const after = await page.evaluate(() => ({ band: { ...window.peqPage.state.groups[0].bands[2] }, curve: window.peqPage.state.response.groups[0].words_db.slice() }));
  const rowNow = await page.$$eval('#bands tbody tr:nth-child(3) input', (is) => is.map((i) => Number(i.value)));
  check(after.band.freq_hz > before.band.freq_hz * 1.2 && after.band.gain_db > before.band.gain_db + 1 &&
    rowNow[0] === after.band.freq_hz && rowNow[1] === after.band.gain_db,
    `dragging a handle moves the band (${before.band.freq_hz} Hz ${before.band.gain_db} dB -> ${after.band.freq_hz} Hz ${after.band.gain_db} dB, the table follows)`);
  check(after.curve.some((v, k) => Math.abs(v - before.curve[k]) > 0.1), 'dragging a handle changes the curve');

  // The keyboard and the wheel: a focused handle moves by 0.5 dB; the wheel changes Q.
  const band = () => page.evaluate(() => ({ ...window.peqPage.state.groups[0].bands[3] }));
  const b0 = await band();
  await page.locator('#plot circle.handle').nth(3).focus();
  await page.keyboard.press('ArrowUp');
  const b1 = await band();
  const h = await page.locator('#plot circle.handle').nth(3).boundingBox();
  await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2);
  await page.mouse.wheel(0, -100);
  await page.waitForFunction((q) => window.peqPage.state.groups[0].bands[3].q !== q, b1.q, { timeout: 5000 }).catch(() => {});
  const b2 = await band();
  check(Math.abs(b1.gain_db - (b0.gain_db + 0.5)) < 1e-9 && b2.q > b1.q,
    `the arrow key lifts a band 0.5 dB (${b0.gain_db} -> ${b1.gain_db}) and the wheel raises its Q (${b1.q} -> ${b2.q})`);

  // A band the rate cannot hold: the reader's message beside it, then back.
  const freq = '#bands tbody tr:nth-child(1) input[data-key="freq_hz"]';
  const old = await page.inputValue(freq);
  await page.fill(freq, '30000');
  await page.press(freq, 'Tab');
  const refused = await page.$eval('#bands tbody tr:nth-child(1)', (tr) => ({ marked: tr.classList.contains('refused'), notes: tr.querySelector('td.notes').textContent }));
  check(refused.marked && /half the sampling rate/.test(refused.notes), `a refused band shows why beside it (${refused.notes.slice(0, 60)}...)`);
  await page.fill(freq, old);
  await page.press(freq, 'Tab');
  check(!(await page.$eval('#bands tbody tr:nth-child(1)', (tr) => tr.classList.contains('refused'))), 'the band is accepted again');

  // Drop a 16-bit WAV; process as the device; download.
  const wav = path.join(scratch, 'drop16.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', wav, 'synth', '1.5', 'pinknoise', 'vol', '0.6']);
  await page.check('#as-device');
  await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], 'drop16.wav', { type: 'audio/wav' }));
    document.getElementById('drop-audio').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, fs.readFileSync(wav).toString('base64'));
  await page.waitForSelector('#download-audio[data-ready="1"]', { timeout: 60000 });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-audio')]);
  const got = path.join(scratch, 'page_out.wav');
  await download.saveAs(got);
  const cfg = path.join(scratch, 'page_config.json');
  fs.writeFileSync(cfg, JSON.stringify(await page.evaluate(() => window.peqPage.config())));
  const expected = path.join(scratch, 'tool_out.wav');
  execFileSync(peqTool, ['process', '-q', '--config', cfg, '--as-device', wav, expected]);
  check(Buffer.compare(fs.readFileSync(got), fs.readFileSync(expected)) === 0,
    `the dropped WAV, processed as the device, downloads the bytes of peq process --as-device (${fs.statSync(got).size} bytes)`);

  await page.screenshot({ path: path.join(scratch, 'page.png'), fullPage: true });
  // The plot and the first bands, as docs/web.png shows them.
  await page.setViewportSize({ width: 820, height: 600 });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(scratch, 'page_top.png') });
  // A phone's width: nothing wider than the screen.
  await page.setViewportSize({ width: 390, height: 844 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  await page.screenshot({ path: path.join(scratch, 'page_phone.png'), fullPage: true });
  check(overflow <= 1, `the layout fits 390 px (overflow ${overflow} px)`);
  // A CamillaDSP file dropped on the page (the YAML parsed by the page's
  // js-yaml): every group's bands as `peq check` lists them, the curves of
  // `peq response --csv` within 0.01 dB, the Gain filters as the master gain.
  await page.setViewportSize({ width: 1100, height: 1000 });
  const camilla = path.join(fixtures, 'camilladsp_config.yml');
  await page.evaluate((text) => {
    const dt = new DataTransfer();
    dt.items.add(new File([text], 'camilladsp_config.yml', { type: '' }));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, fs.readFileSync(camilla, 'utf8'));
  await page.waitForFunction(() => window.peqPage.state.groups.length > 1, null, { timeout: 10000 }).catch(() => {});
  const imported = await page.evaluate(() => ({ groups: window.peqPage.state.groups, master: window.peqPage.state.master, response: window.peqPage.state.response }));
  const camillaCheck = execFileSync(peqTool, ['check', '--import', camilla], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const camillaListed = camillaCheck.split('\n').map((l) => /^\s+(peak|lowshelf|highshelf)\s+([\d.]+) Hz\s+([+-][\d.]+) dB\s+Q ([\d.]+)/.exec(l)).filter(Boolean);
  const pageBands = imported.groups.flatMap((g) => g.bands);
  const camillaRows = await page.$$eval('#bands tbody tr', (trs) => trs.length);
  check(pageBands.length === camillaListed.length && camillaRows === imported.groups[0].bands.length && pageBands.every((b, i) => b.type === camillaListed[i][1] &&
    Math.abs(b.freq_hz - Number(camillaListed[i][2])) < 0.05 && Math.abs(b.gain_db - Number(camillaListed[i][3])) < 0.05 &&
    Math.abs(b.q - Number(camillaListed[i][4])) < 0.06) && Math.abs(imported.master - Number(/master gain ([+-][\d.]+) dB/.exec(camillaCheck)[1])) < 0.05,
  `the dropped CamillaDSP file gives the bands of peq check (${pageBands.length} in ${imported.groups.length} groups, ${camillaListed.length} listed; master gain ${imported.master} dB)`);
  const camillaCsv = execFileSync(peqTool, ['response', '--import', camilla, '--csv', '-'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
    .trim().split('\n');
  const camillaHead = camillaCsv[0].split(',');
  const camillaTable = camillaCsv.slice(1).map((l) => l.split(',').map(Number));
  let camillaWorst = 0, curves = 0;
  for (let g = 0; camillaHead.includes(`group${g}_words_db`); ++g, ++curves)
    for (const curve of ['words_db', 'designed_db'])
      camillaTable.forEach((row, k) => {
        camillaWorst = Math.max(camillaWorst, Math.abs(imported.response.groups[g][curve][k] - row[camillaHead.indexOf(`group${g}_${curve}`)]));
      });
  check(curves >= 2 && imported.response.freqs.length === camillaTable.length && camillaWorst <= 0.01,
    `its ${curves} curves equal peq response --csv (largest difference ${camillaWorst.toExponential(2)} dB)`);
  // A CamillaDSP shelf the library fits to another slope: the warning beside its band.
  await page.fill('#import-text', 'filters:\n  bass: {type: Biquad, parameters: {type: Peaking, freq: 100, gain: 2, q: 1}}\n' +
    '  top:\n    type: Biquad\n    parameters: {type: Highshelf, freq: 8000, gain: -2, slope: 6}\n' +
    'pipeline:\n  - {type: Filter, channels: [0, 1], names: [bass, top]}\n');
  await page.click('#import');
  const shelfNotes = await page.$eval('#bands tbody tr:nth-child(2) td.notes', (td) => td.textContent);
  check(/top \(Highshelf freq 8000 gain -2 slope 6\): reproduced within/.test(shelfNotes),
    `a pasted CamillaDSP shelf's fit warning is shown beside its band (${shelfNotes.slice(0, 70)}...)`);
  check(problems.length === 0, `no console error during the session ${problems.join('; ')}`);
  console.log(`screenshots: ${path.join(scratch, 'page.png')}, ${path.join(scratch, 'page_phone.png')}`);
} finally {
  await browser.close();
  process.kill(server.pid);
}
process.exit(failures ? 1 : 0);

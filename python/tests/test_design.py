"""Designs and responses against scipy and the tool's `peq response` and `peq design`."""
import csv
import io
import json

import numpy as np
import pytest
from scipy import signal

import peq
from conftest import run_tool

BANDS = [
    ("peak", 1000, 6, 0.7), ("peak", 63, -12, 4.0), ("peak", 15000, 3.5, 1.3),
    ("lowshelf", 105, 5.5, 0.71), ("highshelf", 8000, -7, 0.71),
]


def tool_curves(tool, tmp_path, config, rate):
    path = tmp_path / "c.json"
    path.write_text(json.dumps(config))
    r = run_tool(tool, "response", "--config", path, "--rate", rate, "--csv", "-")
    assert r.returncode == 0, r.stderr
    rows = list(csv.DictReader(io.StringIO(r.stdout)))
    return {k: np.array([float(row[k]) for row in rows]) for k in rows[0]}


@pytest.mark.parametrize("rate", [44100, 96000])
@pytest.mark.parametrize("band", BANDS, ids=lambda b: f"{b[0]}{b[1]}")
def test_design_sos_through_sosfreqz_is_the_tool_s_designed_curve(tool, tmp_path, rate, band):
    kind, fc, gain, q = band
    d = peq.design(kind, fc, gain, q, rate)
    assert d["sos"].shape == (1, 6) and d["sos"][0, 3] == 1.0
    entry = {"type": kind, "freq_hz": fc, "gain_db": gain}
    if kind == "peak":
        entry["q"] = q
    curves = tool_curves(tool, tmp_path, {"groups": [{"bands": [entry]}]}, rate)
    _, h = signal.sosfreqz(d["sos"], worN=curves["freq_hz"], fs=rate)
    np.testing.assert_allclose(20 * np.log10(np.abs(h)), curves["group0_designed_db"], atol=1e-4)  # the CSV prints 4 decimals of Hz, 6 of dB
    _, hw = signal.sosfreqz(d["words_sos"], worN=curves["freq_hz"], fs=rate)
    np.testing.assert_allclose(20 * np.log10(np.abs(hw)), curves["group0_words_db"], atol=1e-4)  # the CSV prints 4 decimals of Hz, 6 of dB


def test_design_words_are_the_tool_s(tool):
    r = run_tool(tool, "design", "--type", "peak", "--fc", 1000, "--gain", 6, "--q", 0.7, "--rate", 48000, "--json")
    want = json.loads(r.stdout)
    d = peq.design("peak", 1000, 6, 0.7, 48000)
    assert d["words"] == want["words"] and d["scale"] == want["scale"] and d["record"] == want["record"]


@pytest.mark.parametrize("args, words", [
    (("notch", 1000, 6, 1, 48000), "type 'notch'"),
    (("peak", 30000, 6, 1, 48000), "half the sampling rate"),
    (("peak", 1000, 13, 1, 48000), "largest peak boost"),
    (("peak", 1000, 3, 500, 48000), "q 500"),
])
def test_bad_designs(args, words):
    with pytest.raises(ValueError, match=words):
        peq.design(*args)


def test_response_follows_the_tool_and_the_measurement(tool, tmp_path):
    config = {"groups": [{"bands": [{"type": "peak", "freq_hz": 1000, "gain_db": 6, "q": 0.7},
                                    {"type": "lowshelf", "freq_hz": 100, "gain_db": -3}]}]}
    curves = tool_curves(tool, tmp_path, config, 48000)
    r = peq.response(config, 48000, curves["freq_hz"])
    g = r["groups"][0]
    np.testing.assert_allclose(g["designed_db"], curves["group0_designed_db"], atol=1e-4)  # the CSV prints 4 decimals of Hz, 6 of dB
    np.testing.assert_allclose(g["words_db"], curves["group0_words_db"], atol=1e-4)  # the CSV prints 4 decimals of Hz, 6 of dB
    # The library's frame path follows its words from 30 Hz up.
    band = (curves["freq_hz"] >= 30) & (curves["freq_hz"] <= 20000)
    np.testing.assert_allclose(g["measured_db"][band], g["words_db"][band], atol=0.05)


def test_scenes_are_the_tool_s(tool):
    table = peq.scenes()
    assert [s["scene"] for s in table] == list(range(1, 23))
    r = run_tool(tool, "response", "--scene", 5, "--csv", "-")
    rows = list(csv.DictReader(io.StringIO(r.stdout)))
    freqs = np.array([float(row["freq_hz"]) for row in rows])
    ours = peq.response(5, 48000, freqs, measure=False)["groups"][0]
    assert ours["bands"] == table[4]["bands"]
    np.testing.assert_allclose(ours["words_db"], [float(row["group0_words_db"]) for row in rows], atol=1e-4)  # the CSV prints 4 decimals of Hz, 6 of dB


def test_fit_and_export_round_trip(tool, tmp_path):
    f = np.geomspace(20, 20000, 200)
    target = 6 * np.exp(-np.log(f / 2000) ** 2 / 0.5) - 3 * (f < 80)
    r = peq.fit(f, target, bands=6, rate=48000)
    assert r["max_error_db"] < 1.0
    words = peq.response(r["config"], 48000, f, measure=False)["groups"][0]["words_db"]
    assert np.max(np.abs(words - target)) <= r["max_error_db"] + 0.01  # on another grid
    text = peq.export(r["config"], "apo")
    path = tmp_path / "c.json"
    path.write_text(json.dumps(r["config"]))
    want = run_tool(tool, "export", path, "--format", "apo")
    # The same text but for the first comment, which names the source.
    assert want.returncode == 0 and text.split("\n", 1)[1] == want.stdout.split("\n", 1)[1]
    with pytest.raises(ValueError, match="cannot be followed"):
        peq.fit(f, 20 * np.sin(f / 50), bands=2)

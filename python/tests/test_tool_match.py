"""peq.process against `peq process` run on the same samples, sample for sample."""
import json

import numpy as np
import pytest

import peq
from conftest import noise, tool_process

CONFIG = {
    "groups": [
        {"name": "left", "bands": [{"type": "lowshelf", "freq_hz": 120, "gain_db": 4.5},
                                   {"type": "peak", "freq_hz": 2500, "gain_db": -6, "q": 2.1},
                                   {"type": "highshelf", "freq_hz": 9000, "gain_db": 3}]},
        {"name": "right", "bands": [{"type": "peak", "freq_hz": 700, "gain_db": 5, "q": 0.8}]},
    ],
    "channel_groups": [0, 1, 0, 1, 0, 1, 0, 1],
    "master_gain_db": -2,
}

# An odd length, so that the last library frame is cut.
FRAMES = 12345


def settings_file(tmp_path, settings):
    if isinstance(settings, int):
        return ["--scene", settings]
    path = tmp_path / "config.json"
    path.write_text(json.dumps(settings))
    return ["--config", path]


@pytest.mark.parametrize("dtype", [np.int16, np.int32])
@pytest.mark.parametrize("channels", [1, 2, 3, 6, 8])
@pytest.mark.parametrize("planar", [False, True])
@pytest.mark.parametrize("settings", [5, CONFIG], ids=["scene5", "config"])
def test_as_device_equals_the_tool(tool, tmp_path, dtype, channels, planar, settings):
    x = noise(FRAMES, channels, dtype, seed=channels)
    options = settings_file(tmp_path, settings) + ["--as-device", "--frame", 200] + (["--planar"] if planar else [])
    expected = tool_process(tool, tmp_path, x, 44100, *options)
    arg = np.ascontiguousarray(x.T) if planar else x
    got = peq.process(arg, 44100, settings, frame=200, planar=planar, as_device=True)
    assert got.dtype == dtype
    got = got.T if planar else got
    assert got.shape == expected.shape
    np.testing.assert_array_equal(got, expected)


@pytest.mark.parametrize("zero_phase", [False, True])
@pytest.mark.parametrize("settings", [5, CONFIG], ids=["scene5", "config"])
def test_default_mode_equals_the_tool(tool, tmp_path, zero_phase, settings):
    """Primed, zero-phase latency taken out and custom gains halved, on 32-bit samples."""
    x = noise(FRAMES, 2, np.int32, seed=7)
    options = settings_file(tmp_path, settings) + ["--frame", 512, "--preamp", "library"]
    if zero_phase:
        options.append("--zero-phase")
    expected = tool_process(tool, tmp_path, x, 48000, *options)
    got = peq.process(x, 48000, settings, frame=512, zero_phase=zero_phase)
    np.testing.assert_array_equal(got, expected)


def test_16_bit_samples_on_the_32_bit_path_are_rounded_as_the_tool_rounds(tool, tmp_path):
    x = noise(FRAMES, 2, np.int16, seed=3)
    expected = tool_process(tool, tmp_path, x, 48000, "--scene", 12, "--dither", "none")
    got = peq.process(x, 48000, 12)
    np.testing.assert_array_equal(got, expected)


def test_import_text_and_file_give_the_tool_s_result(tool, tmp_path):
    text = "Preamp: -3 dB\nFilter 1: ON PK Fc 1000 Hz Gain -4.0 dB Q 1.41\nFilter 2: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70\n"
    path = tmp_path / "ParametricEQ.txt"
    path.write_text(text)
    x = noise(FRAMES, 2, np.int32, seed=4)
    expected = tool_process(tool, tmp_path, x, 96000, "--import", path, "--as-device")
    np.testing.assert_array_equal(peq.process(x, 96000, text, as_device=True), expected)
    np.testing.assert_array_equal(peq.process(x, 96000, str(path), as_device=True), expected)
    np.testing.assert_array_equal(peq.process(x, 96000, path, as_device=True), expected)


@pytest.mark.parametrize("settings", [5, CONFIG], ids=["scene5", "config"])
def test_as_device_zero_phase_equals_the_tool(tool, tmp_path, settings):
    """The device's zero-phase stream: its one-frame latency kept, custom gains as written."""
    x = noise(FRAMES, 2, np.int16, seed=9)
    options = settings_file(tmp_path, settings) + ["--as-device", "--zero-phase", "--frame", 1024]
    expected = tool_process(tool, tmp_path, x, 48000, *options)
    got = peq.process(x, 48000, settings, frame=1024, zero_phase=True, as_device=True)
    np.testing.assert_array_equal(got, expected)

"""Bad settings and bad arrays raise with clear messages and change nothing."""
import json

import numpy as np
import pytest

import peq
from conftest import noise, run_tool


def tool_error(tool, tmp_path, *settings):
    src = tmp_path / "in.wav"
    from scipy.io import wavfile
    wavfile.write(src, 48000, np.zeros((256, 2), np.int16))
    r = run_tool(tool, "process", src, tmp_path / "out.wav", *settings)
    assert r.returncode != 0
    return r.stderr


def test_a_bad_config_raises_the_tool_s_message(tool, tmp_path):
    config = {"groups": [{"bands": [{"type": "peak", "freq_hz": 1000, "gain_db": 30, "q": 0.7},
                                    {"type": "notch", "freq_hz": 100, "gain_db": 1}]}], "colour": 1}
    path = tmp_path / "bad.json"
    path.write_text(json.dumps(config))
    stderr = tool_error(tool, tmp_path, "--config", path)
    with pytest.raises(ValueError) as e:
        peq.Equalizer(48000, 2, str(path))
    # The same problems in the same words, after the file's name.
    assert "4 problems" in str(e.value)
    for line in str(e.value).splitlines()[1:]:
        assert line.strip() in stderr
    with pytest.raises(ValueError, match="4 problems"):
        peq.Equalizer(48000, 2, config)


def test_an_import_the_equalizer_cannot_run_names_the_line():
    with pytest.raises(ValueError, match=r"line 2.*LP|LP.*line 2|2:"):
        peq.process(np.zeros((10, 2), np.int16), 48000, "Preamp: -1 dB\nFilter 1: ON LP Fc 100 Hz\n")


@pytest.mark.parametrize("settings, words", [
    (23, "scene 23 is out of range"),
    (None, "give the settings"),
    ("missing/settings.json", "missing/settings.json"),
    ("just words", "no equalizer settings"),
    (2.5, "not float"),
])
def test_bad_settings(settings, words):
    with pytest.raises(ValueError, match=words):
        peq.Equalizer(48000, 2, settings)


@pytest.mark.parametrize("kwargs, words", [
    (dict(rate=500), "sampling rate 500 Hz is out of range"),
    (dict(frame=0), "frame length 0 is out of range"),
    (dict(frame=1, zero_phase=True), "out of range for zero-phase mode"),
    (dict(max_updates=0), "max_updates"),
    (dict(filter_channels="1,9"), "channel numbers from 1 to 8"),
    (dict(width=24), "width 24"),
    (dict(settings={"groups": [{"bands": [{"type": "peak", "freq_hz": 30000, "gain_db": 3, "q": 1}]}]}), "30000"),
])
def test_bad_stream_values(kwargs, words):
    args = dict(rate=48000, channels=2, settings=5)
    args.update(kwargs)
    with pytest.raises(ValueError, match=words):
        peq.Equalizer(args.pop("rate"), args.pop("channels"), args.pop("settings"), **args)


def test_nine_channels_is_the_tool_s_error():
    with pytest.raises(ValueError, match="9 channels.*1 to 8 channels"):
        peq.process(np.zeros((100, 9), np.int16), 48000, 5)
    with pytest.raises(ValueError, match="9 channels"):
        peq.Equalizer(48000, 9, 5)


def test_bad_arrays_raise_and_leave_the_equalizer_usable():
    x = noise(3000, 2, np.int32)
    want = peq.process(x, 48000, 5)
    eq = peq.Equalizer(48000, 2, 5)
    first = eq.process(x[:1000])
    bad = [
        (TypeError, "dtype uint8", np.zeros((100, 2), np.uint8)),
        (TypeError, "dtype int64", np.zeros((100, 2), np.int64)),
        (TypeError, "byte order", np.zeros((100, 2), ">i4")),
        (ValueError, "9 channels", np.zeros((100, 9), np.int32)),
        (ValueError, "3 channels for an equalizer of 2", np.zeros((100, 3), np.int32)),
        (ValueError, "non-contiguous", np.zeros((200, 2), np.int32)[::2]),
        (ValueError, "non-contiguous", np.zeros((2, 100), np.int32).T),
        (ValueError, "empty", np.zeros((0, 2), np.int32)),
        (ValueError, "3 dimensions", np.zeros((4, 4, 2), np.int32)),
    ]
    for kind, words, arr in bad:
        with pytest.raises(kind, match=words):
            eq.process(arr)
    with pytest.raises(TypeError):
        eq.process([[1, 2]])
    rest = eq.process(x[1000:])
    with pytest.raises(TypeError):
        eq.process(np.zeros((10, 2), np.int64))
    # flush() gives the kind of the last array that ran.
    tail = eq.flush()
    assert tail.dtype == np.int32
    got = np.concatenate([first, rest, tail])
    np.testing.assert_array_equal(got, want)

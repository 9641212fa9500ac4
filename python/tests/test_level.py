"""The level delivered (preamp=, makeup=) as `peq process` delivers it, and the clips counted."""
import numpy as np
import pytest

import peq
from conftest import noise, run_tool, tool_process
from test_stream import chunked

# An AutoEQ file as Equalizer APO reads it.
AUTOEQ = """Preamp: -6.8 dB
Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70
Filter 2: ON PK Fc 2400 Hz Gain 3.1 dB Q 1.20
Filter 3: ON PK Fc 6100 Hz Gain -4.2 dB Q 2.50
Filter 4: ON HSC Fc 10000 Hz Gain 2.0 dB Q 0.70
"""
FRAMES = 12345


def import_file(tmp_path, text=AUTOEQ):
    path = tmp_path / "ParametricEQ.txt"
    path.write_text(text)
    return path


@pytest.mark.parametrize("dtype, options, kwargs", [
    (np.int16, [], {}),
    (np.int32, [], {}),
    (np.float32, [], {}),
    (np.int32, ["--preamp", "library"], dict(preamp="library")),
    (np.int32, ["--preamp", "auto"], dict(preamp="auto")),
    (np.int32, ["--makeup", "3"], dict(makeup=3)),
    (np.int16, ["--makeup", "3"], dict(makeup=3.0)),
    (np.float32, ["--preamp", "auto", "--makeup", "-1.5"], dict(preamp="auto", makeup=-1.5)),
    (np.int32, ["--makeup", "auto"], dict(makeup="auto")),
    (np.int16, ["--bits", "16", "--makeup", "3"], dict(width=16, makeup=3)),
    (np.int32, ["--zero-phase", "--frame", "300"], dict(zero_phase=True, frame=300)),
    (np.int32, ["--planar", "--master-gain", "-2.3"], dict(planar=True, master_gain=-2.3)),
], ids=["int16", "int32", "float32", "library", "auto", "makeup3", "int16-makeup3",
        "float32-auto-makeup", "makeup-auto", "16-bit-path", "zero-phase", "planar-master-gain"])
def test_an_import_equals_the_tool_s_default_mode(tool, tmp_path, dtype, options, kwargs):
    """Not as-device: the file's preamp delivered exactly after the library.
    16-bit outputs are rounded as the tool's --dither none rounds them."""
    x = noise(FRAMES, 2, dtype, level=0.25, seed=21)
    expected = tool_process(tool, tmp_path, x, 48000, "--import", import_file(tmp_path),
                            "--dither", "none", *options)
    planar = kwargs.get("planar", False)
    with pytest.warns(UserWarning):  # the note on the library's gain stage
        got = peq.process(np.ascontiguousarray(x.T) if planar else x, 48000, AUTOEQ, **kwargs)
    assert got.dtype == dtype
    np.testing.assert_array_equal(got.T if planar else got, expected)


def test_the_level_is_said_as_the_tool_says_it(tool, tmp_path):
    src = tmp_path / "in.wav"
    from scipy.io import wavfile
    wavfile.write(src, 48000, np.zeros((1000, 2), np.int32))
    for kwargs, options in [({}, []), (dict(preamp="library"), ["--preamp", "library"]),
                            (dict(preamp="auto", makeup=2), ["--preamp", "auto", "--makeup", "2"])]:
        with pytest.warns(UserWarning):
            eq = peq.Equalizer(48000, 2, AUTOEQ, **kwargs)
        r = run_tool(tool, "process", src, tmp_path / "out.wav", "--import", import_file(tmp_path), *options)
        assert r.returncode == 0, r.stderr
        assert "level: " + eq.level in r.stdout + r.stderr
        assert eq.makeup == kwargs.get("makeup", 0)
    assert peq.Equalizer(48000, 2, AUTOEQ).level == "preamp -6.8 dB as the file says"
    assert peq.Equalizer(48000, 2, AUTOEQ).preamp == "file"
    assert peq.Equalizer(48000, 2, 5).preamp == "library"  # scenes: the library's level
    assert peq.Equalizer(48000, 2, AUTOEQ, as_device=True).preamp == "library"


@pytest.mark.parametrize("dtype", [np.float32, np.float64, np.int32])
def test_a_sine_through_a_flat_import_comes_out_at_its_preamp(dtype):
    """-6.8 dB exactly, though the library's gain stage gives -12.5 dB in its steps."""
    rate = 48000
    t = np.arange(rate) / rate
    sine = 0.5 * np.sin(2 * np.pi * 997 * t)
    x = sine.astype(dtype) if dtype != np.int32 else np.round(sine * 2 ** 31).astype(np.int32)
    with pytest.warns(UserWarning):
        y = peq.process(x[:, None], rate, "Preamp: -6.8 dB\n")
    rms = lambda a: np.sqrt(np.mean(a.astype(np.float64) ** 2))
    assert f"{20 * np.log10(rms(y) / rms(x)):.4f}" == "-6.8000"
    scale = 2.0 ** 31 if dtype == np.int32 else 1.0
    np.testing.assert_allclose(y[:, 0] / scale, x / scale * 10 ** (-6.8 / 20), atol=1e-6)


def test_makeup_that_clips_counts_the_clips_per_channel(tool, tmp_path):
    """+6 dB after the library on samples at 0.8 and 0.3 of full scale: the
    0.8 ones saturate, the others not; channel 2 has fewer of them."""
    x = np.full((4000, 2), 0.3)
    x[::2] *= -1
    x[100:300, 0] = 0.8
    x[1000:1007, 1] = -0.8
    x = np.round(x * 2 ** 31).astype(np.int32)
    flat = "Preamp: 0 dB\n"
    want = [int(np.sum(np.abs(x[:, c]) * 10 ** (6 / 20) > 2 ** 31)) for c in range(2)]
    assert want == [200, 7]
    with pytest.warns(UserWarning) as said:
        y = peq.process(x, 48000, flat, makeup=6)
    text = [str(w.message) for w in said if "clipped" in str(w.message)]
    # After the library: its 6 dB of headroom undone, and the makeup.
    assert text == ["the output: 207 (ch 1: 200, ch 2: 7) of 8000 samples clipped in the conversion "
                    "to int32 (+12.0 dB after the library); lower --makeup"]
    assert np.all(y[100:300, 0] == 2 ** 31 - 1) and np.all(y[1000:1007, 1] == -2 ** 31)
    # The tool counts the same.
    path = import_file(tmp_path, flat)
    src = tmp_path / "in.wav"
    from scipy.io import wavfile
    wavfile.write(src, 48000, x)
    r = run_tool(tool, "process", src, tmp_path / "out.wav", "--import", path, "--makeup", "6")
    assert "207 (ch 1: 200, ch 2: 7) of 8000 samples clipped" in r.stderr
    # An equalizer counts them too, across calls; flush keeps them to be read.
    eq = peq.Equalizer(48000, 2, flat, makeup=6)
    assert eq.clips == {"library": [0, 0], "conversion": [0, 0]}
    chunked(eq, x, [1500, 999])
    assert eq.clips == {"library": [0, 0], "conversion": want}
    eq.process(x[:10])
    assert eq.clips["conversion"] == [0, 0]
    eq.reset()
    assert eq.clips == {"library": [0, 0], "conversion": [0, 0]}


def test_int16_output_counts_the_rounding_s_saturation():
    """The 32-bit path's largest samples round to 32768: clipped in the conversion."""
    x = np.full((512, 1), 32767, np.int16)
    eq = peq.Equalizer(48000, 1, "Preamp: 0 dB\n", makeup=0.01)
    y = np.concatenate([eq.process(x), eq.flush()])
    assert np.all(y == 32767)
    assert eq.clips == {"library": [0], "conversion": [512]}


@pytest.mark.parametrize("seed", [1, 2])
def test_chunks_with_a_preamp_and_makeup_equal_one_call(seed):
    x = noise(20011, 2, np.int16, seed=seed)
    rng = np.random.default_rng(seed)
    sizes = list(rng.integers(1, 900, 60))
    for kwargs in [{}, dict(makeup=2.5), dict(preamp="auto")]:
        with pytest.warns(UserWarning):
            whole = peq.process(x, 44100, AUTOEQ, **kwargs)
            eq = peq.Equalizer(44100, 2, AUTOEQ, **kwargs)
        np.testing.assert_array_equal(chunked(eq, x, sizes), whole)


def tool_message(tool, tmp_path, options):
    from scipy.io import wavfile
    src = tmp_path / "in.wav"
    wavfile.write(src, 48000, np.zeros((256, 2), np.int16))
    r = run_tool(tool, "process", src, tmp_path / "out.wav", *options)
    assert r.returncode != 0
    return r.stderr


@pytest.mark.parametrize("kwargs, options", [
    (dict(makeup=41.0), ["--makeup", "41.0"]),
    (dict(makeup="loud"), ["--makeup", "loud"]),
    (dict(makeup=float("nan")), ["--makeup", "nan"]),
    (dict(makeup=float("inf")), ["--makeup", "inf"]),
    (dict(makeup="auto", preamp="library"), ["--makeup", "auto", "--preamp", "library"]),
    (dict(as_device=True, makeup=3), ["--as-device", "--makeup", "3"]),
    (dict(as_device=True, preamp="file"), ["--as-device", "--preamp", "file"]),
    (dict(master_gain=30, makeup=40), ["--master-gain", "30", "--makeup", "40"]),
], ids=["makeup41", "word", "nan", "inf", "auto-library", "device-makeup", "device-preamp", "66dB"])
def test_bad_levels_raise_the_tool_s_message(tool, tmp_path, kwargs, options):
    path = import_file(tmp_path)
    stderr = tool_message(tool, tmp_path, ["--import", path, *options])
    eq = peq.Equalizer(48000, 2, AUTOEQ)
    x = noise(1000, 2, np.int32)
    first = eq.process(x)
    with pytest.raises(ValueError) as e:
        peq.Equalizer(48000, 2, AUTOEQ, **kwargs)
    assert str(e.value) in stderr
    with pytest.raises(ValueError):
        peq.process(x, 48000, AUTOEQ, **kwargs)
    # Nothing else changed: the equalizer made before runs on.
    again = peq.Equalizer(48000, 2, AUTOEQ)
    np.testing.assert_array_equal(np.concatenate([first, eq.process(x), eq.flush()]),
                                  np.concatenate([again.process(x), again.process(x), again.flush()]))


@pytest.mark.parametrize("preamp", ["x", "", "File", 3])
def test_a_bad_preamp_names_the_levels(preamp):
    with pytest.raises(ValueError, match=r"--preamp: '.*' is not a level; give file, auto or library"):
        peq.Equalizer(48000, 2, AUTOEQ, preamp=preamp)

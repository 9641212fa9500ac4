"""Equalizer as a stream: chunks, flush, reset, levels, threads."""
import threading

import numpy as np
import pytest

import peq
from conftest import noise


def chunked(eq, x, sizes, planar=False):
    parts, at = [], 0
    for n in sizes:
        if at >= x.shape[-1 if planar else 0]:
            break
        piece = x[:, at:at + n] if planar else x[at:at + n]
        parts.append(eq.process(np.ascontiguousarray(piece)))
        at += n
    rest = x[:, at:] if planar else x[at:]
    if rest.size:
        parts.append(eq.process(np.ascontiguousarray(rest)))
    parts.append(eq.flush())
    return np.concatenate(parts, axis=1 if planar else 0)


@pytest.mark.parametrize("options", [
    dict(as_device=True),
    dict(),
    dict(zero_phase=True, frame=300),
    dict(planar=True, width=16),
], ids=["as_device", "default", "zero_phase", "planar16"])
def test_random_chunks_equal_one_call(options):
    x = noise(20011, 3, np.int16, seed=11)
    planar = options.get("planar", False)
    if planar:
        x = np.ascontiguousarray(x.T)
    whole = peq.process(x, 48000, 9, **options)
    rng = np.random.default_rng(5)
    sizes = list(rng.integers(1, 900, 60)) + [1, 1, 2, 4096]
    eq = peq.Equalizer(48000, 3, 9, **options)
    np.testing.assert_array_equal(chunked(eq, x, sizes, planar), whole)
    # flush() started the stream again: the same input gives the same output.
    np.testing.assert_array_equal(chunked(eq, x, [7000, 13], planar), whole)
    eq.process(np.ascontiguousarray(x[:, :999]) if planar else x[:999])
    eq.reset()
    assert eq.pending == 0
    np.testing.assert_array_equal(chunked(eq, x, [5000], planar), whole)


def test_outputs_add_up_to_the_input_length():
    eq = peq.Equalizer(48000, 2, 3, frame=256, zero_phase=True)
    x = noise(1000, 2, np.float32)
    first = eq.process(x)
    # 3 whole frames run, one of them held back for its delayed channels.
    assert first.shape == (512, 2) and first.dtype == np.float32
    assert eq.pending == 488
    assert eq.flush().shape == (488, 2)


def flat_config():
    return {"groups": [{"name": "flat", "bands": []}], "master_gain_db": 0}


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("master_gain, stage_db", [(0, -6.0), (1, -5.0), (-3.2, -9.0)])
def test_float_input_keeps_its_level(dtype, master_gain, stage_db):
    """A sine of known level comes out at that level times the gain stage: the
    master gain clamped, 6 dB of headroom, in 0.5 dB steps of the Q11 table."""
    rate, f = 48000, 1000.0
    t = np.arange(rate) / rate
    x = (0.5 * np.sin(2 * np.pi * f * t)).astype(dtype)[:, None]
    y = peq.process(x, rate, flat_config(), master_gain=master_gain)
    assert y.dtype == dtype and y.shape == x.shape
    factor = round(2048 * 10 ** (stage_db / 20)) / 2048  # the table's Q11 word
    np.testing.assert_allclose(y[:, 0], x[:, 0].astype(np.float64) * factor, atol=2e-6)
    rms_db = 20 * np.log10(np.sqrt(np.mean(y.astype(np.float64) ** 2)) / np.sqrt(np.mean(x.astype(np.float64) ** 2)))
    assert abs(rms_db - stage_db) < 0.02


def test_float_scaling_is_the_32_bit_samples():
    x = noise(4000, 2, np.float64, level=0.4)
    as_int = np.clip(np.round(x * 2 ** 31), -2 ** 31, 2 ** 31 - 1).astype(np.int32)
    y = peq.process(x, 44100, 5, as_device=True)
    np.testing.assert_array_equal(y * 2 ** 31, peq.process(as_int, 44100, 5, as_device=True).astype(np.float64))
    # Beyond full scale saturates; NaN is silence.
    z = peq.process(np.array([[1.5], [-2.0], [np.nan], [0.25]]), 48000, flat_config(), as_device=True)
    assert np.all(np.isfinite(z)) and np.all(np.abs(z) <= 1.0)


def test_two_equalizers_in_two_threads_equal_serial_runs():
    xs = [noise(96000, 2, np.int32, seed=s) for s in (1, 2)]
    serial = [peq.process(x, 48000, s) for x, s in zip(xs, (5, 17))]
    results = [None, None]

    def run(i):
        eq = peq.Equalizer(48000, 2, (5, 17)[i])
        results[i] = np.concatenate([eq.process(xs[i][k:k + 4000]) for k in range(0, 96000, 4000)] + [eq.flush()])

    threads = [threading.Thread(target=run, args=(i,)) for i in (0, 1)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for got, want in zip(results, serial):
        np.testing.assert_array_equal(got, want)


def test_one_equalizer_shared_by_threads_stays_whole():
    eq = peq.Equalizer(48000, 2, 5)
    x = noise(2048, 2, np.int32)
    outs = []

    def run():
        for _ in range(20):
            outs.append(eq.process(x).shape[0])

    threads = [threading.Thread(target=run) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sum(outs) + eq.pending == 80 * 2048


def test_the_gil_is_released_while_the_library_runs():
    """Python code of another thread runs during one long call (tens of
    milliseconds of frames); with the GIL held it would get no more than the
    switch intervals around the call, 0.1 ms each, far below the count asked."""
    import sys
    x = noise(48000 * 20, 8, np.int32)
    eq = peq.Equalizer(48000, 8, 5)
    state = {"running": False, "done": False, "count": 0}
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-4)

    def count():
        while not state["done"]:
            if state["running"]:
                state["count"] += 1

    counter = threading.Thread(target=count)
    counter.start()
    state["running"] = True
    eq.process(x)
    state["running"] = False
    state["done"] = True
    counter.join()
    sys.setswitchinterval(interval)
    assert state["count"] > 20000

"""Helpers of the module's tests: the peq tool (PEQ_TOOL) run on WAV files."""
import os
import subprocess

import numpy as np
import pytest
from scipy.io import wavfile


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("PEQ_TOOL")
    if not path or not os.access(path, os.X_OK):
        pytest.fail("PEQ_TOOL does not name the built peq tool")
    return path


def run_tool(tool, *args):
    """Runs `peq ARGS`; returns the completed process (stderr as text)."""
    return subprocess.run([tool, *map(str, args)], capture_output=True, text=True)


def tool_process(tool, tmp_path, x, rate, *options):
    """x (frames, channels) through `peq process IN OUT OPTIONS`, read back."""
    src, dst = tmp_path / "in.wav", tmp_path / "out.wav"
    wavfile.write(src, rate, x)
    r = run_tool(tool, "process", src, dst, "--quiet", *options)
    assert r.returncode == 0, r.stderr
    got_rate, y = wavfile.read(dst)
    assert got_rate == rate
    return y.reshape(len(y), -1)


def noise(frames, channels, dtype, level=0.3, seed=1):
    """Gaussian noise at `level` of full scale, clipped, in `dtype`."""
    rng = np.random.default_rng(seed)
    x = np.clip(rng.standard_normal((frames, channels)) * level, -1, 1)
    if np.issubdtype(dtype, np.floating):
        return x.astype(dtype)
    full = np.iinfo(dtype).max
    return np.round(x * full).astype(dtype)

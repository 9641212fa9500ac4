#!/usr/bin/env python3
"""peq.process on a whole 10-minute stereo array against the peq tool on the
same samples (a 48 kHz 16-bit WAV, ten peaking bands as whole_file.sh gives
them): the tool's `peq process` as a whole process (its file reads and
writes run on threads of their own beside the frame loop, so its time is
that of the library's frames) against peq.process with the conversion of
the array in and out included, median of RUNS runs (default 3). Both run
the 32-bit path at the default level of an import (its preamp, 0 dB,
delivered by the gain after the library), rounded to 16 bits, and give the
same samples, which is checked. Writes OUT/python_process.json.

    bench/python_process.py PEQ_TOOL OUT_DIR     (PYTHONPATH: the module's folder)
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

import peq

GOAL = 1.3  # peq.process at most this many times the tool's time


def median_seconds(run, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        run()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def read_wav16(path):
    with wave.open(str(path)) as w:
        assert w.getsampwidth() == 2, path
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        return w.getframerate(), frames.reshape(-1, w.getnchannels()).astype(np.int16)


def main():
    tool, out = sys.argv[1], sys.argv[2]
    runs = int(os.environ.get("RUNS", "3"))
    os.makedirs(out, exist_ok=True)
    rate, seconds = 48000, 600
    with tempfile.TemporaryDirectory(dir=out) as work:
        source = os.path.join(out, "pink-10min-stereo-48k-16bit.wav")
        if not os.path.exists(source):  # whole_file.sh makes it with sox
            source = os.path.join(work, "noise.wav")
            x = np.clip(np.random.default_rng(1).standard_normal((rate * seconds, 2)) * 0.15, -1, 1)
            with wave.open(source, "wb") as w:
                w.setnchannels(2), w.setsampwidth(2), w.setframerate(rate)
                w.writeframes(np.round(x * 32767).astype("<i2").tobytes())
        rate, x = read_wav16(source)
        fc = [31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000]
        gain = [3, -4, 5, -6, 3, -3, 6, -5, 4, -3]
        bands = "".join(f"Filter {i + 1}: ON PK Fc {f} Hz Gain {g} dB Q 1.4\n" for i, (f, g) in enumerate(zip(fc, gain)))
        bands_file = os.path.join(work, "bands.txt")
        with open(bands_file, "w") as f:
            f.write(bands)
        tool_out = os.path.join(work, "peq.wav")
        command = [tool, "process", "--import", bands_file, "--dither", "none", "-q",
                   source, tool_out]
        tool_s = median_seconds(lambda: subprocess.run(command, check=True), runs)
        result = {}
        module_s = median_seconds(lambda: result.update(y=peq.process(x, rate, bands)), runs)
        _, want = read_wav16(tool_out)
        if not np.array_equal(result["y"], want):
            print("python: peq.process and `peq process` differ", file=sys.stderr)
            return 1
        extra = {}
        for kind in (np.int32, np.float32):
            xk = x.astype(np.int32) << 16 if kind == np.int32 else (x / 32768.0).astype(np.float32)
            extra[np.dtype(kind).name] = median_seconds(lambda: peq.process(xk, rate, bands), runs)
    ratio = module_s / tool_s
    print(f"Python module: {seconds} s stereo 48 kHz, 10 peaking bands, median of {runs} runs")
    print(f"{'peq process (tool)':<26} {tool_s:8.2f} s")
    print(f"{'peq.process int16':<26} {module_s:8.2f} s  {ratio:.2f}x the tool's time")
    for name, s in extra.items():
        print(f"{'peq.process ' + name:<26} {s:8.2f} s  {s / tool_s:.2f}x")
    state = "met" if ratio <= GOAL else "MISSED"
    print(f"goal: peq.process within {GOAL}x of the tool's time: {state} ({ratio:.2f}x)")
    with open(os.path.join(out, "python_process.json"), "w") as f:
        json.dump({"seconds_of_audio": seconds, "runs": runs, "tool": tool_s, "python_int16": module_s,
                   **{"python_" + k: v for k, v in extra.items()}, "ratio": ratio}, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())

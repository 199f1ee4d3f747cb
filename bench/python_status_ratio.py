#!/usr/bin/env python3
"""reader.status() of the Python package against KV_GetStatus called and timed in C, on the same
simulated reader in the same process: the rounds alternate, 200 of warm-up are dropped, and the
medians of the rest are compared (goal: at most 1.15), with their 10th and 90th percentiles.

Needs the release build: the library, kvsim_line and the C timing helper (target
kvbench_status_round); --build names another build folder.
"""

from __future__ import annotations

import argparse
import ctypes
import os
import pathlib
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
GOAL = 1.15


def percentile(values: list[float], p: float) -> float:
    ordered = sorted(values)
    return ordered[round(p * (len(ordered) - 1))]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build" / "release")
    parser.add_argument("--rounds", type=int, default=2000)
    parser.add_argument("--warm-up", type=int, default=200)
    args = parser.parse_args()

    os.environ.setdefault("KVSDK_LIBRARY", str(args.build / "Library" / "api" / "libkvsdk.so.1"))
    sys.path.insert(0, str(ROOT / "python"))
    import kvsdk

    # Loaded after the package: it finds the library already in the process by its soname.
    helper = ctypes.CDLL(str(args.build / "bench" / "libkvbench_status_round.so"))
    c_round = helper.kvbench_status_round_us
    c_round.restype = ctypes.c_double
    c_round.argtypes = [ctypes.POINTER(kvsdk.records.KV_ENDPOINT), ctypes.c_uint8, ctypes.POINTER(ctypes.c_uint32)]

    line = subprocess.Popen([str(args.build / "sim" / "reader" / "kvsim_line"), "--addresses", "1"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        path = line.stdout.readline().strip()
        with kvsdk.Reader(path, 1) as reader:
            endpoint = kvsdk.records.KV_ENDPOINT(kvsdk.EndpointType.ET_SERIAL, path.encode())
            result = ctypes.c_uint32()
            c_us, py_us = [], []
            for n in range(args.warm_up + args.rounds):
                c_time = c_round(endpoint, 1, ctypes.byref(result))
                if result.value:
                    raise kvsdk.error_for(result.value)
                start = time.perf_counter_ns()
                reader.status()
                py_time = (time.perf_counter_ns() - start) / 1e3
                if n >= args.warm_up:
                    c_us.append(c_time)
                    py_us.append(py_time)
    finally:
        line.stdin.close()
        line.wait(timeout=10)

    ratios = [p / c for p, c in zip(py_us, c_us)]
    for label, values in (("KV_GetStatus (C)", c_us), ("reader.status()", py_us)):
        print(f"{label:<18} {statistics.median(values):9.1f} us  (10th {percentile(values, 0.1):9.1f}, "
              f"90th {percentile(values, 0.9):9.1f} us)")
    ratio = statistics.median(py_us) / statistics.median(c_us)
    print(f"{'Python / C':<18} {ratio:9.2f}     (10th {percentile(ratios, 0.1):9.2f}, "
          f"90th {percentile(ratios, 0.9):9.2f} round by round)")
    met = ratio <= GOAL
    print(f"goal at most {GOAL:.2f}: {'met' if met else 'NOT met'}  (medians of {len(c_us)} rounds after "
          f"{args.warm_up} warm-up; load average {os.getloadavg()[0]:.2f})")
    return 0 if met else 1


if __name__ == "__main__":
    raise SystemExit(main())

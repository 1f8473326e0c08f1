#!/usr/bin/python3
"""Compares the portable vector primitives (fundora_bench) with numpy and FFTW.

Usage: [ROUNDS=3] bench/fundora_compare.py [build folder, default build]
Runs fundora_bench, the same operations in numpy (single-threaded BLAS) and
the FFTW program bench/fftw_bench.c (compiled here against libfftw3, estimate
plans), and prints each time and the ratio ours / reference (below 1 is
faster). Needs Debian's python3-numpy and libfftw3-dev (./pinlace setup).
"""
import json
import os
import subprocess
import sys
import tempfile
import timeit

os.environ["OPENBLAS_NUM_THREADS"] = "1"
os.environ["OMP_NUM_THREADS"] = "1"
import numpy as np  # noqa: E402  (after the thread settings)

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")


def ours():
    # Best of five repetitions, as for numpy and FFTW below.
    out = subprocess.run([os.path.join(BUILD, "bin", "fundora_bench"), "--benchmark_format=json",
                          "--benchmark_min_time=0.2", "--benchmark_repetitions=5"],
                         check=True, capture_output=True, text=True).stdout
    t = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration":
            name = b.get("run_name", b["name"])
            t[name] = min(t.get(name, float("inf")), b["real_time"] * 1e-9)
    return t


def best(stmt, setup_globals):
    timer = timeit.Timer(stmt, globals=setup_globals)
    n, _ = timer.autorange()
    return min(timer.repeat(5, n)) / n


def numpy_times():
    rng = np.random.default_rng(1)
    a, b = rng.uniform(-1, 1, 1000000), rng.uniform(-1, 1, 1000000)
    x, h = rng.uniform(-1, 1, 100000), rng.uniform(-1, 1, 64)
    g = dict(np=np, a=a, b=b, x=x, h=h)
    t = {
        "BM_Add": best("np.add(a, b)", g),
        "BM_Multiply": best("np.multiply(a, b)", g),
        "BM_DotProd": best("np.dot(a, b)", g),
        "BM_Mean": best("a.mean()", g),
        "BM_StdDev": best("a.std(ddof=1)", g),
        "BM_Conv": best("np.convolve(x, h)", g),
    }
    return t


def fftw_times():
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "fftw_bench")
        subprocess.run(["gcc", "-O2", "-o", exe, os.path.join(HERE, "fftw_bench.c"), "-lfftw3", "-lm"], check=True)
        out = subprocess.run([exe], check=True, capture_output=True, text=True).stdout
    t = {}
    for line in out.strip().splitlines():
        kind, order, secs = line.split()
        name = ("BM_FFTComplex/" if kind == "fftw_c" else "BM_FFTReal/") + order
        t[name] = float(secs)
    return t


def best_of(rounds):
    """Each side measured in turn, ROUNDS times; the best time of each kept,
    so that a busy machine hurts every side alike."""
    merged = [{}, {}, {}]
    for _ in range(rounds):
        for i, times in enumerate((ours(), numpy_times(), fftw_times())):
            for name, secs in times.items():
                merged[i][name] = min(merged[i].get(name, float("inf")), secs)
    return merged


def main():
    mine, np_times, fftw = best_of(int(os.environ.get("ROUNDS", "3")))
    refs = [("numpy", np_times, 1.2), ("FFTW estimate", fftw, 3.0)]
    print("%-18s %12s %12s %8s  %s" % ("operation", "ours (us)", "ref (us)", "ratio", "reference (aim)"))
    for ref_name, ref, aim in refs:
        for name, secs in ref.items():
            r = mine[name] / secs
            print("%-18s %12.1f %12.1f %8.2f  %s (%.1fx)%s" % (name, mine[name] * 1e6, secs * 1e6, r, ref_name, aim,
                                                            "" if r <= aim else "  MISS"))


if __name__ == "__main__":
    main()

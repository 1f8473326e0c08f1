#!/usr/bin/python3
"""scipy's side of bench/WavoryBench.cpp: the same filters over 10^6 samples
in one call (lfilter for the 41-tap FIR and the direct IIR of order 8,
sosfilt for the biquads). Prints milliseconds per pass (best of 5)."""
import time

import numpy as np
import scipy.signal

x = np.random.default_rng(1).uniform(-1, 1, 1000000)
fir = scipy.signal.firwin(41, 5000, fs=100000)
b, a = scipy.signal.butter(8, 5000, fs=100000)
sos = scipy.signal.butter(8, 5000, fs=100000, output="sos")
for name, run in (("lfilter FIR 41", lambda: scipy.signal.lfilter(fir, [1.0], x)),
                  ("lfilter IIR 8", lambda: scipy.signal.lfilter(b, a, x)),
                  ("sosfilt biquads 8", lambda: scipy.signal.sosfilt(sos, x))):
    best = min((lambda t0: (run(), time.perf_counter() - t0)[1])(time.perf_counter()) for _ in range(5))
    print(f"{name}: {best * 1000:.2f} ms")

# The reference of the filter preview's redraw: scipy.signal.firwin for a
# 255-tap Hamming low-pass at a quarter of the rate's half, then freqz at the
# preview's 257 display frequencies, timed over argv[1] rounds; prints the
# seconds of one round.
import sys
import time

import numpy as np
from scipy.signal import firwin, freqz

rounds = int(sys.argv[1])
w = np.arange(257) * np.pi / 256
w[0] = 0.0001 * np.pi
w[-1] = np.pi - 0.0001 * np.pi
start = time.perf_counter()
for _ in range(rounds):
    taps = firwin(255, 0.5, window="hamming")
    _, h = freqz(taps, 1, worN=w)
    magnitude = np.abs(h)
print(repr((time.perf_counter() - start) / rounds))

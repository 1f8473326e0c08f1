#!/usr/bin/python3
"""GNU Radio's side of the scope row: a vector source repeating 1024 samples of
a sine into qtgui's time_sink_f (1024 points, one input), its widget shown at
320 x 200 and redrawn every 33 ms, while this thread runs the Qt loop.

Usage: gr_time_sink.py <seconds>   (needs a display: compare.py gives it the
same virtual X server as ours). Prints the samples the sink took per second
over the measured span (after a warm-up of half a second).
"""
import math
import sys
import time

from PyQt5 import Qt
import sip
from gnuradio import blocks, gr, qtgui

SAMPLES = 1024


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 2.0
    app = Qt.QApplication(sys.argv[:1])
    tb = gr.top_block()
    data = [math.sin(0.02 * s) for s in range(SAMPLES)]
    src = blocks.vector_source_f(data, True, 1, [])
    sink = qtgui.time_sink_f(SAMPLES, 8000.0, "", 1, None)
    sink.set_update_time(0.033)
    widget = sip.wrapinstance(sink.qwidget(), Qt.QWidget)
    widget.resize(320, 200)
    widget.show()
    tb.connect(src, sink)
    tb.start()

    def serve(span):
        end = time.perf_counter() + span
        while time.perf_counter() < end:
            app.processEvents(Qt.QEventLoop.AllEvents, 5)

    serve(0.5)
    start_items, start = sink.nitems_read(0), time.perf_counter()
    serve(seconds)
    items, elapsed = sink.nitems_read(0) - start_items, time.perf_counter() - start
    tb.stop()
    tb.wait()
    print(items / elapsed)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Our figures beside the tools a user would pick instead, in one run.

Usage: [ROUNDS=3] bench/compare.py [build folder, default build] [--only chain,fft,json,mirror,diagram,gaugery,formixa,waterfall,scope,ml,comm,modbus,opc]
(json also runs the wire hop and the list reads)
Each round runs every side once, in turn (ours, then each reference), so a
busy machine hurts every side alike; the best figure of each is kept. Prints
each figure, the reference, the ratio and the aim, and the machine load at
the start and the end.

- Filter chains: filter_chain_bench (blocks of 1024 doubles, five filters;
  the threaded ones in bursts of 64 blocks and as a stream of 4096; from a
  source that sends one block it keeps, and from a generator that writes
  each block afresh and hands it over, as the null source writes each; beside
  them the machine's own limit for five threads passing bare pointers, which
  spin: read it only on a quiet machine or under `chrt`)
  against GNU Radio 3.10 (Debian gnuradio, its Python 3 bindings): null
  source -> head -> five copy or multiply_const_ff blocks -> null sink, float
  samples, a thread per block as GNU Radio always runs. Samples per second.
- Primitives and FFTs: bench/fundora_compare.py's numpy and FFTW (estimate
  plans) sides.
- JSON, one wire hop, indexed list reads: serialize_bench, pinlace_bench and
  containers_bench carry their references inside (raw RapidJSON, a plain
  std::vector loop); the hop's reference is the aim of 100 ns.
- The diagram mirror (--only mirror, not in the default set): diagram_mirror_bench's
  mirrored runs against the runtime alone in the same process (processor time).
- The diagram's document (--only diagram, not in the default set):
  diagram_storage_bench's write and read of 5,000 components against raw
  RapidJSON parsing and writing the same text, in the same process.
- The LEDs (--only gaugery, not in the default set): gaugery_bench's panel of 16
  lit LEDs against the same fills drawn with Cairo, and four threads' values to
  one shown LED against a plain QWidget's update() (repaints per second, and
  the latency from a value to its paint, whose aim is one 60 Hz frame more);
  the 300 x 300 angular gauge repainted and rebuilt against the same drawn with Cairo; the 60 x 250 linear gauge
  and its 90 degree turn repainted against the same drawn with Cairo;
  the 584 x 14 progress bar stepped through 100 values and an 8-character
  sixteen-segment text repainted, each against the same drawn with Cairo.
- The waterfall (--only waterfall, not in the default set): graphora_bench's
  multi-channel waterfall taking 1024-value rows on three channels and
  rendering its 320 x 200 picture every 8th round, against plain Qt making the
  same picture (the rows colour-mapped into a scrolling QImage drawn scaled
  with QPainter at the same rate); rows per second.
- The label (--only formixa, not in the default set): formixa_bench's 125 x 25
  label with stretched text rendered into pixels against QPainter drawing the
  same text, font and scale into a QImage of the same size; the 200 x 200 HSV
  wheel repainted against QPainter drawing its cached pictures at half scale;
  MZHSLToRGB over a million triples against QColor::fromHslF.
- The scope (--only scope, not in the default set): scope_bench's channel fed
  1024-sample buffers by a worker while the scope repaints its 320 x 200
  picture every 33 ms, beside GNU Radio's qtgui time_sink_f (1024 points)
  fed by a repeating vector source, its widget shown at 320 x 200 and
  redrawn every 33 ms (bench/gr_time_sink.py); both run under one virtual X
  server (Xvfb, started here unless DISPLAY is set). Samples accepted per
  second.
- Naive Bayes (--only ml, not in the default set): mindrel_bench's training
  on 1347 digits and prediction of the other 450 beside OpenCV's normal Bayes
  classifier in the same process (processor time), and scikit-learn's QDA
  (Debian python3-sklearn, reg_param 1e-3, wall time) reported beside them;
  k-nearest neighbours (K 3, L1, byte samples) predicting the 450 on one thread,
  on a pool of 4 and on OpenCL (PoCL) beside scikit-learn's brute KNeighborsClassifier with one
  and all jobs (wall time) and OpenCV's KNearest; a map epoch and the
  radial-basis-function network's training and prediction reported, and its
  prediction over 10 000 neurons on OpenCL beside its one-thread pass.
- Communication (--only comm, not in the default set): linkora_bench's packet
  plus unpacket of ten fields beside a memcpy-only codec of the same layout
  (packets per second), and the COM port receiving 10^6 bytes that pyserial
  writes into a socat pty pair, beside pyserial reading the same pty with
  read(1) and read(4096) (bytes per second; linkora_bench starts socat and
  bench/serial_rate.py itself); 64 MiB from a client socket component to a
  server socket component on loopback beside iperf3's single stream (bytes
  per second), a 64-byte echo round trip through a client socket component
  to socat beside a plain POSIX client (time), and 10,000 MQTT messages
  from one client to another through mosquitto at QoS 0 and 1, the
  components' clients beside libmosquitto's (messages per second).
- Modbus (--only modbus, not in the default set): regulo_bench's libmodbus
  client reading 10 holding registers, one connection, requests one after
  another, from our TCP server (server socket, protocol, device) beside the
  same client against libmodbus's own server in that program, and our client
  (remote device access, TCP client protocol, client socket) reading the same
  from libmodbus's server beside libmodbus's client (requests per second);
  an RTU round trip on a socat pty, ours beside libmodbus's master (time;
  ours waits out its 20 ms silence), and the spread of the poll intervals at
  ReadRate 100 beside a thread sleeping to the same steps (sigma, ms).
- OPC (--only opc, not in the default set): regulo_bench's OPC DA client over
  the in-process COM against the tests' fake server: one synchronous write
  through the group object beside the fake's own write, one version 2.0
  callback of 100 items through the connection point and callback object
  beside the same values handed to the procedure directly (time), and a
  version 1.0 block of 100 items decoded beside a memcpy of it (reported).

The references are installed by `./pinlace bench` and never linked into the
product.
"""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# "--only=json" or "--only json"; the other arguments name the build folder.
ARGS, ONLY = [], None
_argv = iter(sys.argv[1:])
for a in _argv:
    if a.startswith("--only"):
        ONLY = set((a.split("=", 1)[1] if "=" in a else next(_argv, "")).split(","))
    elif not a.startswith("--"):
        ARGS.append(a)
BUILD = os.path.abspath(ARGS[0] if ARGS else os.path.join(HERE, "..", "build"))

GR_CHAIN = r"""
import sys, time
from gnuradio import gr, blocks
kind, n = sys.argv[1], int(sys.argv[2])
tb = gr.top_block()
chain = [blocks.null_source(gr.sizeof_float), blocks.head(gr.sizeof_float, n)]
for _ in range(5):
    chain.append(blocks.copy(gr.sizeof_float) if kind == "copy" else blocks.multiply_const_ff(1.5))
chain.append(blocks.null_sink(gr.sizeof_float))
for a, b in zip(chain, chain[1:]):
    tb.connect(a, b)
t = time.perf_counter()
tb.run()
print(n / (time.perf_counter() - t))
"""


def load():
    return os.getloadavg()[0]


def progress(text):
    """A line on stderr as each side starts: a round takes minutes, the table comes at the end."""
    print("compare: " + text, file=sys.stderr, flush=True)


def bench(name, filt, min_time="0.3", env=None):
    """{benchmark name: benchmark record} of one build/bin/<name> run."""
    out = subprocess.run([os.path.join(BUILD, "bin", name), "--benchmark_format=json",
                          "--benchmark_filter=" + filt, "--benchmark_min_time=" + min_time],
                         check=True, capture_output=True, text=True, env=env).stdout
    return {b["name"]: b for b in json.loads(out)["benchmarks"]}


def gnuradio(kind):
    out = subprocess.run(["/usr/bin/python3", "-c", GR_CHAIN, kind, str(100_000_000)],
                         check=True, capture_output=True, text=True).stdout
    return float(out.strip().splitlines()[-1])


# Each row: (label, unit, higher is better, aim as the largest (or smallest) allowed ratio ours / reference).
ROWS = []


def keep(best, key, value, higher):
    if key not in best or (value > best[key] if higher else value < best[key]):
        best[key] = value


def chain_round(best):
    ours = bench("filter_chain_bench", "BM_FilterChain(PassThrough|Multiply)|BM_GenChain|BM_IdealChain")
    for name, key in (("BM_FilterChainPassThrough", "pass"), ("BM_FilterChainMultiply", "mul"),
                      ("BM_FilterChainPassThroughThreaded", "pass_t"),
                      ("BM_FilterChainMultiplyThreaded", "mul_t"),
                      ("BM_FilterChainPassThroughThreadedStream", "pass_ts"),
                      ("BM_FilterChainMultiplyThreadedStream", "mul_ts"),
                      ("BM_GenChainMultiply", "gen_mul"),
                      ("BM_GenChainPassThroughThreaded", "gen_pass_t"),
                      ("BM_GenChainMultiplyThreaded", "gen_mul_t"),
                      ("BM_GenChainPassThroughThreadedStream", "gen_pass_ts"),
                      ("BM_GenChainMultiplyThreadedStream", "gen_mul_ts"),
                      ("BM_IdealChainMultiplyStream", "ideal_ts"),
                      ("BM_IdealChainMultiplyInPlaceStream", "ideal_inplace_ts")):
        rec = ours.get(name) or ours.get(name + "/real_time")
        keep(best, "ours_" + key, rec["items_per_second"] / 1e6, True)
    keep(best, "gr_copy", gnuradio("copy") / 1e6, True)
    keep(best, "gr_mul", gnuradio("mul") / 1e6, True)


def chain_rows(best):
    return [
        ("chain pass-through, one thread", best["ours_pass"], best["gr_copy"], "M samples/s", True, 4.0),
        ("chain multiply, one thread", best["ours_mul"], best["gr_mul"], "M samples/s", True, 2.5),
        ("chain pass-through, worker each", best["ours_pass_t"], best["gr_copy"], "M samples/s", True, 1.5),
        ("chain multiply, worker each", best["ours_mul_t"], best["gr_mul"], "M samples/s", True, 1.5),
        ("chain pass-through, worker each, stream", best["ours_pass_ts"], best["gr_copy"], "M samples/s", True, 1.5),
        ("chain multiply, worker each, stream", best["ours_mul_ts"], best["gr_mul"], "M samples/s", True, 1.5),
        # Fed by a generator that writes each block and hands it over, as GNU
        # Radio's null source writes each (the rows above: a source that sends
        # one block it keeps, so the first filter writes a block of its own).
        ("generator chain multiply, one thread", best["ours_gen_mul"], best["gr_mul"], "M samples/s", True, 2.5),
        ("generator chain pass-through, worker each", best["ours_gen_pass_t"], best["gr_copy"], "M samples/s", True,
         1.5),
        ("generator chain multiply, worker each", best["ours_gen_mul_t"], best["gr_mul"], "M samples/s", True, 1.5),
        ("generator chain pass-through, worker each, stream", best["ours_gen_pass_ts"], best["gr_copy"],
         "M samples/s", True, 1.5),
        ("generator chain multiply, worker each, stream", best["ours_gen_mul_ts"], best["gr_mul"], "M samples/s",
         True, 1.5),
        # The machine's own limit for a thread per filter, from the same run.
        ("bare threads, fresh blocks", best["ours_ideal_ts"], best["gr_mul"], "M samples/s", True, None),
        ("bare threads, in place", best["ours_ideal_inplace_ts"], best["gr_mul"], "M samples/s", True, None),
        ("chain multiply, worker each, stream, vs bare", best["ours_mul_ts"], best["ours_ideal_ts"],
         "M samples/s (reference: bare threads, fresh blocks)", True, None),
        ("chain pass-through, stream, vs bare", best["ours_pass_ts"], best["ours_ideal_inplace_ts"],
         "M samples/s (reference: bare threads, in place)", True, None),
    ]


def counters_round(best):
    s = bench("serialize_bench", ".")
    for name in ("BM_SerializeWrite", "BM_SerializeWriteDocument", "BM_SerializeRead", "BM_RapidJsonWriteOnly",
                 "BM_RapidJsonParseOnly"):
        keep(best, name, s[name]["per property"] * 1e9, False)
    h = bench("pinlace_bench", ".")
    for name, rec in h.items():
        keep(best, name, rec["per_hop"] * 1e9, False)
    c = bench("containers_bench", "VectorIndexedRead|ArrayListGetItem")
    for name, rec in c.items():
        keep(best, name, rec["per_item"] * 1e9, False)


def mirror_round(best):
    m = bench("diagram_mirror_bench", ".")
    for name in ("BM_Runtime", "BM_Mirrored/0", "BM_Mirrored/1"):
        keep(best, name, m[name]["cpu_time"], False)


def diagram_round(best):
    d = bench("diagram_storage_bench", "BM_RawRapidJson|BM_Storage")
    for name in ("BM_RawRapidJson", "BM_RawRapidJsonParse", "BM_StorageRoundTrip", "BM_StorageWrite", "BM_StorageRead",
                 "BM_StorageUndo/0"):
        keep(best, name, d[name]["cpu_time"], False)


def gaugery_round(best):
    g = bench("gaugery_bench", ".", "0.5")
    keep(best, "led_panel", g["BM_LedPanel"]["real_time"], False)
    keep(best, "cairo_panel", g["BM_LedPanelCairo"]["real_time"], False)
    for name, key in (("BM_LedFourSenders/iterations:1", "led"), ("BM_QWidgetFourSenders/iterations:1", "qt")):
        keep(best, key + "_repaints", g[name]["repaints_per_s"], False)
        keep(best, key + "_latency", g[name]["latency_ms"], False)
    for name in ("BM_AngularGaugeRepaint", "BM_AngularGaugeRepaintCairo", "BM_AngularGaugeRebuild",
                 "BM_AngularGaugeRebuildCairo", "BM_ProgressBarStep", "BM_ProgressBarStepCairo",
                 "BM_SegmentTextRepaint", "BM_SegmentTextRepaintCairo",
                 "BM_LinearGaugeRepaint/0", "BM_LinearGaugeRepaintCairo/0", "BM_LinearGaugeRepaint/90",
                 "BM_LinearGaugeRepaintCairo/90", "BM_AnalogClockRepaint", "BM_AnalogClockRepaintCairo",
                 "BM_SpectrumRepaint", "BM_SpectrumRepaintCairo", "BM_MatrixRepaint", "BM_MatrixRepaintPixman"):
        keep(best, name, g[name]["real_time"], False)
    for shape in range(5):
        for name in ("BM_GlassPanelRegion/%d" % shape, "BM_GlassPanelRegionQRegion/%d" % shape):
            keep(best, name, g[name]["real_time"], False)


def gaugery_rows(best):
    return [
        ("LED panel of 16, repainted", best["led_panel"], best["cairo_panel"], "us (reference: Cairo directly)",
         False, 1.5),
        ("LED repaints, four threads at 10 kHz", best["led_repaints"], best["qt_repaints"],
         "per s (reference: QWidget update())", False, 1.0),
        ("LED value to pixels", best["led_latency"], best["qt_latency"] + 1000 / 60,
         "ms (reference: QWidget's plus one frame)", False, 1.0),
        ("Angular gauge 300 x 300, repainted while its hand moves", best["BM_AngularGaugeRepaint"],
         best["BM_AngularGaugeRepaintCairo"], "us (reference: the layers and the hand with Cairo)", False, 1.5),
        ("Angular gauge 300 x 300, both layers rebuilt", best["BM_AngularGaugeRebuild"],
         best["BM_AngularGaugeRebuildCairo"], "us (reference: the face with Cairo)", False, 2.0),
        ("Progress bar 584 x 14, stepped through 100 values", best["BM_ProgressBarStep"],
         best["BM_ProgressBarStepCairo"], "us (reference: face, border, layer and textured bar with Cairo)", False,
         1.5),
        ("Sixteen-segment text of 8 characters, 250 x 80, repainted", best["BM_SegmentTextRepaint"],
         best["BM_SegmentTextRepaintCairo"], "us (reference: the segments and glows with Cairo mesh gradients)",
         False, 1.5),
        ("Linear gauge 60 x 250, repainted while its hand moves", best["BM_LinearGaugeRepaint/0"],
         best["BM_LinearGaugeRepaintCairo/0"], "us (reference: the layers and the hand with Cairo)", False, 1.5),
        ("Linear gauge 250 x 60 (turned 90), repainted while its hand moves", best["BM_LinearGaugeRepaint/90"],
         best["BM_LinearGaugeRepaintCairo/90"], "us (reference: the layers and the hand with Cairo)", False, 1.5),
        ("Analog clock 160 x 160, repainted each second, its hands animating", best["BM_AnalogClockRepaint"],
         best["BM_AnalogClockRepaintCairo"], "us (reference: the layers and the three hands with Cairo)", False, 1.5),
        ("Spectrum 450 x 280 of 64 bars with blocks and peaks, repainted", best["BM_SpectrumRepaint"],
         best["BM_SpectrumRepaintCairo"], "us (reference: the same strips filled with Cairo)", False, 1.5),
        ("Matrix 80 x 50 at 400 x 250 with reflection, repainted", best["BM_MatrixRepaint"],
         best["BM_MatrixRepaintPixman"], "us (reference: the coloured dots composited with pixman)", False, 2.0),
    ] + [
        ("Glass panel region, shape %d" % shape, best["BM_GlassPanelRegion/%d" % shape],
         # The rectangle has no region: its reference is an empty QRegion, a floor of 0.1 us.
         max(best["BM_GlassPanelRegionQRegion/%d" % shape], 0.1), "us (reference: QRegion from the same figures)",
         False, 2.0)
        for shape in range(5)
    ]


def formixa_round(best):
    f = bench("formixa_bench", ".", "0.5")
    for name in ("BM_LabelStretched", "BM_LabelQPainter", "BM_HSVWheelRepaint", "BM_HSVWheelQPainter",
                 "BM_HSLToRGB", "BM_HSLToRGBQColor"):
        keep(best, name, f[name]["real_time"], False)


def formixa_rows(best):
    return [
        ("Label 125 x 25, stretched text, repainted", best["BM_LabelStretched"], best["BM_LabelQPainter"],
         "us (reference: QPainter drawText)", False, 1.5),
        ("HSV wheel 200 x 200, repainted", best["BM_HSVWheelRepaint"], best["BM_HSVWheelQPainter"],
         "us (reference: QPainter, the cached pictures)", False, 1.5),
        ("MZHSLToRGB, 10^6 triples", best["BM_HSLToRGB"], best["BM_HSLToRGBQColor"],
         "ms (reference: QColor::fromHslF)", False, 1.0),
    ]


def waterfall_round(best):
    f = bench("graphora_bench", ".", "0.5")
    for name in ("BM_WaterfallRows", "BM_WaterfallRowsQt"):
        keep(best, name, f[name]["items_per_second"], True)


def waterfall_rows(best):
    return [
        ("Waterfall, 3 x 1024-value rows, 320 x 200 frames", best["BM_WaterfallRows"], best["BM_WaterfallRowsQt"],
         "rows/s (reference: QImage scrolled, QPainter)", True, 0.5),
    ]


def virtual_display():
    """The environment with DISPLAY on a virtual X server, and the server started here (None when DISPLAY was set)."""
    env = dict(os.environ)
    if env.get("DISPLAY"):
        return env, None
    r, w = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    env["DISPLAY"] = ":" + number.decode().strip()
    env.pop("WAYLAND_DISPLAY", None)
    return env, server


def scope_round(best):
    env, server = virtual_display()
    try:
        s = bench("scope_bench", "BM_ScopeFedWhileRepainting/", env=env)
        rec = next(r for name, r in s.items() if name.startswith("BM_ScopeFedWhileRepainting/"))
        keep(best, "scope_ours", rec["samples_per_s"] / 1e6, True)
        out = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "gr_time_sink.py"), "2"], check=True,
                             capture_output=True, text=True, env=env).stdout
        keep(best, "scope_gr", float(out.strip().splitlines()[-1]) / 1e6, True)
    finally:
        if server:
            server.terminate()
            server.wait()


def scope_rows(best):
    return [
        ("scope, 1024-sample buffers, 30 fps repaint", best["scope_ours"], best["scope_gr"],
         "M samples/s (reference: GNU Radio time_sink_f)", True, 1.0),
    ]


ML_REFERENCE = os.path.join(HERE, "..", "libraries", "mindrel", "MindrelPkg", "tests", "fixtures",
                            "mindrel_reference.py")


def ml_round(best):
    m = bench("mindrel_bench", ".")
    for name in ("BM_NaiveBayesTrain", "BM_OpenCvNormalBayesTrain", "BM_NaiveBayesPredict",
                 "BM_OpenCvNormalBayesPredict", "BM_RbfTrain", "BM_RbfPredict", "BM_MlpRPropEpoch",
                 "BM_OpenCvMlpRPropIteration"):
        keep(best, name, m[name]["cpu_time"], False)
    keep(best, "BM_SomEpoch", m["BM_SomEpoch"]["cpu_time"] / 1e3, False)
    for name in ("BM_KnnPredict/0/real_time", "BM_KnnPredict/1/real_time", "BM_KnnPredict/2/real_time",
                 "BM_OpenCvKNearestPredict/real_time", "BM_RbfPredictNeurons/0/real_time",
                 "BM_RbfPredictNeurons/1/real_time"):
        keep(best, name, m[name]["real_time"], False)
    for jobs in ("1", "-1"):
        out = subprocess.run(["/usr/bin/python3", ML_REFERENCE, "knn_timing", jobs], check=True, capture_output=True,
                             text=True).stdout.split()
        keep(best, "knn_sklearn_" + jobs, float(out[0]) * 1e3, False)
    out = subprocess.run(["/usr/bin/python3", ML_REFERENCE, "digits"], check=True, capture_output=True,
                         text=True).stdout.split()
    keep(best, "qda_fit", float(out[0]) * 1e3, False)
    keep(best, "qda_predict", float(out[1]) * 1e3, False)
    out = subprocess.run(["/usr/bin/python3", ML_REFERENCE, "mlp_timing"], check=True, capture_output=True,
                         text=True).stdout.split()
    keep(best, "mlp_sklearn_to_090", float(out[0]) * 1e3, False)


def comm_round(best):
    m = bench("linkora_bench", ".")
    for name, record in m.items():
        base = name.split("/iterations")[0].replace("/manual_time", "").replace("/min_time:1.000", "")
        if "items_per_second" in record:
            keep(best, base, record["items_per_second"], True)
        elif "bytes_per_second" in record:
            keep(best, base, record["bytes_per_second"], True)
        else:
            keep(best, base, record["real_time"], False)


def comm_rows(best):
    port = best["BM_ComPortReceive"] / 1e3
    return [
        ("packet plus unpacket, 10 fields", best["BM_PacketUnpacket10Fields"] / 1e3,
         best["BM_MemcpyCodec10Fields"] / 1e3, "k packets/s (reference: memcpy codec)", True, 0.2),
        ("COM port receive, pty", port, best["BM_PyserialReceive/1"] / 1e3,
         "kB/s (reference: pyserial read(1))", True, 1.0),
        ("COM port receive beside read(4096)", port, best["BM_PyserialReceive/4096"] / 1e3,
         "kB/s (reference: pyserial read(4096))", True, None),
        ("sockets, 64 KiB blocks on loopback", best["BM_SocketComponentsStream"] / 1e6,
         best["BM_Iperf3Stream"] / 1e6, "MB/s (reference: iperf3, one stream)", True, 0.5),
        ("64-byte echo round trip, socat", best["BM_SocketComponentEcho64"], best["BM_PosixEcho64"],
         "us (reference: POSIX send and recv)", False, 1.5),
    ] + [("MQTT publish, QoS %d, through mosquitto" % q, best["BM_MqttComponentsPublish/%d" % q] / 1e3,
          best["BM_LibmosquittoPublish/%d" % q] / 1e3, "k messages/s (reference: libmosquitto)", True, 0.5)
         for q in (0, 1) if "BM_LibmosquittoPublish/%d" % q in best]


def modbus_round(best):
    m = bench("regulo_bench", "BM_Modbus")
    for name, record in m.items():
        if "sigma_ms" in record:
            keep(best, name.split("/")[0], record["sigma_ms"], False)
        else:
            keep(best, name.split("/")[0], record["items_per_second"], True)


def modbus_rows(best):
    return [("Modbus TCP read of 10 registers", best["BM_ModbusReadOurServer"] / 1e3,
             best["BM_ModbusReadLibmodbusServer"] / 1e3, "k requests/s (reference: libmodbus's server)", True, 0.5),
            ("Modbus TCP read of 10 registers, our client", best["BM_ModbusReadOurClient"] / 1e3,
             best["BM_ModbusReadLibmodbusServer"] / 1e3, "k requests/s (reference: libmodbus's client)", True, 0.5),
            # Ours waits out PacketDetectInterval (20 ms) after each answer: reported, no aim.
            ("Modbus RTU round trip, pty at 115200", 1e3 / best["BM_ModbusRtuRoundTripOurs"],
             1e3 / best["BM_ModbusRtuRoundTripLibmodbus"], "ms (reference: libmodbus's RTU master)", False, None),
            ("Modbus poll spread at ReadRate 100 (sigma)", best["BM_ModbusPollSpreadOurs"],
             best["BM_ModbusPollSpreadSleepUntil"], "ms (reference: sleep_until; aim sigma <= 2 ms)", False, None)]


def opc_round(best):
    m = bench("regulo_bench", "BM_OPC")
    for name, record in m.items():
        keep(best, name.split("/")[0], record["real_time"], False)


def opc_rows(best):
    return [("OPC synchronous write through COM", best["BM_OPCSyncWriteThroughCOM"],
             best["BM_OPCSyncWriteDirect"], "ns (reference: the fake's group called directly)", False, 1.5),
            ("OPC 2.0 callback of 100 items", best["BM_OPCCallback100ThroughCOM"] / 1e3,
             best["BM_OPCCallback100Direct"] / 1e3, "us (reference: direct calls)", False, 1.5),
            ("OPC write through a write point", best["BM_OPCPointWriteThroughCOM"],
             best["BM_OPCSyncWriteDirect"], "ns (reference: the fake's group called directly)", False, 1.5),
            ("OPC 2.0 callback of 100 items to 100 points", best["BM_OPCPointCallback100ThroughCOM"] / 1e3,
             best["BM_OPCCallback100Direct"] / 1e3, "us (reference: direct calls)", False, 1.5),
            ("OPC 1.0 block of 100 items decoded", best["BM_OPCDecodeV1Block100"],
             best["BM_OPCMemcpyV1Block100"], "ns (reference: memcpy of it)", False, None)]


def ml_rows(best):
    return [
        ("naive Bayes training, digits", best["BM_NaiveBayesTrain"], best["BM_OpenCvNormalBayesTrain"],
         "ms (reference: OpenCV)", False, 1.5),
        ("naive Bayes prediction, 450 digits", best["BM_NaiveBayesPredict"], best["BM_OpenCvNormalBayesPredict"],
         "ms (reference: OpenCV)", False, 1.5),
        ("naive Bayes training beside QDA", best["BM_NaiveBayesTrain"], best["qda_fit"],
         "ms (reference: scikit-learn QDA)", False, None),
        ("naive Bayes prediction beside QDA", best["BM_NaiveBayesPredict"], best["qda_predict"],
         "ms (reference: scikit-learn QDA)", False, None),
        ("kNN prediction, 450 digits, one thread", best["BM_KnnPredict/0/real_time"], best["knn_sklearn_1"],
         "ms (reference: scikit-learn brute, 1 job)", False, 1.0),
        ("kNN prediction, 450 digits, pool of 4", best["BM_KnnPredict/1/real_time"], best["knn_sklearn_-1"],
         "ms (reference: scikit-learn brute, all jobs)", False, 1.0),
        ("kNN prediction, 450 digits, OpenCL (PoCL)", best["BM_KnnPredict/2/real_time"], best["knn_sklearn_1"],
         "ms (reference: scikit-learn brute, 1 job)", False, None),
        ("kNN prediction, OpenCL beside one thread", best["BM_KnnPredict/2/real_time"],
         best["BM_KnnPredict/0/real_time"], "ms (reference: our one thread)", False, None),
        ("kNN prediction, OpenCL beside a pool of 4", best["BM_KnnPredict/2/real_time"],
         best["BM_KnnPredict/1/real_time"], "ms (reference: our pool of 4)", False, None),
        ("RBF prediction, 10 000 neurons, OpenCL (PoCL)", best["BM_RbfPredictNeurons/1/real_time"],
         best["BM_RbfPredictNeurons/0/real_time"], "ms (reference: our one thread)", False, 1.0),
        ("kNN prediction beside OpenCV", best["BM_KnnPredict/0/real_time"], best["BM_OpenCvKNearestPredict/real_time"],
         "ms (reference: OpenCV KNearest, L2)", False, None),
        ("map epoch, 10 x 10, iris", best["BM_SomEpoch"], best["BM_SomEpoch"], "ms (reported)", False, None),
        ("RBF training, 1347 digits", best["BM_RbfTrain"], best["BM_RbfTrain"], "ms (reported)", False, None),
        ("RBF prediction, 450 digits", best["BM_RbfPredict"], best["BM_RbfPredict"], "ms (reported)", False, None),
        ("perceptron RProp epoch, 64-32-10 digits", best["BM_MlpRPropEpoch"], best["BM_OpenCvMlpRPropIteration"],
         "ms (reference: OpenCV ANN_MLP RPROP iteration)", False, 1.5),
        ("scikit-learn MLPClassifier to 0.90, digits", best["mlp_sklearn_to_090"], best["mlp_sklearn_to_090"],
         "ms (reported)", False, None),
    ]


def diagram_rows(best):
    raw = best["BM_RawRapidJson"]
    return [
        ("diagram round trip, 5,000 components", best["BM_StorageRoundTrip"], raw, "ms (reference: raw RapidJSON)",
         False, 10.0),
        ("diagram write", best["BM_StorageWrite"], raw, "ms (reference: raw RapidJSON)", False, None),
        ("diagram opened again", best["BM_StorageRead"], best["BM_RawRapidJsonParse"],
         "ms (reference: RapidJSON's parse)", False, 5.0),
        ("diagram undo step's load", best["BM_StorageUndo/0"], best["BM_RawRapidJsonParse"],
         "ms (reference: RapidJSON's parse)", False, 5.0),
    ]


def mirror_rows(best):
    return [
        ("diagram mirrored live", best["BM_Mirrored/0"], best["BM_Runtime"], "ms (reference: the runtime alone)",
         False, 2.0),
        ("diagram filled afterwards", best["BM_Mirrored/1"], best["BM_Runtime"], "ms (reference: the runtime alone)",
         False, 2.0),
    ]


def counters_rows(best):
    rows = [
        ("JSON write per property", best["BM_SerializeWrite"], best["BM_RapidJsonWriteOnly"], "ns", False, 4.0),
        ("JSON read per property", best["BM_SerializeRead"], best["BM_RapidJsonParseOnly"], "ns", False, 4.0),
        ("JSON write through the document", best["BM_SerializeWriteDocument"], best["BM_RapidJsonWriteOnly"], "ns",
         False, None),
    ]
    for name in sorted(k for k in best if k.startswith("BM_ChainOfTen")):
        rows.append(("one wire hop, " + name.split("/", 1)[-1], best[name], 100.0, "ns (reference: the aim)", False,
                     1.0))
    rows.append(("list indexed read per item", best["ArrayListGetItem"], best["VectorIndexedRead"],
                 "ns (reference: std::vector)", False, None))
    rows.append(("list indexed read, concrete list", best["ArrayListGetItemConcrete"], best["VectorIndexedRead"],
                 "ns (reference: std::vector)", False, None))
    return rows


def main():
    rounds = int(os.environ.get("ROUNDS", "3"))
    parts = ONLY or {"chain", "fft", "json"}
    load_start = load()
    best, prim = {}, None
    if "fft" in parts:
        import fundora_compare as fc  # noqa: E402  (numpy thread settings first)
        fc.BUILD = BUILD
    for r in range(rounds):
        step = "round %d of %d, " % (r + 1, rounds)
        if "chain" in parts:
            progress(step + "filter chains (ours, then GNU Radio's copy and multiply_const chains)")
            chain_round(best)
        if "json" in parts:
            progress(step + "JSON, wire hop and list reads (ours with their references)")
            counters_round(best)
        if "mirror" in parts:
            progress(step + "diagram mirror")
            mirror_round(best)
        if "diagram" in parts:
            progress(step + "diagram document (ours with raw RapidJSON)")
            diagram_round(best)
        if "gaugery" in parts:
            progress(step + "LEDs (ours with Cairo and a plain QWidget)")
            gaugery_round(best)
        if "formixa" in parts:
            progress(step + "the label (ours with QPainter)")
            formixa_round(best)
        if "waterfall" in parts:
            progress(step + "the waterfall (ours with plain Qt)")
            waterfall_round(best)
        if "scope" in parts:
            progress(step + "the scope (ours, then GNU Radio's time_sink_f, one virtual X server)")
            scope_round(best)
        if "ml" in parts:
            progress(step + "machine learning (ours with OpenCV, then scikit-learn)")
            ml_round(best)
        if "comm" in parts:
            progress(step + "packets, the COM port, sockets and MQTT (ours with memcpy, pyserial, iperf3, POSIX, libmosquitto)")
            comm_round(best)
        if "modbus" in parts:
            progress(step + "Modbus reads (ours with libmodbus's server)")
            modbus_round(best)
        if "opc" in parts:
            progress(step + "OPC client over the in-process COM (ours with direct calls, memcpy)")
            opc_round(best)
        if "fft" in parts:
            progress(step + "primitives and FFTs (ours, numpy, FFTW)")
            for i, times in enumerate((fc.ours(), fc.numpy_times(), fc.fftw_times())):
                prim = prim or [{}, {}, {}]
                for name, secs in times.items():
                    prim[i][name] = min(prim[i].get(name, float("inf")), secs)
    load_end = load()
    print("compare: %s, %d interleaved rounds, best of each side; load %.1f at start, %.1f at end, %d cores" %
          (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), rounds, load_start, load_end, os.cpu_count()))
    print("%-52s %12s %12s %7s %6s  %s" % ("figure", "ours", "reference", "ratio", "aim", "unit"))
    rows = []
    if "chain" in parts:
        rows += chain_rows(best)
    if "json" in parts:
        rows += counters_rows(best)
    if "mirror" in parts:
        rows += mirror_rows(best)
    if "diagram" in parts:
        rows += diagram_rows(best)
    if "gaugery" in parts:
        rows += gaugery_rows(best)
    if "formixa" in parts:
        rows += formixa_rows(best)
    if "waterfall" in parts:
        rows += waterfall_rows(best)
    if "scope" in parts:
        rows += scope_rows(best)
    if "ml" in parts:
        rows += ml_rows(best)
    if "comm" in parts:
        rows += comm_rows(best)
    if "modbus" in parts:
        rows += modbus_rows(best)
    if "opc" in parts:
        rows += opc_rows(best)
    for label, ours, ref, unit, higher, aim in rows:
        ratio = ours / ref
        miss = aim is not None and (ratio < aim if higher else ratio > aim)
        print("%-52s %12.1f %12.1f %7.2f %6s  %s%s" % (label, ours, ref, ratio, "" if aim is None else
                                                      ("%s%.1fx" % (">=" if higher else "<=", aim)), unit,
                                                      "  MISS" if miss else ""))
    if prim:
        mine, np_times, fftw = prim
        for ref_name, ref, aim in (("numpy", np_times, 1.2), ("FFTW estimate", fftw, None)):
            for name, secs in ref.items():
                a = aim
                if a is None:
                    a = 1.5 if name.startswith("BM_FFTComplex") else 2.0
                r = mine[name] / secs
                print("%-52s %12.1f %12.1f %7.2f %6s  us (%s)%s" % (name, mine[name] * 1e6, secs * 1e6, r,
                                                                 "<=%.1fx" % a, ref_name,
                                                                 "" if r <= a else "  MISS"))


if __name__ == "__main__":
    main()

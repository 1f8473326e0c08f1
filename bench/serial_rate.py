#!/usr/bin/python3
"""pyserial on one end of a socat pty pair, for linkora_bench's COM-port rows.

  serial_rate.py write DEVICE COUNT        writes COUNT bytes (in 4096-byte writes)
  serial_rate.py read DEVICE COUNT CHUNK   prints "ready" once open, reads COUNT bytes with
                                           read(CHUNK), then prints the seconds from the first
                                           byte to the last
"""
import sys
import time

import serial


def main():
    mode, device, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    port = serial.Serial(device, 115200, timeout=10)
    if mode == "write":
        block = bytes(i & 0xFF for i in range(4096))
        left = count
        while left > 0:
            left -= port.write(block[:min(left, len(block))])
        port.flush()
    else:
        chunk = int(sys.argv[4])
        print("ready", flush=True)
        first = port.read(1)
        if not first:
            sys.exit("no byte within 10 s")
        start, got = time.perf_counter(), 1
        while got < count:
            data = port.read(min(chunk, count - got))
            if not data:
                sys.exit("stalled after %d bytes" % got)
            got += len(data)
        print(time.perf_counter() - start, flush=True)
    port.close()


if __name__ == "__main__":
    main()

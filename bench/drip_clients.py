#!/usr/bin/env python3
"""Clients that drip requests into a server on 127.0.0.1: each connection
sends the start of a request and then one byte every 5 s (spread over the
5 s in 50 slices) until the hold time is over, then all close.

Usage: drip_clients.py PORT COUNT HOLD_SECONDS READY_FILE ADDRESSES [bodies]
Connection i comes from 127.0.0.(2 + i % ADDRESSES); with "bodies", every
other one drips a POST body instead of a head. READY_FILE receives the
number of connections made once all are made. Refused connections are
counted out, not retried."""
import socket
import sys
import time

port, count, hold, ready, addresses = (int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]),
                                       sys.argv[4], int(sys.argv[5]))
bodies = len(sys.argv) > 6 and sys.argv[6] == "bodies"
HEAD = b"GET /small.html HTTP/1.0\r\nX-Slow: "
BODY = b"POST /small.html HTTP/1.0\r\nContent-Length: 100000\r\n\r\n" + b"x" * 200

socks = []
for i in range(count):
    s = socket.socket()
    s.bind((f"127.0.0.{2 + i % addresses}", 0))
    s.settimeout(30)
    try:
        s.connect(("127.0.0.1", port))
        s.sendall(BODY if bodies and i % 2 == 0 else HEAD)
    except OSError:
        s.close()
        continue
    s.setblocking(False)
    socks.append(s)
with open(ready, "w") as f:
    f.write(f"{len(socks)}\n")
end = time.monotonic() + hold
slice_ = 0
while time.monotonic() < end:
    for s in socks[slice_::50]:
        try:
            s.send(b"a")
        except OSError:
            pass
    slice_ = (slice_ + 1) % 50
    time.sleep(0.1)
for s in socks:
    s.close()

#!/usr/bin/env python3
"""Password guesses against a protected file of a server on 127.0.0.1 from
ADDRESSES loopback addresses, each of its own /24 (127.a.b.1), for at most
SECONDS with THREADS requests in flight. Every 50th request carries the
right password: how many of those are let in estimates the share of guesses
the server compares, and with the request rate, the compared guesses per
second.

With "paused" (and THREADS unused), each address first spends its free
failures, then opens 16 connections with wrong guesses at once and holds
them for SECONDS, so that their refusals wait out a pause together; the
line "paused" is printed when they are all open.

Usage: password_guessing.py PORT ADDRESSES SECONDS THREADS [paused]"""
import base64
import concurrent.futures
import socket
import sys
import threading
import time

port, addresses, seconds, threads = (int(a) for a in sys.argv[1:5])
RIGHT = base64.b64encode(b"anna:geheim").decode()
end = time.monotonic() + seconds
counter = iter(range(10**9))
lock = threading.Lock()
stats = {"requests": 0, "probes": 0, "let_in": 0}
statuses = {}


def one(n):
    # Probes come from the guessing addresses, spread over all of them.
    a = (n * 2654435761 % 2**32) % addresses
    address = f"127.{1 + a // 256}.{a % 256}.1"
    probe = n % 50 == 49
    user = RIGHT if probe else base64.b64encode(f"anna:guess{n}".encode()).decode()
    s = socket.socket()
    s.settimeout(10)
    try:
        s.bind((address, 0))
        s.connect(("127.0.0.1", port))
        s.sendall(f"GET /private/s.txt HTTP/1.0\r\nAuthorization: Basic {user}\r\n\r\n".encode())
        status = s.recv(64).split(b" ")[1]
    except (OSError, IndexError):
        return
    finally:
        s.close()
    with lock:
        stats["requests"] += 1
        statuses[status] = statuses.get(status, 0) + 1
        if status not in (b"200", b"401"):
            return
        if probe:
            stats["probes"] += 1
            stats["let_in"] += status == b"200"


def worker():
    while time.monotonic() < end:
        with lock:
            n = next(counter)
        one(n)


def paused():
    wrong = base64.b64encode(b"anna:wrong").decode()
    request = f"GET /private/s.txt HTTP/1.0\r\nAuthorization: Basic {wrong}\r\n\r\n".encode()

    def connect(n):
        s = socket.socket()
        s.bind((f"127.{1 + n // 256}.{n % 256}.1", 0))
        s.connect(("127.0.0.1", port))
        s.sendall(request)
        return s

    for n in range(addresses):
        for _ in range(10):
            s = connect(n)
            s.recv(64)
            s.close()
    held = [connect(n) for n in range(addresses) for _ in range(16)]
    print("paused", flush=True)
    time.sleep(seconds)
    for s in held:
        s.close()


if len(sys.argv) > 5 and sys.argv[5] == "paused":
    paused()
    sys.exit(0)

started = time.monotonic()
with concurrent.futures.ThreadPoolExecutor(threads) as pool:
    for _ in range(threads):
        pool.submit(worker)
took = time.monotonic() - started
share = stats["let_in"] / max(stats["probes"], 1)
print(f"{stats['requests']} requests in {took:.0f} s ({stats['requests'] / took:.0f}/s); "
      f"right password let in {stats['let_in']} of {stats['probes']} times; "
      f"compared guesses about {share * stats['requests'] / took:.0f}/s; answers "
      + ", ".join(f"{k.decode()}: {v}" for k, v in sorted(statuses.items())))

#!/usr/bin/env python3
"""Loads for the work that runs outside the handler lock, against a running
palvex on loopback. Bounded in time and count.

  storm PORT SECONDS PHOTOS...   thumbnails (?tn=160) of the photos, each
      photo once (so nothing comes from the cache), by 1 and by 4 clients,
      while a prober fetches /small.bin (1 KiB) every 50 ms; thumbnails per
      second and the prober's p50/p99 beside the calm figures; then the first
      and the second request for one and the same thumbnail (/same.jpg).
  folder PORT PID FOLDER ENTRIES  the cold listing of a large folder while a
      prober fetches /small.bin every 5 ms: scan time, the prober's worst
      latency meanwhile, memory per entry (resident memory of PID before and
      after), the page time for ?first=ENTRIES/2.
"""
import multiprocessing
import socket
import sys
import threading
import time

HOST = "127.0.0.1"


def get(port, target, timeout=60):
    """One GET; returns (seconds, status line, body length)."""
    start = time.perf_counter()
    s = socket.create_connection((HOST, port), timeout=timeout)
    try:
        s.sendall(b"GET " + target.encode() + b" HTTP/1.0\r\n\r\n")
        data = b""
        while True:
            chunk = s.recv(1 << 16)
            if not chunk:
                break
            data += chunk
    finally:
        s.close()
    head, _, body = data.partition(b"\r\n\r\n")
    return time.perf_counter() - start, head.split(b"\r\n")[0].decode(), len(body)


def percentile(values, p):
    values = sorted(values)
    if not values:
        return float("nan")
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


class Prober:
    """Fetches the small file every interval seconds until stopped, in a
    process of its own: a thread beside the load's client threads would wait
    for the interpreter lock whenever a client thread holding it lost its
    core, and report that wait as the server's latency."""

    def __init__(self, port, interval):
        self.port, self.interval = port, interval
        self.halt = multiprocessing.Event()
        self.results, sender = multiprocessing.Pipe(duplex=False)
        self.process = multiprocessing.Process(target=self._run, args=(sender,), daemon=True)

    def start(self):
        self.process.start()

    def _run(self, sender):
        times = []
        while not self.halt.is_set():
            seconds, status, _ = get(self.port, "/small.bin")
            if "200" not in status:
                raise SystemExit("prober: " + status)
            times.append(seconds * 1000)
            self.halt.wait(self.interval)
        sender.send(times)

    def stop(self):
        self.halt.set()
        times = self.results.recv()
        self.process.join()
        return times


def describe(times):
    return "p50 %.2f ms, p99 %.2f ms, max %.2f ms (%d probes)" % (
        percentile(times, 50), percentile(times, 99), max(times), len(times))


def storm_phase(port, seconds, photos, clients):
    """clients fetch thumbnails for the given seconds; returns thumbs/s and probes."""
    prober = Prober(port, 0.05)
    prober.start()
    done = []
    lock = threading.Lock()
    deadline = time.monotonic() + seconds

    def client():
        while time.monotonic() < deadline:
            with lock:
                if not photos:
                    raise SystemExit("too few photos for the time")
                photo = photos.pop()
            _, status, length = get(port, "/%s?tn=160" % photo)
            if "200" not in status or length == 0:
                raise SystemExit("thumbnail: " + status)
            with lock:
                done.append(photo)

    threads = [threading.Thread(target=client) for _ in range(clients)]
    start = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.monotonic() - start
    return len(done) / elapsed, prober.stop()


def storm(port, seconds, photos):
    photos = list(photos)
    prober = Prober(port, 0.05)
    prober.start()
    time.sleep(min(seconds, 3))
    print("calm:        small file " + describe(prober.stop()))
    rates = {}
    for clients in (1, 4):
        rate, probes = storm_phase(port, seconds, photos, clients)
        rates[clients] = rate
        print("%d client%s:   %.1f thumbnails/s, small file %s" % (
            clients, " " if clients == 1 else "s", rate, describe(probes)))
    print("4 clients / 1 client: %.2f" % (rates[4] / rates[1]))
    first, _, _ = get(port, "/same.jpg?tn=160")
    second, _, _ = get(port, "/same.jpg?tn=160")
    print("same thumbnail: first %.1f ms, second %.2f ms, %.0f times faster" % (
        first * 1000, second * 1000, first / second))


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def folder(port, pid, name, entries):
    before = resident_kib(pid)
    prober = Prober(port, 0.005)
    prober.start()
    time.sleep(0.3)
    seconds, status, length = get(port, "/%s/?fpp=1000" % name, timeout=600)
    time.sleep(0.1)
    probes = prober.stop()
    after = resident_kib(pid)
    print("cold listing: %.0f ms (%s, %d bytes)" % (seconds * 1000, status, length))
    print("small file during it: " + describe(probes))
    print("memory: %.1f MiB more, %.0f bytes per entry" % (
        (after - before) / 1024.0, (after - before) * 1024.0 / entries))
    times = []
    for _ in range(9):
        seconds, status, length = get(port, "/%s/?first=%d" % (name, entries // 2))
        times.append(seconds * 1000)
    print("page ?first=%d: median %.2f ms (%s, %d bytes)" % (
        entries // 2, percentile(times, 50), status, length))


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "storm":
        storm(int(sys.argv[2]), float(sys.argv[3]), sys.argv[4:])
    elif len(sys.argv) == 6 and sys.argv[1] == "folder":
        folder(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5]))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()

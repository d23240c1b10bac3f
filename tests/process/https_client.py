"""Byte-level checks of the HTTPS port with Python's ssl module; used by
headless_https.sh. Usage: https_client.py CHECK CAFILE HTTP_PORT HTTPS_PORT
Prints one line per failed expectation and exits 1 when there was any."""
import os
import socket
import ssl
import sys
import time

failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, expected {want!r}")


def context(cafile):
    ctx = ssl.create_default_context(cafile=cafile)
    ctx.check_hostname = True
    return ctx


def send_and_read(s, request):
    s.sendall(request)
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            return data
        data += chunk


def exchange_tls(ctx, port, request, host="localhost", source="127.0.0.1"):
    with socket.create_connection(("127.0.0.1", port), timeout=10,
                                  source_address=(source, 0)) as raw:
        with ctx.wrap_socket(raw, server_hostname=host) as s:
            return send_and_read(s, request)


def exchange_plain(port, request):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        return send_and_read(s, request)


def split(answer):
    head, _, body = answer.partition(b"\r\n\r\n")
    return head.split(b"\r\n"), body


def header(lines, name):
    for line in lines[1:]:
        key, _, value = line.partition(b": ")
        if key.lower() == name.lower().encode():
            return value
    return None


def answers(cafile, http_port, https_port):
    ctx = context(cafile)
    big = open(sys.argv[5], "rb").read()
    # A range: exactly the bytes asked for.
    lines, body = split(exchange_tls(ctx, https_port,
                                     b"GET /big.bin HTTP/1.0\r\nRange: bytes=1000-1999\r\n\r\n"))
    expect("range status", lines[0], b"HTTP/1.0 206 Partial Content")
    expect("range body", body, big[1000:2000])
    # The whole file, byte for byte, through many records.
    lines, body = split(exchange_tls(ctx, https_port, b"GET /big.bin HTTP/1.0\r\n\r\n"))
    expect("whole length", header(lines, "Content-Length"), str(len(big)).encode())
    expect("whole body", body == big, True)
    # Not modified: the date the file was sent with.
    modified = header(lines, "Last-Modified")
    lines, body = split(exchange_tls(
        ctx, https_port, b"GET /big.bin HTTP/1.0\r\nIf-Modified-Since: " + modified + b"\r\n\r\n"))
    expect("304 status", lines[0], b"HTTP/1.0 304 Not modified")
    expect("304 body", body, b" ")
    # The challenge over TLS, and the answer to the right password.
    lines, _ = split(exchange_tls(ctx, https_port, b"GET /geheim/s.txt HTTP/1.0\r\n\r\n"))
    expect("401 over TLS", lines[0], b"HTTP/1.0 401 Authorization Required")
    expect("401 realm", header(lines, "WWW-Authenticate"), b'Basic realm="Login0"')
    lines, body = split(exchange_tls(
        ctx, https_port, b"GET /geheim/s.txt HTTP/1.0\r\nAuthorization: Basic YW5uYTpwdw==\r\n\r\n"))
    expect("password over TLS", (lines[0], body), (b"HTTP/1.0 200 Ok", b"secret\n"))


def plain_port(cafile, http_port, https_port):
    # Protected: sent to HTTPS, never challenged, even with the right password.
    for request, location in [
        (b"GET /geheim/s.txt?x=1 HTTP/1.0\r\nHost: myhost:%d\r\n\r\n" % http_port,
         b"https://myhost:%d/geheim/s.txt?x=1" % https_port),
        (b"GET /geheim/ HTTP/1.0\r\nAuthorization: Basic YW5uYTpwdw==\r\n\r\n",
         b"https://127.0.0.1:%d/geheim/" % https_port),
        (b"GET /geheim/s.txt HTTP/1.0\r\nHost: [::1]:80\r\n\r\n",
         b"https://[::1]:%d/geheim/s.txt" % https_port),
        (b"GET /geheim/s.txt HTTP/1.0\r\nHost: a\"b\r\n\r\n",
         b"https://127.0.0.1:%d/geheim/s.txt" % https_port),
    ]:
        answer = exchange_plain(http_port, request)
        lines, body = split(answer)
        expect("redirect status", lines[0], b"HTTP/1.0 307 Temporary Redirect")
        expect("redirect target", header(lines, "Location"), location)
        expect("no challenge", header(lines, "WWW-Authenticate"), None)
        expect("no secret", b"secret" in answer, False)
    # Everything else stays as it was.
    lines, body = split(exchange_plain(http_port, b"GET /a.txt HTTP/1.0\r\n\r\n"))
    expect("plain file", (lines[0], body), (b"HTTP/1.0 200 Ok", b"hello\n"))


def faults(cafile, http_port, https_port):
    # Plain HTTP to the TLS port: a short 400 that names https.
    lines, body = split(exchange_plain(https_port, b"GET / HTTP/1.0\r\n\r\n"))
    expect("plain on TLS port", lines[0], b"HTTP/1.0 400 Bad Request")
    expect("names https", b"https://" in body, True)
    # A TLS hello to the plain port: closed at once, without a byte.
    hello = ssl.MemoryBIO(), ssl.MemoryBIO()
    client = ssl.create_default_context().wrap_bio(*hello, server_hostname="localhost")
    try:
        client.do_handshake()
    except ssl.SSLWantReadError:
        pass
    start = time.monotonic()
    expect("hello on plain port", exchange_plain(http_port, hello[1].read()), b"")
    expect("closed at once", time.monotonic() - start < 5, True)
    # Garbage after a good handshake closes that connection only.
    with socket.create_connection(("127.0.0.1", https_port), timeout=10) as raw:
        s = context(cafile).wrap_socket(raw, server_hostname="localhost")
        os.write(s.fileno(), b"\x17\x03\x03\x00\x20" + b"\x00" * 32)
        try:
            expect("broken record", s.recv(100), b"")
        except (ssl.SSLError, ConnectionResetError):
            pass
    lines, _ = split(exchange_tls(context(cafile), https_port, b"GET /a.txt HTTP/1.0\r\n\r\n"))
    expect("served after broken record", lines[0], b"HTTP/1.0 200 Ok")


def stalled(cafile, http_port, https_port):
    # Half-open handshakes from one address are held within that address's
    # cap of waiting heads (beyond it closed at once) and dropped at the
    # handshake deadline; other addresses are served meanwhile.
    held = []
    for _ in range(200):
        s = socket.create_connection(("127.0.0.1", https_port), timeout=20)
        s.sendall(b"\x16\x03\x01\x00\xff\x01")  # a hello that never ends
        held.append(s)
    lines, _ = split(exchange_tls(context(cafile), https_port, b"GET /a.txt HTTP/1.0\r\n\r\n",
                                  source="127.0.0.2"))
    expect("served beside half-open handshakes", lines[0], b"HTTP/1.0 200 Ok")
    start = time.monotonic()
    for s in held:
        try:
            expect("stalled handshake", s.recv(100), b"")
        except ConnectionResetError:
            pass  # refused beyond the cap
        except socket.timeout as error:
            failures.append(f"stalled handshake: {error!r}")
            break
    elapsed = time.monotonic() - start
    expect("dropped by the deadline", elapsed < 15, True)
    for s in held:
        s.close()


def fingerprint(cafile, http_port, https_port):
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    with socket.create_connection(("127.0.0.1", https_port), timeout=10) as raw:
        with ctx.wrap_socket(raw) as s:
            import hashlib
            digest = hashlib.sha256(s.getpeercert(binary_form=True)).hexdigest().upper()
            print(":".join(digest[i:i + 2] for i in range(0, len(digest), 2)))


CHECKS = {"answers": answers, "plain": plain_port, "faults": faults, "stalled": stalled,
          "fingerprint": fingerprint}

if __name__ == "__main__":
    CHECKS[sys.argv[1]](sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    for line in failures:
        print("FAIL:", line)
    sys.exit(1 if failures else 0)

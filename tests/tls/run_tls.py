#!/usr/bin/env python3
"""The TLS suite: certificates made at run time, TLS servers on 127.0.0.1,
and one run of the tls_probe program per case.

    run_tls.py --probe PATH [--runner PROGRAM]

--runner runs the probe (wine for the Windows build). Each server runs on
its own thread with Python's ssl module over memory BIOs, so what goes on
the wire (close_notify or not, a reset, a stall) is exactly as the case
asks. Exit status 0 when every case passes.
"""

import argparse
import datetime
import ipaddress
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

from test_certs import make_certificates

# A probe that has not ended after this long is counted as hanging; every
# case ends within a few seconds when the limits hold.
WATCHDOG_SECONDS = 60

REQUEST = (b"GET /search/sss?query=bike&format=rss HTTP/1.0\r\n"
           b"Host: sfbay.craigslist.org\r\n"
           b"User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT)\r\n"
           b"Accept-Language: en-us\r\n\r\n")
RESPONSE = (b"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
            b"<rdf:RDF>" + b"x" * 5000 + b"</rdf:RDF>")
BIG_RESPONSE = b"HTTP/1.0 200 OK\r\n\r\n" + bytes(
    (i * 7 + i // 251) % 256 for i in range(300000))


# --------------------------------------------------------------------- servers

class Server:
    """One TLS (or plain) server on 127.0.0.1; serves connections one at a
    time with `mode` until stopped. Records the requests and server names
    it saw."""

    def __init__(self, mode, chain=None, key=None, response=RESPONSE):
        self.mode = mode
        self.response = response
        self.requests = []
        self.server_names = []
        self.context = None
        if chain is not None:
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            # A ".keyed.pem" file holds its own key after the certificates,
            # which may be one that the server's own library would refuse.
            keyed = chain.endswith(".keyed.pem")
            if keyed:
                self.context.set_ciphers("DEFAULT:@SECLEVEL=0")
            self.context.load_cert_chain(chain, None if keyed else key)
            self.context.sni_callback = self._sni
            # "tls13-" before a mode: a server that speaks TLS 1.3 only.
            if mode.startswith("tls13-"):
                self.context.minimum_version = ssl.TLSVersion.TLSv1_3
                self.mode = mode[len("tls13-"):]
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        # accept() is not woken by close() from another thread: it looks
        # at `stopping` between short waits.
        self.listener.settimeout(0.1)
        self.port = self.listener.getsockname()[1]
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _sni(self, _obj, name, _context):
        self.server_names.append(name)

    def stop(self):
        self.stopping = True
        self.thread.join(30)
        self.listener.close()

    def _serve(self):
        while not self.stopping:
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            conn.settimeout(20)
            try:
                self._handle(conn)
            except (OSError, ssl.SSLError):
                pass
            finally:
                conn.close()

    # -- the wire

    def _drain_until_closed(self, conn):
        """Drops what the client sends until it closes (or 20 s pass)."""
        try:
            while conn.recv(65536):
                pass
        except OSError:
            pass

    def _handle(self, conn):
        if self.mode == "plain-http":
            conn.recv(65536)
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nplain\r\n")
            conn.shutdown(socket.SHUT_WR)
            self._drain_until_closed(conn)
            return
        if self.mode.startswith("tcp-"):
            # The probe's byte: its connect has returned, so a reset from
            # here cannot make the connect itself fail.
            conn.recv(1)
            conn.sendall(TCP_BYTES)
            if self.mode == "tcp-reset":
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                return
            if self.mode == "tcp-close":
                conn.shutdown(socket.SHUT_WR)
            self._drain_until_closed(conn)
            return
        if self.mode == "stall-handshake":
            # The ClientHello is read; nothing ever answers it.
            conn.recv(65536)
            self._drain_until_closed(conn)
            return
        if self.mode == "trickle-handshake":
            # A handshake record that announces 16 KB and comes one byte at
            # a time, each well within the client's wait limit.
            conn.recv(65536)
            conn.sendall(b"\x16\x03\x03\x40\x00")
            conn.settimeout(0.1)
            while not self.stopping:
                try:
                    if conn.recv(65536) == b"":
                        return
                except socket.timeout:
                    pass
                conn.sendall(b"\x02")
            return

        incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = self.context.wrap_bio(incoming, outgoing, server_side=True)

        def flush():
            data = outgoing.read()
            if data:
                conn.sendall(data)

        def pump(operation):
            while True:
                try:
                    result = operation()
                    flush()
                    return result
                except ssl.SSLWantReadError:
                    flush()
                    data = conn.recv(65536)
                    if not data:
                        raise OSError("client closed")
                    incoming.write(data)
                except ssl.SSLError:
                    flush()  # the alert
                    raise

        pump(tls.do_handshake)
        request = b""
        while b"\r\n\r\n" not in request:
            piece = pump(lambda: tls.read(65536))
            if not piece:  # close_notify before a whole request
                return
            request += piece
        self.requests.append(request)
        if self.mode == "silent":
            self._drain_until_closed(conn)
            return
        tls.write(self.response)
        flush()
        if self.mode == "close-notify":
            try:
                tls.unwrap()
            except ssl.SSLWantReadError:
                pass
            flush()
            conn.shutdown(socket.SHUT_WR)
            self._drain_until_closed(conn)
        elif self.mode == "cut":
            conn.shutdown(socket.SHUT_WR)
            self._drain_until_closed(conn)
        elif self.mode == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            raise ValueError(self.mode)


# ----------------------------------------------------------------------- cases

# name, server cert, server mode, host name checked, CA file (key into the
# CA paths or None), timeout ms, deadline ms (or None), expected lines,
# expected response (or None).
CASES = [
    ("good certificate, clean close", "good", "close-notify", "localhost", "ca", 5500, None,
     ["open", "end closed"], RESPONSE),
    ("wildcard name", "good", "close-notify", "sfbay.craigslist.org", "ca", 5500, 120000,
     ["open", "end closed"], RESPONSE),
    ("CA file with two certificates", "good", "close-notify", "localhost", "bundle", 5500, None,
     ["open", "end closed"], RESPONSE),
    # One process, other anchors each time: what one connection trusted
    # carries over to no other.
    ("anchors of earlier connections", "good", "close-notify", "localhost", "-+ca+-", 5500,
     None, ["earlier not-open untrusted", "earlier open", "not-open untrusted"], None),
    ("no anchors, then the test CA", "good", "close-notify", "localhost", "-+bundle+ca", 5500,
     None, ["earlier not-open untrusted", "earlier open", "open", "end closed"], RESPONSE),
    ("large response", "good", "close-notify", "localhost", "ca", 5500, None,
     ["open", "end closed"], BIG_RESPONSE),
    ("cut without close_notify", "good", "cut", "localhost", "ca", 5500, None,
     ["open", "end failed"], RESPONSE),
    ("reset after the response", "good", "reset", "localhost", "ca", 5500, None,
     ["open", "end failed"], None),
    ("silent after the request", "good", "silent", "localhost", "ca", 500, None,
     ["open", "end timed-out"], b""),
    # Why a connection is refused: one kind for each fault.
    ("wildcard covers one label only", "good", "close-notify", "a.sfbay.craigslist.org", "ca",
     5500, None, ["not-open other-host"], None),
    ("test CA not given", "good", "close-notify", "localhost", None, 5500, None,
     ["not-open untrusted"], None),
    ("self-signed", "self-signed", "close-notify", "localhost", "ca", 5500, None,
     ["not-open untrusted"], None),
    ("another host", "other-host", "close-notify", "localhost", "ca", 5500, None,
     ["not-open other-host"], None),
    ("expired", "expired", "close-notify", "localhost", "ca", 5500, None,
     ["not-open expired"], None),
    ("not yet valid", "not-yet-valid", "close-notify", "localhost", "ca", 5500, None,
     ["not-open expired"], None),
    ("unknown CA", "unknown-ca", "close-notify", "localhost", "ca", 5500, None,
     ["not-open untrusted"], None),
    # Several faults at once: untrusted, then expired, then another host.
    ("self-signed and expired", "self-signed-expired", "close-notify", "localhost", "ca", 5500,
     None, ["not-open untrusted"], None),
    ("unknown CA and another host", "unknown-ca-other-host", "close-notify", "localhost", "ca",
     5500, None, ["not-open untrusted"], None),
    ("expired and another host", "expired-other-host", "close-notify", "localhost", "ca", 5500,
     None, ["not-open expired"], None),
    ("stall inside the handshake", None, "stall-handshake", "localhost", "ca", 500, None,
     ["not-open handshake"], None),
    ("trickle inside the handshake", None, "trickle-handshake", "localhost", "ca", 1000, 2000,
     ["not-open handshake"], None),
    ("plain http server", None, "plain-http", "localhost", "ca", 5500, None,
     ["not-open handshake"], None),
    # IP addresses: checked against the IP addresses among the alternative
    # names, never sent as the server name.
    ("IPv4 address in the certificate", "ip", "close-notify", "127.0.0.1", "ca", 5500, None,
     ["open", "end closed"], RESPONSE),
    ("IPv6 address in the certificate", "ip", "close-notify", "::1", "ca", 5500, None,
     ["open", "end closed"], RESPONSE),
    ("IPv4 address, cert for localhost", "good", "close-notify", "127.0.0.1", "ca",
     5500, None, ["not-open other-host"], None),
    ("IPv6 address, cert for localhost", "good", "close-notify", "::1", "ca", 5500,
     None, ["not-open other-host"], None),
    ("another IPv4 address", "ip", "close-notify", "127.0.0.2", "ca", 5500, None,
     ["not-open other-host"], None),
    ("IPv4 address as common name only", "cn-only-ip", "close-notify", "127.0.0.1", "ca",
     5500, None, ["not-open other-host"], None),
    # A name must be among the alternative names: the common name counts
    # for nothing.
    ("name as common name only", "cn-only", "close-notify", "localhost", "ca", 5500, None,
     ["not-open other-host"], None),
    ("name as common name, IP addresses", "ip", "close-notify", "localhost", "ca", 5500, None,
     ["not-open other-host"], None),
    ("name as common name, another name", "cn-localhost-san-other", "close-notify",
     "localhost", "ca", 5500, None, ["not-open other-host"], None),
    # A root with the CA's name and serial number but another key is not
    # the CA.
    ("forged root, same issuer and serial", "forged-root", "close-notify", "localhost", "ca",
     5500, None, ["not-open untrusted"], None),
    ("TLS 1.3 only", "good", "tls13-close-notify", "localhost", "ca", 5500, None,
     ["open", "end closed"], RESPONSE),
    ("TLS 1.3 only, large response", "good", "tls13-close-notify", "localhost", "ca", 5500, None,
     ["open", "end closed"], BIG_RESPONSE),
    ("TLS 1.3 only, cut", "good", "tls13-cut", "localhost", "ca", 5500, None,
     ["open", "end failed"], RESPONSE),
    ("1024-bit RSA key", "weak-key", "close-notify", "localhost", "ca", 5500, None,
     ["not-open untrusted"], None),
    ("chain of 160 KB", "big-chain", "close-notify", "localhost", "ca", 5500, None,
     ["not-open handshake"], None),
]


def expected_server_name(name):
    """The server name (SNI) a client must send for `name`: none for an IP
    address (RFC 6066)."""
    try:
        ipaddress.ip_address(name)
        return None
    except ValueError:
        return name

# Plain TCP: how the receive loop of TcpReceive ended. Server mode,
# timeout ms, expected lines (None: the byte count is not checked, as a
# reset may drop bytes not yet read).
TCP_BYTES = b"0123456789" * 1000
TCP_CASES = [
    ("tcp-close", 5500, ["bytes %d" % len(TCP_BYTES), "end closed"]),
    ("tcp-hold", 300, ["bytes %d" % len(TCP_BYTES), "end timed-out"]),
    ("tcp-reset", 5500, [None, "end failed"]),
]

LOAD_CASES = [
    ("ca", "anchors 1"),
    ("bundle", "anchors 2"),
    ("ca-then-damaged", "none"),
    ("ca-unended", "none"),
    ("not-pem", "none"),
    ("empty", "none"),
    ("key-only", "none"),
    ("missing", "none"),
]


def run_probe(runner, args):
    command = runner + args
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=WATCHDOG_SECONDS)
    except subprocess.TimeoutExpired:
        return None, b"", b"probe did not end"
    return done.returncode, done.stdout, done.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--runner", default="")
    options = parser.parse_args()
    runner = [options.runner] if options.runner else []
    runner.append(options.probe)

    failures = []
    with tempfile.TemporaryDirectory(prefix="trawlfeed-tls-") as folder:
        now = datetime.datetime.now(datetime.timezone.utc)
        chains, key, ca_paths = make_certificates(
            folder, now - datetime.timedelta(days=1), now + datetime.timedelta(days=3650),
            now - datetime.timedelta(days=800), now - datetime.timedelta(days=400))
        ca_paths["missing"] = os.path.join(folder, "missing.pem")
        request_path = os.path.join(folder, "request.bin")
        with open(request_path, "wb") as f:
            f.write(REQUEST)

        for ca_name, expected in LOAD_CASES:
            status, out, err = run_probe(runner, ["load", ca_paths[ca_name]])
            lines = out.decode("latin-1").split()
            got = " ".join(lines)
            if status != 0 or got != expected:
                failures.append("load %s: status %s, got %r, want %r %s" %
                                (ca_name, status, got, expected, err[-500:]))

        for mode, timeout_ms, expected in TCP_CASES:
            server = Server(mode)
            status, out, err = run_probe(runner, ["tcp", "localhost", str(server.port),
                                                  str(timeout_ms)])
            server.stop()
            lines = [line.strip() for line in out.decode("latin-1").splitlines()]
            if expected[0] is None and len(lines) == 2:
                lines[0] = None
            ok = status == 0 and lines == expected
            if (not ok and mode == "tcp-reset" and "wine" in options.runner and
                    lines == [None, "end closed"]):
                # Wine 8 hides a reset: recv gives 0 and SO_ERROR holds
                # nothing, so there is nothing to tell it by.
                print("%-34s %s" % (mode, "seen as closed (known Wine limit)"))
                continue
            if not ok:
                failures.append("%s: status %s, printed %r, want %r" %
                                (mode, status, lines, expected))
            print("%-34s %s" % (mode, "ok" if ok else "FAILED"), flush=True)

        for (title, cert, mode, name, ca_name, timeout_ms, deadline_ms, expected_lines,
             expected_response) in CASES:
            response = BIG_RESPONSE if expected_response is BIG_RESPONSE else RESPONSE
            server = Server(mode, chains.get(cert), key, response)
            out_path = os.path.join(folder, "out.bin")
            if os.path.exists(out_path):
                os.remove(out_path)
            ca_arg = "-"
            if ca_name:
                ca_arg = "+".join(ca_paths.get(part, part) for part in ca_name.split("+"))
            args = ["connect", "localhost", str(server.port), name, ca_arg, str(timeout_ms),
                    str(deadline_ms) if deadline_ms else "-", request_path, out_path]
            status, out, err = run_probe(runner, args)
            server.stop()
            lines = [line.strip() for line in out.decode("latin-1").splitlines() if line.strip()]
            problems = []
            if status != 0:
                problems.append("status %s (%s)" % (status, err.decode("latin-1")[-500:]))
            if lines != expected_lines:
                problems.append("printed %r, want %r" % (lines, expected_lines))
            if expected_lines[-2:-1] == ["open"] and server.requests != [REQUEST]:
                problems.append("server got %r" % server.requests)
            # Every ClientHello, also of a connection refused later.
            if server.context is not None and set(server.server_names) != {
                    expected_server_name(name)}:
                problems.append("server names %r" % server.server_names)
            if expected_response is not None and status == 0:
                got = b""
                if os.path.exists(out_path):
                    with open(out_path, "rb") as f:
                        got = f.read()
                if got != expected_response:
                    problems.append("response of %d bytes, want %d" %
                                    (len(got), len(expected_response)))
            if (problems and mode.startswith("tls13-") and "wine" in options.runner and
                    lines == ["not-open handshake"] and server.requests == []):
                # Wine 8's Schannel offers TLS 1.2 at most: its secur32
                # enables no later version, whatever a program asks.
                print("%-34s %s" % (title, "refused (known Wine limit: no TLS 1.3)"))
                continue
            if problems:
                failures.append("%s: %s" % (title, "; ".join(problems)))
            print("%-34s %s" % (title, "FAILED" if problems else "ok"), flush=True)

    for failure in failures:
        print("FAIL " + failure)
    total = len(CASES) + len(LOAD_CASES) + len(TCP_CASES)
    print("%d of %d cases passed" % (total - len(failures), total))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

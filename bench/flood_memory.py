#!/usr/bin/env python3
"""Peak memory of a whole run that reads one hostile feed of about 31 MiB:
millions of empty titles, or of empty items, in each layout. Each feed is
served by a local server, the program reads it in a process of its own,
and its peak resident size (ru_maxrss) is printed beside the feed's size.

    flood_memory.py PROGRAM
"""

import os
import resource
import socket
import subprocess
import sys
import tempfile
import threading

SIZE = 31 << 20
HEAD = b"HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n"


def Flood(head, unit, tail):
    return HEAD + head + unit * ((SIZE - len(head) - len(tail)) // len(unit)) + tail


FEEDS = [
    ("4.6 million \"<title>\", no item end",
     Flood(b"<rdf:RDF><channel></channel>", b"<title>", b"</rdf:RDF>")),
    ("4.6 million \"<title>\", one \"</item>\" at the end",
     Flood(b"<rdf:RDF><channel></channel>", b"<title>", b"</item></rdf:RDF>")),
    ("1.1 million empty items of the service's layout",
     Flood(b"<rdf:RDF><channel></channel>", b"<item><title></title></item>", b"</rdf:RDF>")),
    ("4.6 million empty RSS 2.0 items \"<item/>\"",
     Flood(b"<rss><channel>", b"<item/>", b"</channel></rss>")),
    ("2 million empty Atom entries \"<entry></entry>\"",
     Flood(b"<feed>", b"<entry></entry>", b"</feed>")),
]


def Serve(listener, document):
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        with connection:
            request = b""
            while b"\r\n\r\n" not in request:
                piece = connection.recv(65536)
                if not piece:
                    break
                request += piece
            connection.sendall(document)


def PeakKiB(program, document):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    threading.Thread(target=Serve, args=(listener, document), daemon=True).start()
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "clcities.txt"), "wb") as f:
            f.write(b"sfbay\r\n")
        with open(os.path.join(folder, "clsearch.txt"), "wb") as f:
            f.write(b"sss, bike\r\n")
        # A viewer that opens nothing.
        opener = os.path.join(folder, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(opener, 0o755)
        env = dict(os.environ, PATH=folder + os.pathsep + os.environ.get("PATH", ""),
                   TRAWLFEED_CONNECT_TO="127.0.0.1:%d" % listener.getsockname()[1])
        # Each run in a process of its own: the children's peak is its own.
        code = ("import resource, subprocess, sys; "
                "out = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, "
                "capture_output=True).stdout; "
                "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss); "
                "sys.stdout.buffer.write(out)")
        done = subprocess.run([sys.executable, "-c", code, program],
                              cwd=folder, env=env, capture_output=True, timeout=600)
    listener.close()
    lines = done.stdout.split(b"\n", 1)
    feed_line = [l for l in lines[1].splitlines() if b"(sss)" in l]
    return int(lines[0]), (feed_line[0].strip() if feed_line else b"?").decode()


def main():
    program = os.path.abspath(sys.argv[1])
    for name, document in FEEDS:
        peak, line = PeakKiB(program, document)
        print("%-62s %5.1f MiB feed, peak %6.1f MiB (%.1fx): %s" % (
            name, len(document) / 2**20, peak / 1024, peak * 1024 / len(document), line))


if __name__ == "__main__":
    main()

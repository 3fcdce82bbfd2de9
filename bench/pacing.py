#!/usr/bin/env python3
"""Pacing overhead of a whole run, end to end.

Runs the real program against the local fake feed service (127.0.0.1 only)
with FEEDS feeds, each answered with a 25-item RSS document, and divides the
run's wall time (process start to exit) by the time its pauses must take,
FEEDS x 500 ms. The first feed's items are new, so every run also writes the
report and launches the viewer (a stub that does nothing, put first on PATH).
The report is removed before each run, so all runs do the same work.

With --https every feed goes http -> 301 -> https: the service answers each
feed's plain request with "301 Moved Permanently" to one https address, and
serves the feed there over TLS (the test certificate testing/certs/good.pem,
trusted through TRAWLFEED_CA_FILE=testing/certs/ca.ca.pem), so every feed
costs two connections and a TLS handshake.

Usage:
  pacing.py --binary PATH --fakefeed PATH [--feeds N] [--runs N] [--https]
            [--json FILE]

Prints one line per run and the median; with --json also writes the figures
there for the summary table.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

FEED_PAUSE_S = 0.5
ITEMS_PER_FEED = 25
# Seconds one run may take before it counts as hung.
RUN_TIMEOUT = 300


CERTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing", "certs")
# Where --https sends every feed; its host is one the test certificate names.
HTTPS_PATH = "/secure/feed"
HTTPS_URL = "https://sfbay.craigslist.org" + HTTPS_PATH


def Script(https):
    """The fake feed service's script: every path gets the same feed; with
    `https` every path but HTTPS_PATH gets a 301 to it, and it the feed."""
    lines = []
    if https:
        lines += ["[*]", "redirect 301 " + HTTPS_URL, "[%s]" % HTTPS_PATH]
    else:
        lines += ["[*]"]
    lines += ["rss road bike"]
    for i in range(ITEMS_PER_FEED):
        lines.append("item Road bike %d - $450|https://sfbay.craigslist.org/bik/d/%d.html|"
                     "2026-12-13T10:04:05-08:00" % (i, 7600000000 + i))
    return "\n".join(lines) + "\n"


def Shape(feeds):
    """Cities and searches whose product is `feeds`, as even as it goes."""
    cities = max(c for c in range(1, feeds + 1) if feeds % c == 0 and c * c <= feeds)
    return cities, feeds // cities


def StartFakefeed(fakefeed, script_path, https):
    tls = []
    if https:
        tls = ["--tls-cert", os.path.join(CERTS, "good.pem"),
               "--tls-key", os.path.join(CERTS, "server.key")]
    service = subprocess.Popen([fakefeed, "--port", "0"] + tls + [script_path],
                               stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    first = service.stdout.readline().decode("ascii", "replace").split()
    if len(first) != 2 or first[0] != "PORT":
        service.kill()
        service.wait()
        raise RuntimeError("fakefeed did not report its port")
    return service, int(first[1])


def Main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--fakefeed", required=True)
    parser.add_argument("--feeds", type=int, default=20)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--https", action="store_true",
                        help="every feed goes http -> 301 -> https")
    parser.add_argument("--json")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    fakefeed = os.path.abspath(args.fakefeed)

    cities, searches = Shape(args.feeds)
    paused_s = args.feeds * FEED_PAUSE_S
    with tempfile.TemporaryDirectory(prefix="trawlfeed-pacing-") as work:
        with open(os.path.join(work, "clcities.txt"), "w") as f:
            f.write("".join("city%d\r\n" % c for c in range(cities)))
        with open(os.path.join(work, "clsearch.txt"), "w") as f:
            f.write("".join("bia, road bike %d\r\n" % s for s in range(searches)))
        script_path = os.path.join(work, "feeds.script")
        with open(script_path, "w") as f:
            f.write(Script(args.https))
        # A viewer that does nothing, found before any real one.
        stub_dir = os.path.join(work, "stub-bin")
        os.mkdir(stub_dir)
        for name in ("xdg-open", "open"):
            stub = os.path.join(stub_dir, name)
            with open(stub, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(stub, 0o755)
        run_dir = os.path.join(work, "run")
        os.mkdir(run_dir)
        for name in ("clcities.txt", "clsearch.txt"):
            os.rename(os.path.join(work, name), os.path.join(run_dir, name))

        service, port = StartFakefeed(fakefeed, script_path, args.https)
        try:
            env = dict(os.environ)
            env["TRAWLFEED_CONNECT_TO"] = "127.0.0.1:%d" % port
            if args.https:
                env["TRAWLFEED_CA_FILE"] = os.path.abspath(os.path.join(CERTS, "ca.ca.pem"))
            env["PATH"] = stub_dir + os.pathsep + env.get("PATH", "")
            walls = []
            for run in range(args.runs):
                report = os.path.join(run_dir, "trawlfeed.html")
                if os.path.exists(report):
                    os.remove(report)
                start = time.perf_counter()
                done = subprocess.run([binary], cwd=run_dir, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
                wall = time.perf_counter() - start
                out = done.stdout.decode("utf-8", "replace")
                fed = sum(1 for line in out.splitlines() if line.endswith(" new)"))
                if done.returncode != 0 or fed != args.feeds or "Failed" in out \
                        or not os.path.exists(report):
                    sys.stderr.write(out)
                    raise RuntimeError("run %d: status %d, %d of %d feeds answered"
                                       % (run + 1, done.returncode, fed, args.feeds))
                walls.append(wall)
                print("run %d: %d feeds, wall %.3f s, pauses %.1f s, ratio %.4f"
                      % (run + 1, args.feeds, wall, paused_s, wall / paused_s))
        finally:
            service.kill()
            service.wait()

    median = statistics.median(walls)
    ratio = median / paused_s
    print("pacing%s: %d feeds (%d cities x %d searches), median wall %.3f s over %d runs, "
          "pauses %.1f s, ratio %.4f (overhead %.2f %%)"
          % (" (http -> 301 -> https)" if args.https else "", args.feeds, cities, searches, median, len(walls), paused_s, ratio,
             (ratio - 1) * 100))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"feeds": args.feeds, "https": args.https, "runs": len(walls), "walls_s": walls,
                       "median_wall_s": median, "paused_s": paused_s, "ratio": ratio}, f)
    return 0


if __name__ == "__main__":
    sys.exit(Main())

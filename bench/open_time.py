#!/usr/bin/env python3
"""How long headless Chromium takes to show the first screen of reports of
different sizes, measured side by side in one run.

Each report is written by the program itself: a folder gets a previous
report of N entries spread over DAYS days before today (a listing a line,
with its price, place and where-from, about 110 bytes), and one run against
the fake feed service finds one listing more and writes the report as it
always does (with --report-days, trawlfeed.ini says `report_days = D`, and
the older days go to the monthly archives). Then, for each round, every
report is opened once, in turn, by `chromium --headless --screenshot` in a
1280x900 window with a fresh profile: the wall time from the start of the
browser to its end, which is the time to load, lay out and paint the
first screen, with the browser's own start-up included alike for all.

    open_time.py --binary PROGRAM --fakefeed FAKEFEED [--entries 1000,150000]
                 [--days 181] [--rounds 5] [--report-days D]

Prints, for each size, the report's size and the median of the rounds, and
the ratio of each median to that of the first size.
"""

import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402  (the fake feed service and Chromium's flags)


def OldReport(entries, days):
    """An earlier report of `entries` listings over `days` days before
    today, newest first."""
    today = datetime.date.today()
    lines = [b"<h3>Trawlfeed build for 01-01-2026 at 00:00:00</h3>"]
    per_day = max(1, entries // days)
    n = 0
    for back in range(1, days + 1):
        if n >= entries:
            break
        day = (today - datetime.timedelta(days=back)).isoformat().encode()
        lines += [b"<h3>day</h3>", b"<ul>"]
        count = per_day if back < days else entries - n
        for _ in range(min(count, entries - n)):
            lines.append(
                b'<li>%s <a href="https://sfbay.craigslist.org/bik/d/%d.html">'
                b"Road bike %d</a> <span class=\"price\">$%d</span> "
                b"<span class=\"from\">sfbay: bike (bik)</span></li>"
                % (day, 7000000 + n, n, 100 + n % 900))
            n += 1
        lines.append(b"</ul>")
    return b"\r\n".join(lines) + b"\r\n"


def WriteReport(folder, entries, days, report_days, args):
    with open(os.path.join(folder, "clcities.txt"), "wb") as f:
        f.write(b"sfbay\r\n")
    with open(os.path.join(folder, "clsearch.txt"), "wb") as f:
        f.write(b"bik, bike\r\n")
    with open(os.path.join(folder, "trawlfeed.html"), "wb") as f:
        f.write(OldReport(entries, days))
    if report_days is not None:
        with open(os.path.join(folder, "trawlfeed.ini"), "wb") as f:
            f.write(b"report_days = %d\r\n" % report_days)
    harness.Config.fakefeed = args.fakefeed
    item = (b"A new bike", b"https://sfbay.craigslist.org/bik/d/1.html",
            datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S").encode())
    with harness.ScriptedFeed(harness.Rss(item)) as feed:
        env = dict(os.environ, **feed.env)
        done = subprocess.run([args.binary, "--no-open"], cwd=folder, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              timeout=600)
    if b"Found 1 new items" not in done.stdout:
        raise SystemExit("the run did not write the report: %r" % done.stdout[-400:])
    return os.path.join(folder, "trawlfeed.html")


def OpenTime(report):
    with tempfile.TemporaryDirectory(prefix="trawlfeed-chromium-") as profile:
        shot = os.path.join(profile, "shot.png")
        started = time.monotonic()
        subprocess.run([harness.Chromium()] + harness.CHROMIUM_FLAGS +
                       ["--user-data-dir=" + profile, "--window-size=1280,900",
                        "--screenshot=" + shot, "file://" + os.path.abspath(report)],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=900, check=True)
        elapsed = time.monotonic() - started
        if not os.path.exists(shot):
            raise SystemExit("chromium made no screenshot of " + report)
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--fakefeed", required=True)
    parser.add_argument("--entries", default="1000,150000")
    parser.add_argument("--days", type=int, default=181)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--report-days", type=int)
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    args.fakefeed = os.path.abspath(args.fakefeed)
    if not harness.Chromium():
        raise SystemExit("chromium is not installed: apt-get install -y chromium")
    sizes = [int(n) for n in args.entries.split(",")]
    top = tempfile.mkdtemp(prefix="trawlfeed-open-")
    try:
        reports = []
        for n in sizes:
            folder = os.path.join(top, str(n))
            os.mkdir(folder)
            # The small report keeps everything: it is the yardstick.
            keep = args.report_days if n != sizes[0] else None
            reports.append(WriteReport(folder, n, args.days if n > 1000 else
                                       min(args.days, 10), keep, args))
        times = [[] for _ in sizes]
        for _ in range(args.rounds):
            for i, report in enumerate(reports):
                times[i].append(OpenTime(report))
        base = statistics.median(times[0])
        for n, report, spent in zip(sizes, reports, times):
            median = statistics.median(spent)
            print("%9d entries, %6.1f MB: first screen %.2f s (median of %d: %s), "
                  "%.2f x the first" % (
                      n, os.path.getsize(report) / 1e6, median, len(spent),
                      " ".join("%.2f" % t for t in spent), median / base))
    finally:
        shutil.rmtree(top)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Prints the table of benchmark figures from the results tools/bench.sh left.

Usage: figures.py RESULTS_DIR

Reads the Google Benchmark JSON files (their "median" aggregates), the
max_run lines and pacing.json from RESULTS_DIR, and prints a Markdown table:
what was measured, the median, the target and whether it was met, after a
line naming the machine. Times are CPU time of the measuring thread, except
where the row says wall (the report writer waits for the disk).
"""

import glob
import json
import os
import platform
import re
import shlex
import statistics
import subprocess
import sys

UNIT_SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def LoadMedians(results):
    """run_name -> the median aggregate of every benchmark (its only run
    when it ran once)."""
    medians = {}
    single = {}  # with one repetition there are no aggregates
    for path in glob.glob(os.path.join(results, "*.json")):
        data = LoadJson(path)
        for bench in data.get("benchmarks", []) if isinstance(data, dict) else []:
            if not isinstance(bench, dict) or "run_name" not in bench \
                    or bench.get("error_occurred"):
                continue
            if bench.get("aggregate_name") == "median":
                medians[bench["run_name"]] = bench
            elif bench.get("run_type") == "iteration":
                single.setdefault(bench["run_name"], bench)
    for name, bench in single.items():
        medians.setdefault(name, bench)
    return medians


def LoadJson(path):
    """The JSON value in `path`; None (with a warning) when the file is
    missing, cut short or not JSON, as after an interrupted run."""
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as error:
        sys.stderr.write("figures: %s skipped: %s\n" % (path, error))
        return None


def Seconds(bench, column="cpu_time"):
    return bench[column] * UNIT_SCALE[bench["time_unit"]]


def MaxRuns(path):
    """The key=value figures of each max_run line in `path`."""
    runs = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                try:
                    parts = shlex.split(line)
                except ValueError:
                    continue  # a line cut short
                fields = dict(part.split("=", 1) for part in parts if "=" in part)
                if fields:
                    runs.append(fields)
    return runs


def Machine():
    model = "unknown CPU"
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        match = re.search(r"^Model name:\s*(.+)$", out, re.M)
        if match:
            model = match.group(1).strip()
    except OSError:
        pass
    compiler = ""
    try:
        compiler = subprocess.run(["g++", "--version"], capture_output=True,
                                  text=True).stdout.splitlines()[0]
    except (OSError, IndexError):
        pass
    return "%s, %d cores, %s %s; %s, Release build (-O2)" % (
        model, os.cpu_count() or 0, platform.system(), platform.release(), compiler)


class Table:
    def __init__(self):
        self.rows = []

    def Add(self, what, median, target="", met=None):
        mark = "" if met is None else ("yes" if met else "**no**")
        self.rows.append((what, median, target, mark))

    def Print(self):
        print("| Measured | Median | Target | Met |")
        print("|---|---|---|---|")
        for row in self.rows:
            print("| %s | %s | %s | %s |" % row)


def Main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: figures.py RESULTS_DIR\n")
        return 2
    results = sys.argv[1]
    medians = LoadMedians(results)
    table = Table()

    def Get(name):
        return medians.get(name)

    def AddItemExtraction():
        ordinary = Get("BM_OrdinaryFeed/250")
        if ordinary:
            rate = ordinary["bytes_per_second"]
            table.Add("Item extraction, ordinary 250-item feed (%.0f KB)"
                      % (ordinary["doc_bytes"] / 1000), "%.2f GB/s" % (rate / 1e9),
                      ">= 1 GB/s", rate >= 1e9)
        small = Get("BM_OrdinaryFeed/25")
        if small:
            table.Add("Item extraction, ordinary 25-item feed (%.0f KB)" % (small["doc_bytes"] / 1000),
                      "%.2f GB/s (%.1f us a feed)" % (small["bytes_per_second"] / 1e9,
                                                      Seconds(small) * 1e6))
        hostile = [
            ("BM_NoDateEnd/250", "250 items without \"</dc:date>\""),
            ("BM_NoDateEnd/10000", "10,000 items without \"</dc:date>\""),
            ("BM_TitlesOnly/100000", "100,000 bare titles, no \"</item>\" (one item per 27 bytes)"),
            ("BM_BracketsOnly/300000", "one item, then 300,000 \"<\" that start no marker"),
        ]
        for name, label in hostile:
            bench = Get(name)
            if bench and ordinary:
                factor = ordinary["bytes_per_second"] / bench["bytes_per_second"]
                table.Add("Item extraction, hostile: " + label,
                          "%.2f GB/s = %.1fx the ordinary per-byte cost"
                          % (bench["bytes_per_second"] / 1e9, factor), "<= 3x", factor <= 3)

    def AddBridgeExtraction():
        """RSS 2.0 and Atom feeds shaped like RSS-Bridge's, read as any feed
        is (the service's layout tried first), and their hostile inputs
        against the ordinary feed of the same layout."""
        for layout, ordinary_name, unclosed, brackets in [
                ("RSS 2.0", "BM_BridgeRss2Feed/250", "BM_BridgeUnclosedItems/0",
                 "BM_BridgeBrackets/0"),
                ("Atom", "BM_BridgeAtomFeed/250", "BM_BridgeUnclosedItems/1",
                 "BM_BridgeBrackets/1")]:
            ordinary = Get(ordinary_name)
            if not ordinary:
                continue
            rate = ordinary["bytes_per_second"]
            table.Add("Item extraction, 250-item %s feed shaped like RSS-Bridge's (%.0f KB)"
                      % (layout, ordinary["doc_bytes"] / 1000), "%.2f GB/s" % (rate / 1e9),
                      ">= 2 GB/s", rate >= 2e9)
            for name, label in [(unclosed, "items that close neither their fields nor "
                                 "themselves (%.0f KB)"),
                                (brackets, "one item, then 300,000 \"<\" that start no tag "
                                 "(%.0f KB)")]:
                bench = Get(name)
                if bench:
                    factor = rate / bench["bytes_per_second"]
                    table.Add("Item extraction, hostile %s: " % layout +
                              label % (bench["doc_bytes"] / 1000),
                              "%.2f GB/s = %.1fx the ordinary per-byte cost"
                              % (bench["bytes_per_second"] / 1e9, factor), "<= 3x", factor <= 3)

    def AddNewEntryDetection():
        for name, label in [("BM_CollectKnown/250", "250-item feed, all in the history"),
                            ("BM_CollectNew/250", "250-item feed, all new")]:
            bench = Get(name)
            if bench:
                us = Seconds(bench) * 1e6
                table.Add("New-entry detection against 15,000 history entries, " + label,
                          "%.1f us" % us, "< 50 us", us < 50)
        bench = Get("BM_DetectorSetup/15000")
        if bench:
            table.Add("Loading 15,000 history entries into the detector (once a run)",
                      "%.2f ms" % (Seconds(bench) * 1e3))

    def AddTheReport():
        for entries, shuffled in [(15000, 0), (30000, 0), (30000, 1)]:
            bench = Get("BM_SortEntries/entries:%d/shuffled:%d" % (entries, shuffled))
            if bench:
                table.Add("SortEntries, %s entries%s" % (format(entries, ","),
                                                         " in random order" if shuffled else ""),
                          "%.2f ms" % (Seconds(bench) * 1e3))
        for entries in (15000, 30000):
            bench = Get("BM_ReportText/%d" % entries)
            if bench:
                table.Add("ReportText, %s entries" % format(entries, ","),
                          "%.2f ms" % (Seconds(bench) * 1e3))
        for entries in (15000, 30000):
            bench = Get("BM_ReportWriter/%d" % entries)
            if bench:
                wall_ms = Seconds(bench, "real_time") * 1e3
                table.Add("Whole report writer (merge, sort, lines, safe save), %s entries, "
                          "%.1f MB; wall" % (format(entries, ","), bench["report_bytes"] / 1e6),
                          "%.1f ms (CPU %.1f ms)" % (wall_ms, Seconds(bench) * 1e3),
                          "< 100 ms" if entries == 30000 else "",
                          wall_ms < 100 if entries == 30000 else None)
        bench = Get("BM_ReadHistory/15000")
        if bench:
            ms = Seconds(bench, "real_time") * 1e3
            table.Add("Reading back a 15,000-entry report (%.1f MB); wall"
                      % (bench["report_bytes"] / 1e6), "%.2f ms" % ms, "< 20 ms", ms < 20)

    def AddQueryEncoding():
        for index in range(4):
            bench = Get("BM_EncodeQuery/%d" % index)
            if bench:
                table.Add("EncodeQuery, %d-byte query" % bench["query_bytes"],
                          "%.0f ns" % (Seconds(bench) * 1e9))
        bench = Get("BM_FeedAddress")
        if bench:
            table.Add("FeedAddress (host and path of one feed)", "%.0f ns" % (Seconds(bench) * 1e9))
        for arg, label in [(0, "the service's template"), (1, "a bridge's template with {search}")]:
            bench = Get("BM_FeedUrlTemplate/%d" % arg)
            if bench:
                table.Add("A feed's address from %s" % label, "%.0f ns" % (Seconds(bench) * 1e9))

    def AddTheMaximalRun():
        for file_name, label in [("max_run.txt", "no previous report"),
                                 ("max_run_history.txt", "previous report of 15,000 entries")]:
            runs = MaxRuns(os.path.join(results, file_name))
            if not runs:
                continue
            cpu = statistics.median(float(r["cpu_s"]) for r in runs)
            wall = statistics.median(float(r["wall_s"]) for r in runs)
            peak = statistics.median(float(r["peak_rss_mib"]) for r in runs)
            before = statistics.median(float(r["peak_rss_before_run_mib"]) for r in runs)
            first = runs[0]
            what = ("Maximal run in process, %s: %s feeds of 25 items, %s, report %.1f MB"
                    % (label, format(int(first["feeds"]), ","), first["summary"],
                       int(first["report_bytes"]) / 1e6))
            table.Add(what + "; CPU", "%.2f s (wall %.2f s)" % (cpu, wall), "< 5 s", cpu < 5)
            table.Add(what + "; peak memory (of it before the run: the served documents, "
                      "%s MiB)" % first["document_mib"],
                      "%.1f MiB (%.1f MiB)" % (peak, before), "< 64 MiB", peak < 64)

    def AddFetch():
        routes = [(0, "http"), (1, "http -> 302 -> http"), (2, "http -> 301 -> https")]
        walls = {}
        for route, label in routes:
            bench = Get("BM_Fetch250/route:%d/real_time" % route)
            if bench:
                walls[route] = Seconds(bench, "real_time")
                table.Add("One fetch of the ordinary 250-item feed (%.0f KB) from the in-process "
                          "fake feed service, %s; wall" % (bench["response_bytes"] / 1000, label),
                          "%.2f ms" % (walls[route] * 1e3))
        if 1 in walls and 2 in walls:
            table.Add("Of that, the https hop's TLS (handshake, certificate checks, decryption): "
                      "http -> 301 -> https minus http -> 302 -> http; wall",
                      "%.2f ms" % ((walls[2] - walls[1]) * 1e3))

    def AddPacingFile(file_name, what):
        path = os.path.join(results, file_name)
        if not os.path.exists(path):
            return
        pacing = LoadJson(path)
        if pacing is None:
            return
        ratio = pacing["ratio"]
        table.Add("Pacing: wall time of a whole run of %d feeds%s against the local fake "
                  "feed service / its pauses (%.1f s)" % (pacing["feeds"], what, pacing["paused_s"]),
                  "%.4f (%.3f s)" % (ratio, pacing["median_wall_s"]), "<= 1.02", ratio <= 1.02)

    def AddPacing():
        AddPacingFile("pacing.json", "")

    def AddPacingHttps():
        AddPacingFile("pacing_https.json", ", each http -> 301 -> https (TLS)")

    # A section whose results are missing or incomplete (a benchmark that
    # failed, a run cut short) is left out with a warning; the rest still
    # shows.
    sections = [(AddItemExtraction, "item extraction"),
                (AddBridgeExtraction, "bridge feed extraction"),
                (AddNewEntryDetection, "new-entry detection"), (AddTheReport, "the report"),
                (AddQueryEncoding, "query encoding"), (AddFetch, "fetch"),
                (AddTheMaximalRun, "the maximal run"), (AddPacing, "pacing"),
                (AddPacingHttps, "pacing over https")]
    for section, label in sections:
        try:
            section()
        except (KeyError, TypeError, ValueError, ZeroDivisionError,
                statistics.StatisticsError) as error:
            sys.stderr.write("figures: %s left out: incomplete results (%r)\n" % (label, error))

    print("Machine: " + Machine())
    print()
    table.Print()
    return 0


if __name__ == "__main__":
    sys.exit(Main())

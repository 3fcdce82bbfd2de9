#!/usr/bin/env python3
"""End-to-end cases of https: feeds whose server sends the program on to
https addresses.

A feed's own address is http; a redirect may lead to https hops, which speak
TLS with the hop's host name sent and verified, the chain checked against
the system's trust store and the PEM file that TRAWLFEED_CA_FILE names.
Here: redirects of every kind between http and https and their bound, every
way an https hop fails (each a failed attempt, the run going on with the
next feed), and the errors of the two settings.

Runs reach the fake feed service through TRAWLFEED_CONNECT_TO: either one
end point that speaks http and TLS on one port, or two ("PLAIN,TLS"), so
that the second service records exactly the requests of the https hops.
The certificates are those of testing/certs; the test CA is given in
TRAWLFEED_CA_FILE unless a case says otherwise.
Arguments and what every run gets: see harness.py.
"""

import concurrent.futures
import os
import sys
import unittest

import harness
from harness import (BANNER, BLUE_BIKE, BLUE_ITEM, CertPath, FeedPath,
                     GREEN_BIKE, Lines, NeedsFakeFeed, New, ONE_FEED,
                     ONE_FEED_LOADED, RED_BIKE, RED_ITEM, Rss, RunCase,
                     ScriptedFeed, WRITTEN, WorkDir)

CA_FILE = CertPath("ca.ca.pem")

BIKE = FeedPath(b"sss", b"bike")
SEARCHING = Lines(b"Running search...", b"Searching city: sfbay")
def Failed(reason):
    """The end of the line of a feed whose five attempts all failed."""
    return b". . . . Failed (" + reason + b")"


def Section(path, response):
    """A script section: `response` for requests of exactly `path`."""
    return b"[" + path + b"]\n" + response


def Request(path, host):
    """The exact bytes of the program's request of `path` from `host`."""
    return (b"GET " + path + b" HTTP/1.0\r\n"
            b"Host: " + host + b"\r\n"
            b"User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT)\r\n"
            b"Accept-Language: en-us\r\n"
            b"\r\n")


def Lists(*queries):
    """One city, sfbay, and a search in category sss for each query."""
    return {"clcities.txt": b"sfbay\r\n",
            "clsearch.txt": b"".join(b"sss, " + q + b"\r\n" for q in queries)}


def Loaded(searches):
    return Lines(b"Loaded 1 cities to search.",
                 b"Loaded %d search terms." % searches)


def FeedLine(query, result):
    return Lines(b"   " + query + b" (sss): " + result)


def Listing(name):
    """A listing of its own for a case named `name`."""
    return (b"Bike " + name, b"http://sfbay.craigslist.org/bik/" + name +
            b".html", b"2026-12-13T09:00:00-08:00")


def TwoEndPoints(plain, tls, ca_file=CA_FILE):
    """The settings of a run whose http hops go to the service `plain` and
    https hops to `tls`."""
    env = {"TRAWLFEED_CONNECT_TO": plain.connect_to + "," + tls.connect_to}
    if ca_file:
        env["TRAWLFEED_CA_FILE"] = ca_file
    return env


def Heads(requests):
    """(request line, Host line) of each request."""
    return [tuple(request.split(b"\r\n")[:2]) for request in requests]


def Head(path, host):
    return (b"GET " + path + b" HTTP/1.0", b"Host: " + host)


class HttpsRedirectTest(RunCase):

    @NeedsFakeFeed
    def test_http_301_to_an_https_feed_is_read_over_tls(self):
        secure = b"/sfbay/bike.rss"
        plain_script = Section(
            BIKE, b"redirect 301 https://feeds.craigslist.org" + secure + b"\n")
        tls_script = Section(secure, Rss(RED_BIKE, BLUE_BIKE))
        with WorkDir(ONE_FEED) as work, ScriptedFeed(plain_script) as plain, \
                ScriptedFeed(tls_script, tls_cert="good.pem") as tls:
            out, status = work.Run(TwoEndPoints(plain, tls))
            self.assertEqual(out, BANNER + ONE_FEED_LOADED + SEARCHING +
                             FeedLine(b"bike", b"2 (2 new)") +
                             Lines(b"Found 2 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertEqual(plain.Requests(),
                             [Request(BIKE, b"sfbay.craigslist.org")])
            # The hop's own host and path, in the same request as on http.
            self.assertEqual(tls.Requests(),
                             [Request(secure, b"feeds.craigslist.org")])
            self.assertReport(work.Read("trawlfeed.html"), [
                b"<h3>December 13, 2026</h3>", b"<ul>",
                New(BLUE_ITEM), New(RED_ITEM), b"</ul>"])

    @NeedsFakeFeed
    def test_every_redirect_code_and_a_relative_location_on_one_end_point(self):
        # query, the script sections after the feed's, the hops requested
        # after the feed. One service speaks http and TLS on its port.
        rows = [
            (b"r302", b"redirect 302 https://secure.craigslist.org/302\n",
             [], [Head(b"/302", b"secure.craigslist.org")]),
            (b"r303", b"redirect 303 https://secure.craigslist.org/303\n",
             [], [Head(b"/303", b"secure.craigslist.org")]),
            (b"r307", b"redirect 307 https://craigslist.org/307?a=1&b=2\n",
             [], [Head(b"/307?a=1&b=2", b"craigslist.org")]),
            (b"r308", b"redirect 308 https://localhost/308\n",
             [], [Head(b"/308", b"localhost")]),
            # A path alone stays on the hop's scheme and host.
            (b"rel", b"redirect 301 https://secure.craigslist.org/start\n",
             [(b"/start", b"redirect 302 /rel/feed?x=1\n")],
             [Head(b"/start", b"secure.craigslist.org"),
              Head(b"/rel/feed?x=1", b"secure.craigslist.org")]),
        ]
        script = b""
        want_heads = []
        want_out = b""
        for query, first, more, heads in rows:
            path = FeedPath(b"sss", query)
            script += Section(path, first)
            script += b"".join(Section(p, r) for p, r in more)
            last = heads[-1][0].split(b" ")[1]
            script += Section(last, Rss(Listing(query)))
            want_heads += [Head(path, b"sfbay.craigslist.org")] + heads
            want_out += FeedLine(query, b"1 (1 new)")
        with WorkDir(Lists(*[row[0] for row in rows])) as work, \
                ScriptedFeed(script, tls_cert="good.pem") as feed:
            out, status = work.Run(dict(feed.env, TRAWLFEED_CA_FILE=CA_FILE))
            self.assertEqual(out, BANNER + Loaded(len(rows)) + SEARCHING +
                             want_out + Lines(b"Found 5 new items") + WRITTEN)
            self.assertEqual(status, 0)
            self.assertEqual(feed.RequestHeads(), want_heads)

    @staticmethod
    def _Chain(name, redirects):
        """A feed that reaches its document after `redirects` redirects: the
        script, and the (request line, Host line) of each hop up to the
        tenth redirect's target on http and on https. Every third hop is
        http, the others https; a https hop after a https hop is named by
        its path alone; the codes take turns."""
        codes = [b"301", b"302", b"303", b"307", b"308"]
        hops = [(False, b"sfbay.craigslist.org", FeedPath(b"sss", name))]
        locations = [None]
        for i in range(1, redirects + 1):
            https = i % 3 != 0
            path = b"/%s/%d" % (name, i)
            if https and hops[-1][0]:
                host = hops[-1][1]
                locations.append(path)
            else:
                host = b"h%d.craigslist.org" % i
                locations.append((b"https://" if https else b"http://") +
                                 host + path)
            hops.append((https, host, path))
        script = b""
        for i, (_, _, path) in enumerate(hops[:-1]):
            script += Section(path, b"redirect %s %s\n" % (
                codes[i % len(codes)], locations[i + 1]))
        script += Section(hops[-1][2], Rss(Listing(name)))
        requested = hops[:11]
        plain = [Head(p, h) for https, h, p in requested if not https]
        tls = [Head(p, h) for https, h, p in requested if https]
        return script, plain, tls

    @NeedsFakeFeed
    def test_ten_redirects_across_http_and_https_are_followed_eleven_fail(self):
        eleven, eleven_plain, eleven_tls = self._Chain(b"eleven", 11)
        ten, ten_plain, ten_tls = self._Chain(b"ten", 10)
        self.assertEqual(len(ten_plain) + len(ten_tls), 11)
        # Both services get the same script; each sees only its hops.
        script = eleven + ten
        with WorkDir(Lists(b"eleven", b"ten")) as work, \
                ScriptedFeed(script) as plain, \
                ScriptedFeed(script, tls_cert="good.pem") as tls:
            out, status = work.Run(TwoEndPoints(plain, tls))
            self.assertEqual(out, BANNER + Loaded(2) + SEARCHING +
                             FeedLine(b"eleven",
                                      Failed(b"too many redirects")) +
                             FeedLine(b"ten", b"1 (1 new)") +
                             harness.SearchesFailed(1, 2) +
                             Lines(b"Found 1 new items") + WRITTEN)
            # A feed failed: exit status 2, the report saved all the same.
            self.assertEqual(status, 2)
            # Each of the five attempts at "eleven" stopped at the eleventh
            # redirect, its target never requested.
            self.assertEqual(plain.RequestHeads(), eleven_plain * 5 + ten_plain)
            self.assertEqual(tls.RequestHeads(), eleven_tls * 5 + ten_tls)


class HttpsFailureTest(RunCase):
    """Each way an https hop fails is a failed attempt: five of them, then
    "Failed" and the reason, and the run goes on with the next feed. The
    cases run side by side, each in a folder of its own with services of its
    own."""

    SECURE = FeedPath(b"sss", b"secure")
    HOP = b"/feed"
    HOST = b"secure.craigslist.org"

    # name, the https end point's options (None: a plain service), whether
    # the test CA is given, the lines after the hop's document, the
    # requests the https end point receives (None: not checked), the reason
    # the feed's line gives.
    CASES = [
        # The slow ones first: each attempt waits out the timeout.
        ("a TLS server that stalls in the handshake",
         dict(tls_cert="good.pem", tls_stall=True), True, b"", [],
         b"TLS failed"),
        ("a plain http server on the https hop", None, True, b"", None,
         b"TLS failed"),
        ("a self-signed certificate",
         dict(tls_cert="self-signed.pem"), True, b"", [],
         b"certificate not trusted"),
        ("a certificate for another host",
         dict(tls_cert="other-host.pem"), True, b"", [],
         b"certificate for another host"),
        ("an expired certificate", dict(tls_cert="expired.pem"), True, b"", [],
         b"certificate expired"),
        ("a certificate of an unknown CA",
         dict(tls_cert="unknown-ca.pem"), True, b"", [],
         b"certificate not trusted"),
        ("the test CA not given", dict(tls_cert="good.pem"), False, b"", [],
         b"certificate not trusted"),
        # Cut right after a whole item, without close_notify.
        ("a reset inside the TLS stream", dict(tls_cert="good.pem"), True,
         b"reset-after </item>\n", [Request(HOP, HOST)] * 5, b"cut short"),
    ]

    def _Run(self, case):
        _, options, ca_given, cut, _, _ = case
        plain_script = (
            Section(self.SECURE, b"redirect 301 https://" + self.HOST +
                    self.HOP + b"\n") +
            Section(BIKE, Rss(RED_BIKE, BLUE_BIKE)))
        tls_script = Section(self.HOP, Rss(GREEN_BIKE, RED_BIKE) + cut)
        with WorkDir(Lists(b"secure", b"bike")) as work, \
                ScriptedFeed(plain_script) as plain, \
                ScriptedFeed(tls_script, **(options or {})) as tls:
            out, status = work.Run(
                TwoEndPoints(plain, tls, CA_FILE if ca_given else None))
            return (out, status, work.Read("trawlfeed.html"),
                    plain.RequestHeads(), tls.Requests())

    @NeedsFakeFeed
    def test_each_failure_is_a_failed_attempt_and_the_run_goes_on(self):
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            runs = [pool.submit(self._Run, case) for case in self.CASES]
            results = [run.result() for run in runs]
        for case, (out, status, report, plain_heads, tls_requests) in zip(
                self.CASES, results):
            with self.subTest(case[0]):
                self.assertEqual(out, BANNER + Loaded(2) + SEARCHING +
                                 FeedLine(b"secure", Failed(case[5])) +
                                 FeedLine(b"bike", b"2 (2 new)") +
                                 harness.SearchesFailed(1, 2) +
                                 Lines(b"Found 2 new items") + WRITTEN)
                self.assertEqual(status, 2)
                self.assertEqual(plain_heads,
                                 [Head(self.SECURE, b"sfbay.craigslist.org")] * 5 +
                                 [Head(BIKE, b"sfbay.craigslist.org")])
                # No request before the certificate is verified.
                if case[4] is not None:
                    self.assertEqual(tls_requests, case[4])
                # Nothing of the https hop's document reached the report.
                self.assertReport(report, [
                    b"<h3>December 13, 2026</h3>", b"<ul>",
                    New(BLUE_ITEM), New(RED_ITEM), b"</ul>"])


class SettingsErrorTest(unittest.TestCase):
    """A setting that cannot be used is one line and exit status 1, before
    the banner and before any file is touched."""

    def _AssertError(self, env, line):
        with WorkDir(ONE_FEED) as work:
            out, status = work.Run(env)
            self.assertEqual(out, Lines(line))
            self.assertEqual(status, 1)
            self.assertEqual(work.Names(), sorted(ONE_FEED))

    def test_ca_file_that_is_not_a_pem_file_of_certificates(self):
        # The cause ends the line, in the same words on every system.
        for path, cause in [(CertPath("no-such.ca.pem"), b"file not found"),
                            (CertPath("empty.ca.pem"), b"not a PEM certificate"),
                            (CertPath("not-pem.ca.pem"), b"not a PEM certificate"),
                            (CertPath("key-only.ca.pem"), b"not a PEM certificate"),
                            (harness.CERTS_DIR, b"is a folder")]:
            with self.subTest(os.path.basename(path)):
                self._AssertError(
                    {"TRAWLFEED_CA_FILE": path},
                    b"Error: Could not read ca_file " + path.encode() +
                    b" (" + cause + b")")

    def test_malformed_second_end_point(self):
        for value in [b"h:1,", b"h:1,h:0", b",h:1", b"h:1,h:2,h:3",
                      b"h:1,h"]:
            with self.subTest(value):
                self._AssertError(
                    {"TRAWLFEED_CONNECT_TO": value.decode("ascii"),
                     "TRAWLFEED_CA_FILE": CA_FILE},
                    b'Error: TRAWLFEED_CONNECT_TO must be HOST:PORT, not "' +
                    value + b'"')


if __name__ == "__main__":
    sys.exit(harness.Main(sys.modules[__name__]))

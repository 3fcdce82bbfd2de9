#!/usr/bin/env python3
"""End-to-end cases against a real web server: nginx.

Each case starts nginx (Debian's package nginx-light) on two free ports of
127.0.0.1, a plain one and a TLS one, with a configuration, logs, pid file
and temporary folders of its own in a temporary folder, and stops it
afterwards. nginx serves static feed files, answers some searches with its
own redirects (302 to a path of its plain port, 301 to https on its TLS
port), and logs every request it answered, so that a case checks both what
the program printed and reported and what nginx was asked.

The cases are skipped when nginx is not installed.
Arguments and what every run gets: see harness.py.
"""

import grp
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import harness
from harness import (Accepts, BANNER, FreePort, IsWindowsBuild, Lines, New,
                     RunCase, WRITTEN, WorkDir)

CERTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                     "testing", "certs")
TEST_CA = os.path.join(CERTS, "ca.ca.pem")
SERVER_KEY = os.path.join(CERTS, "server.key")
# A leaf for localhost, *.craigslist.org and craigslist.org.
GOOD_CERT = os.path.join(CERTS, "good.pem")
# A leaf for other.example alone.
OTHER_HOST_CERT = os.path.join(CERTS, "other-host.pem")

# Seconds nginx may take to start accepting connections, and to stop.
START_TIMEOUT = 30
STOP_TIMEOUT = 10
# Starts with fresh ports when a port was taken between picking and binding.
START_ATTEMPTS = 3

# Debian puts nginx in /usr/sbin, which an ordinary user's PATH may lack.
NGINX_FOLDERS = ("/usr/sbin", "/usr/local/sbin", "/sbin")


def NginxProgram():
    """The nginx program, or None when it is not installed."""
    search = os.pathsep.join([os.environ.get("PATH", os.defpath)] +
                             list(NGINX_FOLDERS))
    return shutil.which("nginx", path=search)


def NeedsNginx(case):
    """Marks a case that runs nginx; decided when the case runs."""
    def Checked(self, *args, **kwargs):
        if not NginxProgram():
            self.skipTest("nginx is not installed "
                          "(apt-get install -y nginx-light)")
        return case(self, *args, **kwargs)
    Checked.__name__ = case.__name__
    Checked.__doc__ = case.__doc__
    return Checked


def WindowsPath(path):
    """A path of this machine as Wine's programs see it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def ProgramPath(path):
    """`path` as the program under test names files."""
    return WindowsPath(path) if IsWindowsBuild() else os.path.abspath(path)


def RssDocument(*items):
    """An RSS 1.0 feed document of (title, link, date) items."""
    head = (b'<?xml version="1.0" encoding="utf-8"?>\n'
            b'<rdf:RDF xmlns="http://purl.org/rss/1.0/"\n'
            b' xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"\n'
            b' xmlns:dc="http://purl.org/dc/elements/1.1/">\n'
            b'<channel rdf:about="http://sfbay.craigslist.org/search">\n'
            b'<title><![CDATA[craigslist search]]></title>\n'
            b'<link>http://sfbay.craigslist.org/search</link>\n'
            b'<items>\n <rdf:Seq>\n' +
            b"".join(b'  <rdf:li rdf:resource="%s" />\n' % link
                     for _, link, _ in items) +
            b' </rdf:Seq>\n</items>\n</channel>\n')
    body = b"".join(
        b'<item rdf:about="%s">\n'
        b"<title><![CDATA[%s]]></title>\n"
        b"<link>%s</link>\n"
        b"<dc:date>%s</dc:date>\n"
        b"</item>\n" % (link, title, link, date)
        for title, link, date in items)
    return head + body + b"</rdf:RDF>\n"


# Each a different route to its feed on nginx; one search line each.
BIKES = [(b"Steel touring bike", b"http://sfbay.craigslist.org/bik/7001.html",
          b"2026-12-14T09:30:00-08:00"),
         (b"Folding bike", b"http://sfbay.craigslist.org/bik/7002.html",
          b"2026-12-12T18:05:00-08:00")]
PARTS = [(b"Bike rack and pump", b"http://sfbay.craigslist.org/bop/7101.html",
          b"2026-12-14T07:00:00-08:00")]
CARS = [(b"Station wagon", b"http://sfbay.craigslist.org/cto/7201.html",
         b"2026-12-13T12:45:00-08:00")]

FEED_FILES = {"bikes.rss": RssDocument(*BIKES),
              "parts.rss": RssDocument(*PARTS),
              "cars.rss": RssDocument(*CARS)}

# The paths of the three searches below, as the program requests them.
BIKE_PATH = "/search/sss?query=bike&format=rss"
PARTS_PATH = "/search/bop?query=bike+parts&format=rss"
CAR_PATH = "/search/cto?query=car&format=rss"
BLOCKED_PATH = "/search/blk?query=bike&format=rss"
# The search page that stands in for a refused feed.
BLOCKED_PAGE_PATH = "/search/blk?query=bike"
DOWN_PATH = "/search/unv?query=bike&format=rss"

# Every request nginx answers, one line each: scheme, port, the host named
# by TLS ("-" for none), the Host line, the request line and the status.
LOG_FORMAT = '$scheme $server_port $ssl_server_name $http_host "$request" $status'

CONFIG = """\
worker_processes 1;
{user}
pid {prefix}/nginx.pid;
lock_file {prefix}/nginx.lock;
error_log {prefix}/error.log info;

events {{
    worker_connections 64;
}}

http {{
    access_log off;
    client_body_temp_path {prefix}/temp/body;
    proxy_temp_path {prefix}/temp/proxy;
    fastcgi_temp_path {prefix}/temp/fastcgi;
    uwsgi_temp_path {prefix}/temp/uwsgi;
    scgi_temp_path {prefix}/temp/scgi;
    default_type application/rss+xml;
    log_format requests '{log_format}';

    # Plain: the bike search is a feed file, the parts search a redirect to
    # a feed file of this port, the car search a redirect to the TLS port;
    # the blocked search gets nginx's own 403 page, the down one its 503.
    server {{
        listen 127.0.0.1:{plain_port};
        root {prefix}/html;
        access_log {prefix}/requests.log requests;
        location = /search/sss {{ try_files /bikes.rss =404; }}
        location = /search/bop {{ return 302 /parts.rss; }}
        location = /search/cto {{
            return 301 https://$host:{tls_port}$request_uri;
        }}
        location = /search/blk {{ return 403; }}
        location = /search/unv {{ return 503; }}
    }}

    server {{
        listen 127.0.0.1:{tls_port} ssl;
        root {prefix}/html;
        access_log {prefix}/requests.log requests;
        ssl_certificate {certificate};
        ssl_certificate_key {key};
        location = /search/cto {{ try_files /cars.rss =404; }}
        location / {{ return 404; }}
    }}
}}
"""


class Nginx:
    """nginx serving FEED_FILES on a plain and a TLS port of 127.0.0.1 for
    the life of a `with` block, its TLS port with `certificate` (and the
    test key). `connect_to` is the value for TRAWLFEED_CONNECT_TO that sends
    plain hops to the plain port and https hops to the TLS port."""

    def __init__(self, certificate):
        self.program = NginxProgram()
        self._temp = tempfile.TemporaryDirectory(prefix="trawlfeed-nginx-")
        self.prefix = self._temp.name
        os.makedirs(os.path.join(self.prefix, "temp"))
        html = os.path.join(self.prefix, "html")
        os.makedirs(html)
        for name, content in FEED_FILES.items():
            with open(os.path.join(html, name), "wb") as f:
                f.write(content)
        self.process = None
        try:
            self._Start(os.path.abspath(certificate))
        except BaseException:
            self._temp.cleanup()
            raise
        self.connect_to = "127.0.0.1:%d,127.0.0.1:%d" % (self.plain_port,
                                                          self.tls_port)

    def _Config(self, certificate):
        if os.geteuid() == 0:
            # The workers would be "nobody", who cannot read the private
            # temporary folder; they stay the user who started nginx.
            user = "user %s %s;" % (pwd.getpwuid(os.getuid()).pw_name,
                                    grp.getgrgid(os.getgid()).gr_name)
        else:
            user = ""  # only root may name another user
        return CONFIG.format(user=user, prefix=self.prefix,
                             log_format=LOG_FORMAT,
                             plain_port=self.plain_port,
                             tls_port=self.tls_port,
                             certificate=certificate, key=os.path.abspath(
                                 SERVER_KEY))

    def _Start(self, certificate):
        """Starts nginx on fresh free ports and waits until both accept;
        tries again with other ports when it stops before that (a port was
        taken meanwhile)."""
        conf = os.path.join(self.prefix, "nginx.conf")
        for _ in range(START_ATTEMPTS):
            self.plain_port, self.tls_port = FreePort(), FreePort()
            while self.tls_port == self.plain_port:
                self.tls_port = FreePort()
            with open(conf, "w") as f:
                f.write(self._Config(certificate))
            # -e: the error log from the start, before the configuration is
            # read; the first lines would go elsewhere otherwise.
            self.process = subprocess.Popen(
                [self.program, "-p", self.prefix + "/", "-c", conf,
                 "-e", os.path.join(self.prefix, "error.log"),
                 "-g", "daemon off;"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True)
            if self._AwaitPorts():
                return
            ended = not self._Running()
            self._Stop()
            if not ended:
                break
        raise AssertionError("nginx did not start; its error log says:\n" +
                             self.ErrorLog())

    def _Running(self):
        return self.process is not None and self.process.poll() is None

    def _AwaitPorts(self):
        """Waits until both ports accept; False when nginx ends first or
        the deadline passes."""
        deadline = time.monotonic() + START_TIMEOUT
        waiting = [self.plain_port, self.tls_port]
        while waiting and time.monotonic() < deadline:
            waiting = [port for port in waiting if not Accepts(port)]
            if not waiting:
                break
            try:  # the pause between two polls, cut short by nginx's end
                self.process.wait(timeout=0.05)
                return False
            except subprocess.TimeoutExpired:
                pass
        return not waiting and self._Running()

    def _Stop(self):
        """Stops nginx (a fast shutdown; the master ends its workers)."""
        if not self._Running():
            return
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            # Its own process group: the master and its workers alone.
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._Stop()
        self._temp.cleanup()

    def _Read(self, name):
        path = os.path.join(self.prefix, name)
        if not os.path.exists(path):
            return ""
        with open(path, "r", errors="replace") as f:
            return f.read()

    def ErrorLog(self):
        return self._Read("error.log")

    def Requests(self):
        """The requests answered so far, as LOG_FORMAT lines. nginx writes
        a request's line once the response is out, which is before the
        program closes the connection and goes on."""
        return self._Read("requests.log").splitlines()

    def Request(self, scheme, path, status, redirected=False):
        """The log line of a request for `path` on sfbay's host. A request
        that followed one of nginx's redirects went to the port it named,
        which its Host line names as well."""
        port = self.tls_port if scheme == "https" else self.plain_port
        tls_name = "sfbay.craigslist.org" if scheme == "https" else "-"
        host = "sfbay.craigslist.org"
        if redirected:
            host += ":%d" % port
        return '%s %d %s %s "GET %s HTTP/1.0" %d' % (
            scheme, port, tls_name, host, path, status)


def ProgramEnv(server):
    return {"TRAWLFEED_CONNECT_TO": server.connect_to,
            "TRAWLFEED_CA_FILE": ProgramPath(TEST_CA)}


def Item(item):
    """The report's list item of a (title, link, date) listing, unmarked."""
    title, link, date = item
    return b'<li>%s <a href="%s">%s</a>' % (date[:10], link, title)


class NginxTest(RunCase):

    @NeedsNginx
    def test_a_feed_file_nginx_redirects_and_https(self):
        """A feed served as a file, one behind nginx's own 302 to a path,
        and one behind its 301 to https on its TLS port: all three are
        read, each over the route nginx gave."""
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": (b"sss, bike\r\nbop, bike parts\r\n"
                                  b"cto, car\r\n")}
        with WorkDir(files) as work, Nginx(GOOD_CERT) as server:
            out, status = work.Run(ProgramEnv(server))
            self.assertEqual(out, BANNER + Lines(
                b"Loaded 1 cities to search.",
                b"Loaded 3 search terms.",
                b"Running search...",
                b"Searching city: sfbay",
                b"   bike (sss): 2 (2 new)",
                b"   bike parts (bop): 1 (1 new)",
                b"   car (cto): 1 (1 new)",
                b"Found 4 new items") + WRITTEN,
                "nginx's error log:\n" + server.ErrorLog())
            self.assertEqual(status, 0)
            self.assertEqual(server.Requests(), [
                server.Request("http", BIKE_PATH, 200),
                server.Request("http", PARTS_PATH, 302),
                server.Request("http", "/parts.rss", 200, redirected=True),
                server.Request("http", CAR_PATH, 301),
                server.Request("https", CAR_PATH, 200, redirected=True),
            ])
            self.assertReport(work.Read("trawlfeed.html"), [
                b"<h3>December 14, 2026</h3>",
                b"<ul>",
                New(Item(PARTS[0]), (b"sfbay", b"bike parts", b"bop")),
                New(Item(BIKES[0])),
                b"</ul>",
                b"<h3>December 13, 2026</h3>",
                b"<ul>",
                New(Item(CARS[0]), (b"sfbay", b"car", b"cto")),
                b"</ul>",
                b"<h3>December 12, 2026</h3>",
                b"<ul>",
                New(Item(BIKES[1])),
                b"</ul>",
            ])
            self.assertViewerOpenedReport(work)

    @NeedsNginx
    def test_nginx_refusals_fail_with_their_status(self):
        """nginx's own 403 page fails its feed at once: the refused feed
        address, then its search page, refused too, one request each; its
        503 page is tried five times; neither is read as a feed, and the
        next feed is read as usual."""
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"blk, bike\r\nunv, bike\r\nsss, bike\r\n"}
        with WorkDir(files) as work, Nginx(GOOD_CERT) as server:
            out, status = work.Run(ProgramEnv(server))
            self.assertEqual(out, BANNER + Lines(
                b"Loaded 1 cities to search.",
                b"Loaded 3 search terms.",
                b"Running search...",
                b"Searching city: sfbay",
                b"   bike (blk): Failed (HTTP 403)",
                b"   bike (unv): . . . . Failed (HTTP 503)",
                b"   bike (sss): 2 (2 new)",
                b"2 of 3 searches failed.",
                b"Found 2 new items") + WRITTEN,
                "nginx's error log:\n" + server.ErrorLog())
            self.assertEqual(status, 2)
            self.assertEqual(server.Requests(),
                             [server.Request("http", BLOCKED_PATH, 403),
                              server.Request("http", BLOCKED_PAGE_PATH, 403)] +
                             [server.Request("http", DOWN_PATH, 503)] * 5 +
                             [server.Request("http", BIKE_PATH, 200)])

    @NeedsNginx
    def test_certificate_for_another_host_fails_the_https_feed_alone(self):
        """nginx's TLS port shows a certificate for other.example: every
        attempt at the feed behind the 301 to https is refused, and the
        next feed is read as usual."""
        files = {"clcities.txt": b"sfbay\r\n",
                 "clsearch.txt": b"cto, car\r\nsss, bike\r\n"}
        with WorkDir(files) as work, Nginx(OTHER_HOST_CERT) as server:
            out, status = work.Run(ProgramEnv(server))
            self.assertEqual(out, BANNER + Lines(
                b"Loaded 1 cities to search.",
                b"Loaded 2 search terms.",
                b"Running search...",
                b"Searching city: sfbay",
                b"   car (cto): . . . . Failed (certificate for another host)",
                b"   bike (sss): 2 (2 new)",
                b"1 of 2 searches failed.",
                b"Found 2 new items") + WRITTEN,
                "nginx's error log:\n" + server.ErrorLog())
            self.assertEqual(status, 2)
            # No request ever reached the TLS port.
            self.assertEqual(server.Requests(),
                             [server.Request("http", CAR_PATH, 301)] * 5 +
                             [server.Request("http", BIKE_PATH, 200)])
            self.assertReport(work.Read("trawlfeed.html"), [
                b"<h3>December 14, 2026</h3>",
                b"<ul>",
                New(Item(BIKES[0])),
                b"</ul>",
                b"<h3>December 12, 2026</h3>",
                b"<ul>",
                New(Item(BIKES[1])),
                b"</ul>",
            ])


if __name__ == "__main__":
    sys.exit(harness.Main(sys.modules[__name__]))

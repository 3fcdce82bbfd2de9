// The TLS layer's parts that need no certificate: trust-file reading,
// telling IP addresses from names, and the failures of peers that are not
// TLS servers. The certificate cases run against real TLS servers in
// tests/tls/run_tls.py.
#include "base/sys/tls.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "testing/fake_feed_service.h"
#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

constexpr int kLongTimeoutMs = 20000;

// Sent as soon as the connection is accepted, without reading the
// ClientHello; then held open, or closed at once with `hold` false.
FakeResponse Unasked(std::string bytes, bool hold = true) {
  FakeResponse response;
  response.bytes = std::move(bytes);
  response.read_request = false;
  response.hold_ms = hold ? kHoldUntilClosed : 0;
  return response;
}

TEST(TrustAnchorsTest, FilesWithoutAWellFormedCertificateGiveNothing) {
  ScopedWorkDir dir;
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty.pem", ""},
      {"text.pem", "not a certificate\r\n"},
      {"der.pem", std::string("\x30\x82\x01\x0a\x02\x01\x00", 7)},
      {"bad-base64.pem", "-----BEGIN CERTIFICATE-----\nMII*\n-----END CERTIFICATE-----\n"},
      {"not-a-cert.pem", "-----BEGIN CERTIFICATE-----\nAAECAwQF\n-----END CERTIFICATE-----\n"},
      {"unended.pem", "-----BEGIN CERTIFICATE-----\nAAECAwQF\n"},
      {"key.pem", "-----BEGIN PRIVATE KEY-----\nAAECAwQF\n-----END PRIVATE KEY-----\n"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(c.name, c.text);
    EXPECT_FALSE(LoadTrustAnchors(c.name).has_value()) << c.name;
    std::string cause;
    EXPECT_FALSE(LoadTrustAnchors(c.name, &cause).has_value()) << c.name;
    EXPECT_EQ(cause, "not a PEM certificate") << c.name;
  }
  // The file's own failures; the causes are the same words on every system.
  struct Failure {
    const char* path;
    const char* cause;
  };
  std::filesystem::create_directory("folder.pem");
  WriteFileBytes("large.pem", std::string((16 << 20) + 1, '\n'));
  for (const Failure& f : {Failure{"missing.pem", "file not found"}, Failure{".", "is a folder"},
                           Failure{"folder.pem", "is a folder"},
                           Failure{"large.pem", "larger than 16 MiB"}}) {
    std::string cause;
    EXPECT_FALSE(LoadTrustAnchors(f.path, &cause).has_value()) << f.path;
    EXPECT_EQ(cause, f.cause) << f.path;
  }
}

// A device is refused at once, never opened: opening one can wait for ever
// (a FIFO without a writer, a serial port).
TEST(TrustAnchorsTest, ADeviceIsRefusedWithoutOpeningIt) {
  ScopedWorkDir dir;
#ifdef _WIN32
  for (const char* device : {"AUX", "nul", "CON", "com1", "LPT9", "COM1.pem", "aux :", "CONIN$",
                             "sub\\NUL.txt", "C:/x/prn"}) {
    std::string cause;
    EXPECT_FALSE(LoadTrustAnchors(device, &cause).has_value()) << device;
    EXPECT_EQ(cause, "file not found") << device;
  }
#else
  ASSERT_EQ(mkfifo("ca.fifo", 0600), 0);
  for (const char* device : {"ca.fifo", "/dev/zero"}) {
    std::string cause;
    EXPECT_FALSE(LoadTrustAnchors(device, &cause).has_value()) << device;
    EXPECT_EQ(cause, "file not found") << device;
  }
#endif
}

// IP addresses are told from names by their exact text form: anything
// else is a name, so that an address a resolver might read otherwise
// ("010.0.0.1" as octal) is never checked as another address.
TEST(IpAddressBytesTest, ReadsAddressesAndNothingElse) {
  struct Case {
    const char* host;
    std::string bytes;  // empty: not an IP address
  };
  const std::string v6_zero(16, '\0');
  const Case cases[] = {
      {"127.0.0.1", std::string("\x7f\0\0\x01", 4)},
      {"0.0.0.0", std::string(4, '\0')},
      {"255.255.255.255", std::string(4, '\xff')},
      {"192.168.10.200", "\xc0\xa8\x0a\xc8"},
      {"::", v6_zero},
      {"::1", v6_zero.substr(0, 15) + "\x01"},
      {"1::", std::string("\0\x01", 2) + v6_zero.substr(0, 14)},
      {"2001:DB8::8a2e:370:7334",
       std::string("\x20\x01\x0d\xb8\0\0\0\0\0\0\x8a\x2e\x03\x70\x73\x34", 16)},
      {"1:2:3:4:5:6:7:8",
       std::string("\0\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0\x07\0\x08", 16)},
      {"1:2:3:4:5:6:7::", std::string("\0\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0\x07\0\0", 16)},
      {"::ffff:192.0.2.1", v6_zero.substr(0, 10) + std::string("\xff\xff\xc0\0\x02\x01", 6)},
      {"1:2:3:4:5:6:10.0.0.1",
       std::string("\0\x01\0\x02\0\x03\0\x04\0\x05\0\x06\x0a\0\0\x01", 16)},
      {"0001:00ff::", std::string("\x00\x01\x00\xff", 4) + v6_zero.substr(0, 12)},
      // Names, and text that is neither.
      {"localhost", ""},
      {"sfbay.craigslist.org", ""},
      {"", ""},
      {"256.0.0.1", ""},
      {"1.2.3", ""},
      {"127.1", ""},
      {"1.2.3.4.5", ""},
      {"1.2.3.", ""},
      {".1.2.3", ""},
      {"1..2.3", ""},
      {"010.0.0.1", ""},
      {"1.2.3.0004", ""},
      {"0x7f.0.0.1", ""},
      {"1.2.3.4 ", ""},
      {"1.2.3.4a", ""},
      {"[::1]", ""},
      {"fe80::1%eth0", ""},
      {":::", ""},
      {"1::2::3", ""},
      {":1::", ""},
      {"1::2:", ""},
      {"1:2:3:4:5:6:7", ""},
      {"1:2:3:4:5:6:7:8:9", ""},
      {"1:2:3:4:5:6:7::8", ""},
      {"12345::", ""},
      {"g::1", ""},
      {"1.2.3.4::", ""},
      {"::1.2.3", ""},
      {"::1.2.3.4:5", ""},
      {"1:2:3:4:5:6:7:1.2.3.4", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(IpAddressBytes(c.host), c.bytes) << c.host;
}

TEST(TlsTest, OpenOverAConnectionThatIsNotOpenFails) {
  TlsConnection tls = TlsOpen(TcpConnection(), "localhost", nullptr, std::nullopt);
  EXPECT_FALSE(tls.is_open());
  EXPECT_EQ(TlsOpenFailure(tls), TlsFailure::kHandshake);
  EXPECT_FALSE(TlsSend(tls, "GET / HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(TlsReceive(tls, 4096), "");
  EXPECT_EQ(TlsStreamEnd(tls), StreamEnd::kFailed);
  TlsClose(tls);
  EXPECT_EQ(TlsOpenFailure(tls), TlsFailure::kHandshake);
}

// The kind stays with the connection through moves; what it leaves and a
// connection that TlsOpen never made report none.
TEST(TlsTest, FailureMovesWithTheConnection) {
  EXPECT_EQ(TlsOpenFailure(TlsConnection()), TlsFailure::kNone);
  TlsConnection failed = TlsOpen(TcpConnection(), "localhost", nullptr, std::nullopt);
  TlsConnection moved(std::move(failed));
  EXPECT_EQ(TlsOpenFailure(moved), TlsFailure::kHandshake);
  EXPECT_EQ(TlsOpenFailure(failed), TlsFailure::kNone);
  TlsConnection assigned;
  assigned = std::move(moved);
  EXPECT_EQ(TlsOpenFailure(assigned), TlsFailure::kHandshake);
  EXPECT_EQ(TlsOpenFailure(moved), TlsFailure::kNone);
  assigned = TlsConnection();
  EXPECT_EQ(TlsOpenFailure(assigned), TlsFailure::kNone);
}

// Peers that are not TLS servers: the handshake fails, within the time
// limit or the deadline where the peer never answers.
TEST(TlsTest, PeersThatAreNotTlsServersFail) {
  struct Case {
    const char* what;
    FakeResponse response;
    int timeout_ms;
    int deadline_ms;  // 0: none
  };
  FakeResponse trickle = Unasked(std::string("\x16\x03\x03\x40\x00", 5) + std::string(16384, 2));
  trickle.byte_gap_ms = 50;
  const Case cases[] = {
      // Closed after the bytes: Wine's Schannel waits for more after bytes
      // that are no TLS record, where Windows and OpenSSL fail at once.
      {"plain http", Unasked("HTTP/1.0 200 OK\r\n\r\nplain text\r\n", false), kLongTimeoutMs, 0},
      {"closes at once", Unasked("", false), kLongTimeoutMs, 0},
      {"silent", Unasked(""), 300, 0},
      {"garbage", Unasked(std::string(3000, 'z'), false), kLongTimeoutMs, 0},
      // One byte every 50 ms never lets the 20 s wait run out.
      {"trickle", trickle, kLongTimeoutMs, 500},
  };
  for (const Case& c : cases) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    service.Queue(c.response);
    std::optional<TcpDeadline> deadline;
    if (c.deadline_ms > 0) {
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.deadline_ms);
    }
    TcpConnection tcp = TcpOpen("127.0.0.1", service.port(), c.timeout_ms);
    ASSERT_TRUE(tcp.is_open()) << c.what;
    TlsConnection tls = TlsOpen(std::move(tcp), "localhost", nullptr, deadline);
    EXPECT_FALSE(tls.is_open()) << c.what;
    EXPECT_EQ(TlsOpenFailure(tls), TlsFailure::kHandshake) << c.what;
    EXPECT_FALSE(tcp.is_open()) << c.what;
  }
}

}  // namespace
}  // namespace trawlfeed

// The fake feed service's TLS side against a client that sends its request
// in the same piece as its last handshake bytes, as a client on a busy
// machine often does.
#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sys/tcp.h"
#include "testing/fake_feed_service.h"

namespace trawlfeed {
namespace {

std::string CertFile(std::string_view name) {
  return std::string(TRAWLFEED_SOURCE_DIR) + "/testing/certs/" + std::string(name);
}

// All that OpenSSL has written to `bio`, taken out.
std::string Drain(BIO* bio) {
  std::string bytes;
  char buffer[4096];
  int got;
  while ((got = BIO_read(bio, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  return bytes;
}

TEST(FakeTlsServiceTest, AnswersARequestThatCameWithTheHandshakesEnd) {
  FakeFeedService service;
  ASSERT_TRUE(service.ok());
  service.SetTls(FakeTlsIdentity{CertFile("good.pem"), CertFile("server.key")});
  const FakeResponse response = FakeOk("<rdf:RDF></rdf:RDF>");
  service.Queue(response);

  // TLS 1.3: the client's Finished is the handshake's last message, and
  // nothing from the server follows it before the request is answered.
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  ASSERT_NE(context, nullptr);
  SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
  SSL* ssl = SSL_new(context);
  BIO* from_server = BIO_new(BIO_s_mem());
  BIO* to_server = BIO_new(BIO_s_mem());
  SSL_set_bio(ssl, from_server, to_server);
  SSL_set_connect_state(ssl);

  TcpConnection tcp = TcpOpen("127.0.0.1", service.port(), 3000);
  ASSERT_TRUE(tcp.is_open());
  int result;
  while ((result = SSL_do_handshake(ssl)) != 1) {
    ASSERT_EQ(SSL_get_error(ssl, result), SSL_ERROR_WANT_READ);
    const std::string flight = Drain(to_server);
    if (!flight.empty()) {
      ASSERT_TRUE(TcpSend(tcp, flight));
    }
    const std::string piece = TcpReceive(tcp, 16384);
    ASSERT_FALSE(piece.empty());
    BIO_write(from_server, piece.data(), static_cast<int>(piece.size()));
  }
  const std::string request = "GET /feed HTTP/1.0\r\nHost: localhost\r\n\r\n";
  ASSERT_EQ(SSL_write(ssl, request.data(), static_cast<int>(request.size())),
            static_cast<int>(request.size()));
  // The Finished message and the request, in one piece.
  ASSERT_TRUE(TcpSend(tcp, Drain(to_server)));

  std::string answer;
  for (;;) {
    const std::string piece = TcpReceive(tcp, 16384);
    if (piece.empty()) break;
    BIO_write(from_server, piece.data(), static_cast<int>(piece.size()));
    char buffer[4096];
    int got;
    while ((got = SSL_read(ssl, buffer, sizeof buffer)) > 0) answer.append(buffer, got);
  }
  EXPECT_EQ(answer, response.bytes);
  EXPECT_EQ(service.Requests(), std::vector<std::string>{request});
  TcpClose(tcp);
  SSL_free(ssl);
  SSL_CTX_free(context);
}

}  // namespace
}  // namespace trawlfeed

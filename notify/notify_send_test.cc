#include "notify/notify_send.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/version.h"
#include "testing/fake_feed_service.h"

namespace trawlfeed {
namespace {

const SearchLine kFixies{"bia", "fixie"};

// The words a failed send is told with; "" for a delivery.
std::string Told(const SendResult& result) { return result.ok() ? "" : result.Reason(); }

NoticeTexts OneListing() {
  Notice notice;
  notice.report = "trawlfeed.html";
  notice.listings.push_back(
      {"Fixie", "https://sfbay.example/1", "2026-12-13", "", "", {"sfbay", kFixies}});
  return ComposeNotice(notice);
}

NotifyAddress Address(std::string_view url) {
  NotifyUrlRead read = ReadNotifyUrl(url, true);
  EXPECT_TRUE(read.address) << url;
  return read.address.value_or(NotifyAddress());
}

class NotifySendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.ok());
    options_.timeout_ms = 1000;
  }
  // The fake service's address: "127.0.0.1:PORT".
  std::string Server() const { return "127.0.0.1:" + std::to_string(service_.port()); }

  FakeFeedService service_;
  NotifyOptions options_;
};

// A second attempt follows a failure that may pass, never a refusal.
TEST_F(NotifySendTest, AttemptsAndTheirReasons) {
  const struct {
    std::vector<FakeResponse> responses;
    const char* reason;
    size_t requests;
  } kCases[] = {
      {{FakeOk("{}")}, "", 1},
      {{FakeHttp("HTTP/1.0 503 Busy", {}, ""), FakeOk("{}")}, "", 2},
      {{FakeHttp("HTTP/1.0 503 Busy", {}, ""), FakeHttp("HTTP/1.0 502 Bad", {}, "")},
       "HTTP 502",
       2},
      {{FakeHttp("HTTP/1.0 403 Forbidden", {}, "")}, "HTTP 403", 1},
      {{FakeHttp("HTTP/1.0 429 Slow down", {}, ""), FakeOk("{}")}, "", 2},
      // A 2xx answer delivered the notice, whatever its body: a long one,
      // one cut short, one whose length cannot be read.
      {{FakeOk(std::string(4 << 20, 'x'))}, "", 1},
      {{FakeHttp("HTTP/1.0 200 OK", {"Content-Length: 100"}, "{}")}, "", 1},
      {{FakeHttp("HTTP/1.0 202 Accepted", {"Content-Length: 1", "Content-Length: 2"}, "")}, "", 1},
      {{FakeHttp("HTTP/1.0 500 Oops", {}, std::string(4 << 20, 'x')),
        FakeHttp("HTTP/1.0 500 Oops", {}, std::string(4 << 20, 'x'))},
       "HTTP 500",
       2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    for (const FakeResponse& response : c.responses) service.Route("/hook", response);
    const NotifyAddress address =
        Address("json://127.0.0.1:" + std::to_string(service.port()) + "/hook");
    EXPECT_EQ(Told(SendNotice(address, OneListing(), options_)), c.reason);
    EXPECT_EQ(service.Requests().size(), c.requests);
  }
}

TEST_F(NotifySendTest, NtfyPostsJsonToTheServerRootWithItsHeaders) {
  service_.SetFallback(FakeOk("{}"));
  const NotifyAddress address = Address("ntfy://u:p@" + Server() + "/t1/t2?priority=5&tags=a,b");
  EXPECT_EQ(Told(SendNotice(address, OneListing(), options_)), "");
  const std::vector<std::string> requests = service_.Requests();
  ASSERT_EQ(requests.size(), 2u);  // one message per topic
  for (const std::string& request : requests) {
    EXPECT_EQ(request.find("POST / HTTP/1.0\r\n"), 0u);
    EXPECT_NE(request.find("\r\nX-Priority: max\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nX-Tags: a,b\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    // Notices name the program, feeds the browser they have always named.
    EXPECT_NE(request.find("\r\nUser-Agent: Trawlfeed/" + std::string(ProgramVersion()) + "\r\n"),
              std::string::npos);
  }
}

TEST_F(NotifySendTest, DeadServersInterruptsAndDesktops) {
  // Nothing listens on port 1.
  EXPECT_EQ(Told(SendNotice(Address("ntfy://127.0.0.1:1/t"), OneListing(), options_)),
            "could not connect");
  EXPECT_EQ(Told(SendNotice(Address("mailto://me@127.0.0.1:1"), OneListing(), options_)),
            "could not connect");

  NotifyOptions stopping = options_;
  stopping.interrupt = [] { return true; };
  service_.Route("/", FakeOk("{}"));
  EXPECT_EQ(Told(SendNotice(Address("ntfy://" + Server() + "/t"), OneListing(), stopping)),
            "interrupted");

  std::vector<std::string> shown;
  options_.desktop = [&shown](std::string_view title, std::string_view message) {
    shown.push_back(std::string(title) + "|" + std::string(message));
    return SendResult{FailureKind::kNotShown, 0, "the desktop shows no notifications"};
  };
  EXPECT_EQ(Told(SendNotice(Address("windows://"), OneListing(), options_)),
            "the desktop shows no notifications");
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "1 new listing|Fixie\nsfbay: fixie (bia)\nhttps://sfbay.example/1"}));
}

// The texts composed once reach every sender as they are: the desktop gets
// the very title and message, each ntfy topic and each attempt of a webhook
// the same bytes.
TEST_F(NotifySendTest, EverySenderGetsTheTextsComposedOnce) {
  const NoticeTexts texts = OneListing();
  std::vector<const char*> shown;
  options_.desktop = [&shown](std::string_view title, std::string_view message) {
    shown.push_back(title.data());
    shown.push_back(message.data());
    return SendResult{};
  };
  EXPECT_EQ(Told(SendNotice(Address("windows://"), texts, options_)), "");
  EXPECT_EQ(shown, (std::vector<const char*>{texts.title.data(), texts.message.data()}));

  service_.Route("/hook", FakeHttp("HTTP/1.0 503 Busy", {}, ""));
  service_.Route("/hook", FakeOk("{}"));
  service_.Route("/", FakeOk("{}"));
  service_.Route("/", FakeOk("{}"));
  EXPECT_EQ(Told(SendNotice(Address("json://" + Server() + "/hook"), texts, options_)), "");
  EXPECT_EQ(Told(SendNotice(Address("ntfy://" + Server() + "/t1/t2"), texts, options_)), "");
  const std::vector<std::string> requests = service_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  const std::vector<std::string> bodies = {texts.json, texts.json,
                                           "{\"topic\": \"t1\"" + texts.ntfy_fields,
                                           "{\"topic\": \"t2\"" + texts.ntfy_fields};
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].substr(requests[i].find("\r\n\r\n") + 4), bodies[i]) << i;
  }
}

TEST(NotifyFailureLineTest, NamesTheAddressWithoutItsPassword) {
  const NotifyAddress address =
      ReadNotifyUrl("ntfys://me:hunter2@ntfy.example/topic", false).address.value();
  EXPECT_EQ(NotifyFailureLine(address, SendResult::Failed(FailureKind::kCouldNotConnect, false)),
            "Could not notify ntfys://me:***@ntfy.example/topic (could not connect)");
}

}  // namespace
}  // namespace trawlfeed

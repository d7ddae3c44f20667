// The maker's HTTP GET and the update check's default hook against a server on
// 127.0.0.1 that the test runs, including the plug-in's teardown path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestFiles.h"
#include "updates/Files.h"
#include "updates/HttpClient.h"
#include "updates/LoopbackHttpServer.h"
#include "updates/UpdateCheck.h"
#include "updates/UpdateScheduler.h"

namespace {

namespace fs = std::filesystem;
using orvessa::licence::platform::HttpGet;
using orvessa::licence::platform::HttpResult;
using testsupport::LoopbackHttpServer;

// The version is above the 0.5.3 that MakeCheck sets, so this feed leads to an offer.
const std::string kFeed = R"({"ulvanto":{"version":"0.6.0","page":"/ulvanto"}})";

// Runs on the server's thread. /full is exactly 65536 bytes and /over one more; /over goes out in
// chunks, with no Content-Length, so the client learns the size only by counting what arrives.
void Respond(const LoopbackHttpServer::Connection& c)
{
  const std::string path = c.Path();
  if (path == "/updates.json")
    c.Send(LoopbackHttpServer::Response(200, kFeed, "Retry-After: 120\r\n"));
  else if (path == "/full")
    c.Send(LoopbackHttpServer::Response(200, std::string(65536, 'f')));
  else if (path == "/over")
    c.Send(LoopbackHttpServer::ChunkedResponse(200, std::string(65537, 'o'), 1000));
  else if (path == "/slow.json")
  {
    if (!c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{"))
      return;
    // The condition does the work: one space each 100 ms, so the promised 1000 bytes take about
    // 100 s. The loop ends early when the client hangs up or the server stops.
    for (int i = 0; i < 999 && c.Pause(100) && c.Send(" "); ++i)
    {
    }
  }
  else
    c.Send(LoopbackHttpServer::Response(404, "none"));
}

class HttpClientTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A proxy from the developer's environment could divert the requests from the loopback server,
    // and leftover overrides could change the feed or folder.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                          "ORVESSA_UPDATES_URL", "ORVESSA_LICENCE_DIR"})
      ::unsetenv(v);
    dir = testsupport::MakeTempDir("ulvanto-http");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override
  {
    ::unsetenv("ORVESSA_UPDATES_URL");
    ::unsetenv("ORVESSA_LICENCE_DIR");
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The plug-in's options, with the feed and the folder moved by the environment.
  std::shared_ptr<orvessa::updates::UpdateCheck> MakeCheck(const std::string& feedPath)
  {
    ::setenv("ORVESSA_UPDATES_URL", server.Url(feedPath).c_str(), 1);
    ::setenv("ORVESSA_LICENCE_DIR", dir.string().c_str(), 1);
    orvessa::updates::UpdateCheck::Options o;
    o.product_id = "ulvanto";
    o.current_version = "0.5.3";
    // This folder and the feed address below are not the ones the tests expect to be used: the
    // environment variables set above have to win over both.
    o.folder = orvessa::files::MakerDataFolder("/nonexistent-base");
    o.feed_url = std::string(orvessa::updates::kSiteBaseUrl) + "/updates.json";
    return std::make_shared<orvessa::updates::UpdateCheck>(std::move(o));
  }

  // Built with the fixture, before SetUp, so the port is known when a test asks for a Url. Each
  // test has its own server, and its request count starts at 0.
  LoopbackHttpServer server{&Respond};
  fs::path dir;
};

TEST_F(HttpClientTest, SendsTheMakersRequest)
{
  const HttpResult r = HttpGet(server.Url("/updates.json"), 5);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, kFeed);
  // Comes from the Retry-After header that Respond adds to this path.
  EXPECT_EQ(r.retry_after_s, 120);
  const std::string head = server.LastHead();
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /updates.json HTTP/1.1");
  // These three and nothing else, in the client's own order.
  std::vector<std::pair<std::string, std::string>> lines = testsupport::HeaderLines(head);
  // Sorted so that the client's order does not matter; comparing the full lists still catches an
  // extra, missing or repeated header.
  std::sort(lines.begin(), lines.end());
  const std::vector<std::pair<std::string, std::string>> expected = {
    {"Accept", "application/json"},
    {"Host", "127.0.0.1:" + std::to_string(server.Port())},
    {"User-Agent", "Orvessa plug-in"},
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(HttpClientTest, FailuresGiveTheEmptyResult)
{
  // The largest body that still passes, so the failure of /over below is due to its one extra
  // byte.
  EXPECT_EQ(HttpGet(server.Url("/full"), 5).body.size(), 65536u);
  // A body over the cap, an unsupported scheme and an empty address look the same to the caller:
  // status 0, no body, no retry time. In particular, no part of the long body is handed out.
  for (const std::string& url : {server.Url("/over"), std::string("ftp://127.0.0.1/x"), std::string()})
  {
    SCOPED_TRACE(url);
    const HttpResult r = HttpGet(url, 5);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.retry_after_s, 0);
  }
  // A 404 is a complete answer, not a failed request, so its status and body come through.
  const HttpResult missing = HttpGet(server.Url("/nothing"), 5);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "none");
}

TEST_F(HttpClientTest, DefaultHookFetchesTheFeedNamedByTheEnvironment)
{
  auto check = MakeCheck("/updates.json");
  // Tick returns a callable, run here on the test's thread. The checks follow at once, so the
  // fetch must be finished when it returns.
  orvessa::updates::UpdateCheck::Tick(check)();
  EXPECT_EQ(server.RequestCount(), 1);
  const auto offer = check->GetAvailable();
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->version, "0.6.0");
  EXPECT_EQ(check->ReadState().feed, kFeed);
  EXPECT_TRUE(fs::exists(dir / "updates.json"));
}

TEST_F(HttpClientTest, StoppingTheSchedulerAbortsASlowFeedRequest)
{
  auto check = MakeCheck("/slow.json");
  // The start delay passes at once; later waits are short real sleeps.
  orvessa::updates::UpdateScheduler::Clock clock;
  // The lambda keeps first between calls, hence mutable. Capping later waits at 20 ms keeps the
  // test short, while still sleeping avoids a busy loop.
  clock.wait = [first = true](std::chrono::milliseconds d) mutable {
    if (first)
    {
      first = false;
      return;
    }
    std::this_thread::sleep_for(std::min(d, std::chrono::milliseconds(20)));
  };
  orvessa::updates::UpdateScheduler scheduler(clock);
  scheduler.Start(check);
  // Waits up to 5 s for the request. The server counts it before it answers, so the pause of 100
  // ms below gives the response time to begin and Stop then meets a transfer in progress.
  for (int i = 0; i < 500 && server.RequestCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.RequestCount(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const auto t0 = std::chrono::steady_clock::now();
  // The bound of 4 s is below both request limits, so neither timeout can account for a pass: Stop
  // itself has to end the transfer.
  scheduler.Stop();
  // The server would take 100 s; the request's own limits are 8 s and 32 s.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
  // The aborted attempt stores no feed and makes no offer, yet its time is recorded in checked_at.
  EXPECT_EQ(check->ReadState().feed, "");
  EXPECT_GT(check->ReadState().checked_at, 0);
  EXPECT_FALSE(check->GetAvailable().has_value());
}

} // namespace

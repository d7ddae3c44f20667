// The update check with an injected clock and HTTP hook, on a temporary folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestFiles.h"
#include "updates/Files.h"
#include "updates/Json.h"
#include "updates/UpdateCheck.h"

namespace {

namespace fs = std::filesystem;
using orvessa::licence::platform::HttpResult;
using orvessa::updates::kSiteBaseUrl;
using orvessa::updates::UpdateCheck;
using orvessa::updates::UpdateInfo;
using orvessa::updates::UpdateState;

// The second entry has the higher version, so an offer of 0.6.0 shows that entries of other
// products are passed over.
const std::string kFeed =
  R"({"ulvanto":{"version":"0.6.0","page":"/ulvanto"},"other":{"version":"9.9.9","page":"/other"}})";

// Builds the exact bytes expected in the state file, key order and final newline included, since
// tests compare the whole file. The feed is stored as a JSON string, not as a nested object:
// {"a":1} becomes "{\"a\":1}".
std::string StateLine(int64_t checkedAt, const std::string& feed)
{
  return "{\"version\":1,\"checked_at\":" + std::to_string(checkedAt) + ",\"feed\":" + orvessa::json::Quote(feed) +
         "}\n";
}

// Quoting keeps the feed valid JSON even for a version with a newline or a page with a zero byte,
// so a refusal comes from the value and not from a parse error.
std::string Entry(const std::string& version, const std::string& page)
{
  return "{\"ulvanto\":{\"version\":" + orvessa::json::Quote(version) + ",\"page\":" + orvessa::json::Quote(page) +
         "}}";
}

// Gives each test its own folder and replaces clock, network and veto by members that the test can
// change between calls. The hooks capture the fixture, so a check must not be used after the test
// ends.
class UpdateCheckTest : public ::testing::Test
{
protected:
  // Both variables override the options, so a value from the developer's shell would send a test
  // to another folder or address. The licence folder is only named here, not created, because some
  // tests check that it stays absent.
  void SetUp() override
  {
    ::unsetenv("ORVESSA_UPDATES_URL");
    ::unsetenv("ORVESSA_LICENCE_DIR");
    root = testsupport::MakeTempDir("ulvanto-updates");
    ASSERT_FALSE(root.empty());
    folder = root / "Orvessa" / "Licences";
  }
  void TearDown() override
  {
    ::unsetenv("ORVESSA_UPDATES_URL");
    ::unsetenv("ORVESSA_LICENCE_DIR");
    std::error_code ec;
    // The overload with an error code does not throw if the cleanup fails.
    fs::remove_all(root, ec);
  }

  // The argument sets only the folder option. The request hook reads the state from the fixture's
  // own folder, so stateAtRequest says nothing about a check that works elsewhere.
  UpdateCheck::Options Options(const fs::path& where)
  {
    UpdateCheck::Options o;
    o.product_id = "ulvanto";
    o.current_version = "0.5.3";
    o.folder = where;
    o.feed_url = "https://feed.invalid/updates.json";
    // Reads the member on each call, so a test moves time by assigning to now, even after the
    // check was built.
    o.now = [this] { return now; };
    o.http_get = [this](const std::string& url) {
      urls.push_back(url);
      // What the state file held when the request went out.
      stateAtRequest.push_back(orvessa::files::ReadWholeFile(folder / "updates.json", 1 << 20).value_or("<none>"));
      return response;
    };
    o.may_check = [this] { return mayCheck; };
    return o;
  }
  std::shared_ptr<UpdateCheck> Make() { return std::make_shared<UpdateCheck>(Options(folder)); }

  // Writes past UpdateCheck, which lets tests plant stale or malformed states.
  void WriteStateFile(const std::string& text)
  {
    fs::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next read.
    std::ofstream(folder / "updates.json", std::ios::binary) << text;
  }
  std::string StateFile() const
  {
    // A missing or unreadable file gives a marker text that no expected state equals.
    return orvessa::files::ReadWholeFile(folder / "updates.json", 1 << 20).value_or("<none>");
  }

  fs::path root, folder;
  int64_t now = 1'700'000'000;
  HttpResult response{200, kFeed, 0};
  bool mayCheck = true;
  std::vector<std::string> urls;
  std::vector<std::string> stateAtRequest;
};

TEST_F(UpdateCheckTest, FirstTickStoresTheStampThenTheFeedAndOffersTheUpdate)
{
  auto check = Make();
  EXPECT_TRUE(urls.empty()) << "construction makes no request";
  EXPECT_EQ(check->GetChangeCount(), 0u);
  UpdateCheck::Tick(check)();
  ASSERT_EQ(urls, std::vector<std::string>{"https://feed.invalid/updates.json"});
  // The stamp is on disk before the request goes out, still with an empty feed. A request that
  // fails therefore uses up the interval too.
  EXPECT_EQ(stateAtRequest[0], StateLine(now, ""));
  EXPECT_EQ(StateFile(), StateLine(now, kFeed));
  const auto offer = check->GetAvailable();
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(*offer, (UpdateInfo{"0.6.0", std::string(kSiteBaseUrl) + "/ulvanto"}));
  EXPECT_EQ(check->GetChangeCount(), 1u);
  EXPECT_EQ(std::string(kSiteBaseUrl).rfind("https://", 0), 0u);
}

TEST_F(UpdateCheckTest, RequestsAtMostOncePerIntervalAcrossInstances)
{
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case
  {
    int64_t stamp;
    int64_t now;
    bool requests;
  };
  // The interval is 600 s: an age of 599 is too young, 600 is due. A stamp ahead of the clock also
  // counts as due, so a clock that was set back does not block checks. From kMin to 2^62 the plain
  // difference would not fit in 64 bits.
  const Case cases[] = {
    {1'000'000, 1'000'599, false},
    {1'000'000, 1'000'600, true},
    {1'000'001, 1'000'000, true}, // stamp in the future
    // Extremes of the stored range (doubles hold these exactly): no overflow.
    {kMin, int64_t{1} << 62, true},
    {kMin, kMin + 5, false},
    {int64_t{1} << 62, kMin, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.stamp) + " at " + std::to_string(c.now));
    WriteStateFile(StateLine(c.stamp, kFeed));
    urls.clear();
    now = c.now;
    // A new instance for each call, so the throttle has to come from the file and not from memory.
    Make()->Check();
    EXPECT_EQ(urls.size(), c.requests ? 1u : 0u);
    EXPECT_EQ(Make()->ReadState().checked_at, c.requests ? c.now : c.stamp);
  }
  // A second instance on the same folder sees the first one's stamp.
  fs::remove(folder / "updates.json");
  urls.clear();
  auto first = Make();
  auto second = Make();
  first->Check();
  now += 10;
  second->Check();
  // The second check comes 10 s after the first one's stamp, well inside the interval.
  EXPECT_EQ(urls.size(), 1u);
}

TEST_F(UpdateCheckTest, ReadsTheStateFileStrictly)
{
  const std::string feed = R"({"a":1})";
  const std::string q = orvessa::json::Quote(feed);
  struct Case
  {
    std::string text;
    int64_t checkedAt;
    std::string feed;
  };
  // A stamp must be a whole number that fits in 64 bits, however it is written: 1e3 reads as 1000,
  // while 1.5 and 2^63 fall back to 0 and -2^63 just fits. Of duplicate keys the first counts,
  // even if its type is wrong. A bad feed is dropped without losing the stamp. A feed only has to
  // parse at this stage, so "[1,2]" is kept.
  const std::vector<Case> cases = {
    {StateLine(123, feed), 123, feed},
    {"{ \"feed\" : " + q + " , \"checked_at\" : 1e3 , \"extra\":[1] }", 1000, feed},
    {R"({"checked_at":1.5})", 0, ""},
    {R"({"checked_at":"123"})", 0, ""},
    {R"({"checked_at":1e300})", 0, ""},
    {R"({"checked_at":-1e300})", 0, ""},
    {R"({"checked_at":9223372036854775808})", 0, ""},
    {R"({"checked_at":-9223372036854775808})", std::numeric_limits<int64_t>::min(), ""},
    {R"({"checked_at":"x","checked_at":5})", 0, ""},
    {R"({"checked_at":7,"feed":"not json"})", 7, ""},
    {R"({"checked_at":7,"feed":{"a":1}})", 7, ""},
    {R"({"checked_at":7,"feed":"[1,2]"})", 7, "[1,2]"},
    {"[1]", 0, ""},
    {"{\"checked_at\":7", 0, ""},
    {"", 0, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    WriteStateFile(c.text);
    const UpdateState s = Make()->ReadState();
    EXPECT_EQ(s.checked_at, c.checkedAt);
    EXPECT_EQ(s.feed, c.feed);
  }
}

TEST_F(UpdateCheckTest, RefusedResponsesKeepTheStoredFeed)
{
  WriteStateFile(StateLine(now, kFeed));
  // The frame around the padding takes 8 bytes, which makes the body 65537 bytes, one over the
  // cap.
  const std::string big = "{\"x\":\"" + std::string(65537 - 8, 'a') + "\"}";
  ASSERT_EQ(big.size(), 65537u);
  const HttpResult refused[] = {
    {200, "[1,2]", 0}, {404, kFeed, 0}, {0, "", 0}, {200, big, 0}, {200, "{\"a\":", 0}, {301, kFeed, 0},
  };
  for (const HttpResult& r : refused)
  {
    SCOPED_TRACE(r.status);
    // Exactly one interval, so each round is due again.
    now += 600;
    response = r;
    urls.clear();
    auto check = Make();
    UpdateCheck::Tick(check)();
    EXPECT_EQ(urls.size(), 1u);
    EXPECT_EQ(StateFile(), StateLine(now, kFeed)) << "stamp moved on, feed kept";
    // The new instance still offers the update from the feed kept on disk.
    EXPECT_TRUE(check->GetAvailable().has_value());
  }
}

TEST_F(UpdateCheckTest, TheLargestAcceptedFeedKeepsTheStateReadable)
{
  // Backslashes double when quoted: the state file outgrows the feed cap.
  std::string feed = Entry("0.6.0", "/ulvanto");
  // Goes in before the outer closing brace; the next insertion then lands between the two quotes
  // of the empty pad string.
  feed.insert(feed.size() - 1, ",\"pad\":\"\"");
  // The text has 58 bytes here, so 65478 backslashes bring it to 65536. Their number must be even:
  // an odd run would escape the closing quote and break the feed.
  feed.insert(feed.size() - 2, std::string(65536 - feed.size(), '\\'));
  if (feed.size() % 2)
    feed.insert(feed.size() - 2, "a");
  while (feed.size() > 65536)
    feed.erase(feed.size() - 3, 2);
  ASSERT_TRUE(orvessa::json::Parse(feed).has_value());
  ASSERT_LE(feed.size(), 65536u);
  ASSERT_GT(feed.size(), 65530u);
  response = {200, feed, 0};
  auto check = Make();
  check->Check();
  ASSERT_GT(StateFile().size(), 65536u * 2 - 100);
  EXPECT_EQ(check->ReadState().feed, feed);
  EXPECT_EQ(check->ReadState().checked_at, now);
  now += 10;
  check->Check();
  // If the doubled state were too large to read back, the stamp would be lost and this second
  // check would send a request.
  EXPECT_EQ(urls.size(), 1u) << "the throttle still holds";
}

TEST_F(UpdateCheckTest, NoRequestWithoutAStoredStampOrWhenVetoed)
{
  // updates.json is a folder: the stamp cannot be stored.
  fs::create_directories(folder / "updates.json");
  // Without a stored stamp nothing would hold back the next check, so the request is not sent at
  // all.
  Make()->Check();
  EXPECT_TRUE(urls.empty());
  fs::remove(folder / "updates.json");

  mayCheck = false;
  Make()->Check();
  EXPECT_TRUE(urls.empty());
  mayCheck = true;

  auto stopped = Make();
  stopped->StopRequests();
  stopped->Check();
  EXPECT_TRUE(urls.empty());
  // Neither the veto nor StopRequests leaves a stamp behind, so the interval is not used up.
  EXPECT_FALSE(fs::exists(folder / "updates.json"));
}

TEST_F(UpdateCheckTest, OffersOnlyAGreaterWellFormedVersion)
{
  // Versions have exactly three parts of one to four digits and compare as numbers: 0.5.10 beats
  // 0.5.3, though it sorts lower as text. "0.06.00000" fails on its five-digit part, not on the
  // leading zeros.
  const std::pair<std::string, bool> versions[] = {
    {"0.6.0", true},   {"0.5.10", true},  {"0.5.4", true},   {"1.0.0", true},      {"9999.9999.9999", true},
    {"0.5.3", false},  {"0.4.99", false}, {"0.5", false},    {"0.5.3.1", false},   {"0.5.3-beta", false},
    {"v0.6.0", false}, {" 0.6.0", false}, {"0.6.0 ", false}, {"10000.0.0", false}, {"0.06.00000", false},
    {"", false},       {"0..6", false},   {"-1.0.0", false}, {"+1.0.0", false},    {"1.0.0\n", false},
  };
  auto check = Make();
  for (const auto& [version, offered] : versions)
  {
    SCOPED_TRACE(version);
    // Evaluate gets the state as an argument, so these cases need neither file nor request.
    const auto info = check->Evaluate({0, Entry(version, "/ulvanto")});
    EXPECT_EQ(info.has_value(), offered);
  }
  const auto padded = check->Evaluate({0, Entry("00.06.00", "/ulvanto")});
  ASSERT_TRUE(padded.has_value());
  EXPECT_EQ(padded->version, "00.06.00") << "the feed's own text";

  UpdateCheck::Options o = Options(folder);
  o.current_version = "0.5";
  // If the running version is itself malformed there is nothing to compare with, and no update is
  // offered.
  EXPECT_FALSE(UpdateCheck(std::move(o)).Evaluate({0, Entry("0.6.0", "/ulvanto")}).has_value());
}

TEST_F(UpdateCheckTest, AcceptsOnlyPagePathsOnTheMakersSite)
{
  // The limit is 100 characters including the leading slash. The row with the zero byte passes its
  // length, since a plain C string would end at "/a", which is a valid path.
  const std::pair<std::string, bool> pages[] = {
    {"/", true},
    {"/ulvanto#changes", true},
    {"/a-b_c/D9", true},
    {"/" + std::string(99, 'p'), true},
    {"", false},
    {"ulvanto", false},
    {"//example", false},
    {"/a.html", false},
    {"/?x=1", false},
    {"/%20", false},
    {"/a b", false},
    {"/" + std::string(100, 'p'), false},
    {"/\xC3\xA9", false},
    {"/a:b", false},
    {"/a@b", false},
    {"/\\evil", false},
    {std::string("/a\0b", 4), false},
  };
  auto check = Make();
  for (const auto& [page, ok] : pages)
  {
    SCOPED_TRACE(page);
    const auto info = check->Evaluate({0, Entry("0.6.0", page)});
    ASSERT_EQ(info.has_value(), ok);
    if (info)
    {
      EXPECT_EQ(info->page_url, std::string(kSiteBaseUrl) + page);
    }
  }
}

TEST_F(UpdateCheckTest, OnlyAWellFormedEntryForThisProductCounts)
{
  // The first of duplicate keys decides: a version of 6 spoils the entry although a good version
  // follows. Product names match by exact case.
  const std::string feeds[] = {
    R"({"ulvanto":{"version":6,"version":"0.6.0","page":"/u"}})",
    R"({"ulvanto":{"version":"0.6.0","page":5,"page":"/u"}})",
    R"({"ulvanto":{"version":"0.6.0"}})",
    R"({"ulvanto":["0.6.0","/u"]})",
    R"({"Ulvanto":{"version":"0.6.0","page":"/u"}})",
    R"([{"ulvanto":{"version":"0.6.0","page":"/u"}}])",
    "",
  };
  auto check = Make();
  for (const std::string& feed : feeds)
  {
    SCOPED_TRACE(feed);
    EXPECT_FALSE(check->Evaluate({0, feed}).has_value());
  }
  EXPECT_TRUE(check->Evaluate({0, R"({"ulvanto":{"version":"0.6.0","page":"/u"},"ulvanto":5})"}).has_value());
}

TEST_F(UpdateCheckTest, MarkerSwitchesChecksOffAsFileOrFolder)
{
  // A stamp of 0 makes a check due, so only the marker can explain the missing request.
  WriteStateFile(StateLine(0, kFeed));
  for (const bool asFolder : {false, true})
  {
    SCOPED_TRACE(asFolder ? "folder" : "file");
    if (asFolder)
      fs::create_directory(folder / "updates-off");
    else
      std::ofstream(folder / "updates-off") << "x";
    urls.clear();
    auto check = Make();
    UpdateCheck::Tick(check)();
    EXPECT_TRUE(urls.empty());
    EXPECT_FALSE(check->IsEnabled());
    EXPECT_FALSE(check->GetAvailable().has_value());
    // Removes the file or the empty folder, so the next round starts without a marker.
    fs::remove(folder / "updates-off");
  }
}

TEST_F(UpdateCheckTest, SetEnabledWritesTheMarkerAndCountsEachChangeOnce)
{
  WriteStateFile(StateLine(now, kFeed));
  auto check = Make();
  // The offer comes from the stored feed at construction, before any tick.
  ASSERT_TRUE(check->GetAvailable().has_value());
  const uint32_t start = check->GetChangeCount();

  check->SetEnabled(false);
  EXPECT_FALSE(check->IsEnabled());
  EXPECT_FALSE(check->GetAvailable().has_value());
  EXPECT_EQ(check->GetChangeCount(), start + 1);
  EXPECT_EQ(orvessa::files::ReadWholeFile(folder / "updates-off"),
            "The Orvessa plug-ins do not check for updates while this file is here.\n");

  check->SetEnabled(true);
  EXPECT_TRUE(check->IsEnabled());
  EXPECT_FALSE(fs::exists(folder / "updates-off"));
  EXPECT_TRUE(check->GetAvailable().has_value());
  EXPECT_EQ(check->GetChangeCount(), start + 2);

  // Refresh reads the files again but counts a change only when the outcome differs, so two calls
  // on the same files add nothing.
  check->Refresh();
  check->Refresh();
  EXPECT_EQ(check->GetChangeCount(), start + 2) << "nothing changed on disk";

  // Another version, then another page: one change each.
  WriteStateFile(StateLine(now, Entry("0.7.0", "/ulvanto")));
  check->Refresh();
  WriteStateFile(StateLine(now, Entry("0.7.0", "/ulvanto#new")));
  check->Refresh();
  // Two changes from the switch, one for the new version and one for the new page.
  EXPECT_EQ(check->GetChangeCount(), start + 4);
  EXPECT_EQ(check->GetAvailable()->page_url, std::string(kSiteBaseUrl) + "/ulvanto#new");
}

TEST_F(UpdateCheckTest, AnOlderRefreshNeverOverwritesANewerDecision)
{
  WriteStateFile(StateLine(now, kFeed));
  std::mutex m;
  std::condition_variable cv;
  bool parked = false, release = false;
  std::atomic<bool> armed{false};
  UpdateCheck::Options o = Options(folder);
  // Runs inside Refresh after it has read the files and before it stores the result, the gap in
  // which a newer decision can slip in.
  o.after_refresh_read = [&] {
    // The exchange gives true once after arming, so one Refresh parks; the calls during
    // construction and any later ones pass straight through.
    if (!armed.exchange(false))
      return;
    std::unique_lock<std::mutex> lock(m);
    parked = true;
    cv.notify_all();
    // The time limit keeps a failed test from hanging.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
  };
  auto check = std::make_shared<UpdateCheck>(std::move(o));
  const uint32_t start = check->GetChangeCount();

  // The tick's Refresh reads "enabled" and is held before it stores.
  armed = true;
  std::thread tick([&] { check->Refresh(); });
  {
    std::unique_lock<std::mutex> lock(m);
    // SetEnabled must not run before the other thread has read the old state, or the race would
    // not take place.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return parked; }));
  }
  check->SetEnabled(false);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  // The held Refresh has to finish before the checks below, as its late result is the one that
  // must be dropped. It also still uses the locals of this test.
  tick.join();
  EXPECT_FALSE(check->IsEnabled());
  EXPECT_EQ(check->GetChangeCount(), start + 1);
}

TEST_F(UpdateCheckTest, EnvironmentOverridesFeedAndFolder)
{
  const fs::path other = root / "elsewhere";
  ::setenv("ORVESSA_LICENCE_DIR", other.string().c_str(), 1);
  ::setenv("ORVESSA_UPDATES_URL", "http://127.0.0.1:9/feed", 1);
  auto check = Make();
  // The override is already in the options after construction.
  EXPECT_EQ(check->GetOptions().folder, other);
  check->Check();
  EXPECT_EQ(urls, std::vector<std::string>{"http://127.0.0.1:9/feed"});
  EXPECT_EQ(orvessa::files::ReadWholeFile(other / "updates.json"), StateLine(now, kFeed));
  EXPECT_FALSE(fs::exists(folder));

  ::setenv("ORVESSA_LICENCE_DIR", "", 1);
  ::setenv("ORVESSA_UPDATES_URL", "", 1);
  // Variables that are set but empty count as unset.
  auto plain = Make();
  EXPECT_EQ(plain->GetOptions().folder, folder);
  EXPECT_EQ(plain->GetOptions().feed_url, "https://feed.invalid/updates.json");
}

TEST_F(UpdateCheckTest, WithoutAnAbsoluteFolderNothingIsWrittenOrRequested)
{
  const fs::path cwd = fs::current_path();
  // A relative or empty path would resolve against the working folder, so any stray write would
  // show up in root, which is empty at this point.
  fs::current_path(root);
  // The null entry stands for an unset variable with an empty folder option. In the other round
  // the option is a valid absolute folder, yet a relative override does not fall back to it.
  for (const char* env : {static_cast<const char*>(nullptr), "relative/dir"})
  {
    SCOPED_TRACE(env ? env : "empty folder");
    if (env)
      ::setenv("ORVESSA_LICENCE_DIR", env, 1);
    auto check = std::make_shared<UpdateCheck>(Options(env ? folder : fs::path()));
    UpdateCheck::Tick(check)();
    check->SetEnabled(false);
    EXPECT_TRUE(urls.empty());
    // There is no place to store the marker, so switching off has no effect.
    EXPECT_TRUE(check->IsEnabled());
    EXPECT_TRUE(fs::is_empty(root)) << "nothing in the working folder";
  }
  // The working folder belongs to the whole process and TearDown deletes root, so it is set back
  // first.
  fs::current_path(cwd);
}

TEST_F(UpdateCheckTest, TickHoldsItsOwnReference)
{
  auto check = Make();
  // Watches the object without keeping it alive.
  std::weak_ptr<UpdateCheck> watch = check;
  auto tick = UpdateCheck::Tick(check);
  check.reset();
  ASSERT_FALSE(watch.expired());
  tick();
  EXPECT_EQ(urls.size(), 1u);
  // Destroying the callable drops the last reference, which shows that the check holds none to
  // itself.
  tick = nullptr;
  EXPECT_TRUE(watch.expired());
}

} // namespace

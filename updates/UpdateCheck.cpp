/*
 * Decides whether a newer version is on offer, using a feed cached in a state file that several
 * instances may share. The function from Tick runs Check, which may fetch the feed and store it,
 * and then Refresh, which reads the folder again and publishes the decision. The two steps pass
 * data only through the files, so a Refresh also picks up what another instance stored. The
 * getters never touch the disk; they copy the last published decision under mMutex. A marker file
 * in the same folder switches everything off.
 */
#include "updates/UpdateCheck.h"

#include <chrono>
#include <cmath>
#include <string_view>
#include <system_error>

#include "framework/platform/Platform.h"
#include "updates/Files.h"
#include "updates/Json.h"

#ifndef ULVANTO_SITE_BASE_URL
#define ULVANTO_SITE_BASE_URL "https://ulvanto.invalid"
#endif

namespace orvessa::updates {
namespace {

// Update pages are only ever formed on this base, so it must be an https
// address of a host (optionally with a port) and nothing more.
constexpr bool IsHttpsHostOnly(std::string_view s)
{
  constexpr std::string_view kScheme = "https://";
  if (s.substr(0, kScheme.size()) != kScheme || s.size() == kScheme.size())
    return false;
  // A slash, '@' or '?' is refused, so a page path appended later cannot become part of the host.
  for (const char c : s.substr(kScheme.size()))
  {
    const bool ok =
      (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
    if (!ok)
      return false;
  }
  return true;
}
static_assert(IsHttpsHostOnly(ULVANTO_SITE_BASE_URL),
              "ULVANTO_SITE_BASE_URL must be https:// followed by a host name only");

constexpr const char* kStateFileName = "updates.json";
constexpr const char* kMarkerName = "updates-off";
constexpr const char* kMarkerText = "The Orvessa plug-ins do not check for updates while this file is here.\n";

// The page must bring its own single leading slash, because the base ends without one. Dots,
// percent signs and question marks are refused: "/news#v2" passes, "/a.html" and "//a" do not.
bool PagePathOk(const std::string& page)
{
  if (page.empty() || page.size() > kMaxPagePathLength || page[0] != '/')
    return false;
  if (page.size() > 1 && page[1] == '/')
    return false;
  for (const char c : page)
  {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#' ||
                    c == '-' || c == '/' || c == '_';
    if (!ok)
      return false;
  }
  return true;
}

// A whole number that int64 holds exactly; nothing else (range checked before
// converting, so 1e300 or NaN never reach the conversion).
std::optional<int64_t> ExactInt64(double d)
{
  // The upper bound is excluded because 2^63 is an exact double but one more than int64 holds;
  // -2^63 does fit.
  if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
    return std::nullopt;
  const int64_t i = static_cast<int64_t>(d);
  // Converting drops the fraction, so 1.5 comes back as 1 and is refused.
  if (static_cast<double>(i) != d)
    return std::nullopt;
  return i;
}

std::filesystem::path PathFromUtf8(const std::string& s)
{
  // Going through u8string makes the path read the bytes as UTF-8 whatever the platform's narrow
  // encoding is.
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

} // namespace

const char kSiteBaseUrl[] = ULVANTO_SITE_BASE_URL;

// Exactly three parts of one to four digits: "1.20.3" gives 1, 20, 3, while "1.2" and "1.2.3b"
// give nothing. In "12345.0.0" the fifth digit stands where a point is expected, so it fails too,
// and value can never exceed 9999.
std::optional<VersionNumber> ParseVersion(const std::string& text)
{
  int parts[3] = {0, 0, 0};
  std::size_t pos = 0;
  for (int p = 0; p < 3; ++p)
  {
    if (p > 0)
    {
      if (pos >= text.size() || text[pos] != '.')
        return std::nullopt;
      ++pos;
    }
    int digits = 0;
    int value = 0;
    while (digits < 4 && pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
      value = value * 10 + (text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0)
      return std::nullopt;
    parts[p] = value;
  }
  if (pos != text.size())
    return std::nullopt;
  return VersionNumber{parts[0], parts[1], parts[2]};
}

UpdateCheck::UpdateCheck(Options options) : mOptions(std::move(options))
{
  if (!mOptions.now)
    mOptions.now = &UpdateCheck::DefaultNow;
  // The lambda holds the address of mStopRequested, which ties it to this object. An http_get
  // supplied by the caller receives only the URL, not the stop flag.
  if (!mOptions.http_get)
    mOptions.http_get = [stop = &mStopRequested](const std::string& url) {
      return licence::platform::HttpGet(url, kHttpTimeoutSeconds, stop);
    };
  if (!mOptions.may_check)
    mOptions.may_check = &UpdateCheck::DefaultMayCheck;
  // Non-empty environment variables win over the options passed in. This has to come before
  // Refresh, which already reads from the folder.
  if (auto url = iplug::platform::GetEnv("ORVESSA_UPDATES_URL"); url && !url->empty())
    mOptions.feed_url = *url;
  if (auto dir = iplug::platform::GetEnv("ORVESSA_LICENCE_DIR"); dir && !dir->empty())
    mOptions.folder = PathFromUtf8(*dir);
  Refresh();
}

int64_t UpdateCheck::DefaultNow()
{
  using namespace std::chrono;
  // Wall-clock time, because the stamp is compared across processes and restarts, where a steady
  // clock has no common origin.
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool UpdateCheck::DefaultMayCheck() { return true; }

// A relative folder would depend on the process's working directory, so it counts as no folder at
// all.
bool UpdateCheck::HasFolder() const { return !mOptions.folder.empty() && mOptions.folder.is_absolute(); }

// Mere existence decides: the content is not read, and a folder of that name counts as well.
bool UpdateCheck::MarkerPresent() const
{
  if (!HasFolder())
    return false;
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(mOptions.folder / kMarkerName, ec);
  return !ec && std::filesystem::exists(st);
}

// Each field is checked separately, so a bad feed does not cost the time stamp; whatever fails
// keeps its default.
UpdateState UpdateCheck::ReadState() const
{
  UpdateState state;
  if (!HasFolder())
    return state;
  const std::optional<std::string> text = files::ReadWholeFile(mOptions.folder / kStateFileName, kMaxStateFileBytes);
  if (!text)
    return state;
  const std::optional<json::Value> doc = json::Parse(*text);
  if (!doc || doc->kind != json::kObject)
    return state;
  if (const json::Value* at = doc->Find("checked_at"); at && at->kind == json::kNumber)
    if (const std::optional<int64_t> i = ExactInt64(at->number))
      state.checked_at = *i;
  // The feed is JSON text held inside a JSON string, hence the second parse of the decoded bytes.
  if (const json::Value* feed = doc->Find("feed");
      feed && feed->kind == json::kString && feed->string.size() <= kMaxFeedBytes && json::Parse(feed->string))
    state.feed = feed->string;
  return state;
}

bool UpdateCheck::WriteState(const UpdateState& state) const
{
  if (!HasFolder())
    return false;
  std::string line = "{\"version\":1,\"checked_at\":";
  line += std::to_string(state.checked_at);
  line += ",\"feed\":";
  // Quoting keeps the feed one string value: {"a":1} is stored as "{\"a\":1}".
  line += json::Quote(state.feed);
  line += "}\n";
  return files::WriteFileAtomically(mOptions.folder / kStateFileName, line);
}

// Gives nothing when the feed has no usable entry for this product, or when its version is equal
// to or older than the running one.
std::optional<UpdateInfo> UpdateCheck::Evaluate(const UpdateState& state) const
{
  if (state.feed.size() > kMaxFeedBytes)
    return std::nullopt;
  const std::optional<json::Value> doc = json::Parse(state.feed);
  if (!doc)
    return std::nullopt;
  const json::Value* entry = doc->Find(mOptions.product_id);
  if (!entry || entry->kind != json::kObject)
    return std::nullopt;
  const json::Value* version = entry->Find("version");
  const json::Value* page = entry->Find("page");
  if (!version || version->kind != json::kString || !page || page->kind != json::kString)
    return std::nullopt;
  if (!PagePathOk(page->string))
    return std::nullopt;
  const std::optional<VersionNumber> offered = ParseVersion(version->string);
  const std::optional<VersionNumber> running = ParseVersion(mOptions.current_version);
  if (!offered || !running)
    return std::nullopt;
  const int a[3] = {offered->major, offered->minor, offered->patch};
  const int b[3] = {running->major, running->minor, running->patch};
  // The first part that differs decides, compared as numbers: 1.10.0 beats 1.9.5 because 10 > 9,
  // where a text comparison would say the opposite.
  for (int i = 0; i < 3; ++i)
  {
    if (a[i] == b[i])
      continue;
    if (a[i] < b[i])
      return std::nullopt;
    return UpdateInfo{version->string, std::string(kSiteBaseUrl) + page->string};
  }
  return std::nullopt;
}

void UpdateCheck::Check()
{
  try
  {
    CheckImpl();
  }
  catch (...)
  {
    // Nothing is reported; the next due tick tries again.
  }
}

void UpdateCheck::CheckImpl()
{
  if (mStopRequested.load() || !HasFolder() || MarkerPresent() || !mOptions.may_check())
    return;
  // Read from disk each time, since another instance may have stamped the file in the meantime.
  UpdateState state = ReadState();
  const int64_t t = mOptions.now();
  // A stamp later than now (the clock went back) counts as due. The difference
  // is taken in uint64, exact for every pair with checked_at <= t.
  if (state.checked_at <= t &&
      static_cast<uint64_t>(t) - static_cast<uint64_t>(state.checked_at) < static_cast<uint64_t>(kCheckIntervalSeconds))
    return;
  // Only the stamp changes here. The old feed is written back with it, so a failed request keeps
  // the last good feed and still uses up the interval.
  state.checked_at = t;
  // No request unless its time stamp is stored: that is what keeps every
  // instance sharing the folder to one request per interval.
  if (!WriteState(state))
    return;
  // Asked again because a stop may have arrived during the file work.
  if (mStopRequested.load())
    return;
  const licence::platform::HttpResult r = mOptions.http_get(mOptions.feed_url);
  if (r.status != 200 || r.body.size() > kMaxFeedBytes)
    return;
  const std::optional<json::Value> doc = json::Parse(r.body);
  if (!doc || doc->kind != json::kObject)
    return;
  // The raw body is kept, not the parsed tree; Evaluate parses it again on each Refresh.
  state.feed = r.body;
  WriteState(state);
}

void UpdateCheck::Refresh()
{
  try
  {
    RefreshImpl();
  }
  catch (...)
  {
    // The previous decision stays.
  }
}

void UpdateCheck::RefreshImpl()
{
  uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Tickets put overlapping calls in order. If call 1 reads the folder, then call 2 reads and
    // stores, call 1 arrives with 1 < 2 and drops its older view. The files are read without the
    // lock, so getters do not wait for the disk.
    ticket = ++mRefreshIssued;
  }
  const bool enabled = !MarkerPresent();
  std::optional<UpdateInfo> info;
  if (enabled)
    info = Evaluate(ReadState());
#if ULVANTO_TEST_SEAMS
  // Runs between reading and storing, the gap in which another Refresh can overtake this one.
  if (mOptions.after_refresh_read)
    mOptions.after_refresh_read();
#endif

  std::lock_guard<std::mutex> lock(mMutex);
  // A Refresh that started later has stored a newer view already.
  if (ticket < mRefreshStored)
    return;
  mRefreshStored = ticket;
  // The count moves only when the published decision differs, and under the same lock, so someone
  // polling it can skip unchanged rounds.
  const bool changed = enabled != mEnabled || info != mAvailable;
  mEnabled = enabled;
  mAvailable = std::move(info);
  if (changed)
    ++mChangeCount;
}

std::function<void()> UpdateCheck::Tick(std::shared_ptr<UpdateCheck> check)
{
  // The returned function shares ownership, so the object lives at least as long as the function
  // does.
  return [check = std::move(check)] {
    if (!check)
      return;
    check->Check();
    check->Refresh();
  };
}

// The setting is the marker file itself, so it holds for every instance using the folder. If the
// file cannot be written or removed, the final Refresh publishes the actual state, not the
// requested one.
void UpdateCheck::SetEnabled(bool on)
{
  try
  {
    if (HasFolder())
    {
      const std::filesystem::path marker = mOptions.folder / kMarkerName;
      if (on)
      {
        // Only a file or an empty folder goes; a folder with content stays.
        std::error_code ec;
        std::filesystem::remove(marker, ec);
      }
      else
      {
        files::WriteFileAtomically(marker, kMarkerText);
      }
    }
  }
  catch (...)
  {
    // Refresh reports whatever the file system shows.
  }
  Refresh();
}

bool UpdateCheck::IsEnabled() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mEnabled;
}

uint32_t UpdateCheck::GetChangeCount() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mChangeCount;
}

// Returns a copy, which stays valid when a later Refresh replaces the decision.
std::optional<UpdateInfo> UpdateCheck::GetAvailable() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mAvailable;
}

// Nothing here clears the flag again, so later checks return at once, and the default request
// gives up while in progress.
void UpdateCheck::StopRequests() { mStopRequested.store(true); }

} // namespace orvessa::updates

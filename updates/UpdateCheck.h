#pragma once
// Whether the maker's update feed offers a newer version, and whether the user
// switched update checks off. The state (time of the last feed request and the
// last accepted feed) lives in updates.json, the opt-out in the marker
// updates-off, both in a folder that all of the maker's plug-ins share; the
// decision is always derived from those two files, never from a response.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "updates/HttpClient.h"

namespace orvessa::updates {

// "https://" and the maker's web host, without a trailing slash (build setting).
extern const char kSiteBaseUrl[];

constexpr int64_t kCheckIntervalSeconds = 600;
// The largest feed body and stored feed text accepted.
constexpr std::size_t kMaxFeedBytes = 65536;
// The largest state file read: enough for the largest accepted feed quoted (an
// accepted feed at most doubles: only quotation marks, backslashes, tabs and
// line breaks grow, by one byte each) plus the rest of the line.
constexpr std::size_t kMaxStateFileBytes = 2 * kMaxFeedBytes + 1024;
constexpr std::size_t kMaxPagePathLength = 100;

// An update on offer: the feed's version text as it stands, and its page.
struct UpdateInfo
{
  std::string version;
  std::string page_url;

  bool operator==(const UpdateInfo&) const = default;
};

// The content of updates.json.
struct UpdateState
{
  // Seconds since 1970-01-01 UTC of the last attempted request; 0: never.
  int64_t checked_at = 0;
  // Raw text of the last accepted feed; empty: none.
  std::string feed;
};

struct VersionNumber
{
  int major = 0;
  int minor = 0;
  int patch = 0;
};

// Exactly three dot-separated parts of 1 to 4 decimal digits each.
std::optional<VersionNumber> ParseVersion(const std::string& text);

class UpdateCheck
{
public:
  struct Options
  {
    // The key of this plug-in's entry in the feed.
    std::string product_id;
    std::string current_version;
    // The shared folder of updates.json and updates-off. Must be absolute: with an
    // empty or relative folder nothing is read, written or requested.
    std::filesystem::path folder;
    std::string feed_url;
    // Hooks; an empty one gets its default (system clock, the maker's HTTP GET
    // with kHttpTimeoutSeconds, always true).
    std::function<int64_t()> now;
    std::function<licence::platform::HttpResult(const std::string& url)> http_get;
    std::function<bool()> may_check;
#if ULVANTO_TEST_SEAMS
    // When set, runs inside every Refresh after the files were read and before
    // the decision is stored; only the tests' build of this library has it.
    std::function<void()> after_refresh_read;
#endif
  };

  // Installs the default hooks, applies ORVESSA_UPDATES_URL (replaces feed_url)
  // and ORVESSA_LICENCE_DIR (replaces folder) when set and not empty, and makes
  // the first decision from the files alone, without any request.
  explicit UpdateCheck(Options options);

  UpdateCheck(const UpdateCheck&) = delete;
  UpdateCheck& operator=(const UpdateCheck&) = delete;

  // At most one feed request per kCheckIntervalSeconds across every instance
  // sharing the folder; the time stamp is stored before the request. A failed or
  // refused response keeps the stored feed. Worker thread only.
  void Check();
  // Recomputes the decision from the marker and the state file and stores it;
  // a Refresh that started before another one stored never overwrites it.
  void Refresh();
  // Check and then Refresh, holding its own reference to check.
  static std::function<void()> Tick(std::shared_ptr<UpdateCheck> check);

  // Writes (off) or removes (on) the marker, then Refresh. UI thread.
  void SetEnabled(bool on);
  bool IsEnabled() const;
  // Incremented by every Refresh that changed the enabled flag or the offer.
  uint32_t GetChangeCount() const;
  std::optional<UpdateInfo> GetAvailable() const;

  // Abandons a feed request in progress (default HTTP hook) and turns every
  // later Check into a no-op. For the owner's teardown; cannot be undone.
  void StopRequests();

  std::optional<UpdateInfo> Evaluate(const UpdateState& state) const;
  UpdateState ReadState() const;
  bool WriteState(const UpdateState& state) const;

  // The options in force (defaults and environment applied).
  const Options& GetOptions() const { return mOptions; }

  static int64_t DefaultNow();
  static bool DefaultMayCheck();

private:
  bool HasFolder() const;
  bool MarkerPresent() const;
  void CheckImpl();
  void RefreshImpl();

  Options mOptions;
  mutable std::mutex mMutex;
  std::optional<UpdateInfo> mAvailable;
  bool mEnabled = true;
  uint32_t mChangeCount = 0;
  // Order of Refresh calls: issued when one starts, stored when one stores.
  uint64_t mRefreshIssued = 0;
  uint64_t mRefreshStored = 0;
  std::atomic<bool> mStopRequested{false};
};

} // namespace orvessa::updates

#pragma once
// The user preset session: which preset is current, whether the parameters changed
// since it was loaded or saved, and a save that waits for its question.
// UI thread, except the name (any thread, under its mutex: a host may take or restore
// the state on another thread) and the flags that those state calls touch (atomics).
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class PresetSession
{
public:
  // The name of the last loaded or saved preset (any thread).
  std::string CurrentName() const;
  void SetCurrentName(std::string name);
  // Sets the name and returns the one it replaces (any thread).
  std::string ExchangeCurrentName(std::string name);

  // Changed since its snapshot, or a modified mark waiting for the next snapshot.
  bool IsModified() const { return mPresetModified || mPresetModifiedPending; }

  // Any thread: the state calls set and read these.
  std::atomic<bool> mLoadingPreset{false};
  std::atomic<bool> mPresetModified{false};
  std::atomic<bool> mPresetModifiedPending{false};
  std::atomic<bool> mRetakePresetSnapshot{false};

  // UI thread.
  std::vector<double> mPresetSnapshot;
  // A save that asks first: taken by the idle tick once no message box waits.
  std::optional<std::string> mPendingPresetSave;

private:
  // Held only for a copy or an assignment of the name.
  mutable std::mutex mPresetMutex;
  std::string mCurrentPresetName;
};

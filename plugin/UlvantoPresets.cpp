// User preset actions on the plug-in: save (with the replace question the idle
// handler asks), load, delete, and the modified check run at every idle tick.
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "editor/size/DesignSize.h"
#include "plugin/Ulvanto.h"
#include "presets/PresetFolder.h"

namespace presets = orvessa::presets;

namespace {

std::string TrimSpacesAndTabs(const std::string& s)
{
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Something is at path (links followed); a failed query counts as nothing.
bool Occupied(const std::filesystem::path& path)
{
  if (path.empty())
    return false;
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(st);
}

// Clears the flag however the scope is left.
struct LoadingPresetScope
{
  explicit LoadingPresetScope(std::atomic<bool>& flag) : mFlag(flag) { mFlag.store(true); }
  ~LoadingPresetScope() { mFlag.store(false); }
  LoadingPresetScope(const LoadingPresetScope&) = delete;
  LoadingPresetScope& operator=(const LoadingPresetScope&) = delete;
  std::atomic<bool>& mFlag;
};

// Holds latency reports back while a load sets the parameters one by one.
struct HeldLatencyReports
{
  explicit HeldLatencyReports(int& held) : mHeld(held) { ++mHeld; }
  ~HeldLatencyReports() { --mHeld; }
  HeldLatencyReports(const HeldLatencyReports&) = delete;
  HeldLatencyReports& operator=(const HeldLatencyReports&) = delete;
  int& mHeld;
};

// Keeps the limiter link out of a scope; the flag's value before is restored.
struct LinkHeld
{
  explicit LinkHeld(bool& busy) : mBusy(busy), mWas(busy) { mBusy = true; }
  ~LinkHeld() { mBusy = mWas; }
  LinkHeld(const LinkHeld&) = delete;
  LinkHeld& operator=(const LinkHeld&) = delete;
  bool& mBusy;
  bool mWas;
};

} // namespace

std::string Ulvanto::UserPresetFolder() const
{
  return presets::PathToUtf8(presets::UserPresetFolder(presets::kUserPresetFormat));
}

std::vector<presets::PresetEntry> Ulvanto::ListUserPresets() const
{
  try
  {
    return presets::ListPresets(presets::kUserPresetFormat, presets::UserPresetFolder(presets::kUserPresetFormat));
  }
  catch (const std::exception&)
  {
    return {};
  }
}

void Ulvanto::RequestPresetSave(std::string name)
{
  try
  {
    // Compare and look up the name as it will be saved, so that " Warm" cannot
    // replace the stored "Warm" without the question.
    name = TrimSpacesAndTabs(name);
    if (name.empty())
      return;
    if (name == CurrentPresetName())
    {
      SaveUserPreset(name, false);
      return;
    }
    const std::filesystem::path target =
      presets::ChooseSavePath(presets::kUserPresetFormat, presets::UserPresetFolder(presets::kUserPresetFormat), name);
    if (Occupied(target))
    {
      mPresets.mPendingPresetSave = std::move(name);
      return;
    }
  }
  catch (const std::exception& e)
  {
    ShowPresetMessage((std::string("Could not save the preset: ") + e.what()).c_str(), "Save preset", iplug::kMB_OK);
    return;
  }
  SaveUserPreset(name, false);
}

void Ulvanto::SaveUserPreset(const std::string& name, bool confirm)
{
  try
  {
    SaveUserPresetImpl(name, confirm);
  }
  catch (const std::exception& e)
  {
    ShowPresetMessage((std::string("Could not save the preset: ") + e.what()).c_str(), "Save preset", iplug::kMB_OK);
  }
}

void Ulvanto::SaveUserPresetImpl(const std::string& rawName, bool confirm)
{
  const std::string name = TrimSpacesAndTabs(rawName);
  if (name.empty())
    return;
  const std::filesystem::path folder = presets::UserPresetFolder(presets::kUserPresetFormat);

  if (confirm && Occupied(presets::ChooseSavePath(presets::kUserPresetFormat, folder, name)))
  {
    // With the editor closed there is no answer and the save is dropped.
    const std::string question = "A preset named \"" + name + "\" already exists. Replace it?";
    if (ShowPresetMessage(question.c_str(), "Save preset", iplug::kMB_YESNO) != iplug::kYES)
      return;
  }

  const std::string previousName = mPresets.ExchangeCurrentName(name);
  const bool wasModified = mPresets.mPresetModified.load() || mPresets.mPresetModifiedPending.load();
  mPresets.mPresetModifiedPending.store(false);
  ResetPresetBaseline();

  // The chunk now holds the new name and the modified flag off.
  std::string error;
  bool saved = false;
  try
  {
    iplug::IByteChunk chunk;
    if (SerializeState(chunk))
      saved = presets::WritePresetFile(presets::kUserPresetFormat, folder, name, chunk.Bytes(), error);
  }
  catch (const std::exception& e)
  {
    // A save that did not happen must not leave the new name current.
    error = e.what();
    saved = false;
  }
  if (saved)
    return;

  mPresets.SetCurrentName(previousName);
  mPresets.mPresetModifiedPending.store(wasModified);
  ResetPresetBaseline();
  const std::string text = "Could not save the preset: " + (error.empty() ? "the state could not be taken" : error);
  ShowPresetMessage(text.c_str(), "Save preset", iplug::kMB_OK);
}

void Ulvanto::LoadUserPreset(const presets::PresetEntry& entry)
{
  {
    HeldLatencyReports held(mLatencyReportHeld);
    try
    {
      LoadUserPresetImpl(entry);
    }
    catch (const std::exception& e)
    {
      ShowPresetMessage((std::string("Could not load the preset: ") + e.what()).c_str(), "Load preset", iplug::kMB_OK);
    }
  }
  // One report for the whole load, once every value is in.
  ReportLatency();
}

void Ulvanto::LoadUserPresetImpl(const presets::PresetEntry& listed)
{
  // The file is read anew: what the listing read may be stale.
  presets::PresetEntry entry;
  std::string error;
  if (!presets::ReadPresetFile(presets::kUserPresetFormat, listed.path, entry, error))
  {
    ShowPresetMessage(("Could not load the preset: " + error).c_str(), "Load preset", iplug::kMB_OK);
    return;
  }
  const std::vector<uint8_t>& state = entry.state;
  const bool tagged =
    state.size() >= 4 && (static_cast<uint32_t>(state[0]) | (static_cast<uint32_t>(state[1]) << 8) |
                          (static_cast<uint32_t>(state[2]) << 16) | (static_cast<uint32_t>(state[3]) << 24)) ==
                           static_cast<uint32_t>(kStateTag);
  if (!tagged)
  {
    ShowPresetMessage("Could not load the preset: it does not hold an Ulvanto state.", "Load preset", iplug::kMB_OK);
    return;
  }

  iplug::IByteChunk chunk;
  chunk.PutBytes(state.data(), static_cast<int>(state.size()));
  int pos = -1;
  {
    LoadingPresetScope loading(mPresets.mLoadingPreset);
    pos = UnserializeState(chunk, 0);
  }
  if (pos < 0)
  {
    ShowPresetMessage("Could not load the preset: its state is damaged.", "Load preset", iplug::kMB_OK);
    return;
  }

  for (int i = 0; i < kNumParams; ++i)
    BeginInformHostOfParamChange(i);
  {
    // Announcing the loaded values is no edit of the user's: the link stays out of it.
    LinkHeld held(mLinkBusy);
    for (int i = 0; i < kNumParams; ++i)
    {
      const iplug::IParam* p = GetParam(i);
      SendParameterValueFromUI(i, p->ToNormalized(p->Value()));
    }
  }
  for (int i = 0; i < kNumParams; ++i)
    EndInformHostOfParamChange(i);
  SendCurrentParamValuesFromDelegate();

  if (const int stateWidth = mStateEditorWidth.load(); stateWidth > 0)
  {
    const float scale = static_cast<float>(stateWidth) / static_cast<float>(kEditorDesignWidth);
    if (std::fabs(scale - GetWindowScale()) > 0.01f)
      SetWindowScale(scale);
  }

  mPresets.SetCurrentName(entry.name);
  mPresets.mPresetModifiedPending.store(false);
  ResetPresetBaseline();
}

void Ulvanto::DeleteUserPreset(const presets::PresetEntry& entry)
{
  try
  {
    DeleteUserPresetImpl(entry);
  }
  catch (const std::exception& e)
  {
    ShowPresetMessage((std::string("Could not delete the preset: ") + e.what()).c_str(), "Delete preset",
                      iplug::kMB_OK);
  }
}

void Ulvanto::DeleteUserPresetImpl(const presets::PresetEntry& entry)
{
  std::string error;
  if (!presets::RemovePresetFile(entry.path, error))
    ShowPresetMessage(("Could not delete the preset: " + error).c_str(), "Delete preset", iplug::kMB_OK);
}

void Ulvanto::UpdatePresetModified()
{
  try
  {
    if (mPresets.mRetakePresetSnapshot.exchange(false))
    {
      mPresets.mPresetSnapshot = SnapshotParamValues();
      const bool wasShown = IsPresetModified();
      mPresets.mPresetModified.store(mPresets.mPresetModifiedPending.exchange(false));
      if (mPresets.mPresetModified.load() != wasShown)
        RedrawEditor();
      return;
    }
    if (mPresets.mPresetModified.load() || CurrentPresetName().empty())
      return;
    const std::vector<double> current = SnapshotParamValues();
    const std::vector<double>& snapshot = mPresets.mPresetSnapshot;
    if (snapshot.empty() || snapshot.size() != current.size())
      return;
    for (std::size_t i = 0; i < current.size(); ++i)
    {
      // Relative to the current value, never tighter than 1e-6 absolute.
      if (std::fabs(current[i] - snapshot[i]) > 1e-6 * std::fmax(std::fabs(current[i]), 1.0))
      {
        mPresets.mPresetModified.store(true);
        RedrawEditor(); // the preset bar's "*" shows at once
        break;
      }
    }
  }
  catch (const std::exception&)
  {
    // Memory ran out; the next tick tries again.
  }
}

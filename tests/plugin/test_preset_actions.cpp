// Preset actions on the plug-in: save with its replace question, load, delete,
// and the modified tracking of the idle tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "../presets/PresetTestSupport.h"
#include "support/RecordingHandler.h"
#include "plugin/Ulvanto.h"
#include "support/UlvantoTestAccess.h"
#include "presets/PresetFolder.h"
#include "presets/PresetFormat.h"

namespace fs = std::filesystem;
using namespace orvessa::presets;
using namespace Steinberg;
using presets_test::ReadBytes;
using presets_test::WriteBytes;

namespace {

using testsupport::RecordingHandler;

// One message box the plug-in asked for; the fixture keeps them in the order shown.
struct Box
{
  std::string text, caption;
  iplug::EMsgBoxType type;
};

// Each test gets a fresh plug-in working in a temporary data home. Message boxes go to a function
// that records them and returns a preset answer, host notifications go to the recording handler,
// and tests run the idle tick by hand through Tick().
class PresetActions : public presets_test::TempDataHome
{
protected:
  void SetUp() override
  {
    // The temporary data home has to exist before the plug-in is built, since the preset folder is
    // expected under its root.
    TempDataHome::SetUp();
    plug = std::make_unique<Ulvanto>(iplug::InstanceInfo{});
    // The answer is read when the box is shown, so a test can change it between steps without
    // installing a new function.
    plug->mMessageBoxFunc = [this](const char* text, const char* caption, iplug::EMsgBoxType type) {
      boxes.push_back({text, caption, type});
      return answer;
    };
    plug->setComponentHandler(&handler);
    // Boxes appear only while the editor is open, so tests start with it open and close it to
    // check the silent case.
    plug->SetUIOpenForTest(true);
  }

  void TearDown() override
  {
    // The plug-in lets go of the handler first, then is destroyed before the base class takes down
    // the data home.
    plug->setComponentHandler(nullptr);
    plug.reset();
    TempDataHome::TearDown();
  }

  fs::path Folder() const { return root / "Ulvanto" / "Presets"; }
  void Tick() { plug->OnIdle(); }
  void Set(int idx, double v) { plug->GetParam(idx)->Set(v); }
  double Value(int idx) const { return plug->GetParam(idx)->Value(); }

  // An unknown name records a failure but does not stop the test; the caller goes on with an empty
  // entry.
  PresetEntry Listed(const std::string& name) const
  {
    for (PresetEntry& e : plug->ListUserPresets())
      if (e.name == name)
        return e;
    ADD_FAILURE() << "no preset " << name;
    return {};
  }

  // The state chunk stored in a preset file.
  static std::vector<uint8_t> StoredState(const fs::path& file)
  {
    PresetEntry e;
    std::string error;
    EXPECT_TRUE(ReadPresetFile(kUserPresetFormat, file, e, error)) << error;
    return e.state;
  }
  static int32_t Int32At(const std::vector<uint8_t>& s, std::size_t at)
  {
    // The copy avoids an unaligned read: after a six-byte name the next integer starts at offset
    // 30. The caller must make sure that four bytes are there.
    int32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
  }
  static double StoredParam(const fs::path& file, int idx)
  {
    const std::vector<uint8_t> s = StoredState(file);
    double v = 0;
    // The name's length is at 20 and its bytes start at 24, so everything after it shifts with the
    // name. The values are 8-byte doubles starting at 32 plus that length: at 38 for "Bright".
    std::memcpy(&v, s.data() + 32 + static_cast<std::size_t>(Int32At(s, 20)) + 8 * idx, 8);
    return v;
  }

  // A saved preset that is current with its baseline taken.
  void SaveClean(const std::string& name)
  {
    plug->SaveUserPreset(name, false);
    // The tick takes the baseline that later changes are measured against, so a test changes
    // values only after this helper.
    Tick();
    // A fatal failure here leaves only this helper, and the calling test still runs on.
    ASSERT_EQ(plug->CurrentPresetName(), name);
    ASSERT_FALSE(plug->IsPresetModified());
  }

  // TearDown must reset this by hand: members are destroyed in reverse order, so the handler
  // declared below would otherwise be gone before the plug-in that refers to it.
  std::unique_ptr<Ulvanto> plug;
  RecordingHandler handler;
  std::vector<Box> boxes;
  iplug::EMsgBoxResult answer = iplug::kYES;
};

TEST_F(PresetActions, SavingUnderTheCurrentNameNeverAsks)
{
  EXPECT_EQ(plug->UserPresetFolder(), Folder().string());
  plug->RequestPresetSave("Warm");
  EXPECT_EQ(plug->CurrentPresetName(), "Warm");
  ASSERT_TRUE(fs::is_regular_file(Folder() / "Warm.ulvpreset"));

  Set(kGain, 3.0);
  plug->RequestPresetSave("Warm");
  EXPECT_EQ(StoredParam(Folder() / "Warm.ulvpreset", kGain), 3.0);
  Set(kGain, 4.0);
  // The name is trimmed before it is compared with the current one, so this also counts as saving
  // under the same name.
  plug->RequestPresetSave(" Warm\t");
  EXPECT_EQ(StoredParam(Folder() / "Warm.ulvpreset", kGain), 4.0);
  EXPECT_FALSE(UlvantoTestAccess::Presets(*plug).mPendingPresetSave);
  // A question that had been put off would appear in this tick, which gives the check for no boxes
  // its meaning.
  Tick();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(plug->ListUserPresets().size(), 1u);
}

// A box's loop may run the idle tick (on Windows it dispatches every message of the
// thread): a save waiting for its question waits for the box to close, and no other
// box is shown inside it.
TEST_F(PresetActions, AWaitingSaveAsksOnlyOnceTheOpenBoxIsClosed)
{
  SaveClean("Warm");
  SaveClean("Cold");
  // Saved last so that Dry is current: a save under the current name would not ask, and this test
  // needs questions for both Warm and Cold.
  SaveClean("Dry");
  Set(kGain, 5.0);
  int depth = 0, deepest = 0;
  plug->mMessageBoxFunc = [&](const char* text, const char* caption, iplug::EMsgBoxType type) {
    boxes.push_back({text, caption, type});
    // depth counts the boxes open at this moment, and deepest keeps the highest count reached.
    deepest = std::max(deepest, ++depth);
    // Only the first box plays the nested loop; the later question for Cold is simply answered.
    if (boxes.size() == 1)
    {
      // The loop runs the idle tick while the user saves over another preset
      // (in an editor the host opened meanwhile).
      plug->RequestPresetSave("Cold");
      Tick();
      Tick();
      EXPECT_TRUE(UlvantoTestAccess::Presets(*plug).mPendingPresetSave) << "the waiting save was taken under the box";
      // A message requested while a box is open is not shown and returns kNoResult at once.
      EXPECT_EQ(plug->ShowPresetMessage("Could not load the preset", "Load preset", iplug::kMB_OK), iplug::kNoResult);
    }
    --depth;
    return iplug::kYES;
  };
  plug->RequestPresetSave("Warm");
  // This tick asks about Warm. Cold is requested inside that box and must survive the end of
  // Warm's save, to be asked about by the next tick.
  Tick();
  EXPECT_EQ(deepest, 1) << "a second box opened inside the first";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(plug->CurrentPresetName(), "Warm");
  Tick();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "A preset named \"Cold\" already exists. Replace it?");
  EXPECT_FALSE(UlvantoTestAccess::Presets(*plug).mPendingPresetSave);
  EXPECT_EQ(plug->CurrentPresetName(), "Cold");
  EXPECT_EQ(StoredParam(Folder() / "Warm.ulvpreset", kGain), 5.0);
  EXPECT_EQ(StoredParam(Folder() / "Cold.ulvpreset", kGain), 5.0);
}

TEST_F(PresetActions, ReplacingAnotherPresetAsksAtTheNextIdleTick)
{
  struct Case
  {
    const char* requested;
    bool editorOpen;
    iplug::EMsgBoxResult answer;
    bool replaced;
  };
  // The second and third rows show that a refusal leaves the file alone, also for an untrimmed
  // name. In the last row the editor is closed, so nobody is asked, the prepared yes has no effect
  // and the request is dropped.
  const Case cases[] = {{"Warm", true, iplug::kYES, true},
                        {"Warm", true, iplug::kNO, false},
                        {" Warm ", true, iplug::kNO, false},
                        {"Warm", false, iplug::kYES, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.requested) + (c.editorOpen ? " open" : " closed"));
    // Each row starts without files and with the editor open again, since the row before may have
    // replaced Warm or closed the editor.
    fs::remove_all(Folder());
    plug->SetUIOpenForTest(true);
    Set(kGain, 0.0);
    SaveClean("Warm");
    SaveClean("Cold");
    Set(kGain, 5.0);
    Tick();
    ASSERT_TRUE(plug->IsPresetModified());

    boxes.clear();
    plug->RequestPresetSave(c.requested);
    EXPECT_TRUE(boxes.empty()); // nothing asked before the idle tick
    EXPECT_EQ(StoredParam(Folder() / "Warm.ulvpreset", kGain), 0.0);
    // The editor's state changes between the request and the tick, so it is the state at the time
    // of asking that counts.
    plug->SetUIOpenForTest(c.editorOpen);
    answer = c.answer;
    Tick();
    EXPECT_FALSE(UlvantoTestAccess::Presets(*plug).mPendingPresetSave);
    if (c.editorOpen)
    {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Save preset");
      EXPECT_EQ(boxes[0].text, "A preset named \"Warm\" already exists. Replace it?");
      EXPECT_EQ(boxes[0].type, iplug::kMB_YESNO);
    }
    else
    {
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(StoredParam(Folder() / "Warm.ulvpreset", kGain), c.replaced ? 5.0 : 0.0);
    EXPECT_EQ(plug->CurrentPresetName(), c.replaced ? "Warm" : "Cold");
    Tick();
    // A replaced Warm becomes the clean current preset; otherwise Cold stays current and still
    // differs by the 5 dB edit.
    EXPECT_EQ(plug->IsPresetModified(), !c.replaced);
    // The untrimmed name must not have created a third preset.
    EXPECT_EQ(plug->ListUserPresets().size(), 2u);
  }
}

TEST_F(PresetActions, BlankNamesSaveNothingAndNamesAreTrimmed)
{
  plug->RequestPresetSave(" \t ");
  plug->SaveUserPreset("   ", false);
  plug->SaveUserPreset("", true);
  // A blank name is turned away before the preset folder is even created.
  EXPECT_FALSE(fs::exists(Folder()));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(plug->CurrentPresetName(), "");

  plug->RequestPresetSave("\t Bright  ");
  const std::vector<uint8_t> s = StoredState(Folder() / "Bright.ulvpreset");
  // The chunk holds the saved name and the modified flag off.
  ASSERT_EQ(s.size(), 154u);
  // The length 6 at offset 20 puts the name at 24 to 29 and the modified flag at 30.
  EXPECT_EQ(Int32At(s, 20), 6);
  EXPECT_EQ(std::string(s.begin() + 24, s.begin() + 30), "Bright");
  EXPECT_EQ(Int32At(s, 30), 0);
  // The first line, "Ulvanto preset 1" with its line break, takes 17 bytes, so the name line
  // starts at 17 and is 12 bytes long.
  EXPECT_EQ(ReadBytes(Folder() / "Bright.ulvpreset").substr(17, 12), "name=Bright\n");
  EXPECT_EQ(plug->CurrentPresetName(), "Bright");
}

TEST_F(PresetActions, SavingAModifiedPresetStoresItClean)
{
  SaveClean("Base");
  Set(kAmount, 150.0);
  Tick();
  ASSERT_TRUE(plug->IsPresetModified());
  plug->RequestPresetSave("Next");
  // With the four-byte name the flag is at 24 + 4 = 28. It must be off in the file although the
  // plug-in was marked modified when the save began.
  EXPECT_EQ(Int32At(StoredState(Folder() / "Next.ulvpreset"), 28), 0);
  Tick();
  EXPECT_FALSE(plug->IsPresetModified());
  EXPECT_EQ(plug->CurrentPresetName(), "Next");
}

TEST_F(PresetActions, FailedWriteShowsTheTextAndRestoresNameAndMark)
{
  for (const bool open : {true, false})
  {
    SCOPED_TRACE(open ? "open" : "closed");
    fs::remove_all(Folder());
    plug->SetUIOpenForTest(true);
    SaveClean("Old");
    // The second pass starts with the 1.0 left by the first and saves Old with it, so it needs
    // another value to become modified.
    Set(kGain, open ? 1.0 : 2.0);
    Tick();
    ASSERT_TRUE(plug->IsPresetModified());
    // A folder at the temporary file's name makes the write fail.
    fs::create_directories(Folder() / "New.ulvpreset.partial" / "x");
    plug->SetUIOpenForTest(open);
    boxes.clear();
    plug->RequestPresetSave("New");
    if (open)
    {
      // The failure is reported inside the request itself, with no idle tick, unlike the replace
      // question.
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Save preset");
      EXPECT_EQ(boxes[0].text, "Could not save the preset: could not write " + (Folder() / "New.ulvpreset").string());
      EXPECT_EQ(boxes[0].type, iplug::kMB_OK);
    }
    else
    {
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(plug->CurrentPresetName(), "Old");
    EXPECT_FALSE(fs::exists(Folder() / "New.ulvpreset"));
    // The mark has to hold through a tick as well: the failed save must not have left a new
    // baseline behind.
    Tick();
    EXPECT_TRUE(plug->IsPresetModified());
  }
}

TEST_F(PresetActions, LoadKeepsLevelMatchTellsTheHostAndIsUnmodified)
{
  Set(kGain, 2.0);
  Set(kAmount, 150.0);
  SaveClean("Loud");
  Set(kGain, -3.0);
  Set(kAmount, 20.0);
  // Loud was saved with Level Match off, so a load that applied the stored value would switch it
  // back off.
  Set(kLevelMatch, 1.0);
  plug->SaveUserPreset("Other", false);
  Tick();
  handler.edits.clear();

  plug->LoadUserPreset(Listed("Loud"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Value(kGain), 2.0);
  EXPECT_EQ(Value(kAmount), 150.0);
  EXPECT_EQ(Value(kLevelMatch), 1.0);
  EXPECT_FALSE(UlvantoTestAccess::Presets(*plug).mLoadingPreset);
  EXPECT_EQ(plug->CurrentPresetName(), "Loud");
  // Every parameter in three passes: begin, value, end.
  ASSERT_EQ(handler.edits.size(), 3u * kNumParams);
  for (int i = 0; i < 3 * kNumParams; ++i)
  {
    // The quotient picks the pass: b for the first kNumParams edits, p for the next, e for the
    // last. The remainder is the parameter, so every begin comes before the first value.
    EXPECT_EQ(handler.edits[i].kind, "bpe"[i / kNumParams]);
    EXPECT_EQ(handler.edits[i].id, static_cast<Vst::ParamID>(i % kNumParams));
  }
  // The host receives normalized values: 2 dB in the range -24 to 24 is (2 + 24) / 48.
  EXPECT_NEAR(handler.edits[kNumParams + kGain].value, 26.0 / 48.0, 1e-12);

  Tick();
  EXPECT_FALSE(plug->IsPresetModified());
  // Level Match takes no part in the modified check either, while the Gain change below does.
  Set(kLevelMatch, 0.0);
  Tick();
  EXPECT_FALSE(plug->IsPresetModified());
  Set(kGain, 2.5);
  Tick();
  EXPECT_TRUE(plug->IsPresetModified());
}

// A load tells the host its latency once, when every value is in, with no idle tick.
TEST_F(PresetActions, LoadReportsTheLatencyOnceAndAtOnce)
{
  for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
  {
    SCOPED_TRACE(rate);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 512, rate};
    ASSERT_EQ(plug->setupProcessing(setup), kResultOk);
    // 1.5 ms in samples: 66 at 44.1 kHz, 72 at 48, 144 at 96 and 288 at 192. None of these rates
    // reaches the limits of 40 and 960.
    const int lookahead = std::clamp(static_cast<int>(std::lround(0.0015 * rate)), 40, 960);
    for (const bool on : {true, false})
    {
      Set(kLimiterTruePeak, on ? 1.0 : 0.0);
      plug->SaveUserPreset(on ? "Peaks" : "Plain", false);
      // True Peak is set opposite to the stored value so that the load really changes the latency;
      // the notifications this causes are cleared before the load.
      plug->setParamNormalized(kLimiterTruePeak, on ? 0.0 : 1.0);
      handler.restarts.clear();
      plug->LoadUserPreset(Listed(on ? "Peaks" : "Plain"));
      EXPECT_EQ(plug->getLatencySamples(), on ? static_cast<uint32>(lookahead) : 0u);
      // Comparing the whole list catches a second notification as well as a missing one.
      EXPECT_EQ(handler.restarts, std::vector<int32>{Vst::kLatencyChanged});
    }
  }
}

TEST_F(PresetActions, LoadFailuresChangeNothing)
{
  Set(kGain, 6.0);
  SaveClean("Keep");
  Set(kGain, -6.0);
  SaveClean("Gone");
  // The entry is taken while the file still exists and then outlives it, like a list that has gone
  // stale.
  const PresetEntry gone = Listed("Gone");
  fs::remove(gone.path);
  Set(kGain, 1.0);
  // Keep is current again with Gain at 1.0, the state every failed load below has to leave
  // untouched.
  SaveClean("Keep");

  std::vector<uint8_t> cut = StoredState(Folder() / "Keep.ulvpreset");
  // With the four-byte name the values start at 36, so 60 bytes keep the header and three values.
  // The state is recognised but incomplete, hence "damaged" rather than "does not hold".
  cut.resize(60);
  const std::vector<uint8_t> untagged = {'a', 'b', 'c', 'd', 'e', 'f'};
  WriteBytes(Folder() / "cut.ulvpreset", "Ulvanto preset 1\nname=Cut\nstate=" + Base64Encode(cut) + "\n");
  WriteBytes(Folder() / "untagged.ulvpreset",
             "Ulvanto preset 1\nname=Untagged\nstate=" + Base64Encode(untagged) + "\n");
  WriteBytes(Folder() / "short.ulvpreset",
             "Ulvanto preset 1\nname=Short\nstate=" + Base64Encode({'1', 'V', 'L'}) + "\n");
  const std::pair<PresetEntry, std::string> cases[] = {
    {gone, "Could not load the preset: not an Ulvanto preset: Gone.ulvpreset"},
    {Listed("Untagged"), "Could not load the preset: it does not hold an Ulvanto state."},
    {Listed("Short"), "Could not load the preset: it does not hold an Ulvanto state."},
    {Listed("Cut"), "Could not load the preset: its state is damaged."},
  };
  for (const auto& [entry, text] : cases)
  {
    boxes.clear();
    handler.edits.clear();
    plug->LoadUserPreset(entry);
    ASSERT_EQ(boxes.size(), 1u) << text;
    EXPECT_EQ(boxes[0].caption, "Load preset");
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(Value(kGain), 1.0);
    EXPECT_EQ(plug->CurrentPresetName(), "Keep");
    EXPECT_FALSE(UlvantoTestAccess::Presets(*plug).mLoadingPreset);
    // The host must not see even the begin of an edit for a load that fails.
    EXPECT_TRUE(handler.edits.empty());
  }
}

TEST_F(PresetActions, ModifiedCheckHasARelativeTolerance)
{
  struct Case
  {
    int param;
    double base, moved;
    bool modified;
  };
  // The rows fit a tolerance of 1e-6 times the value, with the factor never below 1. At 150 the
  // limit is 1.5e-4, so 1e-4 passes and 2e-4 does not; at -20 it is 2e-5. At 0.5 it stays 1e-6,
  // since half of that would already flag 0.9e-6.
  const Case cases[] = {{kAmount, 150.0, 150.0 + 1e-4, false}, {kAmount, 150.0, 150.0 + 2e-4, true},
                        {kGain, 0.5, 0.5 + 0.9e-6, false},     {kGain, 0.5, 0.5 + 2e-6, true},
                        {kGain, 0.0, -0.9e-6, false},          {kGain, -20.0, -20.0 - 3e-5, true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.param << " " << c.base << " -> " << c.moved);
    Set(c.param, c.base);
    // Saving again clears the mark left by the row before and takes a new baseline.
    SaveClean("T");
    Set(c.param, c.moved);
    Tick();
    EXPECT_EQ(plug->IsPresetModified(), c.modified);
    Set(c.param, c.base); // moving back never clears the mark
    Tick();
    EXPECT_EQ(plug->IsPresetModified(), c.modified);
  }
}

TEST_F(PresetActions, WithoutACurrentNameNothingIsModified)
{
  // The first tick runs before the change, so a baseline taken without a current preset would show
  // up as a false mark below.
  Tick();
  Set(kGain, 10.0);
  Tick();
  Tick();
  EXPECT_FALSE(plug->IsPresetModified());
}

TEST_F(PresetActions, DeletingTheCurrentPresetKeepsNameAndMark)
{
  SaveClean("Cur");
  Set(kGain, 7.0);
  Tick();
  const PresetEntry cur = Listed("Cur");
  plug->DeleteUserPreset(cur);
  EXPECT_FALSE(fs::exists(cur.path));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(plug->CurrentPresetName(), "Cur");
  EXPECT_TRUE(plug->IsPresetModified());

  // The same entry again: its file is already gone, so this delete fails and is reported.
  plug->DeleteUserPreset(cur);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Delete preset");
  EXPECT_EQ(boxes[0].text, "Could not delete the preset: could not delete Cur.ulvpreset");
}

} // namespace

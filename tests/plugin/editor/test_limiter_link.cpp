// Limiter Link as the host hears it: edits of the threshold or ceiling made in the
// editor move the partner by the same dB, cut short at the range's ends, each value
// inside a gesture; host changes and preset loads move nothing.
#include <cstdio>
#include <string>
#include <thread>

#include "EditorFixture.h"
#include "support/UlvantoTestAccess.h"
#include "editor/controls/TypedValueControls.h"

using editortest::EditorFixture;

namespace {

// The expected logs spell these out as IDs 5 and 6, so renumbering the parameters means changing
// those strings too.
constexpr int kT = kLimiterThreshold, kC = kLimiterCeiling;

class LimiterLink : public EditorFixture
{
protected:
  void SetUp() override
  {
    EditorFixture::SetUp();
    // Drag and Shown work on the editor's controls, so it has to be open in all these tests.
    OpenPluginEditor();
  }
  Steinberg::Vst::IEditController* Controller() { return static_cast<Steinberg::Vst::IEditController*>(plug.get()); }
  double Norm(int idx, double plain) const { return plug->GetParam(idx)->ToNormalized(plain); }
  // The host moves a parameter (automation, its own controls).
  void Host(int idx, double plain)
  {
    Controller()->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(idx), Norm(idx, plain));
  }
  // A drag in the editor: one gesture with one new value.
  void Drag(int idx, double plain)
  {
    // The order is that of a real drag: begin, the control's new value, the send, end. The
    // partner's edits must land between this begin and its end, which is why the logs show "b6 ...
    // e6" ahead of "e5".
    plug->BeginInformHostOfParamChangeFromUI(idx);
    g->SetControlValueFromDelegate(idx, Norm(idx, plain)); // the knob holds its new value
    plug->SendParameterValueFromUI(idx, Norm(idx, plain));
    plug->EndInformHostOfParamChangeFromUI(idx);
  }
  // The host's log as "b5 p5=-10.0 e5".
  std::string Log() const
  {
    std::string s;
    for (const auto& e : handler.edits)
    {
      char item[40];
      // Begin and end carry no value; a 'p' is turned back from normalized to dB with one decimal.
      if (e.kind == 'p')
        std::snprintf(item, sizeof item, "p%u=%.1f", e.id,
                      plug->GetParam(static_cast<int>(e.id))->FromNormalized(e.value));
      else
        std::snprintf(item, sizeof item, "%c%u", e.kind, e.id);
      if (!s.empty())
        s += ' ';
      s += item;
    }
    return s;
  }
  // The value the controls of a parameter show.
  double Shown(int idx)
  {
    double v = -1.0;
    // Reads the control rather than the parameter, so a knob left behind by a link move shows up.
    // With several controls the last one visited counts.
    g->ForControlWithParam(idx, [&](iplug::IControl* c) { v = plug->GetParam(idx)->FromNormalized(c->GetValue()); });
    return v;
  }
};

TEST_F(LimiterLink, MovesTheOtherByTheSameDbCutShortAtTheEnds)
{
  // t0 and c0 are the starting threshold and ceiling in dB, moved and to the drag, t1 and c1 the
  // pair afterwards.
  struct Case
  {
    const char* what;
    bool link;
    double t0, c0;
    int moved;
    double to;
    double t1, c1;
    const char* log;
  };
  // In the second case the drag asks for +6 dB, but the ceiling at -2 has 2 dB left. Both move by
  // 2, and the threshold, already sent as 0.0, is corrected to -4.0 before its gesture ends. With
  // the ceiling already at 0 the allowed move is nil: the threshold returns to -6 and the ceiling
  // gets no gesture at all.
  const Case cases[] = {
    {"threshold down", true, -6, -2, kT, -10, -10, -6, "b5 p5=-10.0 b6 p6=-6.0 e6 e5"},
    {"threshold up to 0: cut to +2", true, -6, -2, kT, 0, -4, 0, "b5 p5=0.0 b6 p6=0.0 e6 p5=-4.0 e5"},
    {"ceiling down to -30: cut to -24", true, -6, -2, kC, -30, -30, -26, "b6 p6=-30.0 b5 p5=-30.0 e5 p6=-26.0 e6"},
    {"ceiling at the top: nothing to move", true, -6, 0, kT, -4, -6, 0, "b5 p5=-4.0 p5=-6.0 e5"},
    {"link off", false, -6, -2, kT, -10, -10, -2, "b5 p5=-10.0 e5"},
  };
  for (const Case& c : cases)
  {
    Host(kLimiterLink, c.link);
    Host(kT, c.t0);
    Host(kC, c.c0);
    // Drops what the setup above logged, leaving the drag's edits alone.
    handler.edits.clear();
    Drag(c.moved, c.to);
    EXPECT_EQ(Log(), c.log) << c.what;
    EXPECT_NEAR(Value(kT), c.t1, 1e-9) << c.what;
    EXPECT_NEAR(Value(kC), c.c1, 1e-9) << c.what;
    EXPECT_NEAR(Shown(kT), c.t1, 1e-9) << c.what << ": the threshold's controls";
    EXPECT_NEAR(Shown(kC), c.c1, 1e-9) << c.what << ": the ceiling's controls";
    // The remembered pair has to match the final values, since the next move is measured from it.
    EXPECT_DOUBLE_EQ(UlvantoTestAccess::LinkThreshold(*plug), Value(kT)) << c.what;
    EXPECT_DOUBLE_EQ(UlvantoTestAccess::LinkCeiling(*plug), Value(kC)) << c.what;
  }
}

TEST_F(LimiterLink, HostChangesAndUnseenChangesOnlyRememberThePair)
{
  Host(kLimiterLink, 1.0);
  Host(kT, -6);
  Host(kC, -2);
  handler.edits.clear();
  Host(kT, -12);
  EXPECT_DOUBLE_EQ(Value(kC), -2.0) << "automation moves nothing";
  EXPECT_DOUBLE_EQ(UlvantoTestAccess::LinkThreshold(*plug), -12.0);
  EXPECT_EQ(Log(), "");

  // The ceiling changes on another thread: the UI hears of it only at its next tick.
  std::thread([&] { Host(kC, -5); }).join();
  // The remembered ceiling is still -2 while the parameter is at -5. Coupling from a stale pair
  // would give a wrong offset, so this move just takes up -14 and -5.
  Drag(kT, -14);
  EXPECT_EQ(Log(), "b5 p5=-14.0 e5") << "the first move only takes both values";
  EXPECT_DOUBLE_EQ(Value(kC), -5.0);
  handler.edits.clear();
  // From -14 to -15 is -1 dB, so the ceiling goes from -5 to -6.
  Drag(kT, -15);
  EXPECT_EQ(Log(), "b5 p5=-15.0 b6 p6=-6.0 e6 e5") << "the next one is coupled again";
}

TEST_F(LimiterLink, ATypedThresholdMovesTheCeilingInsideTheCommit)
{
  Host(kLimiterLink, 1.0);
  Host(kT, -6);
  Host(kC, -2);
  handler.edits.clear();
  iplug::IControl* caption = nullptr;
  // The knob and the caption share the parameter, so the caption is picked by its type.
  g->ForControlWithParam(kT, [&](iplug::IControl* c) {
    if (dynamic_cast<orvessa::controls::typed_value::TypedCaptionControl*>(c))
      caption = c;
  });
  ASSERT_NE(caption, nullptr);
  // The text is typed with U+2212 as its minus sign. From -6 to -10 is -4 dB, which takes the
  // ceiling from -2 to -6 within the threshold's gesture.
  ASSERT_TRUE(orvessa::controls::typed_value::CommitTypedValue(caption, kT, "\u221210"));
  EXPECT_EQ(Log(), "b5 p5=-10.0 b6 p6=-6.0 e6 e5");
  EXPECT_NEAR(Shown(kC), -6.0, 1e-9);
}

TEST_F(LimiterLink, APresetLoadSendsEachValueOnceInsideItsGesture)
{
  Host(kLimiterLink, 1.0);
  Host(kT, -6);
  Host(kC, -2);
  // The process ID keeps runs side by side from picking up each other's preset.
  const std::string name = "link load " + std::to_string(::getpid());
  plug->SaveUserPreset(name, true);
  // Moves both away from the saved values by unequal amounts, 14 and 7 dB, so a load that went
  // through the link would need extra corrections to end on the saved pair.
  Host(kT, -20);
  Host(kC, -9);
  handler.edits.clear();
  bool loaded = false;
  for (const auto& entry : plug->ListUserPresets())
    if (entry.name == name)
    {
      plug->LoadUserPreset(entry);
      loaded = true;
    }
  ASSERT_TRUE(loaded);
  EXPECT_DOUBLE_EQ(Value(kT), -6.0);
  EXPECT_DOUBLE_EQ(Value(kC), -2.0);
  // Follows one parameter at a time through the log. depth counts its open gestures, and nested
  // turns false for good once a value arrives outside of one.
  for (const int id : {kT, kC})
  {
    int values = 0, depth = 0;
    bool nested = true;
    for (const auto& e : handler.edits)
    {
      if (static_cast<int>(e.id) != id)
        continue;
      if (e.kind == 'b')
        ++depth;
      else if (e.kind == 'e')
        --depth;
      else
      {
        ++values;
        nested = nested && depth > 0;
      }
    }
    EXPECT_EQ(values, 1) << "ID " << id;
    EXPECT_EQ(depth, 0) << "ID " << id << ": begin and end balanced";
    EXPECT_TRUE(nested) << "ID " << id << ": the value inside its gesture";
  }
  // A load also renews the remembered pair, so the next drag is measured from the loaded values.
  EXPECT_DOUBLE_EQ(UlvantoTestAccess::LinkThreshold(*plug), -6.0);
  EXPECT_DOUBLE_EQ(UlvantoTestAccess::LinkCeiling(*plug), -2.0);
  for (const auto& entry : plug->ListUserPresets())
    if (entry.name == name)
      plug->DeleteUserPreset(entry);
}

} // namespace

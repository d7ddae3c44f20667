// Typing a value under a knob: the field opens on a click, and the commit
// reaches the host as one begin, value and end.
#include "EditorFixture.h"

#include "editor/controls/RingKnobControl.h"
#include "editor/controls/TypedValue.h"
#include "editor/controls/TypedValueControls.h"
#include "framework/graphics/IGraphicsTestAccess.h"

using namespace iplug;
using namespace orvessa::controls;
using namespace orvessa::controls::typed_value;

namespace {

const IText kValueText(12.5f, IColor(133, 250, 250, 250), "Roboto-Regular");
const IText kEntryText(12.5f, IColor(255, 250, 250, 250), "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f,
                       IColor(255, 30, 30, 30), IColor(255, 250, 250, 250));

class TypedCommit : public editortest::EditorFixture
{
protected:
  void SetUp() override
  {
    EditorFixture::SetUp();
    const IVStyle style = IVStyle().WithShowLabel(false).WithShowValue(false);
    gainKnob = Attach(new RingKnobControl(IRECT(100, 100, 160, 160), kGain, style, -135.f, IColor(36, 250, 250, 250)));
    gainCaption = Attach(new TypedCaptionControl(IRECT(90, 162, 170, 176), kGain, kValueText, kEntryText));
    eqKnob = Attach(new RingKnobControl(IRECT(300, 100, 344, 144), kEqLow, style, 0.f, IColor(36, 250, 250, 250)));
    eqValue = Attach(new EqValueControl(IRECT(300, 150, 344, 162), kEqLow, kValueText, kEntryText));
    handler.edits.clear();
  }
  void Type(const std::string& text)
  {
    g->OnKeyDown(0, 0, IKeyPress(text.c_str(), kVK_NONE));
    g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_RETURN));
  }

  RingKnobControl* gainKnob = nullptr;
  TypedCaptionControl* gainCaption = nullptr;
  RingKnobControl* eqKnob = nullptr;
  EqValueControl* eqValue = nullptr;
};

TEST_F(TypedCommit, TypedGainReachesTheHostAsOneEditAndShowsAtOnce)
{
  Click(130, 169);
  ASSERT_EQ(g->GetControlInTextEntry(), gainCaption);
  EXPECT_EQ(IGraphicsTestAccess::GetTextEntryEditor(*g)->Text(), "0.0 dB"); // the display text, selected
  EXPECT_EQ(IGraphicsTestAccess::GetTextEntryEditor(*g)->SelectionEnd(), 6u);
  EXPECT_EQ(handler.Kinds(), "") << "opening the field is no gesture";
  Type(" -3.5 dB");
  ASSERT_EQ(handler.Kinds(), "b1 p1 e1");
  EXPECT_DOUBLE_EQ(handler.edits[1].value, plug->GetParam(kGain)->ToNormalized(-3.5));
  EXPECT_DOUBLE_EQ(Value(kGain), -3.5);
  // Knob and caption show it in the same frame.
  EXPECT_TRUE(gainKnob->IsDirty());
  EXPECT_DOUBLE_EQ(gainKnob->GetValue(), plug->GetParam(kGain)->ToNormalized(-3.5));
  bool found = false;
  for (const auto& r : Only(Drawn(gainCaption), "DrawText"))
    found = found || r.text == "-3.5 dB";
  EXPECT_TRUE(found);
}

TEST_F(TypedCommit, EqValuesClampAndRejectedTextsSendNothing)
{
  Click(322, 156);
  ASSERT_EQ(g->GetControlInTextEntry(), eqValue);
  EXPECT_EQ(IGraphicsTestAccess::GetTextEntryEditor(*g)->Text(), "0.0");
  EXPECT_EQ(handler.Kinds(), "") << "opening the field is no gesture";
  Type("100");
  ASSERT_EQ(handler.Kinds(), "b10 p10 e10");
  EXPECT_DOUBLE_EQ(handler.edits[1].value, 1.0);
  EXPECT_DOUBLE_EQ(Value(kEqLow), plug->GetParam(kEqLow)->GetMax());
  EXPECT_DOUBLE_EQ(eqKnob->GetValue(), 1.0);
  iplug::WDL_String shown;
  FormatEqValue(Value(kEqLow), shown);
  EXPECT_EQ(Only(Drawn(eqValue), "DrawText").at(0).text, shown.Str());
  // Not a number: nothing sent, nothing changed, redrawn.
  Click(322, 156);
  handler.edits.clear();
  Type("dB");
  EXPECT_TRUE(handler.edits.empty());
  EXPECT_DOUBLE_EQ(Value(kEqLow), plug->GetParam(kEqLow)->GetMax());
  EXPECT_TRUE(eqValue->IsDirty());
  EXPECT_FALSE(CommitTypedValue(eqValue, -1, "3"));
  EXPECT_FALSE(CommitTypedValue(eqValue, kEqLow, nullptr));
}

TEST_F(TypedCommit, OnlyALeftClickOpensOneFieldAtATime)
{
  // A right click goes to the host's context menu, never to the control.
  g->OnMouseDown(130, 169, IMouseMod(false, true), 1.0);
  EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
  Click(130, 169);
  ASSERT_EQ(g->GetControlInTextEntry(), gainCaption);
  // The field: the control's width, 18 px high, centred on it; 16 characters.
  EXPECT_EQ(gainCaption->GetTextEntryLength(), 16);
  g->SetAllControlsDirty();
  g->OnTick();
  EXPECT_EQ(g->Records("FillRect").at(g->Records("FillRect").size() - 2).geometry,
            (std::vector<float>{90, 160, 170, 178}));
  // A click on the EQ value commits the open field (and is swallowed): no second field.
  Click(322, 156);
  EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
  // Calling the handler directly while another field is open opens nothing either.
  Click(130, 169);
  eqValue->OnMouseDown(322, 156, IMouseMod(true));
  EXPECT_EQ(g->GetControlInTextEntry(), gainCaption);
  // While open, the caption hides its text; the EQ value keeps drawing its own.
  EXPECT_TRUE(Only(Drawn(gainCaption), "DrawText").empty());
  g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_ESCAPE));
  g->OnMouseDown(322, 156, IMouseMod(true), 500.0);
  ASSERT_EQ(g->GetControlInTextEntry(), eqValue);
  EXPECT_EQ(Only(Drawn(eqValue), "DrawText").size(), 1u);
}

TEST_F(TypedCommit, HoverShowsTheEntryColour)
{
  g->OnMouseMove(130, 169, IMouseMod());
  EXPECT_EQ(Only(Drawn(gainCaption), "DrawText").at(0).color, kEntryText.mFGColor);
  g->OnMouseMove(500, 300, IMouseMod());
  EXPECT_EQ(Only(Drawn(gainCaption), "DrawText").at(0).color, kValueText.mFGColor);
}

} // namespace

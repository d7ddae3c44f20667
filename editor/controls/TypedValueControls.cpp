/*
 * A click or double click on either value text opens a text field holding the value as shown. When
 * the entry ends, CommitTypedValue parses the text, sends the number to the host and brings the
 * parameter's controls up to date. The two controls differ only in how they format the value;
 * opening the field, hover colour and commit are shared.
 */
#include "editor/controls/TypedValueControls.h"

#include <cstring>

#include "editor/controls/TypedValue.h"
#include "framework/IPlugEditorDelegate.h"
#include "framework/graphics/IGraphics.h"

using namespace iplug;

namespace orvessa::controls::typed_value {

namespace {

constexpr int kTypedLength = 16;

// The field: the control's width, 18 px high, centred on it; none while another is open.
void OpenEntry(IControl& control, const IText& style, const std::string& text, const IMouseMod& mod)
{
  IGraphics* ui = control.GetUI();
  if (!mod.L || !ui || ui->GetControlInTextEntry())
    return;
  const IRECT& r = control.GetRECT();
  control.SetTextEntryLength(kTypedLength);
  // Centred on the control's middle, so a text from y = 100 to 112 gets a field from 97 to 115.
  ui->CreateTextEntry(control, style, IRECT(r.L, r.MH() - 9.f, r.R, r.MH() + 9.f), text.c_str(), -1);
}

// Only the foreground changes on hover; size, font and alignment stay, so the text does not move.
IText HoverStyle(const IText& text, const IText& entry, bool over)
{
  IText t = text;
  if (over)
    t.mFGColor = entry.mFGColor;
  return t;
}

} // namespace

void PushTypedValueToControl::operator()(IControl* control) const
{
  control->SetValue(normalized);
  // False marks the control for redrawing without sending the value to the host a second time.
  control->SetDirty(false);
}

bool CommitTypedValue(IControl* control, int paramIdx, const char* text)
{
  IEditorDelegate* dlg = control ? control->GetDelegate() : nullptr;
  if (paramIdx < 0 || !text || !dlg)
    return false;
  const IParam* p = dlg->GetParam(paramIdx);
  if (!p)
    return false;
  const std::optional<double> v = ParseTypedValue(text, std::strlen(text), p->GetMin(), p->GetMax());
  if (!v)
    return false;
  // Every check that can fail comes before this line, so a begin is always followed by its end.
  dlg->BeginInformHostOfParamChangeFromUI(paramIdx);
  dlg->SendParameterValueFromUI(paramIdx, p->ToNormalized(*v));
  dlg->EndInformHostOfParamChangeFromUI(paramIdx);
  // Read back from the parameter, so the controls show what it holds now: 20 typed into a range
  // ending at 12 shows as 12.
  const double n = p->ToNormalized(p->Value());
  if (IGraphics* ui = control->GetUI())
    ui->ForControlWithParam(paramIdx, PushTypedValueToControl{n});
  return true;
}

// --- TypedCaptionControl ---

TypedCaptionControl::TypedCaptionControl(const IRECT& bounds, int paramIdx, const IText& valueText,
                                         const IText& entryText)
    : ICaptionControl(bounds, paramIdx, valueText, COLOR_TRANSPARENT, true), mEntryText(entryText)
{
  SetGestureOnPress(false); // the commit sends its own gesture
}

void TypedCaptionControl::OnMouseDown(float, float, const IMouseMod& mod)
{
  const IParam* p = GetParam();
  if (!p)
    return;
  WDL_String display;
  p->GetDisplay(display);
  OpenEntry(*this, mEntryText, display.Str(), mod);
}

// Replaces the inherited double click, which would restore the default.
void TypedCaptionControl::OnMouseDblClick(float x, float y, const IMouseMod& mod) { OnMouseDown(x, y, mod); }

void TypedCaptionControl::OnTextEntryCompletion(const char* str, int)
{
  CommitTypedValue(this, mParamIdx, str);
  // Redraws even when the text held no number and nothing was sent.
  SetDirty(false);
}

void TypedCaptionControl::Draw(IGraphics& g)
{
  DrawText(g, CaptionText().c_str(), HoverStyle(mText, mEntryText, mMouseIsOver));
}

// --- EqValueControl ---

EqValueControl::EqValueControl(const IRECT& bounds, int paramIdx, const IText& valueText, const IText& entryText)
    : IControl(bounds, paramIdx), mValueText(valueText), mEntryText(entryText)
{
  SetGestureOnPress(false); // the commit sends its own gesture
}

void EqValueControl::OnMouseDown(float, float, const IMouseMod& mod)
{
  const IParam* p = GetParam();
  if (!p)
    return;
  WDL_String text;
  // The minus sign written here is one ParseTypedValue accepts, so the text can be committed
  // unedited.
  FormatEqValue(p->Value(), text);
  OpenEntry(*this, mEntryText, text.Str(), mod);
}

void EqValueControl::OnMouseDblClick(float x, float y, const IMouseMod& mod) { OnMouseDown(x, y, mod); }

void EqValueControl::OnTextEntryCompletion(const char* str, int)
{
  CommitTypedValue(this, mParamIdx, str);
  SetDirty(false);
}

void EqValueControl::Draw(IGraphics& g)
{
  const IParam* p = GetParam();
  if (!p)
    return;
  WDL_String text;
  FormatEqValue(p->Value(), text);
  g.DrawText(HoverStyle(mValueText, mEntryText, mMouseIsOver), text.Get(), mRECT, &mBlend);
}

} // namespace orvessa::controls::typed_value

/*
 * Keeps a parameter's value inside its range while converting between plain values, the host's
 * 0..1 travel and text. Constrain is the common gate: both normalising directions and parsed
 * numbers pass through it, so they share one rule for rounding and limits. The shape does only the
 * mapping and reads the range back from the parameter, so an Init call must set the range before
 * it initialises the shape.
 */
#include "framework/IPlugParameter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace iplug {

double IParam::ShapeLinear::NormalizedToValue(double normalized, const IParam& param) const
{
  return param.GetMin() + normalized * (param.GetMax() - param.GetMin());
}

double IParam::ShapeLinear::ValueToNormalized(double value, const IParam& param) const
{
  const double range = param.GetMax() - param.GetMin();
  // An empty range maps to 0 instead of dividing by zero.
  return range > 0.0 ? (value - param.GetMin()) / range : 0.0;
}

IParam::IParam() : mShape(std::make_unique<ShapeLinear>()) {}

void IParam::InitBool(const char* name, bool defaultValue, const char* label, int flags, const char* group,
                      const char* offText, const char* onText)
{
  mType = kTypeBool;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  // Forced on, so that Constrain rounds a switch to 0 or 1: 0.4 gives 0 and 0.5 gives 1.
  mFlags = flags | kFlagStepped;
  mOffText = offText ? offText : "off";
  mOnText = onText ? onText : "on";
  mMin = 0.0;
  mMax = 1.0;
  mStep = 1.0;
  mDefault = defaultValue ? 1.0 : 0.0;
  mUnit = kUnitCustom;
  mShape = std::make_unique<ShapeLinear>();
  mShape->Init(*this);
  mDisplayFunc = nullptr;
  mValue.store(mDefault, std::memory_order_relaxed);
}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                        const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit,
                        DisplayFunc displayFunc)
{
  mType = kTypeDouble;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  mFlags = flags;
  mMin = std::min(minValue, maxValue);
  mMax = std::max(minValue, maxValue);
  mStep = step > 0.0 ? step : 0.0;
  mUnit = unit;
  // The parameter owns a clone, so the caller's shape may be a temporary, as the default argument
  // is.
  mShape.reset(shape.Clone());
  mShape->Init(*this);
  mDisplayFunc = std::move(displayFunc);
  // The default is clamped but not rounded to the step.
  mDefault = std::isfinite(defaultValue) ? std::clamp(defaultValue, mMin, mMax) : mMin;
  mValue.store(mDefault, std::memory_order_relaxed);
}

double IParam::Constrain(double value) const
{
  if (!std::isfinite(value))
    return mDefault;
  // Steps count from the minimum, not from 0: with minimum -1 and step 0.5, 0.3 becomes 0.5.
  if (IsStepped() && mStep > 0.0)
    value = mMin + std::round((value - mMin) / mStep) * mStep;
  // Clamping follows rounding because rounding can overshoot: over 0..1 with step 0.6, 1 rounds to
  // 1.2 and returns to 1.
  return std::clamp(value, mMin, mMax);
}

double IParam::ToNormalized(double value) const
{
  const double n = mShape->ValueToNormalized(Constrain(value), *this);
  // Guards against a shape whose formula yields NaN, infinity or a value just outside 0..1.
  return std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
}

double IParam::FromNormalized(double normalized) const
{
  if (!std::isfinite(normalized))
    return mDefault;
  return Constrain(mShape->NormalizedToValue(std::clamp(normalized, 0.0, 1.0), *this));
}

void IParam::GetDisplay(double value, bool normalized, WDL_String& text) const
{
  if (normalized)
    value = FromNormalized(value);
  if (mType == kTypeBool)
  {
    text.Set(value >= 0.5 ? mOnText.c_str() : mOffText.c_str());
    return;
  }
  if (mDisplayFunc)
  {
    mDisplayFunc(value, text);
    return;
  }
  // The step sets the decimals: 1 or more shows none, 0.5 shows one, 0.05 or a step of 0 shows
  // two.
  text.SetFormatted(32, "%.*f", mStep >= 1.0 ? 0 : (mStep >= 0.1 ? 1 : 2), value);
}

std::string IParam::DisplayText(double value) const
{
  WDL_String s;
  GetDisplay(value, false, s);
  return s.Str();
}

// On false, value is left untouched.
bool IParam::StringToValue(const char* text, double& value) const
{
  if (!text)
    return false;
  while (*text == ' ' || *text == '\t')
    ++text;
  // The switch texts must match exactly, including case. Other text falls through to the number
  // parser, so "1" also turns a switch on.
  if (mType == kTypeBool)
  {
    if (std::strcmp(text, mOnText.c_str()) == 0)
    {
      value = 1.0;
      return true;
    }
    if (std::strcmp(text, mOffText.c_str()) == 0)
    {
      value = 0.0;
      return true;
    }
  }
  // Numbers with an optional unit after them ("-3.5 dB", "100 %"); a Unicode minus is accepted.
  std::string s(text);
  if (s.compare(0, 3, "\xE2\x88\x92") == 0)
    s.replace(0, 3, "-");
  std::replace(s.begin(), s.end(), ',', '.');
  // strtod sets errno on a range error but does not clear it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || errno == ERANGE || !std::isfinite(v))
    return false;
  // A number outside the range still succeeds and is clamped: 500 with a maximum of 100 gives 100.
  value = Constrain(v);
  return true;
}

} // namespace iplug

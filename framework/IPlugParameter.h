#pragma once
// Plug-in parameters: an atomic plain value with a range, a shape that maps the
// host's normalised 0..1 travel onto it, and display text.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "framework/WDLString.h"

namespace iplug {

class IParam
{
public:
  enum EParamType
  {
    kTypeNone,
    kTypeBool,
    kTypeDouble
  };
  enum EParamUnit
  {
    kUnitCustom,
    kUnitPercentage,
    kUnitDB,
    kUnitLinearGain,
    kUnitFrequency,
    kUnitSeconds
  };
  enum EDisplayType
  {
    kDisplayLinear,
    kDisplayLog,
    kDisplayExp,
    kDisplaySquared,
    kDisplayCustom
  };
  enum EFlags
  {
    kFlagsNone = 0,
    kFlagCannotAutomate = 0x1,
    kFlagStepped = 0x2,
    kFlagNegateDisplay = 0x4
  };

  using DisplayFunc = std::function<void(double plainValue, WDL_String& text)>;

  // Maps normalised travel to plain values and back.
  struct Shape
  {
    virtual ~Shape() = default;
    virtual Shape* Clone() const = 0;
    virtual void Init(const IParam& param) {}
    virtual EDisplayType GetDisplayType() const = 0;
    virtual double NormalizedToValue(double normalized, const IParam& param) const = 0;
    virtual double ValueToNormalized(double value, const IParam& param) const = 0;
  };

  struct ShapeLinear : Shape
  {
    Shape* Clone() const override { return new ShapeLinear(*this); }
    EDisplayType GetDisplayType() const override { return kDisplayLinear; }
    double NormalizedToValue(double normalized, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;
  };

  IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  void InitBool(const char* name, bool defaultValue, const char* label = "", int flags = 0, const char* group = "",
                const char* offText = "off", const char* onText = "on");
  void InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                  const char* label = "", int flags = 0, const char* group = "", const Shape& shape = ShapeLinear(),
                  EParamUnit unit = kUnitCustom, DisplayFunc displayFunc = nullptr);

  // The plain value; safe from any thread.
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  void Set(double value) { mValue.store(Constrain(value), std::memory_order_relaxed); }
  void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
  void SetToDefault() { mValue.store(mDefault, std::memory_order_relaxed); }
  double GetNormalized() const { return ToNormalized(Value()); }

  // Non-finite gives the default; stepped parameters round to the step; then clamp.
  double Constrain(double value) const;
  double ToNormalized(double value) const;
  double FromNormalized(double normalized) const;

  double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(mDefault) : mDefault; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  // Discrete steps over the range for hosts: 1 for a switch, 0 for continuous.
  int GetStepCount() const { return mType == kTypeBool ? 1 : 0; }
  EParamType Type() const { return mType; }
  EParamUnit Unit() const { return mUnit; }
  int GetFlags() const { return mFlags; }
  bool IsStepped() const { return (mFlags & kFlagStepped) != 0; }
  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }
  const Shape* GetShape() const { return mShape.get(); }

  // Display text of a plain (or normalised) value.
  void GetDisplay(double value, bool normalized, WDL_String& text) const;
  void GetDisplay(WDL_String& text) const { GetDisplay(Value(), false, text); }
  std::string DisplayText(double value) const;
  // Text typed by a user or sent by a host, to a plain value; false when unreadable.
  bool StringToValue(const char* text, double& value) const;

private:
  std::string mName, mLabel, mGroup, mOffText = "off", mOnText = "on";
  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  int mFlags = 0;
  double mMin = 0.0, mMax = 1.0, mStep = 1.0, mDefault = 0.0;
  std::atomic<double> mValue{0.0};
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunc;
};

} // namespace iplug

#pragma once
// Parameter shape of the EQ bands: half of each side of the travel covers the
// gentle part of the range, up to the band's knee.
#include "dsp/EqTravel.h"
#include "framework/IPlugParameter.h"

struct EqTravelShape final : iplug::IParam::Shape
{
  explicit EqTravelShape(int bandIndex) : band(bandIndex) {}
  Shape* Clone() const override { return new EqTravelShape(*this); }
  void Init(const iplug::IParam&) override {}
  iplug::IParam::EDisplayType GetDisplayType() const override { return iplug::IParam::kDisplayLinear; }
  double NormalizedToValue(double normalized, const iplug::IParam&) const override
  {
    return EqTravelNormalizedToValue(band, normalized);
  }
  double ValueToNormalized(double value, const iplug::IParam&) const override
  {
    return EqTravelValueToNormalized(band, value);
  }

  int band;
};

// The EQ parameters: their ranges follow each band's travel, their shapes its curve.
#include "plugin/Ulvanto.h"

#include "plugin/EqTravelShape.h"

using iplug::IParam;

void Ulvanto::InitEqParams()
{
  const char* names[3] = {"EQ Low", "EQ Mid", "EQ High"};
  for (int b = 0; b < 3; ++b)
    GetParam(kEqLow + b)
      ->InitDouble(names[b], 0., -EqTravelMaxDb(b), EqTravelMaxDb(b), 0.01, "", 0, "", EqTravelShape(b),
                   IParam::kUnitDB, FormatSignedDb);
}

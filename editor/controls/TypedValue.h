#pragma once
// The editor's number texts and the grammar of typed numbers. Negative numbers
// are written with U+2212 MINUS SIGN; typed ones may use "-", "+" or U+2212 and
// "." or "," as the decimal point.
#include <cstddef>
#include <optional>
#include <string>

#include "framework/WDLString.h"

namespace orvessa::controls {

// The level-match gain readout: "+1.5 dB", "\u22123.0 dB" or "0.0 dB" within 0.05 dB.
std::string FormatLevelMatchDb(float gainDb);

namespace typed_value {

// An EQ band's value in dB: "+1.3", "\u22123.0" or "0.0" below 0.05 in magnitude.
void FormatEqValue(double valueDb, iplug::WDL_String& text);

// A typed number in [minValue, maxValue] (clamped); nothing when the text holds
// no number. Leading blanks, one sign, an integer and a decimal part; whatever
// follows the number (a unit) is ignored.
std::optional<double> ParseTypedValue(const char* text, size_t length, double minValue, double maxValue);

} // namespace typed_value
} // namespace orvessa::controls

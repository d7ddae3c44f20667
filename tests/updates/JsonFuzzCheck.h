#pragma once
// The property that the reader's fuzz target (fuzz_json_reader.cpp) and the
// bounded mutation test share: any input either fails or yields a tree no
// deeper than the limit whose strings survive Quote and a second parse.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "updates/Json.h"

namespace testsupport {

inline int JsonDepth(const orvessa::json::Value& v)
{
  int deepest = 0;
  for (const auto& e : v.array)
    deepest = std::max(deepest, 1 + JsonDepth(e));
  for (const auto& m : v.object)
    deepest = std::max(deepest, 1 + JsonDepth(m.value));
  return deepest;
}

inline bool StringSurvivesQuote(const std::string& s)
{
  const auto back = orvessa::json::Parse(orvessa::json::Quote(s));
  return back && back->kind == orvessa::json::kString && back->string == s;
}

inline bool TreeStringsSurvive(const orvessa::json::Value& v)
{
  if (v.kind == orvessa::json::kString && !StringSurvivesQuote(v.string))
    return false;
  for (const auto& e : v.array)
    if (!TreeStringsSurvive(e))
      return false;
  for (const auto& m : v.object)
    if (!StringSurvivesQuote(m.key) || !TreeStringsSurvive(m.value))
      return false;
  return true;
}

// True when the property holds for data.
inline bool JsonReaderPropertyHolds(const unsigned char* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  orvessa::json::Reader r{&text, 0};
  const auto doc = r.ParseDocument();
  if (r.pos > text.size())
    return false;
  if (!doc)
    return true;
  return JsonDepth(*doc) <= orvessa::json::kMaxDepth && TreeStringsSurvive(*doc);
}

} // namespace testsupport

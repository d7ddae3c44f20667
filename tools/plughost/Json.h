/*
 * Builds JSON text in one string and places the commas itself. Whatever opens a container or
 * writes a key or value first goes through Sep, which adds a comma unless the item is the first in
 * its container or directly follows its key. The caller must match each Begin with its End and
 * give each key one value, since nothing here checks the nesting.
 */
#pragma once
// A minimal JSON writer for the tool's output.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace json {

class Writer
{
public:
  void BeginObject()
  {
    Sep();
    mOut += '{';
    mFirst.push_back(true);
  }
  void EndObject()
  {
    mOut += '}';
    mFirst.pop_back();
  }
  void BeginArray()
  {
    Sep();
    mOut += '[';
    mFirst.push_back(true);
  }
  void EndArray()
  {
    mOut += ']';
    mFirst.pop_back();
  }
  void Key(const std::string& k)
  {
    Sep();
    Quote(k);
    mOut += ':';
    mAfterKey = true;
  }
  void Field(const std::string& k, const std::string& v)
  {
    Key(k);
    Value(v);
  }
  void Field(const std::string& k, const char* v)
  {
    Key(k);
    Value(std::string(v));
  }
  void Field(const std::string& k, double v)
  {
    Key(k);
    Value(v);
  }
  // Without this overload an int argument would be ambiguous between double and int64_t.
  void Field(const std::string& k, int v)
  {
    Key(k);
    Value(static_cast<int64_t>(v));
  }
  void Field(const std::string& k, int64_t v)
  {
    Key(k);
    Value(v);
  }
  void Value(const std::string& v)
  {
    Sep();
    Quote(v);
  }
  void Value(int64_t v)
  {
    Sep();
    mOut += std::to_string(v);
  }
  void Value(double v)
  {
    Sep();
    if (!std::isfinite(v))
    {
      mOut += "null";
      return;
    }
    char buf[64];
    // Keeps six significant digits: 1234567.0 comes out as 1.23457e+06.
    std::snprintf(buf, sizeof buf, "%.6g", v);
    mOut += buf;
  }
  const std::string& Str() const { return mOut; }

private:
  void Sep()
  {
    if (mAfterKey)
    {
      mAfterKey = false;
      return;
    }
    if (!mFirst.empty())
    {
      if (!mFirst.back())
        mOut += ',';
      mFirst.back() = false;
    }
  }
  void Quote(const std::string& s)
  {
    mOut += '"';
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters; they pass
    // through unchanged.
    for (unsigned char c : s)
    {
      if (c == '"' || c == '\\')
        mOut += '\\', mOut += static_cast<char>(c);
      else if (c < 0x20)
      {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        mOut += buf;
      }
      else
        mOut += static_cast<char>(c);
    }
    mOut += '"';
  }
  std::string mOut;
  // One flag for each open container, innermost last; true until its first item is written.
  std::vector<bool> mFirst;
  bool mAfterKey = false;
};

} // namespace json

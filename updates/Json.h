#pragma once
// A small strict JSON reader and a string quoter. Text is bytes: strings come
// out as UTF-8 without validation. Callers bound the length of what they parse;
// kMaxDepth bounds the nesting (and the recursion).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvessa::json {

enum EKind : int32_t
{
  kNull = 0,
  kBool = 1,
  kNumber = 2,
  kString = 3,
  kArray = 4,
  kObject = 5,
};

// The deepest level at which a value may stand; the document's top value is at 0.
constexpr int kMaxDepth = 8;

struct Member;

// One node. Only the field that belongs to kind is filled.
struct Value
{
  EKind kind = kNull;
  bool boolean = false;
  double number = 0.0;
  std::string string;
  std::vector<Value> array;
  // Members in document order; duplicate keys are all kept.
  std::vector<Member> object;

  // The value of the first member whose key equals key byte for byte; null
  // when this is not an object or no member matches.
  const Value* Find(const std::string& key) const;
};

struct Member
{
  std::string key;
  Value value;
};

// The parse cursor over a text that must outlive it.
struct Reader
{
  const std::string* text = nullptr;
  std::size_t pos = 0;

  // The whole text as one value (whitespace around it allowed), or nothing.
  std::optional<Value> ParseDocument();
  // One value with the whitespace before it into out (freshly made).
  bool ParseValue(Value& out, int depth);
  void SkipWhitespace();
  // One string token at pos; appends its decoded bytes to out.
  bool ParseString(std::string& out);

private:
  bool ParseNumber(Value& out);
  bool MatchLiteral(const char* word);
  bool ParseHex4(uint32_t& unit);
};

// Convenience: Reader{&text, 0}.ParseDocument().
std::optional<Value> Parse(const std::string& text);

// The JSON string literal for text, quotation marks included.
std::string Quote(const std::string& text);

} // namespace orvessa::json

// The state chunk byte for byte, and how unusual chunks are read. The round trip and
// the refused states are Conformance's, through the bundle.
#include <gtest/gtest.h>

#include <cstring>

#include "plugin/Ulvanto.h"
#include "support/UlvantoTestAccess.h"

namespace {

// Lays down chunk bytes field by field without the plug-in's own writer, so a test chooses counts,
// sizes and values freely.
struct Chunk
{
  std::vector<uint8_t> b;
  // Grown, then written: gcc 12 sees an overflow in the inlined insert of a few bytes
  // that it never makes.
  void Put(const void* x, size_t n)
  {
    // The old end has to be noted before the resize, and data() read after it, because growing may
    // move the buffer.
    const size_t at = b.size();
    b.resize(at + n);
    std::memcpy(b.data() + at, x, n);
  }
  void I32(int32_t v) { Put(&v, 4); }
  void F64(double v) { Put(&v, 8); }
  void Str(const std::string& s)
  {
    // A 32-bit length, then the bytes with no terminator: "Warm" takes 4 + 4 = 8 bytes, an empty
    // string just 4.
    I32(static_cast<int32_t>(s.size()));
    Put(s.data(), s.size());
  }
  iplug::IByteChunk Bytes() const
  {
    iplug::IByteChunk c;
    c.PutBytes(b.data(), static_cast<int>(b.size()));
    return c;
  }
};

// pos is a byte offset, not a field index. A failed read fails the test but lets it run on.
int32_t ReadI32(const iplug::IByteChunk& c, int pos)
{
  int32_t v = 0;
  EXPECT_GE(c.Get(&v, pos), 0);
  return v;
}

// One default per parameter, in index order, because the tests overwrite entries by kAmount and
// the like.
std::vector<double> DefaultValues() { return {0, 0, 100, 1, 1, 0, -2, 0, 0, 0, 0, 0, 0, 0}; }

// A well-formed chunk with the given fields.
Chunk Make(int32_t accent, int32_t w, int32_t h, const std::string& name, int32_t modified,
           const std::vector<double>& values, int32_t bypass = 0)
{
  Chunk c;
  c.I32(iplug::FourCC('U', 'L', 'V', '1'));
  c.I32(1);
  c.I32(accent);
  c.I32(w);
  c.I32(h);
  c.Str(name);
  c.I32(modified);
  // The count follows the vector, so 12 or 16 values still give a chunk whose count agrees with
  // its contents.
  c.I32(static_cast<int32_t>(values.size()));
  for (double v : values)
    c.F64(v);
  c.I32(bypass);
  return c;
}

class StateChunk : public ::testing::Test
{
protected:
  Ulvanto plug{iplug::InstanceInfo{}};
};

} // namespace

TEST_F(StateChunk, LayoutByteForByte)
{
  iplug::IByteChunk empty;
  ASSERT_TRUE(plug.SerializeState(empty));
  // Eight 4-byte fields (the empty name is just its length) make 32, 14 doubles 112 and Bypass 4:
  // 148 in all.
  EXPECT_EQ(empty.Size(), 148);
  // The tag is stored as a little-endian integer, so its characters lie reversed in memory.
  EXPECT_EQ(std::memcmp(empty.GetData(), "1VLU", 4), 0);
  EXPECT_EQ(ReadI32(empty, 4), 1);
  EXPECT_EQ(ReadI32(empty, 8), 5); // "DAW color"
  EXPECT_EQ(ReadI32(empty, 12), 880);
  EXPECT_EQ(ReadI32(empty, 16), 382);
  EXPECT_EQ(ReadI32(empty, 20), 0);
  EXPECT_EQ(ReadI32(empty, 24), 0);
  EXPECT_EQ(ReadI32(empty, 28), 14);
  double amount = 0;
  empty.Get(&amount, 32 + 8 * kAmount);
  EXPECT_EQ(amount, 100.0);
  EXPECT_EQ(ReadI32(empty, 144), 0);

  UlvantoTestAccess::Presets(plug).SetCurrentName("Warm");
  UlvantoTestAccess::Presets(plug).mPresetModifiedPending = true;
  iplug::IByteChunk named;
  ASSERT_TRUE(plug.SerializeState(named));
  EXPECT_EQ(named.Size(), 152);
  // The four name bytes start at 24 and push the later fields on by 4: the modified flag moves
  // from 24 to 28, the count from 28 to 32.
  EXPECT_EQ(ReadI32(named, 20), 4);
  EXPECT_EQ(std::memcmp(named.GetData() + 24, "Warm", 4), 0);
  EXPECT_EQ(ReadI32(named, 28), 1);
  EXPECT_EQ(ReadI32(named, 32), 14);
}

TEST_F(StateChunk, BareDoublesAreParameterValues)
{
  Chunk c;
  auto values = DefaultValues();
  values[kAmount] = 150;
  values[kLimiterCeiling] = -1;
  for (double v : values)
    c.F64(v);
  // No tag leads these bytes, so they are read as 14 * 8 = 112 bytes of values, and the position
  // after them is returned.
  EXPECT_EQ(plug.UnserializeState(c.Bytes(), 0), 112);
  EXPECT_EQ(plug.GetParam(kAmount)->Value(), 150.0);
  EXPECT_EQ(plug.GetParam(kLimiterCeiling)->Value(), -1.0);

  // What the framework's own bare writer gives, each value at an end of its range.
  Ulvanto writer{iplug::InstanceInfo{}};
  for (int i = 0; i < kNumParams; ++i)
  {
    iplug::IParam* p = writer.GetParam(i);
    p->Set(i % 2 == 0 ? p->GetMin() : p->GetMax());
  }
  iplug::IByteChunk bare;
  ASSERT_TRUE(writer.SerializeParams(bare));
  EXPECT_EQ(plug.UnserializeState(bare, 0), 112);
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plug.GetParam(i)->Value(), writer.GetParam(i)->Value()) << i;
}

TEST_F(StateChunk, CountsAccentsAndSizes)
{
  {
    auto values = DefaultValues();
    values[kEqHigh] = 3;
    values[kLevelMatch] = 1;
    plug.GetParam(kEqMid)->Set(2);
    values.resize(12);
    // Set after the resize, so kEqLow must be below 12; the entries for kEqHigh and kLevelMatch
    // were cut off.
    values[kEqLow] = -1;
    const auto bytes = Make(0, 0, 0, "", 0, values).Bytes();
    // The returned position is the end of the doubles, 32 + 96 = 128. The 4 bytes of Bypass behind
    // them are not counted.
    EXPECT_EQ(plug.UnserializeState(bytes, 0), 32 + 8 * 12);
    EXPECT_EQ(plug.GetParam(kEqLow)->Value(), -1.0);
    EXPECT_EQ(plug.GetParam(kEqHigh)->Value(), 0.0); // no stored value: default
    EXPECT_EQ(plug.GetParam(kLevelMatch)->Value(), 0.0);
  }
  {
    auto values = DefaultValues();
    values.push_back(77);
    values.push_back(88);
    // The two surplus values match no parameter but still count in the position: 32 + 128 = 160.
    EXPECT_EQ(plug.UnserializeState(Make(0, 0, 0, "", 0, values).Bytes(), 0), 32 + 8 * 16);
  }
  struct
  {
    int32_t accent, expected;
  } accents[] = {{7, 0}, {-1, 0}, {3, 3}, {5, 5}};
  for (auto& a : accents)
  {
    UlvantoTestAccess::RelayoutRequested(plug) = false;
    // The rows share one plug-in, so their order matters: the accent is already 0 for the first
    // two, which expect no relayout, while 3 and 5 each change it.
    const int before = plug.ColorTheme();
    plug.UnserializeState(Make(a.accent, 0, 0, "", 0, DefaultValues()).Bytes(), 0);
    EXPECT_EQ(plug.ColorTheme(), a.expected);
    EXPECT_EQ(UlvantoTestAccess::RelayoutRequested(plug).load(), before != a.expected) << a.accent;
  }
  struct
  {
    // A size must keep the shape of 880 x 382, give or take rounding: 1.25 times gives 1100 x
    // 477.5, and 477 passes. 1000 x 382 does not fit and falls back to 880 x 382, while zeros stay
    // zeros.
    int32_t w, h, ew, eh;
  } sizes[] = {{1100, 477, 1100, 477}, {1000, 382, 880, 382}, {0, 0, 0, 0}, {660, 287, 660, 287}};
  for (auto& s : sizes)
  {
    plug.UnserializeState(Make(0, s.w, s.h, "", 0, DefaultValues()).Bytes(), 0);
    EXPECT_EQ(UlvantoTestAccess::StateEditorWidth(plug), s.ew) << s.w << "x" << s.h;
    EXPECT_EQ(UlvantoTestAccess::StateEditorHeight(plug), s.eh) << s.w << "x" << s.h;
  }
}

TEST_F(StateChunk, LevelMatchKeptDuringPresetLoadOnly)
{
  auto values = DefaultValues();
  values[kLevelMatch] = 0;
  plug.GetParam(kLevelMatch)->Set(1);
  UlvantoTestAccess::Presets(plug).mLoadingPreset = true;
  plug.UnserializeState(Make(0, 0, 0, "", 0, values).Bytes(), 0);
  EXPECT_EQ(plug.GetParam(kLevelMatch)->Value(), 1.0);
  UlvantoTestAccess::Presets(plug).mLoadingPreset = false;
  // The same chunk again, so only the loading flag can account for the different result.
  plug.UnserializeState(Make(0, 0, 0, "", 0, values).Bytes(), 0);
  EXPECT_EQ(plug.GetParam(kLevelMatch)->Value(), 0.0);
}

TEST_F(StateChunk, NonFiniteStoredValuesBecomeDefaults)
{
  auto values = DefaultValues();
  values[kGain] = std::nan("");
  values[kAmount] = std::numeric_limits<double>::infinity();
  // Finite, so it is not replaced by the default but held at the end of the range, -30.
  values[kLimiterThreshold] = -1e300;
  plug.UnserializeState(Make(0, 0, 0, "", 0, values).Bytes(), 0);
  EXPECT_EQ(plug.GetParam(kGain)->Value(), 0.0);
  EXPECT_EQ(plug.GetParam(kAmount)->Value(), 100.0);
  EXPECT_EQ(plug.GetParam(kLimiterThreshold)->Value(), -30.0);
}

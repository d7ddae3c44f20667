// Reading SVG: the commands and number forms our artwork uses, groups and sizes,
// fills and holes, and documents that must come out invalid without a stray read.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FakeDelegate.h"
#include "framework/graphics/IGraphicsRecording.h"
#include "framework/graphics/ISVGControl.h"

using namespace iplug;

namespace {

// Parses from a heap block of exactly the document's size, so that a read past
// its end is caught by AddressSanitizer.
ISVG Parse(const std::string& doc, const char* units = "px", float dpi = 72.f)
{
  // No terminating zero is added, so the parser has to go by the length alone. An empty document
  // still gives a non-null pointer, to a block with no readable bytes.
  std::unique_ptr<char[]> bytes(new char[doc.size()]);
  std::copy(doc.begin(), doc.end(), bytes.get());
  return ParseSVG(bytes.get(), doc.size(), units, dpi);
}

// `root` is the attribute text of the svg element. The default has a size and no viewBox, so path
// coordinates come out unscaled.
std::string Doc(const std::string& body, const std::string& root = "width=\"100\" height=\"100\"")
{
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + root + ">" + body + "</svg>";
}

std::string PathDoc(const std::string& d) { return Doc("<path d=\"" + d + "\"/>"); }

// Gathers the subpaths of all shapes into one list in drawing order, each a flat run of x, y
// pairs. Which shape a subpath came from is lost, so comparing two lists checks geometry only.
std::vector<std::vector<float>> Outlines(const ISVG& svg)
{
  std::vector<std::vector<float>> out;
  for (const SVGShape& s : svg.Shapes())
    for (const SVGSubpath& p : s.subpaths)
      out.push_back(p.xy);
  return out;
}

TEST(SvgPaths, EquivalentSpellingsGiveTheSameOutlines)
{
  // The three reference outlines are written out in full with absolute commands; the cases below
  // spell the same shapes in shorter or relative forms.
  const std::string square = PathDoc("M10 10 L30 10 L30 30 L10 30 Z");
  const std::string curves = PathDoc("M0 0 C0 10 10 10 10 0 C10 -10 20 -10 20 0 Z");
  const std::string quads = PathDoc("M0 0 Q5 10 10 0 Q15 -10 20 0 Z");
  struct Case
  {
    const char* what;
    std::string doc, same;
  };
  // Some of the arithmetic behind the pairs: S mirrors the control (10, 10) about the current
  // point (10, 0) to get (10, -10), and T likewise turns (5, 10) into (15, -10). The quadratic
  // with control (30, 30) has cubic controls two thirds of the way from each end towards it, (20,
  // 20) and (40, 20). With translate(10,20)scale(2) the scale acts first, so (5, 5) becomes (10,
  // 10) and then (20, 30). Turning by 90 degrees about (10, 10) maps (x, y) to (20 - y, x), which
  // is the matrix given.
  const Case cases[] = {
    {"relative lines", PathDoc("m10 10 l20 0 v20 h-20 z"), square},
    {"H and V", PathDoc("M10 10 H30 V30 H10 Z"), square},
    {"implicit lines after M", PathDoc("M10 10 30 10 30 30 10 30z"), square},
    {"implicit relative lines after m", PathDoc("m10 10 20 0 0 20-20 0z"), square},
    {"commas and no spaces", PathDoc("M10,10L30,10,30,30,10,30Z"), square},
    {"exponents", PathDoc("M1e1 10L3E+1 10 30 .3e2 100e-1 30z"), square},
    {"S reflects the last control", PathDoc("M0 0 C0 10 10 10 10 0 S20 -10 20 0 Z"), curves},
    {"relative c and s", PathDoc("m0 0 c0 10 10 10 10 0 s10-10 10 0z"), curves},
    {"implicit C repeat", PathDoc("M0 0 C0 10 10 10 10 0 10 -10 20 -10 20 0 Z"), curves},
    {"T reflects the last control", PathDoc("M0 0 Q5 10 10 0 T20 0 Z"), quads},
    {"relative q and t", PathDoc("m0 0 q5 10 10 0 t10 0z"), quads},
    {"S after a line uses the current point", PathDoc("M0 0 L5 5 S10 10 15 5 Z"),
     PathDoc("M0 0 L5 5 C5 5 10 10 15 5 Z")},
    {"T after a line uses the current point", PathDoc("M0 0 L5 5 T15 5 Z"), PathDoc("M0 0 L5 5 Q5 5 15 5 Z")},
    {"a quadratic is its raised cubic", PathDoc("M0 0 Q30 30 60 0z"), PathDoc("M0 0 C20 20 40 20 60 0z")},
    {"drawing after Z starts at the closed start", PathDoc("M10 10 L30 10 L30 30 Z L10 30 L5 5 Z"),
     PathDoc("M10 10 L30 10 L30 30 Z M10 10 L10 30 L5 5 Z")},
    {"group transforms, nested",
     Doc("<g transform=\"translate(10 20)\"><g transform=\"scale(2)\">"
         "<path d=\"M0 0 L5 0 L5 5z\"/></g></g>"),
     PathDoc("M10 20 L20 20 L20 30z")},
    {"transform list, right to left",
     Doc("<g transform=\"translate(10,20)scale(2)\"><path d=\"M0 0 L5 0 L5 5z\"/></g>"),
     PathDoc("M10 20 L20 20 L20 30z")},
    {"matrix and rotate about a point", Doc("<path transform=\"rotate(90 10 10)\" d=\"M10 10 L20 10 L20 15z\"/>"),
     Doc("<path transform=\"matrix(0 1 -1 0 20 0)\" d=\"M10 10 L20 10 L20 15z\"/>")},
    {"viewBox scales to the size",
     Doc("<path d=\"M0 0 L200 0 L200 100z\"/>", "width=\"100\" height=\"50\" viewBox=\"0 0 200 100\""),
     Doc("<path d=\"M0 0 L100 0 L100 50z\"/>", "width=\"100\" height=\"50\"")},
    {"viewBox origin", Doc("<path d=\"M10 10 L30 10 L30 30z\"/>", "viewBox=\"10 10 100 100\""),
     Doc("<path d=\"M0 0 L20 0 L20 20z\"/>", "viewBox=\"0 0 100 100\"")},
  };
  for (const Case& c : cases)
  {
    const ISVG a = Parse(c.doc), b = Parse(c.same);
    // Both must be valid before they are compared: two rejected documents could have equally empty
    // outlines and pass as the same.
    ASSERT_TRUE(a.IsValid()) << c.what;
    ASSERT_TRUE(b.IsValid()) << c.what;
    const auto oa = Outlines(a), ob = Outlines(b);
    ASSERT_EQ(oa.size(), ob.size()) << c.what;
    for (size_t i = 0; i < oa.size(); ++i)
    {
      // Stops the test on a length mismatch, because the loop below indexes `ob` with the bounds
      // of `oa`.
      ASSERT_EQ(oa[i].size(), ob[i].size()) << c.what;
      for (size_t k = 0; k < oa[i].size(); ++k)
        EXPECT_NEAR(oa[i][k], ob[i][k], 1e-4) << c.what << ", coordinate " << k;
    }
  }
}

TEST(SvgPaths, NumbersInEveryForm)
{
  // A second point or a sign starts a new number, so ".5.5" is two numbers and "-1-2e1" is -1 and
  // -20. "0.25e-400" is too small for a double and must read as 0, whereas a number too large
  // makes a document invalid.
  const ISVG svg = Parse(PathDoc("M.5.5L-1-2e1 3E-1-4 1e+1,2 +7 0.25e-400 0012.50,-.0"));
  ASSERT_TRUE(svg.IsValid());
  const std::vector<float> expected = {0.5f, 0.5f, -1.f, -20.f, 0.3f, -4.f, 10.f, 2.f, 7.f, 0.f, 12.5f, 0.f};
  const auto o = Outlines(svg);
  ASSERT_EQ(o.size(), 1u);
  ASSERT_EQ(o[0].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_FLOAT_EQ(o[0][i], expected[i]) << i;
}

// Distance from (x, y) to the polyline.
double DistanceToPolyline(const std::vector<float>& xy, double x, double y)
{
  // An outline with fewer than two points has no segment to measure, so this huge value is
  // returned and fails whatever bound the caller sets.
  double best = 1e30;
  // Steps from point to point, each segment sharing its end with the next. The edge from the last
  // point back to the first is not measured.
  for (size_t i = 0; i + 3 < xy.size(); i += 2)
  {
    const double ax = xy[i], ay = xy[i + 1], bx = xy[i + 2], by = xy[i + 3];
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // Projects the point onto the segment's line and limits the result to the segment's ends. For
    // (0, 0) to (10, 0) and the point (13, 4), 1.3 becomes 1 and the distance is that to (10, 0),
    // which is 5. A segment of zero length would divide by zero, so its start is used.
    const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
  }
  return best;
}

TEST(SvgPaths, CurvesStayWithinAHundredthOfAUnit)
{
  // A large cubic and the same curve drawn four times smaller through a group.
  for (const std::string& doc : {PathDoc("M0 0 C0 100 100 100 100 0"),
                                 Doc("<g transform=\"scale(.25)\"><path d=\"M0 0 C0 100 100 100 100 0\"/></g>")})
  {
    const ISVG svg = Parse(doc);
    ASSERT_TRUE(svg.IsValid());
    const auto o = Outlines(svg);
    ASSERT_EQ(o.size(), 1u);
    // The ideal curve shrinks with the group while the bound stays the same, so the tolerance is
    // checked in the units of the finished image and not in those of the path data.
    const double k = doc.find("scale") != std::string::npos ? 0.25 : 1.0;
    double worst = 0.0;
    for (int i = 0; i <= 2000; ++i)
    {
      const double t = i / 2000.0, u = 1 - t;
      // The cubic's own formula for the controls (0, 100) and (100, 100) and the end (100, 0);
      // terms with a zero coordinate are left out. At t = 0.5 it gives x = 50 and y = 75, before
      // `k`.
      const double x = k * (3 * u * t * t * 100 + t * t * t * 100), y = k * (3 * u * u * t * 100 + 3 * u * t * t * 100);
      // Measured from the true curve to the outline, so a stretch that was cut too coarsely shows
      // up wherever it lies.
      worst = std::max(worst, DistanceToPolyline(o[0], x, y));
    }
    // The bound is slightly above a hundredth, which leaves room for rounding in the outline's
    // float coordinates.
    EXPECT_LT(worst, 0.011) << doc;
    EXPECT_FLOAT_EQ(o[0][o[0].size() - 2], static_cast<float>(100 * k)) << "ends at the end point";
  }
}

TEST(SvgFills, ColoursOpacitiesAndInheritance)
{
  // Seven paths go in and five shapes are expected: the one filled with "none" and the one inside
  // metadata must leave no shape at all.
  const ISVG svg = Parse(Doc("<g fill=\"#f80\" opacity=\"0.5\"><path fill-opacity=\"0.5\" d=\"M0 0h10v10z\"/>"
                             "<g opacity=\".5\"><path d=\"M0 0h10v10z\"/></g></g>"
                             "<path fill=\"#12aB34\" d=\"M0 0h10v10z\"/>"
                             "<path style=\"fill: #fff; fill-opacity:0.2\" d=\"M0 0h10v10z\"/>"
                             "<path fill=\"none\" d=\"M0 0h10v10z\"/>"
                             "<path d=\"M0 0h10v10z\"/>"
                             "<title>not drawn</title><metadata><path d=\"M0 0h10v10z\"/></metadata>"));
  ASSERT_TRUE(svg.IsValid());
  // Alpha comes first. Opacities multiply down the tree: 0.5 x 0.5 x 255 = 63.75, which rounds to
  // 64, both for group with fill-opacity and for group within group; 0.2 x 255 = 51. "#f80"
  // doubles each digit to ff, 88, 00, and a path with no fill is opaque black.
  const IColor expected[] = {
    {64, 255, 136, 0}, {64, 255, 136, 0}, {255, 0x12, 0xab, 0x34}, {51, 255, 255, 255}, {255, 0, 0, 0}};
  ASSERT_EQ(svg.Shapes().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i)
  {
    const IColor& c = svg.Shapes()[i].color;
    EXPECT_EQ(c.A, expected[i].A) << i;
    EXPECT_EQ(c.R, expected[i].R) << i;
    EXPECT_EQ(c.G, expected[i].G) << i;
    EXPECT_EQ(c.B, expected[i].B) << i;
  }
}

TEST(SvgFills, HolesFollowOrientationUnderNonzeroAndNestingUnderEvenOdd)
{
  // `outer` and `innerSame` run right, down, left; `innerReversed` starts downwards and runs the
  // other way round. Under nonzero the windings add up inside the inner square: 1 + 1 = 2 is
  // filled, 1 - 1 = 0 is a hole.
  const std::string outer = "M0 0 H30 V30 H0 Z", innerSame = "M10 10 H20 V20 H10 Z",
                    innerReversed = "M10 10 V20 H20 V10 Z";
  // Lies inside the inner square. Under evenodd a point here is within three outlines, an odd
  // number, so it is filled again.
  const std::string island = "M13 13 H17 V17 H13 Z";
  struct Case
  {
    const char* what;
    std::string doc;
    std::vector<bool> holes;
  };
  const Case cases[] = {
    {"nonzero, inner reversed: a hole", PathDoc(outer + innerReversed), {false, true}},
    {"nonzero, inner the same way: filled", PathDoc(outer + innerSame), {false, false}},
    {"nonzero, both the other way round: still a hole", PathDoc("M0 0 V30 H30 V0 Z" + innerSame), {false, true}},
    {"evenodd, inner the same way: a hole",
     Doc("<path fill-rule=\"evenodd\" d=\"" + outer + innerSame + "\"/>"),
     {false, true}},
    {"evenodd from a group's style, island inside the hole",
     Doc("<g style=\"fill-rule:evenodd\"><path d=\"" + outer + innerSame + island + "\"/></g>"),
     {false, true, false}},
  };
  for (const Case& c : cases)
  {
    const ISVG svg = Parse(c.doc);
    ASSERT_TRUE(svg.IsValid()) << c.what;
    ASSERT_EQ(svg.Shapes().size(), 1u) << c.what;
    const auto& subs = svg.Shapes()[0].subpaths;
    // The flags are matched by position, so subpaths have to keep the order in which the path data
    // gives them.
    ASSERT_EQ(subs.size(), c.holes.size()) << c.what;
    for (size_t i = 0; i < subs.size(); ++i)
      EXPECT_EQ(subs[i].hole, c.holes[i]) << c.what << ", outline " << i;
  }
}

TEST(SvgSize, FromTheRootInTheUnitsAskedFor)
{
  struct Case
  {
    std::string root;
    const char* units;
    float dpi;
    float w, h;
  };
  // A missing width or height is taken from the viewBox as it stands: 200px with a 100 x 50
  // viewBox gives 200 x 50, not a height scaled in proportion. Physical units go through inches:
  // 72pt is one inch, hence 96 pixels at 96 dpi, and 25.4mm is one inch, hence 72 points.
  const Case cases[] = {
    {"width=\"312.41\" height=\"64\"", "px", 72.f, 312.41f, 64.f},
    {"viewBox=\"0 0 312.41 64\"", "px", 72.f, 312.41f, 64.f},
    {"width=\"200px\" viewBox=\"0 0 100 50\"", "px", 72.f, 200.f, 50.f},
    {"width=\"72pt\" height=\"1in\"", "px", 96.f, 96.f, 96.f},
    {"width=\"25.4mm\" height=\"2.54cm\"", "pt", 72.f, 72.f, 72.f},
  };
  for (const Case& c : cases)
  {
    // The document has no content, which is still valid: a usable size is enough.
    const ISVG svg = Parse(Doc("", c.root), c.units, c.dpi);
    ASSERT_TRUE(svg.IsValid()) << c.root;
    EXPECT_NEAR(svg.W(), c.w, 1e-3) << c.root;
    EXPECT_NEAR(svg.H(), c.h, 1e-3) << c.root;
  }
}

TEST(SvgInvalid, MalformedOrOutsideTheSubset)
{
  // A single bad part spoils the whole document, even next to good ones. The large numbers test
  // different limits: 1e999 is beyond a double, 1e39 fits a double but not a float (about 3.4e38),
  // and 1e300 under scale(1e300) overflows only once the transform is applied.
  const char* cases[] = {
    "",
    "   ",
    "svg",
    "<svg width=\"10\" height=\"10\">",
    "<svg width=\"10\" height=\"10\"/><svg width=\"1\" height=\"1\"/>",
    "<svg width=\"10\" height=\"10\"></g>",
    "<svg width=\"10\" height=\"10\"><g></svg>",
    "<svg width=\"10\" height=\"10\"><path d=\"M0 0 L1 1z\"></svg>",
    "<svg width=\"10\" height=\"10\"/>x",
    "<g><svg width=\"10\" height=\"10\"/></g>",
    "text<svg width=\"10\" height=\"10\"/>",
    "<svg width=\"10\" height=\"10\" <path/></svg>",
    "<svg width=10 height=10/>",
    "<svg width=\"10\" height=\"10/>",
    "<svg width=\"10\" height=\"10\"><!-- open </svg>",
    "<?xml version=\"1.0\"<svg width=\"10\" height=\"10\"/>",
    "<!DOCTYPE svg [<!ENTITY a \"b\">]><svg width=\"10\" height=\"10\"/>",
    "<svg width=\"10\" height=\"10\"><svg width=\"1\" height=\"1\"/></svg>",
    // sizes
    "<svg/>",
    "<svg width=\"10\"/>",
    "<svg width=\"10\" height=\"0\"/>",
    "<svg width=\"-10\" height=\"10\"/>",
    "<svg width=\"10\" height=\"nan\"/>",
    "<svg width=\"inf\" height=\"10\"/>",
    "<svg width=\"1e999\" height=\"10\"/>",
    "<svg width=\"1e39\" height=\"10\"/>",
    "<svg width=\"50%\" height=\"10\"/>",
    "<svg width=\"10em\" height=\"10\"/>",
    "<svg viewBox=\"0 0 10\"/>",
    "<svg viewBox=\"0 0 10 0\"/>",
    "<svg viewBox=\"0 0 10 10 10\"/>",
    // path data
    "<svg width=\"10\" height=\"10\"><path d=\"L1 1\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path d=\"10 10\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path d=\"M0 0 A1 1 0 0 0 5 5\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path d=\"M0 0 L1\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path d=\"M0 0 L1e 1\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path d=\"M0 0 L1 1 z 2 2\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path d=\"M0 0 L. 1\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path d=\"M1e400 0 L1 1 L2 0z\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path d=\"M3e38 0 L1e39 1 L2 0z\"/></svg>",
    "<svg width=\"10\" height=\"10\"><g transform=\"scale(1e300)\"><path d=\"M1e300 0 L1 1 L2 0z\"/></g></svg>",
    "<svg width=\"10\" height=\"10\"><path d=\"M0 0 C1e308 1e308 -1e308 -1e308 1 1z\" transform=\"scale(10)\"/></svg>",
    // attributes
    "<svg width=\"10\" height=\"10\"><path fill=\"red\" d=\"M0 0h1v1z\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path fill=\"#12345\" d=\"M0 0h1v1z\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path fill-rule=\"odd\" d=\"M0 0h1v1z\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path opacity=\"half\" d=\"M0 0h1v1z\"/></svg>",
    "<svg width=\"10\" height=\"10\"><path style=\"fill\" d=\"M0 0h1v1z\"/></svg>",
    "<svg width=\"10\" height=\"10\"><g transform=\"spin(3)\"/></svg>",
    "<svg width=\"10\" height=\"10\"><g transform=\"scale(1 2 3)\"/></svg>",
    "<svg width=\"10\" height=\"10\"><g transform=\"translate(1\"/></svg>",
  };
  for (const char* c : cases)
    EXPECT_FALSE(Parse(c).IsValid()) << c;

  // These groups are properly closed, so only their depth can be the reason for refusal. The limit
  // therefore has to lie below 100 nested groups.
  std::string deep;
  for (int i = 0; i < 100; ++i)
    deep += "<g>";
  for (int i = 0; i < 100; ++i)
    deep += "</g>";
  EXPECT_FALSE(Parse(Doc(deep)).IsValid()) << "nesting without a bound";
}

TEST(SvgInvalid, EveryTruncationOfAValidDocument)
{
  // The text ends exactly at the closing ">" of the svg element. With a trailing newline, the
  // longest truncation would be a complete document and the loop below would fail.
  const std::string doc = "<?xml version=\"1.0\"?>\n<!-- logo -->\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" viewBox=\"0 0 40 20\">"
                          "<g transform=\"translate(1 1)\" fill=\"#fff\"><path fill-rule=\"evenodd\" "
                          "d=\"M0 0H30V18H0Z M5 5c0 5 5 5 5 0s5-5 5 0q2 2 4 0t4 0z\"/></g></svg>";
  ASSERT_TRUE(Parse(doc).IsValid());
  // Stops one short of the full length, since the whole document is the valid one; n = 0 gives the
  // empty document.
  for (size_t n = 0; n < doc.size(); ++n)
    EXPECT_FALSE(Parse(doc.substr(0, n)).IsValid()) << n;
}

TEST(SvgInvalid, DamagedDocumentsAreReadSafely)
{
  // Bytes replaced, dropped and repeated at random in a document of every feature;
  // whatever comes out is either invalid or a finite image.
  const std::string doc = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" "
                          "height=\"20\" viewBox=\"0 0 40 20\"><g transform=\"translate(1 1) rotate(5 2 2)\" "
                          "style=\"fill:#fff;fill-rule:evenodd\" opacity=\".5\"><path d=\"M0 0H30V18H0Z "
                          "m5 5c0 5 5 5 5 0s5-5 5 0q2 2 4 0t4 0 1e1-2.5E-1z\"/></g><title>t</title></svg>";
  const char alphabet[] = "<>/=\"' MmLlHhVvCcSsQqTtZz0123456789.-+eE,#()gpathsvg";
  // A fixed seed makes every run damage the document in the same way, so a failure can be
  // repeated.
  unsigned seed = 12345;
  // Unsigned arithmetic wraps around, which this generator relies on. The low bits of such a
  // sequence repeat after few steps, so eight of them are shifted out before the callers take
  // small remainders.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  int valid = 0;
  for (int i = 0; i < 3000; ++i)
  {
    std::string d = doc;
    // Makes one to four changes. An erase can empty the string, and the loop must then stop,
    // because the next position is a remainder by the string's length.
    for (int k = 0, n = 1 + static_cast<int>(next() % 4); k < n && !d.empty(); ++k)
    {
      const size_t at = next() % d.size();
      switch (next() % 3)
      {
      case 0:
        // The size of the array counts its terminating zero, which the - 1 keeps from being
        // picked.
        d[at] = alphabet[next() % (sizeof alphabet - 1)];
        break;
      case 1:
        // Up to eight bytes go; erase and substr both stop at the end of the string, so a position
        // near the end needs no check.
        d.erase(at, 1 + next() % 8);
        break;
      default:
        d.insert(at, d.substr(at, 1 + next() % 8));
        break;
      }
    }
    const ISVG svg = Parse(d);
    if (!svg.IsValid())
      continue;
    ++valid;
    // Valid promises a finite size above zero and, below, finite coordinates. The damaged text is
    // printed on failure, so the case can be tried by itself.
    ASSERT_TRUE(std::isfinite(svg.W()) && svg.W() > 0 && std::isfinite(svg.H()) && svg.H() > 0) << d;
    for (const auto& o : Outlines(svg))
      for (float v : o)
        ASSERT_TRUE(std::isfinite(v)) << d;
  }
  // If every damaged document were rejected, the checks above would never run and the test would
  // pass without proving anything.
  EXPECT_GT(valid, 0) << "some damage is harmless (a digit for a digit)";
}

TEST(SvgResources, LoadedFromTheModuleAndDrawnByTheControl)
{
  test::FakeDelegate dlg;
  IGraphicsRecording g(dlg, 880, 382);
  const ISVG logo = g.LoadSVG("ulvanto-lockup.svg", "px", 72);
  ASSERT_TRUE(logo.IsValid());
  EXPECT_FLOAT_EQ(logo.W(), 312.41f);
  EXPECT_FLOAT_EQ(logo.H(), 64.f);
  EXPECT_FALSE(logo.Shapes().empty());
  // A resource that cannot be found comes back as an invalid image, so callers test IsValid() and
  // need no other error path.
  EXPECT_FALSE(g.LoadSVG("missing.svg").IsValid());

  // The height is fixed at 366 - 344 = 22 and the width follows the logo's proportions: 22 x
  // 312.41 / 64 is about 107.39, so the right edge is at about 135.39.
  const IRECT r(28, 344, 28 + 22 * logo.W() / logo.H(), 366);
  g.AttachControl(new ISVGControl(r, logo));
  g.AttachControl(new ISVGControl(IRECT(0, 0, 10, 10), ISVG())); // draws nothing
  g.OnTick();
  const auto svgs = g.Records("DrawSVG");
  // Both controls were due to be drawn, so a single record shows that the one with the empty image
  // issued no call.
  ASSERT_EQ(svgs.size(), 1u);
  EXPECT_EQ(svgs[0].geometry, (std::vector<float>{28.f, 344.f, r.R, 366.f}));
  EXPECT_NEAR(r.R, 135.39f, 0.01f);
}

} // namespace

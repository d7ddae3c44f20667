/*
 * Turns the bytes of an SVG file into filled polygons in one forward pass. ParseSVG runs a Reader,
 * which walks the tags with a stack of open elements, lets each child start from its parent's
 * style and matrix, and gives a drawn path's data to a PathBuilder that flattens curves into
 * points. ParseSVG then scales size and points to the caller's unit and has SetHoles mark the
 * outlines. Parsing steps report failure through false or nullopt, and one failure drops the whole
 * image, so a half-read drawing never comes out. Names and values are views into the input bytes,
 * which must stay alive while the Reader works.
 */
#include "framework/graphics/ISVG.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace iplug {

namespace {

// Limits that keep a hostile or broken file from costing unbounded time or memory.
constexpr size_t kMaxDepth = 64;
// Counted over the whole document: Reader owns the counter and each PathBuilder adds to it, so
// many small paths meet the same limit as one large path.
constexpr size_t kMaxPoints = size_t{1} << 20;
// With kFlatness at 0.01, a curve reaches this cap when its second difference is about 874; beyond
// that the chords may stray further than kFlatness.
constexpr int kMaxCurveSegments = 256;
// Points times outlines that the even-odd nesting test of one shape may visit.
constexpr double kMaxNestingWork = 5e7;
// Largest distance, in image units, between a flattened curve and the curve.
constexpr double kFlatness = 0.01;

// Maps x to a*x + c*y + e and y to b*x + d*y + f, the same argument order as SVG's matrix(). The
// defaults are the identity.
struct Matrix
{
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // p -> this(m(p)): `m` first, then this one.
  Matrix Then(const Matrix& m) const
  {
    // For scale(2).Then(translate(10,0)), e becomes 10*2 = 20: x = 1 moves to 11 and then doubles
    // to 22, and the product gives 1*2 + 20 = 22 as well.
    return {m.a * a + m.b * c, m.a * b + m.b * d,     m.c * a + m.d * c,
            m.c * b + m.d * d, m.e * a + m.f * c + e, m.e * b + m.f * d + f};
  }
  void Apply(double x, double y, double& ox, double& oy) const
  {
    ox = a * x + c * y + e;
    oy = b * x + d * y + f;
  }
};

// What a group hands to its children.
struct Style
{
  // Already holds the transforms of the ancestors and the root's viewBox scaling, so one Apply
  // takes a path's own coordinates to the viewport.
  Matrix ctm;
  int r = 0, g = 0, b = 0;
  // Suppresses only the drawing: the path data is still parsed, so bad data in an unfilled path
  // fails the file.
  bool fillNone = false;
  double fillOpacity = 1.0;
  double opacity = 1.0; // product of the group opacities
  EFillRule rule = EFillRule::NonZero;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == ':' || c == '-' || c == '.';
}

// Returns a narrower view of the same bytes; text of nothing but white space becomes empty.
std::string_view Trim(std::string_view s)
{
  while (!s.empty() && IsSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

// Reads numbers and separators from a bounded text.
class Scanner
{
public:
  // Keeps pointers into the text, not a copy, so the text must outlive the scanner.
  explicit Scanner(std::string_view s) : mP(s.data()), mEnd(s.data() + s.size()) {}
  bool AtEnd() const { return mP >= mEnd; }
  // The '\0' at the end lets callers compare without an end test. A real zero byte looks the same,
  // so only AtEnd can tell the two apart.
  char Peek() const { return AtEnd() ? '\0' : *mP; }
  // Has no bounds test: call it only after AtEnd was false or Peek matched a real character.
  void Advance() { ++mP; }
  void SkipSpace()
  {
    while (!AtEnd() && IsSpace(*mP))
      ++mP;
  }
  // White space with at most one comma in it.
  void SkipSeparator()
  {
    // A second comma stays unread, so "1,,2" fails when the next number is asked for.
    SkipSpace();
    if (Peek() == ',')
    {
      ++mP;
      SkipSpace();
    }
  }
  bool StartsNumber() const
  {
    const char c = Peek();
    return IsDigit(c) || c == '.' || c == '-' || c == '+';
  }
  // An SVG number: sign, digits, fraction, exponent. False when there is none or
  // it does not fit a double.
  bool Number(double& out)
  {
    // Works on a copy of the cursor, so a failed read leaves both the position and `out` as they
    // were.
    const char* p = mP;
    bool negative = false;
    if (p < mEnd && (*p == '+' || *p == '-'))
      negative = *p++ == '-';
    // The sign is left out of the range because from_chars rejects a leading '+'. Numbers may
    // touch: "10-5" reads as 10 and -5, and "1.5.5" as 1.5 and .5, since a second point ends the
    // first number.
    const char* start = p;
    int digits = 0;
    while (p < mEnd && IsDigit(*p))
      ++p, ++digits;
    if (p < mEnd && *p == '.')
    {
      ++p;
      while (p < mEnd && IsDigit(*p))
        ++p, ++digits;
    }
    // Digits on both sides of the point count together, so ".5" and "5." pass while "." and "-"
    // fail.
    if (digits == 0)
      return false;
    bool negativeExponent = false;
    if (p < mEnd && (*p == 'e' || *p == 'E'))
    {
      const char* q = p + 1;
      if (q < mEnd && (*q == '+' || *q == '-'))
        negativeExponent = *q++ == '-';
      if (q >= mEnd || !IsDigit(*q))
        return false; // "1e" is not a number here, and 'e' is no path command
      while (q < mEnd && IsDigit(*q))
        ++q;
      p = q;
    }
    double v = 0.0;
    // A "+" after the exponent letter is the only sign from_chars sees.
    const auto res = std::from_chars(start, p, v, std::chars_format::general);
    // The scan above and from_chars must agree on where the number ends, or the cursor would land
    // in the wrong place.
    if (res.ptr != p)
      return false;
    // from_chars gives one code for too large and too small, so the exponent's sign decides:
    // 1e-400 becomes 0, 1e400 fails.
    if (res.ec == std::errc::result_out_of_range)
    {
      if (!negativeExponent)
        return false;
      v = 0.0; // too small to tell from zero
    }
    else if (res.ec != std::errc())
      return false;
    out = negative ? -v : v;
    mP = p;
    return true;
  }

private:
  const char* mP;
  const char* mEnd;
};

// A whole attribute that must be exactly one number.
std::optional<double> ParseNumber(std::string_view s)
{
  Scanner sc(Trim(s));
  double v = 0.0;
  if (!sc.Number(v) || !sc.AtEnd())
    return std::nullopt;
  return v;
}

// A length in pixels at `dpi`.
std::optional<double> ParseLength(std::string_view s, double dpi)
{
  // The unit is peeled off the back: "10mm" at 72 dpi splits into 10 and "mm" and gives 10 * 72 /
  // 25.4, about 28.35. '%' is peeled too, so that it ends up as an unknown unit and is refused.
  s = Trim(s);
  size_t n = s.size();
  while (n > 0 && ((s[n - 1] >= 'a' && s[n - 1] <= 'z') || s[n - 1] == '%'))
    --n;
  const std::optional<double> v = ParseNumber(s.substr(0, n));
  const std::string_view unit = s.substr(n);
  if (!v)
    return std::nullopt;
  double k = 0.0;
  if (unit.empty() || unit == "px")
    k = 1.0;
  else if (unit == "pt")
    k = dpi / 72.0;
  else if (unit == "pc")
    k = dpi / 6.0;
  else if (unit == "mm")
    k = dpi / 25.4;
  else if (unit == "cm")
    k = dpi / 2.54;
  else if (unit == "in")
    k = dpi;
  else
    return std::nullopt; // relative units need a context we do not have
  return *v * k;
}

// An unknown unit gives 0, which ParseSVG rejects. Null and the empty string count as pixels; null
// is replaced first because a string_view cannot be built from it.
double UnitInPixels(const char* units, double dpi)
{
  const std::string_view u = units ? units : "px";
  if (u == "pt")
    return dpi / 72.0;
  if (u == "pc")
    return dpi / 6.0;
  if (u == "mm")
    return dpi / 25.4;
  if (u == "cm")
    return dpi / 2.54;
  if (u == "in")
    return dpi;
  return u == "px" || u.empty() ? 1.0 : 0.0;
}

int HexDigit(char c)
{
  if (IsDigit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Takes "none", "#rgb" and "#rrggbb"; another form, such as a colour name, returns false and so
// fails the file.
bool ParseFill(std::string_view s, Style& st)
{
  s = Trim(s);
  if (s == "none")
  {
    st.fillNone = true;
    return true;
  }
  // The size is tested first, so s[0] is not read from an empty view.
  if ((s.size() != 4 && s.size() != 7) || s[0] != '#')
    return false;
  int h[6] = {};
  for (size_t i = 1; i < s.size(); ++i)
    if ((h[i - 1] = HexDigit(s[i])) < 0)
      return false;
  if (s.size() == 4)
  {
    // Times 17 doubles the digit: 'a' is 10 and gives 170, which is 0xaa.
    st.r = h[0] * 17;
    st.g = h[1] * 17;
    st.b = h[2] * 17;
  }
  else
  {
    st.r = h[0] * 16 + h[1];
    st.g = h[2] * 16 + h[3];
    st.b = h[4] * 16 + h[5];
  }
  // A colour on a child cancels a "none" inherited from its parent.
  st.fillNone = false;
  return true;
}

// Multiplies the listed transforms from left to right, so the last one acts on a point first.
// Empty text gives the identity, and `out` is written only on success.
bool ParseTransform(std::string_view s, Matrix& out)
{
  Matrix m;
  Scanner sc(s);
  sc.SkipSpace();
  while (!sc.AtEnd())
  {
    std::string name;
    while (!sc.AtEnd() && ((sc.Peek() >= 'a' && sc.Peek() <= 'z') || (sc.Peek() >= 'A' && sc.Peek() <= 'Z')))
    {
      name += sc.Peek();
      sc.Advance();
    }
    sc.SkipSpace();
    if (sc.Peek() != '(')
      return false;
    sc.Advance();
    double v[6] = {};
    int n = 0;
    sc.SkipSpace();
    // At the end of the text Peek gives '\0', Number fails, and a missing ')' returns false
    // instead of looping.
    while (sc.Peek() != ')')
    {
      // The count is tested before the write, so a seventh number fails without running past v.
      if (n == 6 || !sc.Number(v[n++]))
        return false;
      sc.SkipSeparator();
    }
    sc.Advance();
    const double pi = 3.14159265358979323846;
    Matrix t;
    if (name == "matrix" && n == 6)
      t = {v[0], v[1], v[2], v[3], v[4], v[5]};
    else if (name == "translate" && (n == 1 || n == 2))
      t = {1, 0, 0, 1, v[0], n == 2 ? v[1] : 0.0};
    else if (name == "scale" && (n == 1 || n == 2))
      t = {v[0], 0, 0, n == 2 ? v[1] : v[0], 0, 0};
    else if (name == "rotate" && (n == 1 || n == 3))
    {
      const double a = v[0] * pi / 180.0, cs = std::cos(a), sn = std::sin(a);
      t = {cs, sn, -sn, cs, 0, 0};
      // Moves the centre to the origin, turns, and moves it back. With rotate(90 10 0), the point
      // (11,0) goes to (1,0), then (0,1), then (10,1).
      if (n == 3)
        t = Matrix{1, 0, 0, 1, v[1], v[2]}.Then(t).Then({1, 0, 0, 1, -v[1], -v[2]});
    }
    else if (name == "skewX" && n == 1)
      t = {1, 0, std::tan(v[0] * pi / 180.0), 1, 0, 0};
    else if (name == "skewY" && n == 1)
      t = {1, std::tan(v[0] * pi / 180.0), 0, 1, 0, 0};
    else
      return false;
    m = m.Then(t);
    sc.SkipSeparator();
  }
  out = m;
  return true;
}

// Builds the subpaths of one path element in image coordinates.
class PathBuilder
{
public:
  // Holds the counter by reference, so the count carries on from one path to the next.
  PathBuilder(const Matrix& m, size_t& points) : mM(m), mPoints(points) {}

  // Each turn of the loop handles one command or one repeated set of arguments. Empty data
  // succeeds with no subpaths.
  bool Parse(std::string_view d)
  {
    Scanner sc(d);
    char cmd = 0;
    for (;;)
    {
      sc.SkipSpace();
      if (sc.AtEnd())
        break;
      // A number where a letter could stand repeats the last command: "L 1 2 3 4" draws two lines.
      if (!sc.StartsNumber())
      {
        cmd = sc.Peek();
        sc.Advance();
        // The '\0' test is needed because strchr also finds the string's own terminator.
        if (cmd == '\0' || !std::strchr("MmLlHhVvCcSsQqTtZz", cmd))
          return false;
      }
      else if (cmd == 0 || cmd == 'Z' || cmd == 'z')
        return false; // numbers with no command to repeat
      else if (cmd == 'M')
        cmd = 'L'; // pairs after a move are lines
      else if (cmd == 'm')
        cmd = 'l';
      if (mFirst && cmd != 'M' && cmd != 'm')
        return false;
      mFirst = false;
      if (!Command(sc, cmd))
        return false;
      // Without this, the comma in "L 1 2,3 4" would be read as a command letter on the next turn.
      sc.SkipSeparator();
    }
    // Keeps a last outline that has no Z; a fill treats it as closed anyway.
    Finish();
    return mOk;
  }

  // Moves the result out, so call it once, after Parse has returned true.
  std::vector<SVGSubpath> TakeSubpaths() { return std::move(mSubpaths); }

private:
  bool Args(Scanner& sc, double* v, int n)
  {
    for (int i = 0; i < n; ++i)
    {
      sc.SkipSeparator();
      if (!sc.Number(v[i]))
        return false;
    }
    return true;
  }

  bool Command(Scanner& sc, char cmd)
  {
    const bool rel = cmd >= 'a' && cmd <= 'z';
    // The offset is taken once, before the pen moves, so the control points and the end of a
    // relative curve are all measured from the curve's start.
    const double ox = rel ? mX : 0.0, oy = rel ? mY : 0.0;
    double v[6] = {};
    const char kind = static_cast<char>(rel ? cmd - 'a' + 'A' : cmd);
    // Stays 0 for moves, lines and closes, so an S or T after one of them has no control point to
    // mirror and uses the current point instead.
    char curve = 0; // kind of the curve just drawn, for S and T
    switch (kind)
    {
    case 'M':
      if (!Args(sc, v, 2))
        return false;
      // Must come before Begin, which clears the points gathered so far and would lose the
      // previous outline.
      Finish();
      mX = mStartX = ox + v[0];
      mY = mStartY = oy + v[1];
      Begin();
      break;
    case 'Z':
      // The pen goes back to the outline's start, and a relative command that follows counts from
      // there. The start point is not stored a second time.
      Finish();
      mX = mStartX;
      mY = mStartY;
      break;
    case 'L':
      if (!Args(sc, v, 2))
        return false;
      LineTo(ox + v[0], oy + v[1]);
      break;
    case 'H':
      if (!Args(sc, v, 1))
        return false;
      LineTo(ox + v[0], mY);
      break;
    case 'V':
      if (!Args(sc, v, 1))
        return false;
      LineTo(mX, oy + v[0]);
      break;
    case 'C':
    case 'S': {
      const int n = kind == 'C' ? 6 : 4;
      if (!Args(sc, v, n))
        return false;
      double c1x = mX, c1y = mY;
      if (kind == 'C')
      {
        c1x = ox + v[0];
        c1y = oy + v[1];
      }
      else if (mLastCurve == 'C')
      {
        c1x = 2 * mX - mCtrlX;
        c1y = 2 * mY - mCtrlY;
      }
      // Skips the first control point that only C carries; for S, n is 4 and rest is v itself.
      const double* rest = v + (n - 4);
      mCtrlX = ox + rest[0];
      mCtrlY = oy + rest[1];
      CubicTo(c1x, c1y, mCtrlX, mCtrlY, ox + rest[2], oy + rest[3]);
      curve = 'C';
      break;
    }
    case 'Q':
    case 'T': {
      const int n = kind == 'Q' ? 4 : 2;
      if (!Args(sc, v, n))
        return false;
      double qx = mX, qy = mY;
      if (kind == 'Q')
      {
        qx = ox + v[0];
        qy = oy + v[1];
      }
      else if (mLastCurve == 'Q')
      {
        qx = 2 * mX - mCtrlX;
        qy = 2 * mY - mCtrlY;
      }
      const double ex = ox + v[n - 2], ey = oy + v[n - 1];
      // Keeps the quadratic control, not the cubic ones, because a following T mirrors it. In one
      // dimension, start 0, control 3 and end 6 become cubic controls 2 and 4.
      mCtrlX = qx;
      mCtrlY = qy;
      // The same curve as a cubic.
      CubicTo(mX + 2.0 / 3.0 * (qx - mX), mY + 2.0 / 3.0 * (qy - mY), ex + 2.0 / 3.0 * (qx - ex),
              ey + 2.0 / 3.0 * (qy - ey), ex, ey);
      curve = 'Q';
      break;
    }
    default:
      return false;
    }
    mLastCurve = curve;
    // Stops at the first command that made a bad point or one too many, so the rest of the data is
    // not parsed.
    return mOk;
  }

  // A drawing command after a close starts a new outline at the closed one's start.
  void EnsureOpen()
  {
    if (!mOpen)
      Begin();
  }
  // Emits the pen position as the outline's first point, so the drawing methods add only the
  // points after it.
  void Begin()
  {
    mCurrent.clear();
    mOpen = true;
    Emit(mX, mY);
  }
  void LineTo(double x, double y)
  {
    // Comes before the pen moves: if the outline was closed, Begin must emit the old position as
    // the new start.
    EnsureOpen();
    mX = x;
    mY = y;
    Emit(x, y);
  }
  void CubicTo(double x1, double y1, double x2, double y2, double x3, double y3)
  {
    EnsureOpen();
    // The control points are transformed before flattening, so the tolerance holds at the final
    // scale. An affine map of a Bezier curve is the curve of the mapped points, so the shape is
    // unchanged.
    double p[8];
    mM.Apply(mX, mY, p[0], p[1]);
    mM.Apply(x1, y1, p[2], p[3]);
    mM.Apply(x2, y2, p[4], p[5]);
    mM.Apply(x3, y3, p[6], p[7]);
    // Chord error of n pieces is at most 3/4 * max |second difference| / n^2.
    const double d = std::max(std::hypot(p[0] - 2 * p[2] + p[4], p[1] - 2 * p[3] + p[5]),
                              std::hypot(p[2] - 2 * p[4] + p[6], p[3] - 2 * p[5] + p[7]));
    // For d = 1 the formula gives sqrt(75), about 8.7, so 9 pieces; a straight, evenly spaced
    // curve gets 1. A d that is not finite must not reach the cast to int, so it keeps the cap and
    // EmitImage rejects the points.
    int n = kMaxCurveSegments;
    if (std::isfinite(d))
      n = static_cast<int>(
        std::clamp(std::ceil(std::sqrt(0.75 * d / kFlatness)), 1.0, static_cast<double>(kMaxCurveSegments)));
    // Starts at 1 because the curve's start is already in the outline. At i = n, u is 0 and the
    // point is exactly the end point.
    for (int i = 1; i <= n; ++i)
    {
      const double t = static_cast<double>(i) / n, u = 1.0 - t;
      const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
      EmitImage(w0 * p[0] + w1 * p[2] + w2 * p[4] + w3 * p[6], w0 * p[1] + w1 * p[3] + w2 * p[5] + w3 * p[7]);
    }
    // The pen stays in the path's own coordinates, which later relative commands and reflections
    // count from.
    mX = x3;
    mY = y3;
  }
  void Emit(double x, double y)
  {
    double ix = 0, iy = 0;
    mM.Apply(x, y, ix, iy);
    EmitImage(ix, iy);
  }
  void EmitImage(double x, double y)
  {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // Tested after the cast, because a finite double can be too large for a float. Once mOk is
    // false nothing sets it back, so callers need not check each point.
    if (!std::isfinite(fx) || !std::isfinite(fy) || ++mPoints > kMaxPoints)
    {
      mOk = false;
      return;
    }
    mCurrent.push_back(fx);
    mCurrent.push_back(fy);
  }
  // Stores the open outline if it has at least three points (six floats); fewer enclose no area
  // and are dropped. The clear is needed since a moved-from vector has no specified content.
  void Finish()
  {
    if (mOpen && mCurrent.size() >= 6)
      mSubpaths.push_back({std::move(mCurrent), false});
    mCurrent.clear();
    mOpen = false;
    mLastCurve = 0;
  }

  Matrix mM;
  size_t& mPoints;
  bool mOk = true;
  bool mFirst = true; // the first command must be a move
  bool mOpen = false;
  // Path coordinates, before mM. The control point has meaning only while mLastCurve is not 0.
  double mX = 0, mY = 0, mStartX = 0, mStartY = 0, mCtrlX = 0, mCtrlY = 0;
  char mLastCurve = 0;
  std::vector<float> mCurrent;
  std::vector<SVGSubpath> mSubpaths;
};

// Shoelace sum with the last point joined to the first; the sign tells the direction. The points
// (0,0), (1,0), (1,1), (0,1) give +1, and the reverse order gives -1.
double SignedArea(const std::vector<float>& xy)
{
  double a = 0.0;
  const size_t n = xy.size() / 2;
  for (size_t i = 0; i < n; ++i)
  {
    const size_t j = (i + 1) % n;
    a += static_cast<double>(xy[2 * i]) * xy[2 * j + 1] - static_cast<double>(xy[2 * j]) * xy[2 * i + 1];
  }
  return a / 2.0;
}

// Counts the edges that a ray from the point towards larger x crosses; an odd count means inside.
bool Inside(const std::vector<float>& poly, float x, float y)
{
  bool in = false;
  const size_t n = poly.size() / 2;
  for (size_t i = 0, j = n - 1; i < n; j = i++)
  {
    const float xi = poly[2 * i], yi = poly[2 * i + 1], xj = poly[2 * j], yj = poly[2 * j + 1];
    // The one-sided comparison counts a vertex at height y for just one side, and passes only
    // edges whose ends differ in y, so the division is never by zero.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
      in = !in;
  }
  return in;
}

// False when the nesting test would cost more than a drawing file may ask for.
bool SetHoles(SVGShape& shape)
{
  // Reversing every outline keeps the nonzero fill; the shape is turned so that its
  // larger outlines are solids, the way NanoVG puts its edge antialiasing outside.
  double total = 0.0, points = 0.0;
  // The sign of the summed area tells which way the larger outlines run.
  for (const SVGSubpath& s : shape.subpaths)
  {
    total += SignedArea(s.xy);
    points += static_cast<double>(s.xy.size() / 2);
  }
  // The test below visits the points of the other outlines once for each outline: 100,000 points
  // in 500 outlines come to 5e7 and just pass.
  if (shape.rule == EFillRule::EvenOdd && points * static_cast<double>(shape.subpaths.size()) > kMaxNestingWork)
    return false;
  for (size_t i = 0; i < shape.subpaths.size(); ++i)
  {
    SVGSubpath& s = shape.subpaths[i];
    if (shape.rule == EFillRule::NonZero)
    {
      // Outlines that run against the total are holes. Areas 100 and -20 total 80, so the second
      // is a hole; reversed to -100 and 20, the answer is the same.
      s.hole = (SignedArea(s.xy) < 0.0) != (total < 0.0);
      continue;
    }
    int depth = 0;
    // The outline's first point stands for the whole of it, which holds when outlines nest without
    // crossing. Three nested rings have depths 0, 1 and 2: solid, hole, solid.
    for (size_t j = 0; j < shape.subpaths.size(); ++j)
      if (j != i && Inside(shape.subpaths[j].xy, s.xy[0], s.xy[1]))
        ++depth;
    s.hole = depth % 2 == 1;
  }
  return true;
}

struct Attribute
{
  std::string_view name, value;
};

// The document reader: a bounded cursor over the bytes, one element stack.
class Reader
{
public:
  Reader(const char* data, size_t size, double dpi) : mP(data), mEnd(data + size), mDpi(dpi) {}

  // Succeeds only when the data ends after the root was closed, so empty input and a truncated
  // file both fail.
  bool Read()
  {
    while (SkipMarkup())
    {
      if (AtEnd())
        return mRootClosed;
      if (*mP != '<')
      {
        // Character data: allowed inside elements, ignored.
        if (mStack.empty() && !IsSpace(*mP))
          return false;
        while (!AtEnd() && *mP != '<')
          ++mP;
        continue;
      }
      if (mRootClosed)
        return false; // a second root element
      if (!Element())
        return false;
    }
    return false;
  }

  // The viewport size in pixels at mDpi; ParseSVG turns it into the caller's unit.
  double width = 0, height = 0;
  double vbX = 0, vbY = 0, vbW = 0, vbH = 0;
  // stretch is set by preserveAspectRatio="none"; other values are read as a centred fit.
  bool hasViewBox = false, stretch = false;
  std::vector<SVGShape> shapes;

private:
  bool AtEnd() const { return mP >= mEnd; }
  bool StartsWith(std::string_view s) const
  {
    // The length is compared first, so memcmp cannot read past the end of the data.
    return static_cast<size_t>(mEnd - mP) >= s.size() && std::memcmp(mP, s.data(), s.size()) == 0;
  }
  // Moves past `s`; false when the data ends first.
  bool SkipPast(std::string_view s)
  {
    for (; !AtEnd(); ++mP)
      if (StartsWith(s))
      {
        mP += s.size();
        return true;
      }
    return false;
  }
  // Skips white space outside elements, declarations, comments and CDATA.
  bool SkipMarkup()
  {
    // Comments and CDATA are tested before the bare "<!", which would match them too. The loop
    // goes on until none of the forms matches, since several may follow one another.
    for (;;)
    {
      if (mStack.empty())
        while (!AtEnd() && IsSpace(*mP))
          ++mP;
      if (StartsWith("<?"))
      {
        if (!SkipPast("?>"))
          return false;
      }
      else if (StartsWith("<!--"))
      {
        if (!SkipPast("-->"))
          return false;
      }
      else if (StartsWith("<![CDATA["))
      {
        if (mStack.empty() || !SkipPast("]]>"))
          return false;
      }
      else if (StartsWith("<!"))
      {
        // A document type may stand only before the root element.
        if (!mStack.empty() || mSeenRoot)
          return false;
        for (; !AtEnd() && *mP != '>'; ++mP)
          if (*mP == '[')
            return false; // no internal subsets
        if (AtEnd())
          return false;
        ++mP;
      }
      else
        return true;
    }
  }

  bool Name(std::string_view& out)
  {
    const char* s = mP;
    while (!AtEnd() && IsNameChar(*mP))
      ++mP;
    out = std::string_view(s, static_cast<size_t>(mP - s));
    return !out.empty();
  }

  void SkipSpace()
  {
    while (!AtEnd() && IsSpace(*mP))
      ++mP;
  }

  // Reads one tag, with the cursor on its '<'. An opening tag leaves a frame on mStack, and a
  // closing tag must name the frame on top and removes it.
  bool Element()
  {
    ++mP; // '<'
    if (!AtEnd() && *mP == '/')
    {
      ++mP;
      std::string_view name;
      if (!Name(name) || mStack.empty() || mStack.back().name != name)
        return false;
      SkipSpace();
      if (AtEnd() || *mP != '>')
        return false;
      ++mP;
      mStack.pop_back();
      mRootClosed = mStack.empty();
      return true;
    }
    std::string_view name;
    if (!Name(name))
      return false;
    std::vector<Attribute> attrs;
    bool selfClosing = false;
    for (;;)
    {
      // Remembers the place before white space, so that an attribute with no space in front of it,
      // as in a="1"b="2", is refused below.
      const char* before = mP;
      SkipSpace();
      if (AtEnd())
        return false;
      if (*mP == '>')
      {
        ++mP;
        break;
      }
      if (*mP == '/')
      {
        ++mP;
        if (AtEnd() || *mP != '>')
          return false;
        ++mP;
        selfClosing = true;
        break;
      }
      Attribute a;
      if (mP == before || !Name(a.name))
        return false;
      SkipSpace();
      if (AtEnd() || *mP != '=')
        return false;
      ++mP;
      SkipSpace();
      if (AtEnd() || (*mP != '"' && *mP != '\''))
        return false;
      // The value ends at the quote mark that opened it, so the other kind may appear inside. A
      // '<' in it fails, as XML demands.
      const char quote = *mP++;
      const char* s = mP;
      while (!AtEnd() && *mP != quote)
        if (*mP++ == '<')
          return false;
      if (AtEnd())
        return false;
      a.value = std::string_view(s, static_cast<size_t>(mP - s));
      ++mP;
      attrs.push_back(a);
    }
    if (!Open(name, attrs))
      return false;
    // Open has just pushed the frame, and no closing tag will come to remove it.
    if (selfClosing)
    {
      mStack.pop_back();
      mRootClosed = mStack.empty();
    }
    return true;
  }

  // Applies the presentation attributes (and their style="..." forms).
  bool ApplyStyle(std::string_view name, std::string_view value, Style& st)
  {
    if (name == "fill")
      return ParseFill(value, st);
    if (name == "fill-opacity" || name == "opacity")
    {
      const std::optional<double> v = ParseNumber(value);
      if (!v)
        return false;
      // st begins as a copy of the parent's style, so opacity multiplies: 0.5 inside 0.5 gives
      // 0.25. A fill-opacity replaces the inherited value instead.
      if (name == "opacity")
        st.opacity *= std::clamp(*v, 0.0, 1.0);
      else
        st.fillOpacity = std::clamp(*v, 0.0, 1.0);
      return true;
    }
    if (name == "fill-rule")
    {
      value = Trim(value);
      if (value == "nonzero")
        st.rule = EFillRule::NonZero;
      else if (value == "evenodd")
        st.rule = EFillRule::EvenOdd;
      else
        return false;
    }
    return true; // strokes, ids, classes and the like do not change a fill
  }

  // Goes through the attributes in document order, so a fill in style="..." and a fill attribute
  // override each other by position.
  bool ApplyAttributes(const std::vector<Attribute>& attrs, Style& st)
  {
    for (const Attribute& a : attrs)
    {
      if (a.name == "transform")
      {
        Matrix m;
        if (!ParseTransform(a.value, m))
          return false;
        // The new matrix goes on the right, so an element's own transform acts before its
        // parent's.
        st.ctm = st.ctm.Then(m);
      }
      else if (a.name == "style")
      {
        std::string_view rest = a.value;
        while (!rest.empty())
        {
          const size_t semi = rest.find(';');
          const std::string_view decl = rest.substr(0, semi);
          rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
          // Skips the empty piece between or after semicolons, as in "fill:none; ".
          if (Trim(decl).empty())
            continue;
          const size_t colon = decl.find(':');
          if (colon == std::string_view::npos || !ApplyStyle(Trim(decl.substr(0, colon)), decl.substr(colon + 1), st))
            return false;
        }
      }
      else if (!ApplyStyle(a.name, a.value, st))
        return false;
    }
    return true;
  }

  bool OpenRoot(const std::vector<Attribute>& attrs, Style& st)
  {
    std::optional<double> w, h;
    for (const Attribute& a : attrs)
    {
      if (a.name == "width" && !(w = ParseLength(a.value, mDpi)))
        return false;
      if (a.name == "height" && !(h = ParseLength(a.value, mDpi)))
        return false;
      if (a.name == "preserveAspectRatio")
        stretch = Trim(a.value) == "none";
      if (a.name == "viewBox")
      {
        Scanner sc(a.value);
        double v[4];
        for (double& x : v)
        {
          sc.SkipSeparator();
          if (!sc.Number(x))
            return false;
        }
        sc.SkipSpace();
        if (!sc.AtEnd())
          return false;
        vbX = v[0], vbY = v[1], vbW = v[2], vbH = v[3];
        hasViewBox = true;
        if (!(vbW > 0 && vbH > 0 && std::isfinite(vbW) && std::isfinite(vbH)))
          return false;
      }
    }
    // Without a viewBox nothing can stand in for a missing width or height. With one, a missing
    // side takes the viewBox's: "0 0 20 10" with width 40 gives 40 by 10.
    if (!hasViewBox && (!w || !h))
      return false;
    width = w ? *w : vbW;
    height = h ? *h : vbH;
    // Written as a negated "greater than", so a NaN would fail too. The product in ParseLength can
    // also overflow to infinity, which isfinite catches.
    if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height)))
      return false;
    if (!hasViewBox)
      vbW = width, vbH = height;
    // The viewBox fills the viewport: scaled to fit and centred, or stretched.
    double sx = width / vbW, sy = height / vbH;
    if (!stretch)
      sx = sy = std::min(sx, sy);
    // A 100 by 50 viewport with viewBox "0 0 10 10" has scales 10 and 5; the fit takes 5, the
    // drawing is 50 wide, and tx is 25.
    const double tx = (width - vbW * sx) / 2 - vbX * sx, ty = (height - vbH * sy) / 2 - vbY * sy;
    // Set before the root's own attributes are applied, so a transform on the root multiplies onto
    // it.
    st.ctm = {sx, 0, 0, sy, tx, ty};
    return ApplyAttributes(attrs, st);
  }

  // Builds the element's frame from its parent's and pushes it, paths included, so that the
  // closing tag finds its match.
  bool Open(std::string_view name, const std::vector<Attribute>& attrs)
  {
    if (mStack.size() >= kMaxDepth)
      return false;
    Frame f;
    f.name = name;
    if (mStack.empty())
    {
      if (mSeenRoot || name != "svg")
        return false;
      mSeenRoot = true;
      if (!OpenRoot(attrs, f.style))
        return false;
      mStack.push_back(f);
      return true;
    }
    // The reference points into mStack, so it must not be used after the push_back below.
    const Frame& parent = mStack.back();
    f.style = parent.style;
    // Inherited, so a path inside a skipped element is not drawn either, and its attributes are
    // not checked.
    f.skipped = parent.skipped;
    if (!f.skipped)
    {
      if (name == "g" || name == "path")
      {
        if (!ApplyAttributes(attrs, f.style))
          return false;
      }
      else if (name == "svg")
        return false; // nested viewports are not part of what we read
      else
        f.skipped = true; // metadata, titles, definitions: not drawn
    }
    if (name == "path" && !f.skipped && !AddPath(attrs, f.style))
      return false;
    mStack.push_back(f);
    return true;
  }

  bool AddPath(const std::vector<Attribute>& attrs, const Style& st)
  {
    std::string_view d;
    for (const Attribute& a : attrs)
      if (a.name == "d")
        d = a.value;
    // A path without a d attribute parses as empty data and adds no shape, without failing the
    // file.
    PathBuilder pb(st.ctm, mPoints);
    if (!pb.Parse(d))
      return false;
    SVGShape shape;
    shape.subpaths = pb.TakeSubpaths();
    if (st.fillNone || shape.subpaths.empty())
      return true;
    // An opacity of 0.5 gives 127.5, which lround takes to 128.
    const double alpha = std::clamp(st.fillOpacity * st.opacity, 0.0, 1.0);
    shape.color = IColor(static_cast<int>(std::lround(alpha * 255.0)), st.r, st.g, st.b);
    shape.rule = st.rule;
    shapes.push_back(std::move(shape));
    return true;
  }

  struct Frame
  {
    std::string_view name;
    Style style;
    bool skipped = false;
  };

  const char* mP;
  const char* mEnd;
  double mDpi;
  std::vector<Frame> mStack;
  bool mSeenRoot = false;
  bool mRootClosed = false;
  size_t mPoints = 0;
};

} // namespace

// An invalid image gives a shared empty list, so callers can loop without testing. Otherwise the
// reference is into the image and lives only as long as some ISVG holds it.
const std::vector<SVGShape>& ISVG::Shapes() const
{
  static const std::vector<SVGShape> kNone;
  return mImage ? mImage->shapes : kNone;
}

ISVG ParseSVG(const char* data, size_t size, const char* units, float dpi)
{
  // Gets its image only at the very end, so each earlier return gives an invalid one.
  ISVG svg;
  const double unit = UnitInPixels(units, dpi);
  // The negated comparison also catches a NaN dpi, besides zero and unknown units.
  if (!data || !(unit > 0.0) || !std::isfinite(unit))
    return svg;
  Reader reader(data, size, dpi);
  if (!reader.Read())
    return svg;
  auto image = std::make_shared<ISVG::Image>();
  // Back from pixels to the asked unit: a width of "1in" at 96 dpi is 96 pixels, and in "mm" it
  // comes out as 25.4.
  image->w = static_cast<float>(reader.width / unit);
  image->h = static_cast<float>(reader.height / unit);
  if (!(image->w > 0.f && image->h > 0.f && std::isfinite(image->w) && std::isfinite(image->h)))
    return svg;
  image->shapes = std::move(reader.shapes);
  const float k = static_cast<float>(1.0 / unit);
  for (SVGShape& s : image->shapes)
  {
    // Points get the same factor as the size, so they keep their place in 0..W by 0..H. A tiny
    // unit makes k large, so a point may overflow and fail the image.
    for (SVGSubpath& p : s.subpaths)
      for (float& v : p.xy)
        if (!std::isfinite(v *= k))
          return svg;
    if (!SetHoles(s))
      return svg;
  }
  svg.mImage = std::move(image);
  return svg;
}

} // namespace iplug

// Generates dsp/EqTables.cpp, the calibration tables of the three-band EQ.
//
// Run (from the repository root, after building the target gen_eq_tables):
//   build-<name>/tools/gen_eq_tables > dsp/EqTables.cpp
//
// Input: the breakpoints of the four tables and nine measured rows of the
// 48 kHz sets (the anchors below): Low at 0.027025, 1.064297 and 9.769028 dB,
// High at 0.109906 and 6.937925 dB, Mid boost at 0.527364 and 6.595622 dB, Mid
// cut at 0.178756 and 7.036021 dB.
//
// Criterion:
// 1. 48 kHz set. Between two neighbouring anchors (g_a, g_b) each section's
//    ln(freqHz), ln(q) and gain ratio gainDb / g are linear in ln(g), the
//    breakpoint's gain magnitude. Every breakpoint lies between two anchors (the
//    first and last breakpoint of every table are anchors), so nothing is
//    extrapolated. The nine anchor rows are reproduced exactly (to the six
//    decimals written). Along the travel the band's resulting gain (Low: the
//    response at 20 Hz; High and Mid boost: the response maximum; Mid cut: the
//    response minimum) stays within 0.978 .. 1.029 of the breakpoint gain, the
//    same spread the anchors themselves show.
// 2. Every other standard rate. Each row is the least-squares fit, with the
//    same section types and the same cookbook designs the EQ uses at run time
//    (BiquadDesign), of the 48 kHz row's magnitude response in dB on 240
//    log-spaced points from 20 Hz to min(20 kHz, 0.45 x the rate). The
//    parameters are ln(freqHz), ln(q) and gainDb of each section, held to the
//    48 kHz row by a ridge term of weight 0.01 (which keeps sections that hardly
//    affect the response, such as the High shelf at the smallest gains, near
//    their 48 kHz setting), and solved by Levenberg-Marquardt with frequencies
//    kept at or below 0.49 x the rate (the designs' own cap). To keep each set
//    on one branch of solutions, so that the lookup's interpolation between
//    neighbouring rows stays valid, 44.1 kHz and 192 kHz start each breakpoint
//    from the previous breakpoint's result (moved as the 48 kHz rows move), and
//    176.4, 96 and 88.2 kHz start from the same breakpoint of the next higher
//    rate.
//
// How closely (written for each table and rate into the generated file's
// header): at 48 kHz the nine given rows come out exactly; at the other rates
// every row's response lies within 0.017 dB of the 48 kHz response from 20 Hz
// to 20 kHz (Low 0.009 dB, High 0.006 dB, Mid boost 0.010 dB, Mid cut
// 0.017 dB), and the row the lookup forms halfway between two breakpoints
// within 0.015 dB of the 48 kHz lookup's.
//
// Unused breakpoints and sections are written as 1000 Hz, Q 0.707, 0 dB.

#include "dsp/BiquadDesign.h"
#include "dsp/EqTables.h"
#include "dsp/ThreeBandEq.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
struct Anchor
{
  int breakpoint;
  std::vector<EqSection> sections;
};

struct TableSpec
{
  const char* name;
  const char* comment;
  int sectionCount;
  std::array<int32_t, 3> types;
  std::vector<double> breakpoints;
  double kneeDb;
  double maxDb;
  std::vector<Anchor> anchors;
};

using Row = std::array<EqSection, kEqMaxSections>;

const std::vector<TableSpec>& Specs()
{
  static const std::vector<TableSpec> specs = {
    {"kEqLowTable",
     "Low, boost and cut",
     2,
     {kLowShelf, kPeak, kPeak},
     {0.027025, 0.051035, 0.136669, 0.286992, 0.571389, 1.064297, 1.880053, 3.081291, 4.642738, 6.413087, 8.179118,
      9.769028},
     1.064297,
     9.769028,
     {{0, {{754.863242, 0.599266, 0.026434}, {2527.180715, 0.337534, 0.02869}}},
      {5, {{707.374005, 0.500713, 1.065613}, {1542.183502, 0.476982, -0.481573}}},
      {11, {{111.221132, 0.484325, 10.198821}, {362.833914, 0.538909, -3.325418}}}}},
    {"kEqHighTable",
     "High, boost and cut",
     3,
     {kPeak, kHighShelf, kPeak},
     {0.109906, 0.217577, 0.380502, 0.571647, 0.780719, 1.024877, 1.261966, 1.540506, 1.831547, 2.152883, 2.519139,
      2.915957, 3.358911, 3.86311, 4.440651, 5.114654, 5.931963, 6.937925},
     1.024877,
     6.0,
     {{0, {{11886.750857, 1.006445, 0.115227}, {16656.026172, 0.506426, 0.000956}, {7467.565, 0.556148, -0.011507}}},
      {17,
       {{10807.932232, 0.430949, 9.964639}, {18787.651682, 0.572398, 2.130281}, {5465.184379, 0.278052, -4.203874}}}}},
    {"kEqMidBoostTable",
     "Mid, gains above 0",
     1,
     {kPeak, kPeak, kPeak},
     {0.527364, 0.872066, 1.230111, 1.602617, 1.992739, 2.399706, 2.824014, 3.272947, 3.746714, 4.247882, 4.777928,
      5.339891, 5.944567, 6.595622},
     0.0,
     6.0,
     {{0, {{502.07348, 4.53756, 0.542667}}}, {13, {{503.063832, 0.70002, 6.589635}}}}},
    {"kEqMidCutTable",
     "Mid, gains below 0",
     1,
     {kPeak, kPeak, kPeak},
     {0.178756, 0.449118, 0.851826, 1.390788, 2.070162, 2.887543, 3.830488, 4.870844, 5.959848, 7.036021},
     0.0,
     6.0,
     {{0, {{555.802716, 0.870326, -0.175736}}}, {9, {{511.957818, 0.548281, -7.027832}}}}},
  };
  return specs;
}

constexpr double kReferenceRate = 48000.0;
constexpr int kGridPoints = 240;
constexpr double kRidge = 0.01;
const EqSection kUnused = {1000.0, 0.707, 0.0};

double ResponseDb(const TableSpec& t, const Row& row, double freqHz, double fs)
{
  double m = 1.0;
  for (int s = 0; s < t.sectionCount; ++s)
    m *= BiquadMagnitude(DesignEqSection(t.types[static_cast<size_t>(s)], row[static_cast<size_t>(s)], fs), freqHz, fs);
  return 20.0 * std::log10(m);
}

std::vector<double> Grid(double fs)
{
  const double lo = 20.0, hi = std::min(20000.0, 0.45 * fs);
  std::vector<double> f(kGridPoints);
  for (int i = 0; i < kGridPoints; ++i)
    f[static_cast<size_t>(i)] = lo * std::pow(hi / lo, static_cast<double>(i) / (kGridPoints - 1));
  return f;
}

// 48 kHz row of breakpoint k: log-gain interpolation between the neighbouring anchors.
Row ReferenceRow(const TableSpec& t, int k)
{
  const double g = t.breakpoints[static_cast<size_t>(k)];
  size_t j = 0;
  while (j + 2 < t.anchors.size() && t.anchors[j + 1].breakpoint <= k)
    ++j;
  const Anchor& a = t.anchors[j];
  const Anchor& b = t.anchors[j + 1];
  const double ga = t.breakpoints[static_cast<size_t>(a.breakpoint)];
  const double gb = t.breakpoints[static_cast<size_t>(b.breakpoint)];
  const double w = (std::log(g) - std::log(ga)) / (std::log(gb) - std::log(ga));
  Row row;
  row.fill(kUnused);
  for (int s = 0; s < t.sectionCount; ++s)
  {
    const EqSection& sa = a.sections[static_cast<size_t>(s)];
    const EqSection& sb = b.sections[static_cast<size_t>(s)];
    EqSection& r = row[static_cast<size_t>(s)];
    if (k == a.breakpoint || k == b.breakpoint)
    {
      r = (k == a.breakpoint) ? sa : sb;
      continue;
    }
    r.freqHz = std::exp((1.0 - w) * std::log(sa.freqHz) + w * std::log(sb.freqHz));
    r.q = std::exp((1.0 - w) * std::log(sa.q) + w * std::log(sb.q));
    r.gainDb = g * ((1.0 - w) * sa.gainDb / ga + w * sb.gainDb / gb);
  }
  return row;
}

// Solves a x = b (n <= 9) by Gaussian elimination with partial pivoting.
bool Solve(std::vector<double> a, std::vector<double> b, int n, std::vector<double>& x)
{
  for (int c = 0; c < n; ++c)
  {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[static_cast<size_t>(r * n + c)]) > std::fabs(a[static_cast<size_t>(p * n + c)]))
        p = r;
    if (std::fabs(a[static_cast<size_t>(p * n + c)]) < 1e-300)
      return false;
    if (p != c)
    {
      for (int k = 0; k < n; ++k)
        std::swap(a[static_cast<size_t>(c * n + k)], a[static_cast<size_t>(p * n + k)]);
      std::swap(b[static_cast<size_t>(c)], b[static_cast<size_t>(p)]);
    }
    for (int r = c + 1; r < n; ++r)
    {
      const double f = a[static_cast<size_t>(r * n + c)] / a[static_cast<size_t>(c * n + c)];
      for (int k = c; k < n; ++k)
        a[static_cast<size_t>(r * n + k)] -= f * a[static_cast<size_t>(c * n + k)];
      b[static_cast<size_t>(r)] -= f * b[static_cast<size_t>(c)];
    }
  }
  x.assign(static_cast<size_t>(n), 0.0);
  for (int r = n - 1; r >= 0; --r)
  {
    double s = b[static_cast<size_t>(r)];
    for (int k = r + 1; k < n; ++k)
      s -= a[static_cast<size_t>(r * n + k)] * x[static_cast<size_t>(k)];
    x[static_cast<size_t>(r)] = s / a[static_cast<size_t>(r * n + r)];
  }
  return true;
}

struct Fitter
{
  const TableSpec& t;
  double fs;
  std::vector<double> grid;
  std::vector<double> target;
  std::vector<double> p0;

  Row ToRow(const std::vector<double>& p) const
  {
    Row row;
    row.fill(kUnused);
    for (int s = 0; s < t.sectionCount; ++s)
    {
      const size_t i = static_cast<size_t>(3 * s);
      row[static_cast<size_t>(s)] = {std::exp(p[i]), std::exp(p[i + 1]), p[i + 2]};
    }
    return row;
  }

  void Clamp(std::vector<double>& p) const
  {
    for (int s = 0; s < t.sectionCount; ++s)
    {
      const size_t i = static_cast<size_t>(3 * s);
      p[i] = std::clamp(p[i], std::log(10.0), std::log(0.49 * fs));
      p[i + 1] = std::clamp(p[i + 1], std::log(0.05), std::log(20.0));
    }
  }

  std::vector<double> Residuals(const std::vector<double>& p) const
  {
    const Row row = ToRow(p);
    std::vector<double> r;
    r.reserve(grid.size() + p.size());
    for (size_t i = 0; i < grid.size(); ++i)
      r.push_back(ResponseDb(t, row, grid[i], fs) - target[i]);
    for (size_t i = 0; i < p.size(); ++i)
      r.push_back(kRidge * (p[i] - p0[i]));
    return r;
  }

  static double Cost(const std::vector<double>& r)
  {
    double c = 0.0;
    for (double v : r)
      c += v * v;
    return c;
  }

  std::vector<double> Fit(const std::vector<double>& start) const
  {
    std::vector<double> p = start;
    Clamp(p);
    const int n = static_cast<int>(p.size());
    std::vector<double> r = Residuals(p);
    double cost = Cost(r);
    double mu = 1e-3;
    for (int iter = 0; iter < 300 && mu < 1e12; ++iter)
    {
      // Jacobian by central differences.
      const size_t m = r.size();
      std::vector<double> jac(m * static_cast<size_t>(n));
      for (int k = 0; k < n; ++k)
      {
        const double h = 1e-6;
        std::vector<double> pp = p, pm = p;
        pp[static_cast<size_t>(k)] += h;
        pm[static_cast<size_t>(k)] -= h;
        const std::vector<double> rp = Residuals(pp), rm = Residuals(pm);
        for (size_t i = 0; i < m; ++i)
          jac[i * static_cast<size_t>(n) + static_cast<size_t>(k)] = (rp[i] - rm[i]) / (2.0 * h);
      }
      std::vector<double> jtj(static_cast<size_t>(n * n), 0.0), jtr(static_cast<size_t>(n), 0.0);
      for (size_t i = 0; i < m; ++i)
        for (int a = 0; a < n; ++a)
        {
          const double ja = jac[i * static_cast<size_t>(n) + static_cast<size_t>(a)];
          jtr[static_cast<size_t>(a)] -= ja * r[i];
          for (int b = 0; b < n; ++b)
            jtj[static_cast<size_t>(a * n + b)] += ja * jac[i * static_cast<size_t>(n) + static_cast<size_t>(b)];
        }
      bool improved = false;
      while (mu < 1e12)
      {
        std::vector<double> a = jtj, step;
        for (int k = 0; k < n; ++k)
          a[static_cast<size_t>(k * n + k)] *= 1.0 + mu;
        if (Solve(a, jtr, n, step))
        {
          std::vector<double> pn = p;
          for (int k = 0; k < n; ++k)
            pn[static_cast<size_t>(k)] += step[static_cast<size_t>(k)];
          Clamp(pn);
          const std::vector<double> rn = Residuals(pn);
          const double cn = Cost(rn);
          if (cn < cost)
          {
            const double gainRel = (cost - cn) / std::max(cost, 1e-300);
            p = pn;
            r = rn;
            cost = cn;
            mu = std::max(mu * 0.3, 1e-9);
            improved = gainRel > 1e-12;
            break;
          }
        }
        mu *= 10.0;
      }
      if (!improved)
        break;
    }
    return p;
  }
};

double MaxDeviationDb(const TableSpec& t, const Row& row, const Row& ref, double fs, double upToHz = 1e9)
{
  double worst = 0.0;
  for (double f : Grid(fs))
    if (f <= upToHz)
      worst = std::max(worst, std::fabs(ResponseDb(t, row, f, fs) - ResponseDb(t, ref, f, kReferenceRate)));
  return worst;
}

// The row the EQ's lookup forms halfway between two breakpoints.
Row Halfway(const TableSpec& t, const Row& a, const Row& b)
{
  Row r;
  r.fill(kUnused);
  for (int s = 0; s < t.sectionCount; ++s)
  {
    const size_t i = static_cast<size_t>(s);
    r[i] = {std::sqrt(a[i].freqHz * b[i].freqHz), std::sqrt(a[i].q * b[i].q), 0.5 * (a[i].gainDb + b[i].gainDb)};
  }
  return r;
}

double BandGainDb(const TableSpec& t, const Row& row, bool cut, bool lowBand)
{
  if (lowBand)
    return ResponseDb(t, row, 20.0, kReferenceRate);
  double best = 0.0;
  for (int i = 0; i <= 4000; ++i)
  {
    const double f = 20.0 * std::pow(1000.0, i / 4000.0);
    const double v = ResponseDb(t, row, f, kReferenceRate);
    best = cut ? std::min(best, v) : std::max(best, v);
  }
  return std::fabs(best);
}

std::string Num(double v)
{
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  // Trim trailing zeros but keep one digit after the point.
  while (s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.')
    s.pop_back();
  if (s == "-0.0")
    s = "0.0";
  return s;
}
} // namespace

int main()
{
  const auto& specs = Specs();
  // rows[table][rate][breakpoint]
  std::vector<std::vector<std::vector<Row>>> rows(specs.size());
  std::vector<std::string> summary;
  for (size_t ti = 0; ti < specs.size(); ++ti)
  {
    const TableSpec& t = specs[ti];
    const int count = static_cast<int>(t.breakpoints.size());
    std::vector<Row> ref;
    for (int k = 0; k < count; ++k)
      ref.push_back(ReferenceRow(t, k));

    const bool cut = t.anchors.front().sections.front().gainDb < 0.0;
    const bool lowBand = t.types[0] == kLowShelf;
    double lo = 1e9, hi = 0.0;
    for (int k = 0; k < count; ++k)
    {
      const double ratio =
        BandGainDb(t, ref[static_cast<size_t>(k)], cut, lowBand) / t.breakpoints[static_cast<size_t>(k)];
      lo = std::min(lo, ratio);
      hi = std::max(hi, ratio);
    }
    char line[256];
    std::snprintf(line, sizeof line, "%s: band gain / breakpoint at 48000 Hz within %.4f .. %.4f", t.name, lo, hi);
    summary.push_back(line);

    rows[ti].resize(kNumStandardRates);
    // Fitted parameters by rate and breakpoint.
    std::vector<std::vector<std::vector<double>>> fitted(kNumStandardRates);
    std::vector<std::string> rateLines(kNumStandardRates);
    // 48 kHz first, then 44.1 kHz from it, then the higher rates from the top down,
    // each started from the next higher rate, so that every set stays on one branch
    // of solutions.
    const int order[kNumStandardRates] = {1, 0, 5, 4, 3, 2};
    int higher = -1;
    for (int ri : order)
    {
      const double fs = kStandardRates[ri];
      double worst = 0.0, worst10k = 0.0;
      for (int k = 0; k < count; ++k)
      {
        const Row& r48 = ref[static_cast<size_t>(k)];
        Row row = r48;
        if (fs != kReferenceRate)
        {
          Fitter fit{t, fs, Grid(fs), {}, {}};
          for (double f : fit.grid)
            fit.target.push_back(ResponseDb(t, r48, f, kReferenceRate));
          for (int s = 0; s < t.sectionCount; ++s)
          {
            fit.p0.push_back(std::log(r48[static_cast<size_t>(s)].freqHz));
            fit.p0.push_back(std::log(r48[static_cast<size_t>(s)].q));
            fit.p0.push_back(r48[static_cast<size_t>(s)].gainDb);
          }
          std::vector<double> start = fit.p0;
          if (ri < 5 && higher >= 0 && fs > kReferenceRate)
          {
            start = fitted[static_cast<size_t>(higher)][static_cast<size_t>(k)];
          }
          else if (k > 0)
          {
            // The previous breakpoint's result, moved as the 48 kHz rows move.
            const auto& prev = fitted[static_cast<size_t>(ri)][static_cast<size_t>(k - 1)];
            const Row& prevRef = ref[static_cast<size_t>(k - 1)];
            for (int s = 0; s < t.sectionCount; ++s)
            {
              const size_t i = static_cast<size_t>(3 * s);
              const EqSection& e = prevRef[static_cast<size_t>(s)];
              start[i] = prev[i] + fit.p0[i] - std::log(e.freqHz);
              start[i + 1] = prev[i + 1] + fit.p0[i + 1] - std::log(e.q);
              start[i + 2] = prev[i + 2] + fit.p0[i + 2] - e.gainDb;
            }
          }
          const std::vector<double> p = fit.Fit(start);
          fitted[static_cast<size_t>(ri)].push_back(p);
          row = fit.ToRow(p);
        }
        // Round as written, so the deviation is that of the data in the table.
        for (auto& s : row)
          s = {std::stod(Num(s.freqHz)), std::stod(Num(s.q)), std::stod(Num(s.gainDb))};
        worst = std::max(worst, MaxDeviationDb(t, row, r48, fs));
        worst10k = std::max(worst10k, MaxDeviationDb(t, row, r48, fs, 10000.0));
        rows[ti][static_cast<size_t>(ri)].push_back(row);
      }
      if (fs > kReferenceRate)
        higher = ri;
      const std::vector<Row>& set = rows[ti][static_cast<size_t>(ri)];
      double worstHalf = 0.0;
      for (int k = 0; k + 1 < count; ++k)
      {
        const Row h = Halfway(t, set[static_cast<size_t>(k)], set[static_cast<size_t>(k + 1)]);
        const Row h48 = Halfway(t, ref[static_cast<size_t>(k)], ref[static_cast<size_t>(k + 1)]);
        worstHalf = std::max(worstHalf, MaxDeviationDb(t, h, h48, fs));
      }
      std::snprintf(
        line, sizeof line,
        "%s at %.0f Hz: worst deviation from the 48000 Hz response %.4f dB at the breakpoints (%.4f dB up to "
        "10 kHz), %.4f dB halfway between them",
        t.name, fs, worst, worst10k, worstHalf);
      rateLines[static_cast<size_t>(ri)] = line;
    }
    for (const auto& l : rateLines)
      summary.push_back(l);
  }

  std::printf("// Generated by tools/generators/gen_eq_tables.cpp; do not edit by hand.\n");
  std::printf("// clang-format off\n");
  std::printf("// Regenerate: build-<name>/tools/gen_eq_tables > dsp/EqTables.cpp\n//\n");
  for (const auto& s : summary)
    std::printf("// %s\n", s.c_str());
  std::printf("\n#include \"dsp/EqTables.h\"\n");
  const char* typeNames[] = {"kLowShelf", "kPeak", "kHighShelf"};
  for (size_t ti = 0; ti < specs.size(); ++ti)
  {
    const TableSpec& t = specs[ti];
    const int count = static_cast<int>(t.breakpoints.size());
    std::printf("\n// %s\nconst EqTable %s = {\n", t.comment, t.name);
    std::printf("  %d,\n  {%s, %s, %s},\n  %d,\n  {", t.sectionCount, typeNames[t.types[0]], typeNames[t.types[1]],
                typeNames[t.types[2]], count);
    for (int k = 0; k < kEqMaxBreakpoints; ++k)
      std::printf("%s%s", k ? ", " : "", k < count ? Num(t.breakpoints[static_cast<size_t>(k)]).c_str() : "0.0");
    std::printf("},\n  %s,\n  %s,\n  {\n", Num(t.kneeDb).c_str(), Num(t.maxDb).c_str());
    for (int ri = 0; ri < kNumStandardRates; ++ri)
    {
      std::printf("    // %.0f Hz\n    {\n", kStandardRates[ri]);
      for (int k = 0; k < kEqMaxBreakpoints; ++k)
      {
        Row row;
        row.fill(kUnused);
        if (k < count)
          row = rows[ti][static_cast<size_t>(ri)][static_cast<size_t>(k)];
        std::printf("      {");
        for (int s = 0; s < kEqMaxSections; ++s)
        {
          const EqSection& e = row[static_cast<size_t>(s)];
          std::printf("%s{%s, %s, %s}", s ? ", " : "", Num(e.freqHz).c_str(), Num(e.q).c_str(), Num(e.gainDb).c_str());
        }
        if (k < count)
          std::printf("}, // %s dB\n", Num(t.breakpoints[static_cast<size_t>(k)]).c_str());
        else
          std::printf("},\n");
      }
      std::printf("    },\n");
    }
    std::printf("  },\n};\n");
  }
  return 0;
}

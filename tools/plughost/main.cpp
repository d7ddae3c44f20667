// plughost: a small VST3 host for the command line.
//   plughost info BUNDLE
//   plughost render BUNDLE (--in IN.wav | --demo SECONDS) --out OUT.wav [options]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/host/VstHost.h"
#include "tools/plughost/AudioFiles.h"
#include "tools/plughost/Json.h"

int EditorCommand(int argc, char** argv);

// "Parameter Title=plain value" (or on/off) as a host sets it: controller and processor.
int SetParamFromText(vsthost::Plugin& plug, const std::string& s, std::string& error)
{
  const size_t eq = s.find('=');
  if (eq == std::string::npos)
  {
    error = "--set needs \"Title=value\": " + s;
    return 1;
  }
  const std::string title = s.substr(0, eq);
  const int64_t id = plug.ParamIdByTitle(title);
  if (id < 0)
  {
    error = "no parameter titled \"" + title + "\"";
    return 1;
  }
  const std::string valueText = s.substr(eq + 1);
  double plain = 0;
  if (valueText == "on" || valueText == "off")
    plain = valueText == "on" ? 1 : 0;
  else
  {
    char* end = nullptr;
    plain = std::strtod(valueText.c_str(), &end);
    if (end == valueText.c_str() || *end || !std::isfinite(plain))
    {
      error = "not a number for \"" + title + "\": " + valueText;
      return 1;
    }
  }
  const double n = plug.PlainToNormalized(static_cast<uint32_t>(id), plain);
  plug.Controller()->setParamNormalized(static_cast<uint32_t>(id), n);
  plug.QueueParam(static_cast<uint32_t>(id), n, 0);
  return 0;
}

// Also read by the editor command.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
  std::ifstream f(path, std::ios::binary);
  if (!f)
    return false;
  bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

namespace {

int Fail(const std::string& msg)
{
  std::fprintf(stderr, "plughost: %s\n", msg.c_str());
  return 2;
}

void Usage()
{
  std::fprintf(
    stderr, "usage:\n"
            "  plughost info BUNDLE\n"
            "  plughost render BUNDLE (--in IN.wav | --demo SECONDS) --out OUT.wav [--rate HZ] [--block N]\n"
            "                  [--channels 1|2] [--float32] [--set \"Parameter Title=plain value\"]...\n"
            "                  [--set-at FRAME \"Title=value\"]... [--state-in FILE] [--state-out FILE]\n"
            "  plughost editor BUNDLE --screenshot OUT.png [--scale S] [--state-in FILE] [--set \"Title=value\"]...\n"
            "                  [--seconds N]\n");
}

double ToDb(double lin) { return lin > 0.0 ? 20.0 * std::log10(lin) : -1000.0; }

using audiofiles::Loudness;
using audiofiles::Measure;

double Peak(const std::vector<std::vector<float>>& ch)
{
  double p = 0;
  for (auto& c : ch)
    for (float x : c)
      p = std::max(p, static_cast<double>(std::fabs(x)));
  return p;
}

double CpuSeconds()
{
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

int Info(const std::string& bundle)
{
  std::string err;
  vsthost::LoadedPlugin loaded;
  if (!vsthost::LoadPlugin(bundle, loaded, err))
    return Fail(err);
  auto& module = loaded.module;
  auto& plug = loaded.plugin;
  json::Writer w;
  w.BeginObject();
  const auto fi = module->GetFactoryInfo();
  w.Key("factory");
  w.BeginObject();
  w.Field("vendor", fi.vendor);
  w.Field("url", fi.url);
  w.Field("email", fi.email);
  w.Field("flags", fi.flags);
  w.EndObject();
  w.Key("classes");
  w.BeginArray();
  for (auto& c : module->GetClasses())
  {
    w.BeginObject();
    w.Field("cid", vsthost::CidToHex(c.cid));
    w.Field("name", c.name);
    w.Field("category", c.category);
    w.Field("subcategories", c.subCategories);
    w.Field("vendor", c.vendor);
    w.Field("version", c.version);
    w.Field("sdk_version", c.sdkVersion);
    w.Field("cardinality", c.cardinality);
    w.Field("class_flags", static_cast<int64_t>(c.classFlags));
    w.EndObject();
  }
  w.EndArray();
  w.Key("buses");
  w.BeginObject();
  w.Field("audio_inputs", plug->Component()->getBusCount(Steinberg::Vst::kAudio, Steinberg::Vst::kInput));
  w.Field("audio_outputs", plug->Component()->getBusCount(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput));
  w.EndObject();
  w.Field("latency_samples", plug->LatencySamples());
  w.Key("parameters");
  w.BeginArray();
  for (auto& p : plug->Params())
  {
    w.BeginObject();
    w.Field("id", static_cast<int64_t>(p.id));
    w.Field("title", p.title);
    w.Field("units", p.units);
    w.Field("default_normalized", p.defaultNormalized);
    w.Field("default", plug->NormalizedToPlain(p.id, p.defaultNormalized));
    w.Field("min", plug->NormalizedToPlain(p.id, 0.0));
    w.Field("max", plug->NormalizedToPlain(p.id, 1.0));
    w.Field("step_count", p.stepCount);
    w.Field("default_text", plug->ParamDisplay(p.id, p.defaultNormalized));
    w.Field("flags", p.flags);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  std::printf("%s\n", w.Str().c_str());
  return 0;
}

int Render(int argc, char** argv)
{
  std::string bundle = argv[2], in, out, stateIn, stateOut;
  double demoSeconds = -1, rate = 48000;
  int block = 512, channels = 2;
  bool float32 = false;
  std::vector<std::string> sets;
  // Changes the host makes between blocks: at the first block boundary at or after the frame.
  std::vector<std::pair<size_t, std::string>> timedSets;
  for (int i = 3; i < argc; ++i)
  {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc)
        return nullptr;
      (void)what;
      return argv[++i];
    };
    const char* v = nullptr;
    if (a == "--float32")
      float32 = true;
    else if (a == "--set-at")
    {
      if (i + 2 >= argc)
        return Fail("--set-at needs FRAME \"Title=value\"");
      char* end = nullptr;
      const char* f = argv[++i];
      const double frame = std::strtod(f, &end);
      if (end == f || *end || !(frame >= 0 && frame < 1e15))
        return Fail(std::string("not a frame after --set-at: ") + f);
      timedSets.emplace_back(static_cast<size_t>(frame), argv[++i]);
    }
    else if ((a == "--in" || a == "--out" || a == "--demo" || a == "--rate" || a == "--block" || a == "--channels" ||
              a == "--set" || a == "--state-in" || a == "--state-out") &&
             !(v = value(a.c_str())))
      return Fail("missing value after " + a);
    else if (a == "--in")
      in = v;
    else if (a == "--out")
      out = v;
    else if (a == "--state-in")
      stateIn = v;
    else if (a == "--state-out")
      stateOut = v;
    else if (a == "--set")
      sets.push_back(v);
    else if (a == "--demo" || a == "--rate" || a == "--block" || a == "--channels")
    {
      char* end = nullptr;
      const double num = std::strtod(v, &end);
      if (end == v || *end || !std::isfinite(num))
        return Fail("not a number after " + a + ": " + v);
      if (a == "--demo")
        demoSeconds = num;
      else if (a == "--rate")
        rate = num;
      else if (a == "--block")
        block = static_cast<int>(num);
      else
        channels = static_cast<int>(num);
    }
    else
      return Fail("unknown option " + a);
  }
  if (in.empty() == (demoSeconds < 0))
    return Fail("give exactly one of --in FILE and --demo SECONDS");
  if (out.empty())
    return Fail("--out FILE is required");
  if (block < 1 || block > 65536)
    return Fail("--block must be 1..65536");
  if (demoSeconds > 3600)
    return Fail("--demo is at most 3600 seconds");

  std::vector<std::vector<float>> input;
  if (!in.empty())
  {
    std::string error;
    if (!audiofiles::ReadWav(in, input, rate, error))
      return Fail(error);
    if (input.size() < 1 || input.size() > 2)
      return Fail(in + " has " + std::to_string(input.size()) + " channels; 1 or 2 are supported");
    channels = static_cast<int>(input.size());
    if (!(rate >= 8000 && rate <= 768000))
      return Fail(in + " is at " + std::to_string(rate) + " Hz; 8000..768000 are supported");
  }
  else
  {
    // Checked before the demo is made at that rate.
    if (!(rate >= 8000 && rate <= 768000))
      return Fail("--rate must be 8000..768000");
    if (channels != 1 && channels != 2)
      return Fail("--channels must be 1 or 2");
    input = vsthost::MakeDemoSignal(rate, demoSeconds, channels);
  }

  std::string err;
  vsthost::LoadedPlugin loaded;
  if (!vsthost::LoadPlugin(bundle, loaded, err))
    return Fail(err);
  auto& plug = loaded.plugin;
  if (!stateIn.empty())
  {
    std::vector<uint8_t> bytes;
    if (!ReadFile(stateIn, bytes))
      return Fail("cannot read " + stateIn);
    if (plug->SetState(bytes) != Steinberg::kResultOk)
      return Fail("the plug-in refused the state in " + stateIn);
  }
  vsthost::ProcessConfig cfg;
  cfg.sampleRate = rate;
  cfg.maxBlock = block;
  cfg.channels = channels;
  cfg.float64 = !float32;
  cfg.offline = true;
  if (!plug->Setup(cfg))
    return Fail("the plug-in refused the processing setup");
  for (auto& s : sets)
    if (SetParamFromText(*plug, s, err) != 0)
      return Fail(err);
  // One idle tick, as the host's timer would run.
  plug->PumpTimers(20);
  const int startLatency = plug->LatencySamples();
  int latency = startLatency;
  std::vector<bool> timedSetDone(timedSets.size(), false);

  const size_t frames = input.empty() ? 0 : input[0].size();
  std::vector<std::vector<float>> output(static_cast<size_t>(channels), std::vector<float>(frames));
  std::vector<std::vector<float>> inF(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(block)));
  std::vector<std::vector<float>> outF = inF;
  std::vector<std::vector<double>> inD(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(block)));
  std::vector<std::vector<double>> outD = inD;
  // The CPU time of the whole block loop: a clock reading per block (a system call that
  // sums the process's threads) would cost a good part of a short block's processing.
  // Besides the plug-in's calls the loop copies each block in and out, as a host does.
  const double cpuStart = CpuSeconds();
  // The output keeps following the latency the plug-in reports, as a host's delay
  // compensation does: stream frame k is the output for input frame k - latency.
  for (size_t pos = 0; pos < frames + static_cast<size_t>(latency); pos += static_cast<size_t>(block))
  {
    for (size_t t = 0; t < timedSets.size(); ++t)
      if (!timedSetDone[t] && timedSets[t].first <= pos)
      {
        timedSetDone[t] = true;
        if (SetParamFromText(*plug, timedSets[t].second, err) != 0)
          return Fail(err);
      }
    latency = plug->LatencySamples();
    const size_t total = frames + static_cast<size_t>(latency);
    if (pos >= total)
      break;
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), total - pos));
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i)
      {
        const size_t k = pos + static_cast<size_t>(i);
        const float x = k < frames ? input[static_cast<size_t>(c)][k] : 0.f;
        inF[static_cast<size_t>(c)][static_cast<size_t>(i)] = x;
        inD[static_cast<size_t>(c)][static_cast<size_t>(i)] = x;
      }
    const auto r = float32 ? plug->Process(inF, outF, n) : plug->Process(inD, outD, n);
    if (r != Steinberg::kResultOk)
      return Fail("process failed");
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i)
      {
        const size_t k = pos + static_cast<size_t>(i);
        if (k < static_cast<size_t>(latency) || k - static_cast<size_t>(latency) >= frames)
          continue;
        output[static_cast<size_t>(c)][k - static_cast<size_t>(latency)] =
          float32 ? outF[static_cast<size_t>(c)][static_cast<size_t>(i)]
                  : static_cast<float>(outD[static_cast<size_t>(c)][static_cast<size_t>(i)]);
      }
  }
  const double cpu = CpuSeconds() - cpuStart;
  plug->Stop();

  if (std::string error; !audiofiles::WriteFloatWav(out, output, rate, error))
    return Fail(error);

  if (!stateOut.empty())
  {
    const auto bytes = plug->GetState();
    std::ofstream f(stateOut, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f)
      return Fail("cannot write " + stateOut);
  }

  const Loudness li = Measure(input, rate), lo = Measure(output, rate);
  const double seconds = static_cast<double>(frames) / rate;
  json::Writer w;
  w.BeginObject();
  w.Field("latency_samples", startLatency);
  w.Field("sample_rate", rate);
  w.Field("channels", channels);
  w.Field("block", block);
  w.Field("sample_format", float32 ? "float32" : "float64");
  w.Field("frames", static_cast<int64_t>(frames));
  w.Field("input_peak_dbfs", ToDb(Peak(input)));
  w.Field("output_peak_dbfs", ToDb(Peak(output)));
  w.Field("output_true_peak_dbtp", lo.truePeakDb);
  w.Field("input_lufs_integrated", li.lufs);
  w.Field("output_lufs_integrated", lo.lufs);
  w.Field("cpu_seconds", cpu);
  w.Field("realtime_factor", cpu > 0 ? seconds / cpu : 0.0);
  w.EndObject();
  std::printf("%s\n", w.Str().c_str());
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc < 3)
  {
    Usage();
    return 2;
  }
  const std::string cmd = argv[1];
  if (cmd == "info")
    return Info(argv[2]);
  if (cmd == "render")
    return Render(argc, argv);
  if (cmd == "editor")
    return EditorCommand(argc, argv);
  Usage();
  return 2;
}

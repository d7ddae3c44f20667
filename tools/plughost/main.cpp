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

// Dispatches the command line to info, render or editor, and holds the first two. A render runs as
// a chain of steps that share one RenderOptions: parse, load the input, load and set up the
// plug-in, run the blocks, write the files, print the report. Loading a WAV overwrites the rate
// and channel count in those options, so it has to come before the setup that reads them. Steps
// report failure by returning false with a text in error, which Render turns into a message on
// stderr and exit code 2. Results go to stdout as JSON.
int EditorCommand(int argc, char** argv);

// "Parameter Title=plain value" (or on/off) as a host sets it: controller and processor.
int SetParamFromText(vsthost::Plugin& plug, const std::string& s, std::string& error)
{
  // Splits at the first equals sign: "Gain=-6" gives the title "Gain" and the text "-6". A title
  // that itself contains one cannot be addressed.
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
  // The two words stand for plain 1 and 0, and then take the same conversion as a number.
  if (valueText == "on" || valueText == "off")
    plain = valueText == "on" ? 1 : 0;
  else
  {
    char* end = nullptr;
    plain = std::strtod(valueText.c_str(), &end);
    // Refuses an empty value, trailing text such as "3dB", and the "inf" and "nan" that strtod
    // accepts.
    if (end == valueText.c_str() || *end || !std::isfinite(plain))
    {
      error = "not a number for \"" + title + "\": " + valueText;
      return 1;
    }
  }
  const double n = plug.PlainToNormalized(static_cast<uint32_t>(id), plain);
  // The controller and the processor are separate halves in VST3, so both are told. The controller
  // has the value at once; the processor receives it at the first sample of the next process call,
  // and not before one is made.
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
  // Replaces whatever bytes held. An empty file gives an empty vector and still counts as success.
  bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

namespace {

// Prints the message and returns the exit code, so a command can end with "return Fail(...)".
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

// Zero has no finite level, so it maps to -1000, the same floor that Loudness starts with. An
// amplitude of 0.5 gives about -6.02 dB.
double ToDb(double lin) { return lin > 0.0 ? 20.0 * std::log10(lin) : -1000.0; }

using audiofiles::Loudness;
using audiofiles::Measure;

// The largest absolute sample over the channels, without looking between samples as a true peak
// does. No samples give 0, which ToDb turns into -1000.
double Peak(const std::vector<std::vector<float>>& ch)
{
  double p = 0;
  for (auto& c : ch)
    for (float x : c)
      p = std::max(p, static_cast<double>(std::fabs(x)));
  return p;
}

// CPU time used by all threads of the process, not wall time. Only the difference between two
// readings is of use.
double CpuSeconds()
{
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Lists each class in the factory, but the buses, latency and parameters come from the one
// instance LoadPlugin made, of the first class. Setup is not called, so the latency is what the
// plug-in reports before processing is configured. The JSON is printed once complete, so a failed
// load leaves stdout empty.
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
    // Widened to 64 bits so that flags with the top bit set stay positive.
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
    // The plain range is found by converting the two ends of the normalized range, 0 and 1.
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

// Sets error to why; false, for a step to return.
bool Refused(std::string& error, const std::string& why)
{
  error = why;
  return false;
}

// What a render is asked for on the command line.
struct RenderOptions
{
  std::string bundle, in, out, stateIn, stateOut;
  double demoSeconds = -1, rate = 48000;
  int block = 512, channels = 2;
  bool float32 = false;
  std::vector<std::string> sets;
  // Changes the host makes between blocks: at the first block boundary at or after the frame.
  std::vector<std::pair<size_t, std::string>> timedSets;
};

// The options after "render BUNDLE", checked; false with the reason in error.
bool ParseRenderOptions(int argc, char** argv, RenderOptions& o, std::string& error)
{
  o.bundle = argv[2];
  for (int i = 3; i < argc; ++i)
  {
    const std::string a = argv[i];
    // Filled in by the long condition below, which advances i and takes the next argument. With a
    // value present the condition is false and control falls through to the branch for that
    // option, where v is not null; with none it ends in the error.
    const char* v = nullptr;
    if (a == "--float32")
      o.float32 = true;
    else if (a == "--set-at")
    {
      // Two arguments must follow. With argc 7, the option at index 4 has its values at 5 and 6;
      // at index 5 it is refused.
      if (i + 2 >= argc)
        return Refused(error, "--set-at needs FRAME \"Title=value\"");
      char* end = nullptr;
      const char* f = argv[++i];
      const double frame = std::strtod(f, &end);
      // Written as a negated range so that NaN is refused too. The upper limit also bounds the
      // conversion to size_t below, which drops a fraction: 100.7 becomes frame 100.
      if (end == f || *end || !(frame >= 0 && frame < 1e15))
        return Refused(error, std::string("not a frame after --set-at: ") + f);
      o.timedSets.emplace_back(static_cast<size_t>(frame), argv[++i]);
    }
    else if ((a == "--in" || a == "--out" || a == "--demo" || a == "--rate" || a == "--block" || a == "--channels" ||
              a == "--set" || a == "--state-in" || a == "--state-out") &&
             !(v = i + 1 < argc ? argv[++i] : nullptr))
      return Refused(error, "missing value after " + a);
    else if (a == "--in")
      o.in = v;
    else if (a == "--out")
      o.out = v;
    else if (a == "--state-in")
      o.stateIn = v;
    else if (a == "--state-out")
      o.stateOut = v;
    else if (a == "--set")
      o.sets.push_back(v);
    else if (a == "--demo" || a == "--rate" || a == "--block" || a == "--channels")
    {
      char* end = nullptr;
      const double num = std::strtod(v, &end);
      if (end == v || *end || !std::isfinite(num))
        return Refused(error, "not a number after " + a + ": " + v);
      if (a == "--demo")
        o.demoSeconds = num;
      else if (a == "--rate")
        o.rate = num;
      else if (a == "--block")
        o.block = static_cast<int>(num);
      else
        o.channels = static_cast<int>(num);
    }
    else
      return Refused(error, "unknown option " + a);
  }
  // The two sides are equal when both sources are missing or both are given. A negative --demo
  // counts as not given, while 0 counts as given.
  if (o.in.empty() == (o.demoSeconds < 0))
    return Refused(error, "give exactly one of --in FILE and --demo SECONDS");
  if (o.out.empty())
    return Refused(error, "--out FILE is required");
  if (o.block < 1 || o.block > 65536)
    return Refused(error, "--block must be 1..65536");
  if (o.demoSeconds > 3600)
    return Refused(error, "--demo is at most 3600 seconds");
  return true;
}

// The file's audio (its rate and channel count then replace the options') or the demo signal.
bool LoadRenderInput(RenderOptions& o, std::vector<std::vector<float>>& input, std::string& error)
{
  if (!o.in.empty())
  {
    // Writes the file's rate straight into the options, so it is the file's rate that is checked
    // below and later used for the setup, the output file and the loudness.
    if (!audiofiles::ReadWav(o.in, input, o.rate, error))
      return false;
    if (input.size() < 1 || input.size() > 2)
      return Refused(error, o.in + " has " + std::to_string(input.size()) + " channels; 1 or 2 are supported");
    o.channels = static_cast<int>(input.size());
    // The negated form also catches a NaN rate, for which both comparisons are false.
    if (!(o.rate >= 8000 && o.rate <= 768000))
      return Refused(error, o.in + " is at " + std::to_string(o.rate) + " Hz; 8000..768000 are supported");
    return true;
  }
  // Checked before the demo is made at that rate.
  if (!(o.rate >= 8000 && o.rate <= 768000))
    return Refused(error, "--rate must be 8000..768000");
  if (o.channels != 1 && o.channels != 2)
    return Refused(error, "--channels must be 1 or 2");
  input = vsthost::MakeDemoSignal(o.rate, o.demoSeconds, o.channels);
  return true;
}

// The state in, the processing setup, the parameters set and one idle tick, as a host's timer would run.
bool SetUpForRender(vsthost::Plugin& plug, const RenderOptions& o, std::string& error)
{
  // The state goes in before Setup here, so the plug-in already has it when processing is
  // configured and activated.
  if (!o.stateIn.empty())
  {
    std::vector<uint8_t> bytes;
    if (!ReadFile(o.stateIn, bytes))
      return Refused(error, "cannot read " + o.stateIn);
    if (plug.SetState(bytes) != Steinberg::kResultOk)
      return Refused(error, "the plug-in refused the state in " + o.stateIn);
  }
  vsthost::ProcessConfig cfg;
  cfg.sampleRate = o.rate;
  cfg.maxBlock = o.block;
  cfg.channels = o.channels;
  // Processing is in 64-bit samples unless --float32 was given.
  cfg.float64 = !o.float32;
  cfg.offline = true;
  if (!plug.Setup(cfg))
    return Refused(error, "the plug-in refused the processing setup");
  // Follows the state so that these values override it. They wait in the queue for the first
  // block.
  for (auto& s : o.sets)
    if (SetParamFromText(plug, s, error) != 0)
      return false;
  // Comes before Render reads the starting latency, so work the plug-in does in its timer has
  // already happened by then.
  plug.PumpTimers(20);
  return true;
}

// The host's block loop over the input into output, with the timed changes, from the latency
// reported at the start; cpuSeconds: the loop's CPU time.
bool RenderBlocks(vsthost::Plugin& plug, const RenderOptions& o, int startLatency,
                  const std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output,
                  double& cpuSeconds, std::string& error)
{
  const int channels = o.channels, block = o.block;
  const bool float32 = o.float32;
  int latency = startLatency;
  // One flag per timed change, so each is sent once although the list is scanned at every block.
  std::vector<bool> timedSetDone(o.timedSets.size(), false);

  const size_t frames = input.empty() ? 0 : input[0].size();
  // Same length as the input and filled with zeros; a frame the loop never writes stays silent.
  output.assign(static_cast<size_t>(channels), std::vector<float>(frames));
  // Sized for a full block once. A shorter last block uses just the first n frames of them.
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
    // With blocks of 512, a change for frame 700 is sent at 1024. Changes due at the same boundary
    // go in command-line order. A frame beyond the last boundary never comes due.
    for (size_t t = 0; t < o.timedSets.size(); ++t)
      if (!timedSetDone[t] && o.timedSets[t].first <= pos)
      {
        timedSetDone[t] = true;
        if (SetParamFromText(plug, o.timedSets[t].second, error) != 0)
          return false;
      }
    // Read again after the timed changes, since one of them may alter it. The new value sets the
    // end of the stream and the place of this block's output.
    latency = plug.LatencySamples();
    const size_t total = frames + static_cast<size_t>(latency);
    // The loop condition used the previous latency. If that falls from 100 to 0 with 1000 frames,
    // a block at 1024 was let in but the total is now 1000, and total - pos would wrap round as an
    // unsigned number.
    if (pos >= total)
      break;
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), total - pos));
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i)
      {
        const size_t k = pos + static_cast<size_t>(i);
        // Silence after the end of the input pushes out what the plug-in still holds back.
        const float x = k < frames ? input[static_cast<size_t>(c)][k] : 0.f;
        inF[static_cast<size_t>(c)][static_cast<size_t>(i)] = x;
        inD[static_cast<size_t>(c)][static_cast<size_t>(i)] = x;
      }
    const auto r = float32 ? plug.Process(inF, outF, n) : plug.Process(inD, outD, n);
    if (r != Steinberg::kResultOk)
      return Refused(error, "process failed");
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i)
      {
        const size_t k = pos + static_cast<size_t>(i);
        // The first test drops the leading latency frames and keeps the unsigned subtraction in
        // the second from wrapping.
        if (k < static_cast<size_t>(latency) || k - static_cast<size_t>(latency) >= frames)
          continue;
        // A latency change moves the write position. With blocks of 512, going from 0 to 100 at
        // frame 512 writes output 412 to 511 a second time; going from 100 to 0 there leaves 412
        // to 511 at zero.
        output[static_cast<size_t>(c)][k - static_cast<size_t>(latency)] =
          float32 ? outF[static_cast<size_t>(c)][static_cast<size_t>(i)]
                  : static_cast<float>(outD[static_cast<size_t>(c)][static_cast<size_t>(i)]);
      }
  }
  cpuSeconds = CpuSeconds() - cpuStart;
  return true;
}

bool WriteStateOut(vsthost::Plugin& plug, const std::string& path, std::string& error)
{
  const auto bytes = plug.GetState();
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A stream that failed to open stays failed through the write, so this one test covers that case
  // as well.
  if (!f)
    return Refused(error, "cannot write " + path);
  return true;
}

// The render's summary as one JSON line on stdout.
void PrintRenderReport(const RenderOptions& o, int startLatency, const std::vector<std::vector<float>>& input,
                       const std::vector<std::vector<float>>& output, double cpu)
{
  const size_t frames = input.empty() ? 0 : input[0].size();
  const Loudness li = Measure(input, o.rate), lo = Measure(output, o.rate);
  const double seconds = static_cast<double>(frames) / o.rate;
  json::Writer w;
  w.BeginObject();
  // The latency before the first block, even if it changed during the render.
  w.Field("latency_samples", startLatency);
  w.Field("sample_rate", o.rate);
  w.Field("channels", o.channels);
  w.Field("block", o.block);
  w.Field("sample_format", o.float32 ? "float32" : "float64");
  w.Field("frames", static_cast<int64_t>(frames));
  w.Field("input_peak_dbfs", ToDb(Peak(input)));
  w.Field("output_peak_dbfs", ToDb(Peak(output)));
  w.Field("output_true_peak_dbtp", lo.truePeakDb);
  w.Field("input_lufs_integrated", li.lufs);
  w.Field("output_lufs_integrated", lo.lufs);
  w.Field("cpu_seconds", cpu);
  // Seconds of audio per second of CPU time: 10 s rendered in 0.5 s gives 20. It is 0 when no CPU
  // time was measured, which avoids dividing by zero.
  w.Field("realtime_factor", cpu > 0 ? seconds / cpu : 0.0);
  w.EndObject();
  std::printf("%s\n", w.Str().c_str());
}

// Options and input are checked before the plug-in is loaded, so a bad command line or file fails
// without running plug-in code.
int Render(int argc, char** argv)
{
  RenderOptions o;
  std::string err;
  if (!ParseRenderOptions(argc, argv, o, err))
    return Fail(err);
  std::vector<std::vector<float>> input;
  if (!LoadRenderInput(o, input, err))
    return Fail(err);
  vsthost::LoadedPlugin loaded;
  if (!vsthost::LoadPlugin(o.bundle, loaded, err))
    return Fail(err);
  vsthost::Plugin& plug = *loaded.plugin;
  if (!SetUpForRender(plug, o, err))
    return Fail(err);
  // Read after the setup, state and settings, which may all affect it.
  const int startLatency = plug.LatencySamples();
  std::vector<std::vector<float>> output;
  double cpu = 0.0;
  if (!RenderBlocks(plug, o, startLatency, input, output, cpu, err))
    return Fail(err);
  plug.Stop();

  if (std::string error; !audiofiles::WriteFloatWav(o.out, output, o.rate, error))
    return Fail(error);
  // Taken after the blocks and Stop, so it is the plug-in's state at the end of the render, not at
  // its start.
  if (!o.stateOut.empty() && !WriteStateOut(plug, o.stateOut, err))
    return Fail(err);
  // Printed last: a JSON line on stdout means that the steps before it succeeded.
  PrintRenderReport(o, startLatency, input, output, cpu);
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  // The commands take a BUNDLE, and this check is what lets their handlers read argv[2] without
  // testing argc.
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

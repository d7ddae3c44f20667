// plughost editor: opens the plug-in's view in a window of its own, as a host
// does, feeds audio so the meters move, and saves what the window shows.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/host/VstHost.h"

#if PLUGHOST_WITH_EDITOR
#include "tools/host/StandaloneHostWindow.h"
#endif

// Parses the editor options, loads the plug-in, prepares it for processing and hands its view to a
// window loop that ends in a PNG. Setup comes first, then the saved state, then the --set values,
// so an explicit setting wins over the state. The loop calls back once per frame, and that
// callback drives both the audio and the timers. SetParamFromText and ReadFile are shared with the
// render command.
int SetParamFromText(vsthost::Plugin& plug, const std::string& assignment, std::string& error);
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);

// Long enough to try the editor by hand in a session of its own.
constexpr double kMaxSeconds = 3600.0;

// Returns 2 when the options, loading or preparation fail, and 1 when the plug-in has no view or
// the window loop reports failure.
int EditorCommand(int argc, char** argv)
{
#if PLUGHOST_WITH_EDITOR
  const std::string bundle = argv[2];
  std::string png, stateIn;
  double scale = 1.0, seconds = 1.0;
  std::vector<std::string> sets;
  for (int i = 3; i < argc; ++i)
  {
    const std::string a = argv[i];
    // Each option here takes a value, so a trailing name fails before it is even recognised.
    if (i + 1 >= argc)
    {
      std::fprintf(stderr, "plughost: missing value after %s\n", a.c_str());
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--screenshot")
      png = v;
    else if (a == "--set")
      sets.push_back(v);
    else if (a == "--state-in")
      stateIn = v;
    else if (a == "--scale" || a == "--seconds")
    {
      char* end = nullptr;
      const double num = std::strtod(v, &end);
      const double most = a == "--seconds" ? kMaxSeconds : 60.0;
      // An empty value leaves end at v, and trailing text leaves *end non-zero: "2x" is refused
      // rather than read as 2.
      if (end == v || *end || !std::isfinite(num) || num <= 0 || num > most)
      {
        std::fprintf(stderr, "plughost: bad value after %s: %s\n", a.c_str(), v);
        return 2;
      }
      (a == "--scale" ? scale : seconds) = num;
    }
    else
    {
      std::fprintf(stderr, "plughost: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (png.empty())
  {
    std::fprintf(stderr, "plughost: --screenshot OUT.png is required\n");
    return 2;
  }
  std::string err;
  vsthost::LoadedPlugin loaded;
  if (!vsthost::LoadPlugin(bundle, loaded, err))
  {
    std::fprintf(stderr, "plughost: %s\n", err.c_str());
    return 2;
  }
  auto& plug = loaded.plugin;
  vsthost::ProcessConfig cfg;
  // Must hold the 768-frame blocks fed below. The rate stays at the default 48000, where 768
  // frames last 16 ms, the step given to PumpTimers.
  cfg.maxBlock = 800;
  if (!plug->Setup(cfg))
  {
    std::fprintf(stderr, "plughost: the plug-in refused the processing setup\n");
    return 2;
  }
  if (!stateIn.empty())
  {
    std::vector<uint8_t> bytes;
    if (!ReadFile(stateIn, bytes) || plug->SetState(bytes) != Steinberg::kResultOk)
    {
      std::fprintf(stderr, "plughost: the plug-in did not take the state in %s\n", stateIn.c_str());
      return 2;
    }
  }
  for (auto& s : sets)
    if (SetParamFromText(*plug, s, err) != 0)
    {
      std::fprintf(stderr, "plughost: %s\n", err.c_str());
      return 2;
    }
  Steinberg::IPlugView* view = plug->CreateView();
  if (!view)
  {
    std::fprintf(stderr, "plughost: the plug-in offers no editor\n");
    return 1;
  }
  // Each frame: one 16 ms block of the demo material and the host's timers.
  const auto demo = vsthost::MakeDemoSignal(48000.0, 4.0, 2);
  // Grows without wrapping; the modulo in the callback loops the four seconds of demo material.
  size_t pos = 0;
  std::vector<std::vector<float>> in(2, std::vector<float>(768)), out = in;
  const bool ok = iplug::RunEditorInOwnWindow(view, static_cast<float>(scale), seconds, png.c_str(), [&] {
    for (int c = 0; c < 2; ++c)
      for (size_t i = 0; i < 768; ++i)
        in[static_cast<size_t>(c)][i] = demo[static_cast<size_t>(c)][(pos + i) % demo[0].size()];
    pos += 768;
    plug->Process(in, out, 768);
    plug->PumpTimers(16);
  });
  // Released while the plug-in instance in loaded is still alive.
  view->release();
  if (!ok)
  {
    std::fprintf(stderr, "plughost: the editor could not be shown or captured\n");
    return 1;
  }
  std::printf("{\"screenshot\":\"%s\",\"scale\":%g}\n", png.c_str(), scale);
  return 0;
#else
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "plughost: built without the editor\n");
  return 2;
#endif
}

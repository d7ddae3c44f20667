#pragma once
// The editor's size as a host keeps it across projects, through the built bundle: the
// state's editor size, a new instance restoring it, and its view under Xvfb.
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/graphics/OnScreen.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/BundleFixture.h"

namespace sizes {

// The editor size in a state from getState: two int32 after the tag, the version and the accent.
inline void StateSize(const std::vector<uint8_t>& state, int32_t& w, int32_t& h)
{
  std::memcpy(&w, state.data() + 12, 4);
  std::memcpy(&h, state.data() + 16, 4);
}

inline std::vector<uint8_t> WithStateSize(std::vector<uint8_t> state, int32_t w, int32_t h)
{
  std::memcpy(state.data() + 12, &w, 4);
  std::memcpy(state.data() + 16, &h, 4);
  return state;
}

inline Steinberg::ViewRect Size(Steinberg::IPlugView* view)
{
  Steinberg::ViewRect r;
  EXPECT_EQ(view->getSize(&r), Steinberg::kResultTrue);
  return r;
}

// A new instance takes the state and opens its view in a host window of the size the view
// asks for; what the view reports, and the state then taken with the editor open.
struct Reopened
{
  int w = 0, h = 0;            // getSize before the view is attached
  int openW = 0, openH = 0;    // getSize while it is open
  std::vector<uint8_t> state;  // getState with the editor open
  std::vector<uint8_t> closed; // getState after it closed
};

inline Reopened Reopen(const std::vector<uint8_t>& state)
{
  Reopened r;
  auto p = testsupport::NewPlugin();
  EXPECT_EQ(p->SetState(state), Steinberg::kResultOk);
  Steinberg::IPlugView* view = p->CreateView();
  if (!view)
    return r;
  const Steinberg::ViewRect asked = Size(view);
  r.w = asked.getWidth();
  r.h = asked.getHeight();
  onscreen::HostWindow host(r.w, r.h);
  EXPECT_EQ(view->attached(host.Parent(), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
  const Steinberg::ViewRect open = Size(view);
  r.openW = open.getWidth();
  r.openH = open.getHeight();
  r.state = p->GetState();
  EXPECT_EQ(view->removed(), Steinberg::kResultOk);
  r.closed = p->GetState();
  view->release();
  return r;
}

} // namespace sizes

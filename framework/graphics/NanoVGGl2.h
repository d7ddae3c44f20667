#pragma once
// Switches for NanoVG's OpenGL 2 renderer, which NanoVGGl2.cpp builds.

namespace iplug::detail {

// While on, the renderer leaves GL's scissor test as it finds it: a region drawn
// again stays clipped to its whole pixels, where NanoVG's own clip would soften
// its edges (and so differ from the frame drawn whole).
void KeepGlScissorTest(bool keep);

} // namespace iplug::detail

/*
 * Turns drawing calls into DrawRecords instead of pixels, so a test can inspect what a frame
 * contained. BeginFrame empties the list, the primitives append to it through Add, and Records
 * hands back the result until the next frame starts. Add also stamps each record with the clip
 * rectangle held in mClip at the time of the call.
 */
#include "framework/graphics/IGraphicsRecording.h"

namespace iplug {

IGraphicsRecording::IGraphicsRecording(IEditorDelegate& dlg, int w, int h, int fps, float scale)
    : IGraphicsNanoVG(dlg, w, h, fps, scale)
{
}

// Calls IGraphics directly, passing over the override of the windowed class in between.
bool IGraphicsRecording::OnTick() { return IGraphics::OnTick(); }

// Compares op by content and case, and keeps drawing order. The copies outlive the next frame,
// which clears mRecords. op must not be null.
std::vector<DrawRecord> IGraphicsRecording::Records(const char* op) const
{
  std::vector<DrawRecord> out;
  for (const auto& r : mRecords)
    if (r.op == op)
      out.push_back(r);
  return out;
}

void IGraphicsRecording::BeginFrame()
{
  mRecords.clear();
  ++mFrames;
}

// The returned reference lasts only until the next Add, which may move the vector's storage;
// DrawText therefore fills in its extra fields straight away.
DrawRecord& IGraphicsRecording::Add(const char* op, const IColor& color, const IBlend* blend,
                                    std::vector<float> geometry, float thickness)
{
  DrawRecord r;
  r.op = op;
  r.color = color;
  r.blend = BlendWeight(blend);
  r.geometry = std::move(geometry);
  r.thickness = thickness;
  r.clip = mClip;
  mRecords.push_back(std::move(r));
  return mRecords.back();
}

void IGraphicsRecording::FillRect(const IColor& color, const IRECT& b, const IBlend* blend)
{
  Add("FillRect", color, blend, {b.L, b.T, b.R, b.B});
}

void IGraphicsRecording::DrawRect(const IColor& color, const IRECT& b, const IBlend* blend, float thickness)
{
  Add("DrawRect", color, blend, {b.L, b.T, b.R, b.B}, thickness);
}

void IGraphicsRecording::FillRoundRect(const IColor& color, const IRECT& b, float radius, const IBlend* blend)
{
  Add("FillRoundRect", color, blend, {b.L, b.T, b.R, b.B, radius});
}

void IGraphicsRecording::DrawRoundRect(const IColor& color, const IRECT& b, float radius, const IBlend* blend,
                                       float thickness)
{
  Add("DrawRoundRect", color, blend, {b.L, b.T, b.R, b.B, radius}, thickness);
}

void IGraphicsRecording::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                                      const IBlend* blend)
{
  Add("FillTriangle", color, blend, {x1, y1, x2, y2, x3, y3});
}

void IGraphicsRecording::FillEllipse(const IColor& color, const IRECT& b, const IBlend* blend)
{
  Add("FillEllipse", color, blend, {b.L, b.T, b.R, b.B});
}

void IGraphicsRecording::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                                  float thickness)
{
  Add("DrawLine", color, blend, {x1, y1, x2, y2}, thickness);
}

void IGraphicsRecording::DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
                                 const IBlend* blend, float thickness)
{
  Add("DrawArc", color, blend, {cx, cy, r, a1, a2}, thickness);
}

void IGraphicsRecording::DrawText(const IText& text, const char* str, const IRECT& b, const IBlend* blend)
{
  DrawRecord& r = Add("DrawText", text.mFGColor, blend, {b.L, b.T, b.R, b.B});
  // A null string is recorded as empty text, because a std::string cannot be assigned a null
  // pointer.
  r.text = str ? str : "";
  r.style = text;
}

void IGraphicsRecording::DrawSVG(const ISVG& svg, const IRECT& b, const IBlend* blend)
{
  // An invalid image leaves no record. The call carries no colour, so black fills the field.
  if (svg.IsValid())
    Add("DrawSVG", COLOR_BLACK, blend, {b.L, b.T, b.R, b.B});
}

} // namespace iplug

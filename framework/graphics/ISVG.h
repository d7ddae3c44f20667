#pragma once
// ISVG: a vector image read from the small part of SVG that our own artwork uses
// (size and viewBox, groups with transforms, filled paths), kept as filled polygons.
// No SVG library is packaged; anything outside that part, or malformed, gives an
// invalid image.
#include <cstddef>
#include <memory>
#include <vector>

#include "framework/graphics/structs/IGraphicsStructs.h"

namespace iplug {

enum class EFillRule
{
  NonZero,
  EvenOdd
};

// One closed outline: x0, y0, x1, y1, ... in image units, curves flattened.
struct SVGSubpath
{
  std::vector<float> xy;
  // Drawn as a hole. NanoVG forces each outline to a winding of its own, so this
  // carries the outline's orientation (nonzero) or the parity of its nesting (even-odd).
  bool hole = false;
};

struct SVGShape
{
  IColor color; // alpha from the fill and group opacities
  EFillRule rule = EFillRule::NonZero;
  std::vector<SVGSubpath> subpaths;
};

class ISVG
{
public:
  ISVG() = default;
  bool IsValid() const { return mImage != nullptr; }
  // The image's own size, in the units it was loaded with; 0 when invalid.
  float W() const { return mImage ? mImage->w : 0.f; }
  float H() const { return mImage ? mImage->h : 0.f; }
  // Shapes in drawing order, in the coordinates 0..W x 0..H.
  const std::vector<SVGShape>& Shapes() const;

private:
  struct Image
  {
    float w = 0.f, h = 0.f;
    std::vector<SVGShape> shapes;
  };
  friend ISVG ParseSVG(const char* data, size_t size, const char* units, float dpi);
  std::shared_ptr<const Image> mImage;
};

// Reads `size` bytes of SVG; no terminator is needed or looked for. The width and
// height are given in `units` ("px", "pt", "pc", "mm", "cm", "in") at `dpi` dots per
// inch. A size that is not positive and finite gives an invalid image.
ISVG ParseSVG(const char* data, size_t size, const char* units = "px", float dpi = 72.f);

} // namespace iplug

#pragma once
// Files embedded into the module at build time (the editor's fonts and logo).
#include <cstddef>

namespace iplug {

struct EmbeddedResource
{
  const char* name; // file name, e.g. "Roboto-Regular.ttf"
  const unsigned char* data;
  size_t size;
};

// The table ends with an entry whose name is null.
const EmbeddedResource* EmbeddedResources();
// The resource with this file name, or null.
const EmbeddedResource* FindEmbeddedResource(const char* name);

} // namespace iplug

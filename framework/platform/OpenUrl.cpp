/*
 * Accepts an address by its lower-case http or https prefix, then refuses it if it holds a control
 * byte or DEL.
 */
#include "framework/platform/OpenUrl.h"

#include <cstring>

namespace iplug::platform {

bool IsWebAddress(const char* url)
{
  if (!url)
    return false;
  const bool scheme = std::strncmp(url, "https://", 8) == 0 || std::strncmp(url, "http://", 7) == 0;
  if (!scheme)
    return false;
  for (const char* p = url; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f)
      return false;
  return true;
}

} // namespace iplug::platform

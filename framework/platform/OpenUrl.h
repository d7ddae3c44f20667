#pragma once
// Opens a web page in the user's browser.

namespace iplug::platform {

// Starts the platform's opener with the address as one argument, never through a
// shell. Only http and https addresses are opened; false when refused or the
// opener could not be started.
bool OpenURL(const char* url);

// An http or https address without control characters: what OpenURL opens.
bool IsWebAddress(const char* url);

} // namespace iplug::platform

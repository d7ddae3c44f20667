namespace iplug {}

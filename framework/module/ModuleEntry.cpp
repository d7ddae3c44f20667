// Module entry points (filled in with the VST3 adaptor).

namespace presets_stub {}

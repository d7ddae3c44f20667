namespace dsp_stub {}

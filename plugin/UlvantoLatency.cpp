// Latency reports to the host after parameter changes (UI thread).
#include "plugin/Ulvanto.h"

void Ulvanto::OnParamChangesDoneUI() { ReportLatency(); }

void Ulvanto::ReportLatency()
{
  // Told before the host's next block, so the host can restart with it; one report a change.
  if (mLatencyReportHeld > 0)
    return;
  const int latency = LatencyForParams();
  if (latency != GetLatency())
    IPlugVST3::SetLatency(latency);
}

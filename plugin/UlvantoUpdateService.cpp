// The update check and the scheduler that runs it, from construction to destruction.
#include "plugin/Ulvanto.h"

#include "plugin/Version.h"
#include "framework/platform/Platform.h"
#include "updates/Files.h"

void Ulvanto::StartUpdateService()
{
  orvessa::updates::UpdateCheck::Options o;
  o.product_id = "ulvanto";
  o.current_version = kUlvantoVersion;
  o.folder = orvessa::files::MakerDataFolder(iplug::platform::UserLocalAppDataFolder());
  o.feed_url = std::string(orvessa::updates::kSiteBaseUrl) + "/updates.json";
  mUpdateCheck = std::make_shared<orvessa::updates::UpdateCheck>(std::move(o));
  mUpdateScheduler.Start(mUpdateCheck);
}

void Ulvanto::StopUpdateService() { mUpdateScheduler.Stop(); }

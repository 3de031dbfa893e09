#pragma once
// The time-outs of downloads are settings of the program: "Download" /
// "Timeout" (whole transfer) and "Download" / "ConnectTimeout", in seconds,
// in the settings file.
#include "platform/UrlDownload.h"

namespace rastrel {

// The options the settings file gives (defaults for missing or bad values).
DownloadOptions ReadDownloadSettings();

// Reads them and makes them the process-wide default of every download.
void ApplyDownloadSettings();

}  // namespace rastrel

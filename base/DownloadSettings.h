#pragma once
// Every setting of downloads, read in one place from the "Download" section
// of the settings file: "Timeout" (whole transfer) and "ConnectTimeout" in
// seconds, "LowSpeedLimit" (bytes per second) held for "LowSpeedTime"
// seconds, "Retries", "ImageLimitMB" (largest image reply) and "Parallel"
// (downloads at a time).
#include <QString>

#include "platform/UrlDownload.h"

namespace rastrel {

// The options the settings file gives (defaults for missing or bad values).
DownloadOptions ReadDownloadSettings();

// Reads them and makes them the process-wide default of every download.
void ApplyDownloadSettings();

// "Parallel", the parallel downloads: transfers at a time ahead of a
// rectangle walk (TWorkflowContext::ParallelDownloads, 0 walks one cell at a
// time) and the default of "rastrel-cli fetch --jobs"; 0 to 16 (default 4).
int ReadParallelDownloads();

// The reason of a failed download users can read, in the program's
// language: the HTTP status with its text and the first line of the
// server's text reply, "time-out", "connection refused", ... Empty for a
// download that did not fail.
QString DownloadFailureReason(const DownloadResult& result);

}  // namespace rastrel

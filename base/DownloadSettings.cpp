#include "base/DownloadSettings.h"

#include "base/Settings.h"

namespace rastrel {

DownloadOptions ReadDownloadSettings() {
  DownloadOptions options;
  const auto seconds = [](const QString& key, int def) {
    const int v = ReadSettingInt(QStringLiteral("Download"), key, def);
    // A day is far beyond any map request; 0 means no limit.
    return v < 0 || v > 86400 ? def : v;
  };
  options.timeoutSeconds = seconds(QStringLiteral("Timeout"), options.timeoutSeconds);
  options.connectTimeoutSeconds = seconds(QStringLiteral("ConnectTimeout"), options.connectTimeoutSeconds);
  return options;
}

void ApplyDownloadSettings() { SetDefaultDownloadOptions(ReadDownloadSettings()); }

}  // namespace rastrel

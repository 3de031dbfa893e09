// The download time-outs come from the settings file.
#include <gtest/gtest.h>

#include <QFile>

#include "base/DownloadSettings.h"
#include "base/Settings.h"

using namespace rastrel;

TEST(DownloadSettings, TimeOutsAreReadFromTheSettingsFileWithSaneFallbacks) {
  QFile::remove(ProgramIniPath());
  const DownloadOptions defaults;
  EXPECT_EQ(ReadDownloadSettings().timeoutSeconds, defaults.timeoutSeconds);
  WriteSetting("Download", "Timeout", "15");
  WriteSetting("Download", "ConnectTimeout", "3");
  ApplyDownloadSettings();
  EXPECT_EQ(DefaultDownloadOptions().timeoutSeconds, 15);
  EXPECT_EQ(DefaultDownloadOptions().connectTimeoutSeconds, 3);
  WriteSetting("Download", "Timeout", "-4");
  WriteSetting("Download", "ConnectTimeout", "soon");
  EXPECT_EQ(ReadDownloadSettings().timeoutSeconds, defaults.timeoutSeconds);
  EXPECT_EQ(ReadDownloadSettings().connectTimeoutSeconds, defaults.connectTimeoutSeconds);
  SetDefaultDownloadOptions(defaults);
  QFile::remove(ProgramIniPath());
}

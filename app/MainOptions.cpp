/*
 * Carries the main window's options between a RastrelOptions value and the settings file, and the
 * active service's name by itself. Reading and writing spell out the same sections and keys
 * separately, so a key renamed on one side only would make the stored option come back as its
 * default.
 */
#include "app/MainOptions.h"

#include "base/Settings.h"

namespace rastrel {
namespace {
const QString kSetup = QStringLiteral("Setup");
const QString kOutput = QStringLiteral("OutputFolder");
}  // namespace

// Each read is handed the field's initial value as its fallback, so the defaults are kept in the
// struct alone: noDownloadIfExist, for one, falls back to true.
RastrelOptions ReadRastrelOptions() {
  SettingsSession session;
  RastrelOptions o;
  o.stayOnTop = ReadSettingBool(kSetup, QStringLiteral("StayOnTop"), o.stayOnTop);
  o.noDownloadIfExist = ReadSettingBool(kSetup, QStringLiteral("MenuItemNoDownloadIfExist"), o.noDownloadIfExist);
  o.noAttachIfPresent = ReadSettingBool(kSetup, QStringLiteral("MenuItemNoAttachIfPresent"), o.noAttachIfPresent);
  o.saveWorldFile = ReadSettingBool(kSetup, QStringLiteral("MenuItemSaveWordFile"), o.saveWorldFile);
  o.northUp = ReadSettingBool(kSetup, QStringLiteral("MenuItemNorthUp"), o.northUp);
  o.joinRasters = ReadSettingBool(kSetup, QStringLiteral("MenuItemJoinRasters"), o.joinRasters);
  o.outputMode = ReadSettingInt(kOutput, QStringLiteral("Mode"), o.outputMode);
  o.outputDefault = ReadSetting(kOutput, QStringLiteral("Default"), o.outputDefault);
  return o;
}

bool WriteRastrelOptions(const RastrelOptions& o) {
  SettingsSession session;
  bool ok = WriteSettingBool(kSetup, QStringLiteral("StayOnTop"), o.stayOnTop);
  // The results are joined with &= and not &&, so a failed write does not keep the later keys from
  // being tried, yet one failure is enough to return false.
  ok &= WriteSettingBool(kSetup, QStringLiteral("MenuItemNoDownloadIfExist"), o.noDownloadIfExist);
  ok &= WriteSettingBool(kSetup, QStringLiteral("MenuItemNoAttachIfPresent"), o.noAttachIfPresent);
  ok &= WriteSettingBool(kSetup, QStringLiteral("MenuItemSaveWordFile"), o.saveWorldFile);
  ok &= WriteSettingBool(kSetup, QStringLiteral("MenuItemNorthUp"), o.northUp);
  ok &= WriteSettingBool(kSetup, QStringLiteral("MenuItemJoinRasters"), o.joinRasters);
  ok &= WriteSettingInt(kOutput, QStringLiteral("Mode"), o.outputMode);
  ok &= WriteSetting(kOutput, QStringLiteral("Default"), o.outputDefault);
  return ok;
}

QString ReadActiveServiceName() { return ReadSetting(kSetup, QStringLiteral("ActiveSvrCfgFile")); }

bool WriteActiveServiceName(const QString& name) {
  return WriteSetting(kSetup, QStringLiteral("ActiveSvrCfgFile"), name);
}

}  // namespace rastrel

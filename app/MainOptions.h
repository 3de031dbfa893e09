#pragma once
// The options of the main window kept in the settings file: read when the
// window is shown, written when it closes.
#include <QString>

namespace rastrel {

struct RastrelOptions {
  bool stayOnTop = false;          // "Setup"/"StayOnTop"
  bool noDownloadIfExist = true;   // "Setup"/"MenuItemNoDownloadIfExist"
  bool noAttachIfPresent = true;   // "Setup"/"MenuItemNoAttachIfPresent"
  bool saveWorldFile = false;      // "Setup"/"MenuItemSaveWordFile"
  bool northUp = false;            // "Setup"/"MenuItemNorthUp"
  bool joinRasters = false;        // "Setup"/"MenuItemJoinRasters"
  int outputMode = 0;              // "OutputFolder"/"Mode", as stored
  QString outputDefault;           // "OutputFolder"/"Default"
};

RastrelOptions ReadRastrelOptions();
// All keys under one opening of the settings file. False when the file
// could not be written.
bool WriteRastrelOptions(const RastrelOptions& options);

// "Setup"/"ActiveSvrCfgFile": the active service's file name without
// extension; written at once when a service is chosen.
QString ReadActiveServiceName();
bool WriteActiveServiceName(const QString& name);

}  // namespace rastrel

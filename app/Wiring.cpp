#include "app/Wiring.h"

#include <QApplication>

#include "acquisition/MemoInfo.h"
#include "acquisition/OutputFolder.h"
#include "app/RastrelMain.h"
#include "base/DownloadSettings.h"
#include "base/Messages.h"
#include "cadlink/Zentrio.h"
#include "cadlink/gui/LinkDialogs.h"
#include "crs/Projections.h"
#include "crs/TransformEngine.h"
#include "gui/Lang.h"
#include "gui/MessageBoxes.h"
#include "gui/WaitText.h"
#include "imaging/ImageDecoder.h"
#include "platform/Shell.h"
#include "services/OnlineDefinitions.h"

namespace rastrel {

namespace {

// The CAD link: its dialogs, the allowed platforms, the purge of old
// exchange files, the one-time VBA check and the command line; the window
// detects the platform when shown (unless RASTREL_SKIP_CAD_DETECTION=1),
// shuts the link down when closed and opens its settings.
void WireCadLink() {
  InstallLinkDialogs();
  Zt().applicationTitle = QApplication::applicationDisplayName();
  ztUi().openSupportPage = [](const QString& path) {
    const QString url = SupportServerUrl(path);
    if (!url.isEmpty()) OpenDocument(url);
  };
  ztStartModule();
  Zt().vbaCheckPending = true;
  ztParseCommandLine(QApplication::arguments());
  RastrelFrmHooks& h = DefaultRastrelFrmHooks();
  if (qEnvironmentVariable("RASTREL_SKIP_CAD_DETECTION") != QLatin1String("1"))
    h.ensurePlatform = [] {
      ztEnsureInit();
      return Zt().platform != 0;
    };
  h.shutdownLink = [] { ztEndModule(); };
  h.cadSettings = [](TRastrelFrm&) { ztSettingsDialog(false); };
}

}  // namespace

void WireProgram() {
  // Msg() looks keys up in the language file; ShowMessage() shows real boxes.
  InstallProgramMessageTranslator();
  InstallMessageBoxPresenter();
  // Long error texts of downloads in their own window (TMemoInfoFrm).
  InstallMemoInfoPresenter();
  // Download time-outs from the settings file.
  ApplyDownloadSettings();
  // TODO(CAD link): SetRasterAttacher(AttachRasterToDrawing of the raster
  // side) so the fetch pipeline attaches; until then nothing is attached.
  // "VnImgCvtMsg1" while a PCX or converted image is decoded.
  SetImageWaitIndicator([](bool show) { ShowImageConversionWait(show); });
  WireCadLink();
  // TODO(CAD link): SetDrawingFileNameSource(ztGetDrawingFileName) for the
  // output folder "the same as the drawing"; the drawing counts as unsaved
  // until then.
}

RastrelFrmHooks& DefaultRastrelFrmHooks() {
  static RastrelFrmHooks hooks = [] {
    RastrelFrmHooks h;
    // Until the CAD link exists a platform counts as chosen, so the window
    // stays open.
    h.ensurePlatform = [] { return true; };
    h.shutdownLink = [] {};
    h.manageCoordinateSystems = [](QWidget* owner) { ManageCoordinateSystems(owner); };
    h.browseFolder = [](const QString& title, const QString& initial) {
      return BrowseForFolder(title, initial, true, QApplication::activeWindow());
    };
    h.openHelp = [](const QString& path) { OpenDocument(path); };
    // TODO(service list, acquisition, CAD link, update check): plug in
    // ShowServiceList's dialog, AcquireByPoint, AcquireByRectangle,
    // AcquireSingleRaster (each with window.Context()),
    // ztSettingsDialog(false) and CheckForUpdates.
    const auto notYet = [](TRastrelFrm&) { ShowNotYetAvailable(); };
    h.showServiceList = notYet;
    h.acquireByPoint = notYet;
    h.acquireByRectangle = notYet;
    h.acquireSingleRaster = notYet;
    h.cadSettings = notYet;
    h.checkForUpdates = notYet;
    // Geographic systems take and give degrees from the end of the start-up
    // to the program's end.
    h.started = [] { SetAutoAngles(true); };
    return h;
  }();
  return hooks;
}

}  // namespace rastrel

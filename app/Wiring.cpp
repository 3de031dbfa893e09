#include "app/Wiring.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "acquisition/MemoInfo.h"
#include "acquisition/OutputFolder.h"
#include "acquisition/TileFileName.h"
#include "acquisition/Workflows.h"
#include "app/RastrelMain.h"
#include "app/UpdateCheck.h"
#include "base/DownloadSettings.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "base/WebAddress.h"
#include "cadlink/Zentrio.h"
#include "cadlink/gui/LinkDialogs.h"
#include "crs/Projections.h"
#include "crs/TransformEngine.h"
#include "gui/Lang.h"
#include "gui/MessageBoxes.h"
#include "gui/WaitText.h"
#include "imaging/ImageDecoder.h"
#include "placement/RasterAttach.h"
#include "platform/DownloadEngine.h"
#include "platform/Shell.h"
#include "services/AcceptSvrLicense.h"
#include "services/OnlineDefinitions.h"
#include "services/ServerList.h"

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
  // The window's hooks that belong to the link are plugged here only.
  RastrelFrmHooks& h = DefaultRastrelFrmHooks();
  if (qEnvironmentVariable("RASTREL_SKIP_CAD_DETECTION") != QLatin1String("1"))
    h.ensurePlatform = [] {
      ztEnsureInit();
      return Zt().platform != 0;
    };
  h.shutdownLink = [] { ztEndModule(); };
  h.cadSettings = [](TRastrelFrm&) { ztSettingsDialog(false); };
}

// While a download is waited for, the window repaints and shows the busy
// cursor; clicks and keys wait in the queue until the workflow returns, so
// none is lost and none starts a second workflow inside the first.
void InstallDownloadIdleHook() {
  static QElapsedTimer lastCall;
  static QTimer* restore = nullptr;
  SetDownloadIdleHook([] {
    if (!restore) {
      restore = new QTimer(qApp);
      restore->setInterval(200);
      QObject::connect(restore, &QTimer::timeout, [] {
        // No wait for a while: the downloads are over.
        if (lastCall.isValid() && lastCall.elapsed() < 200) return;
        restore->stop();
        QGuiApplication::restoreOverrideCursor();
      });
    }
    lastCall.start();
    if (!restore->isActive()) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      restore->start();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  });
}

}  // namespace

void WireProgram() {
  // Msg() looks keys up in the language file; ShowMessage() shows real boxes.
  InstallProgramMessageTranslator();
  InstallMessageBoxPresenter();
  // Long error texts of downloads in their own window (TMemoInfoFrm).
  InstallMemoInfoPresenter();
  // Download time-outs and limits from the settings file.
  ApplyDownloadSettings();
  InstallDownloadIdleHook();
  // "VnImgCvtMsg1" while a PCX or converted image is decoded.
  SetImageWaitIndicator([](bool show) { ShowImageConversionWait(show); });
  WireCadLink();
  // Links read from files (update information) go to the desktop's handler.
  SetWebAddressOpener([](const QString& address) { return OpenDocument(address); });
  // The output folder "the same as the drawing" asks the CAD program.
  SetDrawingFileNameSource([] { return ztGetDrawingFileName(); });
}

// What the service list needs of the window.
TServiceCatalogueContext ServiceCatalogueContextOf(TRastrelFrm& window) {
  TServiceCatalogueContext c;
  c.servicesFolder = window.ServicesFolder;
  c.activeServiceName = window.ActiveServiceName;
  // The chosen service loads at once: title and commands follow it.
  c.setActiveName = [&window](const QString& name) { window.ActiveServiceName = name; };
  c.loadService = [&window](const QString& path) { return window.LoadService(path); };
  c.defaultWmsTemplate = DefaultWmsTemplate;
  c.drawingCrs = window.Context().DrawingCrs;
  return c;
}

RastrelFrmHooks& DefaultRastrelFrmHooks() {
  static RastrelFrmHooks hooks = [] {
    // ensurePlatform, shutdownLink and cadSettings come with the CAD link
    // (WireCadLink); without it they stay empty and the window stays open.
    RastrelFrmHooks h;
    h.manageCoordinateSystems = [](QWidget* owner) { ManageCoordinateSystems(owner); };
    h.browseFolder = [](const QString& title, const QString& initial) {
      return BrowseForFolder(title, initial, true, QApplication::activeWindow());
    };
    h.openHelp = [](const QString& path) { return OpenDocument(path); };
    h.showServiceList = [](TRastrelFrm& window) { ShowServiceList(ServiceCatalogueContextOf(window), &window); };
    const auto acquire = [](void (*workflow)(TWorkflowContext&)) {
      return [workflow](TRastrelFrm& window) {
        TWorkflowContext& context = window.Context();
        context.AskTerms = [&window](const QString& address) {
          return AskToAcceptTerms(address, window.Context().StayOnTop, &window);
        };
        context.ParallelDownloads = ReadParallelDownloads();
        // The fetch pipeline attaches through the CAD link; the raster goes
        // to the attached list whatever the answer, so one the CAD program
        // took with a warning is not attached twice.
        context.AttachRaster = placement::CadRasterAttacher();
        context.RastersRotate = placement::PlatformRotatesRasters;
        workflow(context);
      };
    };
    h.acquireByPoint = acquire(AcquireByPoint);
    h.acquireByRectangle = acquire(AcquireByRectangle);
    h.acquireSingleRaster = acquire(AcquireSingleRaster);
    h.checkForUpdates = [](TRastrelFrm& window) { CheckForUpdates(window.LanguageName()); };
    // Geographic systems take and give degrees from the end of the start-up
    // to the program's end.
    h.started = [] { SetAutoAngles(true); };
    return h;
  }();
  return hooks;
}

}  // namespace rastrel

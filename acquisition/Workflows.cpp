#include "acquisition/Workflows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <optional>

#include "acquisition/FetchRaster.h"
#include "acquisition/RasterPlan.h"
#include "acquisition/RectangleWalk.h"
#include "acquisition/ThrottledCheck.h"
#include "acquisition/TileGrid.h"
#include "acquisition/WalkEstimate.h"
#include "acquisition/WalkMosaic.h"
#include "acquisition/WalkPrefetch.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "base/WalkProgress.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/ZtInput.h"
#include "crs/Catalogue.h"
#include "crs/CrsNames.h"
#include "placement/AttachmentOutput.h"
#include "placement/RasterInventory.h"
#include "platform/AtomicFile.h"
#include "platform/ExchangeFolder.h"
#include "platform/OwnerLock.h"
#include "platform/SpecialFolders.h"
#include "platform/StopSignals.h"
#include "services/ProviderTerms.h"

namespace rastrel {
namespace {

const char kOperationMarker[] = "Zentrio_op.tmp";
const char kBreakMarker[] = "Zentrio_br.tmp";

// The start and end every acquisition shares. The end runs once the link
// was asked for, whichever way the workflow leaves.
class TWorkflowRun {
 public:
  explicit TWorkflowRun(TWorkflowContext& context) : context_(context) {}
  ~TWorkflowRun() {
    if (!connected_) return;
    if (context_.BringMainWindowToFront) context_.BringMainWindowToFront();
    if (context_.RestoreTopmost) context_.RestoreTopmost();
    ztBringCadToFront();
    if (opened_) ztDisconnect();
  }
  TWorkflowRun(const TWorkflowRun&) = delete;
  TWorkflowRun& operator=(const TWorkflowRun&) = delete;

  // False (without a message) when the terms are refused or no output
  // folder is available.
  bool Start() {
    const TermsQuestion refuse = [](const QString&) { return false; };
    if (!ConfirmProviderTerms(context_.ActiveService.LicenseUrl, context_.AskTerms ? context_.AskTerms : refuse))
      return false;
    if (!ResolveOutputFolder(context_)) return false;
    RemoveDownloadLeftovers(context_.LastOutputFolder);
    // Read once a run, not for every raster.
    context_.WritePrj = ReadSettingBool(QStringLiteral("Setup"), QStringLiteral("WritePrj"), false);
    context_.SystemTexts = std::make_shared<TSystemTexts>();
    opened_ = ztConnect();
    connected_ = true;
    // Out of the topmost band, so the CAD window can come to the front.
    if (context_.LeaveTopmost) context_.LeaveTopmost();
    return true;
  }

 private:
  TWorkflowContext& context_;
  bool connected_ = false;
  bool opened_ = false;
};

// With "N&ie podłączaj rastrów jeśli są już podłączone" the list starts
// again from what the drawing holds. Where the CAD program cannot list its
// rasters, the rasters this program attached are all that is known: the
// list stays, so they are not attached a second time.
void RefillAttachedRasters(TWorkflowContext& context) {
  if (!context.NoAttachIfPresent) return;
  std::vector<TRas> fresh;
  if (placement::ListDrawingRasters(fresh) == placement::kNoInventory) return;
  context.AttachedRasters = std::move(fresh);
  context.AttachedIndex.Forget();
}

// Tells the window which system the last pick was recognised in (empty:
// none).
void NoteDrawingCrs(TWorkflowContext& context) {
  if (context.DrawingCrsRecognised) context.DrawingCrsRecognised(context.DrawingCrs);
}

// The picked points and the windows that would have recognised them.
// Where points are typed at the host's own prompt (FreeCAD), the prompt
// says where the program recognises them.
QString PickPrompt(const QString& text) {
  if (!ztPointsTyped()) return text;
  const QStringList windows = EnabledSystemWindows();
  return windows.isEmpty() ? text : text + QStringLiteral(" [") + windows.join(QStringLiteral("; ")) + u']';
}

void ShowUnrecognisedSystem(const QList<QPair<double, double>>& picked) {
  MessageRequest r;
  r.kind = MessageKind::Warning;
  r.text = Msg(QStringLiteral("msg4"), QStringLiteral("Nie rozpoznano układu współrzędnych")) + u'\r' +
           UnrecognisedPickDetails(picked);
  r.caption = QStringLiteral("Info");
  ShowMessage(r);
}

// The picked rectangle as corners (x1, y1) and (x2, y2), x the easting.
struct TCorners {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// Asks for a rectangle and recognises its system; sets DrawingCrs. False
// when the user cancelled or the corners' systems are unknown or differ
// (the user has been told).
bool PickRectangle(TWorkflowContext& context, TCorners* corners) {
  const ZtRect rect =
      ztGetRect(PickPrompt(Msg(QStringLiteral("msg5"), QStringLiteral("Wskaż obszar do ściągnięcia mapy:"))));
  if (rect.status <= 0) return false;
  *corners = TCorners{rect.eastMin, rect.northMin, rect.eastMax, rect.northMax};
  const QString first = RecogniseSystem(corners->Y1, corners->X1);
  const QString second = RecogniseSystem(corners->Y2, corners->X2);
  if (first.isEmpty() || second.isEmpty() || first != second) {
    context.DrawingCrs.clear();
    NoteDrawingCrs(context);
    ShowUnrecognisedSystem({{corners->Y1, corners->X1}, {corners->Y2, corners->X2}});
    return false;
  }
  context.DrawingCrs = first;
  NoteDrawingCrs(context);
  return true;
}

// The markers of a running walk and the break window watching them: the
// break marker of an earlier run is removed first, and both markers (and
// the progress beside them) go when the walk ends.
class TBreakArrangement {
 public:
  // `folder` is the private marker folder.
  // `attribution`: the service's credit line, shown in the break window.
  explicit TBreakArrangement(const QString& folder, const QString& attribution = {})
      : operation_(JoinPath(folder, QLatin1String(kOperationMarker))),
        break_(JoinPath(folder, QLatin1String(kBreakMarker))),
        progress_(WalkProgressFileOf(operation_)),
        attribution_(attribution) {}
  // False, the user told why, when the operation marker cannot be written.
  bool Start() {
    QFile::remove(break_);
    QString why;
    if (!WriteFileAtomic(operation_, ".\r\n", &why)) {
      ShowError(
          Msg(QStringLiteral("MarkerNotWritten"), QStringLiteral("Nie można zapisać pliku znacznika pobierania.")) +
          u'\r' + why);
      return false;
    }
    // Held while the walk runs: the break window and the next start of the
    // program tell a killed run's markers by the lock that went with it.
    owner_.Hold(operation_);
    ztCancelActiveCommand(Msg(QStringLiteral("msg6"), QStringLiteral("Trwa pobieranie rastrów")),
                          Msg(QStringLiteral("Break"), QStringLiteral("Przerwij")), QLatin1String(kOperationMarker),
                          QLatin1String(kBreakMarker), false);
    return true;
  }
  ~TBreakArrangement() { End(); }
  void End() {
    QFile::remove(operation_);
    QFile::remove(break_);
    QFile::remove(progress_);
    owner_.Release();
  }
  TBreakArrangement(const TBreakArrangement&) = delete;
  TBreakArrangement& operator=(const TBreakArrangement&) = delete;

  // The marker is looked for at most every 50 ms, not before every cell; a
  // stop signal to the program ends the walk as "Przerwij" does.
  bool BreakRequested() { return StopSignalled() || breakCheck_(); }
  void Progress(long long done, long long total, const QString& note = {}, const QString& figures = {}) {
    progressWriter_.Write({done, total < 0 ? 0 : total, note, figures, attribution_});
  }

 private:
  QString operation_, break_, progress_, attribution_;
  TWalkProgressWriter progressWriter_{progress_};
  TThrottledCheck breakCheck_{[this] { return QFileInfo::exists(break_); }};
  TOwnerLock owner_;
};

}  // namespace

// In the user's private folder: fixed names in a folder others can write
// would let them stop a walk or plant a marker.
QString OperationMarkerFile() {
  const QString folder = MarkerFolder();
  return folder.isEmpty() ? QString() : JoinPath(folder, QLatin1String(kOperationMarker));
}
QString BreakMarkerFile() {
  const QString folder = MarkerFolder();
  return folder.isEmpty() ? QString() : JoinPath(folder, QLatin1String(kBreakMarker));
}

void RemoveOrphanedWalkMarkers() {
  const QString operation = OperationMarkerFile();
  if (operation.isEmpty() || MarkerOwnerOf(operation) != MarkerOwner::Gone) return;
  QFile::remove(operation);
  QFile::remove(BreakMarkerFile());
  QFile::remove(WalkProgressFileOf(operation));
}

bool ConfirmRectangleWalk(const TWorkflowContext& context, long long cells) {
  const QString refusal = MaxTilesRefusal(context.ActiveService, cells);
  if (!refusal.isEmpty()) {
    ShowMessage({MessageKind::Warning, refusal});
    return false;
  }
  if (!WalkNeedsConfirmation(cells, ReadAskAboveTiles())) return true;
  const TWalkEstimate estimate = EstimateWalk(
      context.ActiveService, cells, WalkConnections(context.ActiveService, std::max(1, context.ParallelDownloads)));
  MessageRequest ask;
  ask.kind = MessageKind::Question;
  ask.text = WalkQuestion(estimate);
  ask.buttons = MessageButtons::YesNo;
  return ShowMessage(ask) == MessageAnswer::Yes;
}

void AcquireByPoint(TWorkflowContext& context) {
  TWorkflowRun run(context);
  if (!run.Start()) return;
  RefillAttachedRasters(context);
  for (;;) {
    const ZtPoint p =
        ztGetPoint(PickPrompt(Msg(QStringLiteral("msg3"), QStringLiteral("Wskaż punkt do ściągnięcia mapy:"))));
    if (p.status <= 0) break;
    context.DrawingCrs = RecogniseSystem(p.north, p.east);
    NoteDrawingCrs(context);
    if (context.DrawingCrs.isEmpty()) {
      ShowUnrecognisedSystem({{p.north, p.east}});
      break;
    }
    // A failed fetch has been reported; the user may click the next point.
    TTileIndex cell;
    if (!PointToTile(context.ActiveService, context.DrawingCrs, p.east, p.north, &cell)) continue;
    if (!CellServed(context.ActiveService, cell)) {
      ShowMessage(
          {MessageKind::Warning, Msg(QStringLiteral("WmtsMsg18"),
                                     QStringLiteral("W tym miejscu serwis nie ma kafli (poza macierzą kafli)."))});
      continue;
    }
    FetchTile(context, cell.Column, cell.Row);
  }
}

void AcquireByRectangle(TWorkflowContext& context) {
  // Without the private folder the break window and the walk could not
  // meet safely: the walk does not start.
  QString why;
  const QString markers = MarkerFolder(&why);
  if (markers.isEmpty()) {
    ShowError(Msg(QStringLiteral("NoPrivateFolder"),
                  QStringLiteral("Nie można rozpocząć pobierania: brak prywatnego folderu na pliki znaczników.")) +
              u'\r' + why);
    return;
  }
  TWorkflowRun run(context);
  if (!run.Start()) return;
  RefillAttachedRasters(context);
  TCorners corners;
  if (!PickRectangle(context, &corners)) return;
  const TSamplingGrid grid = SamplingGrid(context.ActiveService, corners.X1, corners.Y1, corners.X2, corners.Y2);
  // Counted before the walk where that is quick; the break window shows
  // the count once the walk has begun.
  const long long total = CountWalkCells(context.ActiveService, context.DrawingCrs, grid, 200000);
  // A count not known beforehand (-1) neither asks nor refuses.
  if (total >= 0 && !ConfirmRectangleWalk(context, total)) return;

  TBreakArrangement breakFiles(markers, context.ActiveService.Attribution);
  if (!breakFiles.Start()) return;
  breakFiles.Progress(0, total);
  placement::BatchInsertion batch;
  std::optional<TWalkMosaic> mosaic;
  if (context.JoinRasters) mosaic.emplace(context);
  std::unique_ptr<TWalkPrefetch> prefetch;
  TWalkMeter meter(total);
  QElapsedTimer clock;
  clock.start();
  bool waitShown = false;
  // "Przerwij" is looked for while downloads are waited for, too: the
  // transfers in flight end at once. A wait for a server that asked us to
  // come back later shows in the break window.
  const auto whileWaiting = [&] {
    const bool waiting = prefetch && prefetch->WaitingForServer();
    if (waiting != waitShown) {
      waitShown = waiting;
      breakFiles.Progress(
          meter.Done(), total,
          waiting ? Msg(QStringLiteral("DownloadWaiting"), QStringLiteral("Czekam na serwer...")) : QString(),
          meter.FiguresText());
    }
    return breakFiles.BreakRequested();
  };
  if (context.ParallelDownloads > 0)
    prefetch = std::make_unique<TWalkPrefetch>(context, grid, context.ParallelDownloads, 0, whileWaiting);

  TWalkCallbacks callbacks;
  callbacks.BreakRequested = [&] { return breakFiles.BreakRequested(); };
  callbacks.FetchCell = [&](const TTileIndex& cell) {
    qint64 bytes = 0;
    const bool ok = prefetch ? prefetch->FetchCell(cell) : FetchTile(context, cell.Column, cell.Row, &bytes);
    if (prefetch) bytes = prefetch->LastBytes();
    if (ok) {
      meter.CellDone(bytes, clock.elapsed());
      breakFiles.Progress(meter.Done(), total, {}, meter.FiguresText());
    }
    // A CAD program that left, or whose name another took, ends the walk.
    return ok && !ztLinkLost();
  };
  callbacks.Refresh = [&] { batch.Refresh(); };
  const WalkEnd end = WalkRectangle(context.ActiveService, context.DrawingCrs, grid, callbacks);
  // The downloads ahead end first (what came for cells not reached is
  // thrown away); then the markers go (the break window closes) and the CAD
  // program redraws.
  prefetch.reset();
  breakFiles.End();
  // The mosaic of a walk that came to its end goes into the drawing in
  // place of the tiles.
  if (mosaic && end == WalkEnd::Completed) {
    QString why;
    if (!mosaic->Finish(&why))
      ShowError(Msg(QStringLiteral("MosaicFailed"), QStringLiteral("Nie można scalić rastrów w jeden plik:#13%s"))
                    .replace(QStringLiteral("%s"), why));
  }
  mosaic.reset();
  batch.End();
  // Broken off or failed (that failure has been shown): how far it came and
  // how to go on. A program told to stop by a signal asks nobody anything.
  if ((end == WalkEnd::Broken || end == WalkEnd::FetchFailed) && !StopSignalled())
    ShowInfo(WalkStoppedText(meter.Done(), total, context.NoDownloadIfExist));
}

void AcquireSingleRaster(TWorkflowContext& context) {
  TWorkflowRun run(context);
  if (!run.Start()) return;
  // The list of attached rasters is used as it stands.
  TCorners corners;
  if (!PickRectangle(context, &corners)) return;
  TRasterRequest request;
  if (!SingleRasterRequest(context.ActiveService, context.DrawingCrs, corners.X1, corners.Y1, corners.X2, corners.Y2,
                           &request))
    return;
  FetchRaster(context, 0, 0, false, request.MinX, request.MinY, request.W, request.H);
}

}  // namespace rastrel

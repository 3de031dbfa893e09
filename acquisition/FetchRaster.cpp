#include "acquisition/FetchRaster.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "acquisition/ReplyCheck.h"
#include "acquisition/WindowOutputs.h"
#include "base/DownloadSettings.h"
#include "base/Log.h"
#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "placement/AttachmentOutput.h"
#include "platform/AtomicFile.h"
#include "raster/RasterAttach.h"
#include "raster/WorldFile.h"

namespace rastrel {
namespace {

LongTextPresenter& LongPresenter() {
  static LongTextPresenter presenter;
  return presenter;
}

}  // namespace

int RemoveDownloadLeftovers(const QString& folder, int minAgeSeconds) {
  // Only names this program makes (IsTemporaryName): the raster's reply
  // ".<name>.<8 hex>.download", the partial file of its transfer (its name
  // the download's) ".<name>.<8 hex>.part", and the temporary of an atomic
  // write or a north-up copy ".<name>.<8 hex>.tmp".
  const int removed = RemoveLeftoverTemporaries(folder, minAgeSeconds);
  if (removed) WriteLog(QStringLiteral("removed %1 leftover temporary files in %2").arg(removed).arg(folder));
  return removed;
}

TFetchOutcome CompleteDownload(const DownloadResult& got, const QString& tempFile, const QString& target) {
  TFetchOutcome outcome;
  if (!got.ok) {
    outcome.Reason = got.error;
    outcome.Cancelled = got.failure == DownloadFailure::Cancelled;
    outcome.UserReason = DownloadFailureReason(got);
    // Users know the raster's name, not that of its temporary.
    if (!tempFile.isEmpty()) outcome.UserReason.replace(tempFile, target);
    QFile::remove(tempFile);
    return outcome;
  }
  if (got.notModified) {
    // The server says the file we have is its current one.
    QFile::remove(tempFile);
    outcome.Status = QFileInfo(target).isFile() ? FetchStatus::Fetched : FetchStatus::Failed;
    if (!outcome.ok()) outcome.Reason = QStringLiteral("HTTP 304 without a file");
    return outcome;
  }
  const TReplyCheck check = CheckReplyFile(tempFile);
  if (!check.Ok) {
    outcome.ErrorText = check.ErrorText;
    outcome.Reason = got.httpStatus ? QStringLiteral("HTTP %1 %2").arg(got.httpStatus).arg(got.contentType).trimmed()
                                    : QString();
    if (!check.Reason.isEmpty()) outcome.Reason += QStringLiteral(": ") + check.Reason;
    QFile::remove(tempFile);
    return outcome;
  }
  // rename(2) puts the new file in place in one step: a reader sees the old
  // file or the new one, never a part. A link planted at the name is
  // refused, never written through.
  QString why;
  if (!RenameOverFile(tempFile, target, &why)) {
    outcome.Reason = QStringLiteral("cannot write %1").arg(why);
    outcome.ErrorText = u'\r' + why;
    QFile::remove(tempFile);
    return outcome;
  }
  outcome.Status = FetchStatus::Fetched;
  return outcome;
}

bool ReusableFile(const TPlannedRaster& plan) {
  if (!QFileInfo(plan.FileName).isFile()) return false;
  // Without a world file nothing tells that the file shows another box.
  const QString world = WorldFileName(plan.FileName);
  if (world.isEmpty() || !QFileInfo(world).isFile()) return true;
  const TRas wanted = FetchedRasterRecord(plan);
  TRas there = wanted;
  if (ReadWorldFile(there) != 1) return true;
  if (wanted.PixelWidth < 1 || wanted.PixelHeight < 1 || there.PixelWidth != wanted.PixelWidth ||
      there.PixelHeight != wanted.PixelHeight)
    return false;
  // Within half a pixel at the corner, along both sides and at the far end.
  const double pixel = std::min(wanted.Width / wanted.PixelWidth, wanted.Height / wanted.PixelHeight);
  const double turn =
      std::fabs(std::remainder(wanted.Rotation - there.Rotation, 2 * M_PI)) * std::max(wanted.Width, wanted.Height);
  return std::fabs(wanted.X - there.X) <= pixel / 2 && std::fabs(wanted.Y - there.Y) <= pixel / 2 &&
         std::fabs(wanted.Width - there.Width) <= pixel / 2 && std::fabs(wanted.Height - there.Height) <= pixel / 2 &&
         turn <= pixel / 2;
}

TFetchOutcome DownloadPlannedRaster(const TPlannedRaster& plan, bool reuse) {
  if (reuse && ReusableFile(plan)) {
    TFetchOutcome outcome;
    outcome.Status = FetchStatus::Reused;
    return outcome;
  }
  const QString temp = DownloadTempName(plan.FileName);
  return CompletePlannedDownload(DownloadToFile(plan.EncodedUrl, temp, PlannedDownloadOptions(plan)), temp, plan);
}

DownloadOptions PlannedDownloadOptions(const TPlannedRaster& plan) {
  DownloadOptions options = DefaultDownloadOptions();
  options.kind = DownloadKind::Image;
  options.conditionalFor = plan.FileName;
  return options;
}

TFetchOutcome CompletePlannedDownload(const DownloadResult& got, const QString& tempFile, const TPlannedRaster& plan) {
  const TFetchOutcome outcome = CompleteDownload(got, tempFile, plan.FileName);
  if (!outcome.ok() && !outcome.Cancelled)
    WriteLog(
        QStringLiteral("download failed: %1 %2 (%3 attempts)").arg(plan.EncodedUrl, outcome.Reason).arg(got.attempts));
  if (outcome.Status == FetchStatus::Fetched && !got.notModified)
    RememberValidators(plan.FileName, plan.EncodedUrl, got);
  return outcome;
}

namespace {
// The text after "msg2": the server's document, or why the transfer failed.
QString DetailOf(const TFetchOutcome& outcome) {
  if (!outcome.ErrorText.isEmpty() || outcome.UserReason.isEmpty()) return outcome.ErrorText;
  return u'\r' + outcome.UserReason;
}
}  // namespace

QString FetchFailureText(const TFetchOutcome& outcome) {
  return Msg(QStringLiteral("msg2"), QStringLiteral("Błąd podczas ściągania pliku.")) + DetailOf(outcome);
}

LongTextPresenter SetLongTextPresenter(LongTextPresenter presenter) {
  return std::exchange(LongPresenter(), std::move(presenter));
}

void ShowFetchFailure(const TFetchOutcome& outcome) {
  const QString message = Msg(QStringLiteral("msg2"), QStringLiteral("Błąd podczas ściągania pliku."));
  const QString detail = DetailOf(outcome);
  // The long-text window is for a server's documents; a reason is one line.
  if (outcome.ErrorText.size() < 70 || !LongPresenter()) {
    ShowMessage({MessageKind::Error, message + detail});
    return;
  }
  LongPresenter()(message, detail);
}

bool IsRasterAttached(const std::vector<TRas>& attached, const QString& fileName) {
  const QString name = AsciiUpper(QFileInfo(fileName).fileName());
  for (const TRas& r : attached)
    if (AsciiUpper(QFileInfo(r.FileName).fileName()) == name) return true;
  return false;
}

bool PlaceFetchedRaster(const TPlannedRaster& plan, const TFetchOptions& options, std::vector<TRas>& attached,
                        TAttachedIndex* index) {
  if (!QFileInfo(plan.FileName).isFile()) return false;
  // The outputs take the pixels the file holds.
  const TOutputRaster raster = OutputRasterOf(plan, FetchedRasterRecord(plan));
  const auto listed = [&](const QString& name) {
    return index ? index->Contains(attached, name) : IsRasterAttached(attached, name);
  };
  std::function<bool(const QString&)> skip;
  if (options.SkipAttached) skip = listed;
  placement::AttachmentOutput attach(options.Attach, attached, skip);
  NorthUpOutput northUp(plan, {options.NorthUp, options.RastersRotate, options.WritePrj, skip, options.SystemTexts},
                        attach);
  GeoreferenceOutput georeference(plan.DrawingCrs, plan.Attribution, options.WritePrj, options.SystemTexts);
  // The window's list: as rastrel-cli fetch does, every output in turn.
  std::vector<IRasterOutput*> outputs;
  if (options.WriteWorldFile) outputs.push_back(&georeference);
  // A joined walk's output keeps what went wrong and says so when the walk
  // ends; its rasters are not attached one by one.
  outputs.push_back(options.Joined ? options.Joined : static_cast<IRasterOutput*>(&northUp));
  for (IRasterOutput* output : outputs) {
    QString ignored;
    if (!output->Accept(raster, &ignored)) break;
  }
  return !options.Joined && attach.Took();
}

bool FetchPlannedRequest(const TMapService& service, const QString& drawingCrs, const QString& folder,
                         const TRasterRequest& request, const TFetchOptions& options, std::vector<TRas>& attached,
                         TFetchOutcome* outcome, TAttachedIndex* index) {
  TPlannedRaster plan;
  QString error;
  if (!PlanRaster(service, drawingCrs, folder, request, &plan, &error)) {
    // A name template that leaves the folder or a placement that cannot be
    // computed would otherwise fail silently at every click.
    if (!error.isEmpty()) ShowError(error);
    if (outcome) {
      *outcome = TFetchOutcome{};
      outcome->Reason = error;
    }
    return false;
  }
  const TFetchOutcome got = DownloadPlannedRaster(plan, options.ReuseExisting);
  if (outcome) *outcome = got;
  return FinishFetch(plan, got, options, attached, index);
}

bool FinishFetch(const TPlannedRaster& plan, const TFetchOutcome& outcome, const TFetchOptions& options,
                 std::vector<TRas>& attached, TAttachedIndex* index) {
  if (!outcome.ok()) {
    if (!outcome.Cancelled) ShowFetchFailure(outcome);
    return false;
  }
  PlaceFetchedRaster(plan, options, attached, index);
  return true;
}

TFetchOptions FetchOptionsOf(const TWorkflowContext& context) {
  TFetchOptions o;
  o.ReuseExisting = context.NoDownloadIfExist;
  o.WriteWorldFile = context.SaveWorldFile;
  o.SkipAttached = context.NoAttachIfPresent;
  o.NorthUp = context.NorthUpRasters;
  o.WritePrj = context.WritePrj;
  o.SystemTexts = context.SystemTexts.get();
  o.Attach = context.AttachRaster;
  o.RastersRotate = context.RastersRotate;
  o.Joined = context.JoinedOutput;
  return o;
}

bool FetchRaster(TWorkflowContext& context, int column, int row, bool tileMode, double minX, double minY, double w,
                 double h) {
  TRasterRequest request;
  request.Column = column;
  request.Row = row;
  request.TileMode = tileMode;
  request.MinX = minX;
  request.MinY = minY;
  request.W = w;
  request.H = h;
  return FetchPlannedRequest(context.ActiveService, context.DrawingCrs, context.LastOutputFolder, request,
                             FetchOptionsOf(context), context.AttachedRasters, nullptr, &context.AttachedIndex);
}

bool FetchTile(TWorkflowContext& context, int column, int row, qint64* bytes) {
  TRasterRequest cell = TileBounds(context.ActiveService, column, row);
  cell.Column = column;
  cell.Row = row;
  cell.TileMode = true;
  TFetchOutcome outcome;
  const bool ok = FetchPlannedRequest(context.ActiveService, context.DrawingCrs, context.LastOutputFolder, cell,
                                      FetchOptionsOf(context), context.AttachedRasters, &outcome);
  if (bytes) *bytes = ok ? outcome.Bytes : 0;
  return ok;
}

}  // namespace rastrel

#include "acquisition/FetchRaster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>

#include "acquisition/ReplyCheck.h"
#include "base/Log.h"
#include "base/Messages.h"
#include "raster/RasterAttach.h"
#include "raster/WorldFile.h"

namespace rastrel {
namespace {

LongTextPresenter& LongPresenter() {
  static LongTextPresenter presenter;
  return presenter;
}

// ASCII upper-casing only, as file names are compared.
QString AsciiUpper(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c.unicode() >= 'a' && c.unicode() <= 'z') c = QChar(c.unicode() - 'a' + 'A');
  return out;
}

}  // namespace

QString DownloadTempName(const QString& target) {
  const QFileInfo info(target);
  // Hidden, and with an extension no image reader or world file takes.
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
         QStringLiteral(".%1.download").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

TFetchOutcome CompleteDownload(const DownloadResult& got, const QString& tempFile, const QString& target) {
  TFetchOutcome outcome;
  if (!got.ok) {
    outcome.Reason = got.error;
    QFile::remove(tempFile);
    return outcome;
  }
  const TReplyCheck check = CheckReplyFile(tempFile);
  if (!check.Ok) {
    outcome.ErrorText = check.ErrorText;
    outcome.Reason = got.httpStatus ? QStringLiteral("HTTP %1 %2").arg(got.httpStatus).arg(got.contentType).trimmed()
                                    : QString();
    QFile::remove(tempFile);
    return outcome;
  }
  // rename(2) puts the new file in place in one step: a reader sees the old
  // file or the new one, never a part.
  if (std::rename(QFile::encodeName(tempFile).constData(), QFile::encodeName(target).constData()) != 0) {
    outcome.Reason = QStringLiteral("cannot write %1").arg(target);
    outcome.ErrorText = u'\r' + target;
    QFile::remove(tempFile);
    return outcome;
  }
  outcome.Status = FetchStatus::Fetched;
  return outcome;
}

TFetchOutcome DownloadPlannedRaster(const TPlannedRaster& plan, bool reuse) {
  if (reuse && QFileInfo(plan.FileName).isFile()) {
    TFetchOutcome outcome;
    outcome.Status = FetchStatus::Reused;
    return outcome;
  }
  const QString temp = DownloadTempName(plan.FileName);
  return CompletePlannedDownload(DownloadToFile(plan.EncodedUrl, temp), temp, plan);
}

TFetchOutcome CompletePlannedDownload(const DownloadResult& got, const QString& tempFile, const TPlannedRaster& plan) {
  const TFetchOutcome outcome = CompleteDownload(got, tempFile, plan.FileName);
  if (!outcome.ok())
    WriteLog(QStringLiteral("download failed: %1 %2").arg(plan.EncodedUrl, outcome.Reason));
  return outcome;
}

QString FetchFailureText(const TFetchOutcome& outcome) {
  return Msg(QStringLiteral("msg2"), QStringLiteral("Błąd podczas ściągania pliku.")) + outcome.ErrorText;
}

LongTextPresenter SetLongTextPresenter(LongTextPresenter presenter) {
  return std::exchange(LongPresenter(), std::move(presenter));
}

void ShowFetchFailure(const TFetchOutcome& outcome) {
  const QString message = Msg(QStringLiteral("msg2"), QStringLiteral("Błąd podczas ściągania pliku."));
  if (outcome.ErrorText.size() < 70 || !LongPresenter()) {
    ShowMessage({MessageKind::Info, message + outcome.ErrorText});
    return;
  }
  LongPresenter()(message, outcome.ErrorText);
}

bool IsRasterAttached(const std::vector<TRas>& attached, const QString& fileName) {
  const QString name = AsciiUpper(QFileInfo(fileName).fileName());
  for (const TRas& r : attached)
    if (AsciiUpper(QFileInfo(r.FileName).fileName()) == name) return true;
  return false;
}

bool PlaceFetchedRaster(const TPlannedRaster& plan, const TFetchOptions& options, std::vector<TRas>& attached) {
  if (!QFileInfo(plan.FileName).isFile()) return false;
  TRas record = RasterRecordOf(plan);
  if (options.WriteWorldFile) WriteWorldFile(record);
  if (options.SkipAttached && IsRasterAttached(attached, plan.FileName)) return false;
  // Listed whatever the attachment answered: a raster that went into the
  // drawing with a warning is there all the same.
  const bool took = AttachRasterToDrawing(record);
  attached.push_back(std::move(record));
  return took;
}

bool FetchPlannedRequest(const TMapService& service, const QString& drawingCrs, const QString& folder,
                         const TRasterRequest& request, const TFetchOptions& options, std::vector<TRas>& attached,
                         TFetchOutcome* outcome) {
  TPlannedRaster plan;
  QString error;
  if (!PlanRaster(service, drawingCrs, folder, request, &plan, &error)) {
    // A name template that leaves the folder or a placement that cannot be
    // computed would otherwise fail silently at every click.
    if (!error.isEmpty()) ShowError(error);
    if (outcome) *outcome = TFetchOutcome{FetchStatus::Failed, {}, error};
    return false;
  }
  const TFetchOutcome got = DownloadPlannedRaster(plan, options.ReuseExisting);
  if (outcome) *outcome = got;
  return FinishFetch(plan, got, options, attached);
}

bool FinishFetch(const TPlannedRaster& plan, const TFetchOutcome& outcome, const TFetchOptions& options,
                 std::vector<TRas>& attached) {
  if (!outcome.ok()) {
    ShowFetchFailure(outcome);
    return false;
  }
  PlaceFetchedRaster(plan, options, attached);
  return true;
}

TFetchOptions FetchOptionsOf(const TWorkflowContext& context) {
  TFetchOptions o;
  o.ReuseExisting = context.NoDownloadIfExist;
  o.WriteWorldFile = context.SaveWorldFile;
  o.SkipAttached = context.NoAttachIfPresent;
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
                             FetchOptionsOf(context), context.AttachedRasters);
}

bool FetchTile(TWorkflowContext& context, int column, int row) {
  const TRasterRequest cell = TileBounds(context.ActiveService, column, row);
  return FetchRaster(context, column, row, true, cell.MinX, cell.MinY, cell.W, cell.H);
}

}  // namespace rastrel

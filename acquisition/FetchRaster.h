#pragma once
// The fetch pipeline: one planned raster becomes a checked image file in
// the output folder with its world file and, unless it is there already, a
// raster attached to the drawing. Nothing here needs a window: failures are
// shown through the message presenter (base/Messages.h).
//
// A download goes into a temporary file beside the target; only a reply
// that is a whole image replaces the target, in one rename. An error reply
// leaves a file downloaded earlier as it was.
#include <QString>
#include <functional>
#include <vector>

#include "acquisition/RasterPlan.h"
#include "acquisition/TileFileName.h"
#include "acquisition/WorkflowContext.h"
#include "platform/UrlDownload.h"
#include "raster/RasterAttach.h"
#include "raster/RasterRecord.h"

namespace rastrel {

// The main window's options the pipeline follows.
struct TFetchOptions {
  bool ReuseExisting = false;    // "&Nie pobieraj rastrów jeśli są już pobrane"
  bool WriteWorldFile = false;   // "Zapisuj georeferencje &WordFile"
  bool SkipAttached = false;     // "N&ie podłączaj rastrów jeśli są już podłączone"
  bool NorthUp = false;          // warp turned rasters north-up for every CAD program
  bool WritePrj = false;         // "[Setup] WritePrj=1": an ESRI ".prj" beside the ".aux.xml"
  // The systems' texts as the run looked them up; empty: each raster asks.
  TSystemTexts* SystemTexts = nullptr;
  RasterAttacher Attach;         // the CAD side; empty: nothing is attached
  RotationSupport RastersRotate;  // whether it turns images; empty: it does
  // A walk that joins its rasters: each goes to this output, in the
  // service's system, instead of to the CAD side, and is not listed.
  IRasterOutput* Joined = nullptr;
};

enum class FetchStatus { Fetched, Reused, Failed };

struct TFetchOutcome {
  FetchStatus Status = FetchStatus::Failed;
  // The server's error document, each line after a carriage return, or our
  // reason for refusing the reply; empty when the transfer itself failed.
  QString ErrorText;
  // Why the transfer failed ("HTTP 404", a time-out, ...), for the log and
  // the command line.
  QString Reason;
  // Why the transfer failed in words users read ("serwer odmówił
  // połączenia"); shown on the line after "msg2" when there is no server
  // document.
  QString UserReason;
  // The transfer was stopped ("Przerwij"): a failure nobody is told about.
  bool Cancelled = false;
  // The size of the file a download put in place (0 when reused).
  qint64 Bytes = 0;
  bool ok() const { return Status != FetchStatus::Failed; }
};

// Removes what a killed run left in `folder`: this program's own download
// and write temporaries (by their exact naming pattern) not changed for
// `minAgeSeconds`. Returns how many were removed.
int RemoveDownloadLeftovers(const QString& folder, int minAgeSeconds = 300);

// After the transfer into `tempFile`: checks the reply and, when it is an
// image, renames it over `target`. The temporary file is gone afterwards.
// A 304 reply keeps `target` as it is.
TFetchOutcome CompleteDownload(const DownloadResult& got, const QString& tempFile, const QString& target);

// The options of a planned raster's download: the defaults, asked
// conditionally when its file exists (a 304 keeps the file).
DownloadOptions PlannedDownloadOptions(const TPlannedRaster& plan);

// CompleteDownload for a planned raster; a failure goes to the log, the
// validators of a reply that replaced the file are kept for the next time.
TFetchOutcome CompletePlannedDownload(const DownloadResult& got, const QString& tempFile, const TPlannedRaster& plan);

// Whether the file at the plan's name may be reused: it exists and no world
// file beside it places it elsewhere (another box, another size) than the
// plan does. A file whose box differs is fetched again.
bool ReusableFile(const TPlannedRaster& plan);

// Reuse (when allowed and ReusableFile, without any network access) or
// download, check and replace.
TFetchOutcome DownloadPlannedRaster(const TPlannedRaster& plan, bool reuse);

// "msg2" followed by the outcome's error text, or by its reason on a line
// of its own.
QString FetchFailureText(const TFetchOutcome& outcome);

// Shows "msg2" with the error text: a message box for short texts, the
// long-text window (below) from 70 characters of text on.
void ShowFetchFailure(const TFetchOutcome& outcome);

// The window for long error texts (TMemoInfoFrm): message and text. Without
// one installed the text goes to an ordinary message. Returns the previous.
using LongTextPresenter = std::function<void(const QString& message, const QString& text)>;
LongTextPresenter SetLongTextPresenter(LongTextPresenter presenter);

// True when a record of `attached` names the same file (the name without
// its folder, compared after ASCII upper-casing).
bool IsRasterAttached(const std::vector<TRas>& attached, const QString& fileName);

// For a raster whose file exists: hands it to the window's list of outputs
// (WindowOutputs.h, placement/AttachmentOutput.h): the world file when
// chosen, then the attachment unless the same file is attached already. The record goes to
// `attached` whatever the attachment answered. True when it was attached.
// The record's pixel counts are the file's own. A raster the change of
// system turns is warped north-up beside its original (NorthUp.h) and that
// is attached, when the CAD program cannot turn images or the options ask.
// `index`, when given, is kept beside `attached` for the look-up.
bool PlaceFetchedRaster(const TPlannedRaster& plan, const TFetchOptions& options, std::vector<TRas>& attached,
                        TAttachedIndex* index = nullptr);

// After the download: "msg2" when it failed, else the raster placed as
// PlaceFetchedRaster does. True unless the download failed.
bool FinishFetch(const TPlannedRaster& plan, const TFetchOutcome& outcome, const TFetchOptions& options,
                 std::vector<TRas>& attached, TAttachedIndex* index = nullptr);

// The whole pipeline for one request: plan, reuse or download, report a
// failure, world file, attachment. False when the download failed (the
// user has been told) or the raster could not be planned.
bool FetchPlannedRequest(const TMapService& service, const QString& drawingCrs, const QString& folder,
                         const TRasterRequest& request, const TFetchOptions& options, std::vector<TRas>& attached,
                         TFetchOutcome* outcome = nullptr, TAttachedIndex* index = nullptr);

// The options of a context.
TFetchOptions FetchOptionsOf(const TWorkflowContext& context);

// One raster request of the workflows: in tile mode the rectangle is the
// cell's. Uses the context's service, drawing system, output folder
// (LastOutputFolder, fixed at the workflow's start), options and
// AttachedRasters. True when the raster was fetched or reused; false when
// the download failed (the user has been told) or an error occurred.
bool FetchRaster(TWorkflowContext& context, int column, int row, bool tileMode, double minX, double minY, double w,
                 double h);
// FetchRaster for a grid cell; `bytes`, when given, receives the size of
// the file it downloaded (0 when reused or failed).
bool FetchTile(TWorkflowContext& context, int column, int row, qint64* bytes = nullptr);

}  // namespace rastrel

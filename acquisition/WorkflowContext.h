#pragma once
// What the main window owns and the acquisition workflows and the fetch
// pipeline work with, as a plain record: the window holds one, keeps the
// option fields equal to its menu check marks, and hands it to the
// workflows, so that they never include the window and tests drive them
// with a context of their own.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "acquisition/AttachedIndex.h"
#include "acquisition/OutputFolder.h"
#include "acquisition/SystemFiles.h"
#include "base/RasterOutput.h"
#include "raster/RasterAttach.h"
#include "raster/RasterRecord.h"
#include "services/ServiceDefinition.h"

namespace rastrel {

struct TWorkflowContext {
  // The active map service with its derived ServiceCrs, set by LoadService.
  TMapService ActiveService;
  // Catalogue name of the drawing's system, set by every recognition and
  // kept after the workflow ends.
  QString DrawingCrs;
  // Where rasters were last saved; the folder of the running acquisition
  // once ResolveOutputFolder succeeded, and the browser's initial folder.
  QString LastOutputFolder;
  // Rasters known to be attached to the drawing; the list owns its records.
  std::vector<TRas> AttachedRasters;
  // Their file names, for the look-up of a raster already attached.
  TAttachedIndex AttachedIndex;

  // Options, as the menu's check marks stand.
  OutputFolderChoice OutputFolder;   // the three modes of "&Folder docelowy"
  bool NoDownloadIfExist = true;     // "&Nie pobieraj rastrów jeśli są już pobrane"
  bool NoAttachIfPresent = true;     // "N&ie podłączaj rastrów jeśli są już podłączone"
  bool SaveWorldFile = false;        // "Zapisuj georeferencje &WordFile"
  bool WritePrj = false;             // "[Setup] WritePrj=1", read at the start of each run
  // The texts of the systems written beside the rasters, looked up once per
  // run (a run starts with a fresh one).
  std::shared_ptr<TSystemTexts> SystemTexts;
  bool StayOnTop = false;            // "&Zawsze na wierzchu"; dialogs of a run take the same state
  // Rasters warped north-up into the drawing's system and attached unturned,
  // also where the CAD program could turn them ("Rastry &północą do góry").
  bool NorthUpRasters = false;
  // A rectangle walk joins its rasters into one mosaic and attaches that
  // ("Scal &rastry w jeden plik").
  bool JoinRasters = false;
  // Set by such a walk while it runs (TWalkMosaic): where its rasters go.
  IRasterOutput* JoinedOutput = nullptr;

  // The CAD side rasters are attached to (placement's CadRasterAttacher);
  // empty: nothing is attached. Whether it turns images; empty: it does.
  RasterAttacher AttachRaster;
  RotationSupport RastersRotate;

  // Downloads running ahead of a rectangle walk, at most this many at a
  // time; 0 walks one cell at a time. Read before every workflow from
  // "Download" / "Parallel" (ReadParallelDownloads, base/DownloadSettings.h).
  int ParallelDownloads = 4;

  // Asks the user to accept the provider's terms at an address (the
  // acceptance dialog). Empty: terms not accepted before are refused.
  std::function<bool(const QString& address)> AskTerms;
  // The folder browser of ResolveOutputFolder.
  OutputFolderBrowser BrowseFolder;
  // The main window and the topmost band: a workflow leaves the band when it
  // starts, so the CAD window can come to the front, and at its end brings
  // the window forward and restores the band from StayOnTop. Empty: nothing.
  std::function<void()> LeaveTopmost;
  std::function<void()> RestoreTopmost;
  std::function<void()> BringMainWindowToFront;
  // Told the drawing's system after every pick (empty: not recognised), so
  // the window can show it.
  std::function<void(const QString& system)> DrawingCrsRecognised;
};

// ResolveOutputFolder with the context's choice, browser and last folder.
inline bool ResolveOutputFolder(TWorkflowContext& context, QString* folder = nullptr) {
  return ResolveOutputFolder(context.OutputFolder, context.BrowseFolder, &context.LastOutputFolder, folder);
}

}  // namespace rastrel

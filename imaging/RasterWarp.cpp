#include "imaging/RasterWarp.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdalwarper.h>

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AtomicFile.h"

namespace rastrel {
namespace {

void RegisterOnce() {
  static std::once_flag once;
  // Concurrent first calls wait here until the drivers are registered; later calls pass straight
  // through.
  std::call_once(once, [] {
    // GDAL writes no ".aux.xml" of its own: ours (the system) are written
    // atomically beside the world file, which is the georeference.
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    GDALAllRegister();
  });
}

// The transformer GDAL's warper calls: destination pixels <-> source pixels
// through the caller's carriers. The header lets GDAL look at the argument
// without taking it for one of its own transformers.
struct Carrier {
  // Must stay the first member, because GDAL looks for the header at the very address of the
  // argument.
  GDALTransformerInfo info;
  // Borrowed, like the mapping: both belong to the caller of WarpToNorthUp and are needed only
  // while the warp runs.
  const TNorthUpGrid* grid;
  const TWarpMapping* mapping;
};

int CarryPoints(void* arg, int dstToSrc, int count, double* x, double* y, double*, int* ok) {
  const Carrier& c = *static_cast<Carrier*>(arg);
  const TNorthUpGrid& g = *c.grid;
  // The mapping only clears flags, so each point has to start as good.
  for (int i = 0; i < count; ++i) ok[i] = 1;
  if (dstToSrc) {
    for (int i = 0; i < count; ++i) {
      // Rows count down from the top edge, hence the minus for y: with MinX 100, MaxY 200 and
      // Pixel 0.5, the pixel position (3, 4) becomes (101.5, 198).
      x[i] = g.MinX + x[i] * g.Pixel;
      y[i] = g.MaxY - y[i] * g.Pixel;
    }
    c.mapping->ToSource(count, x, y, ok);
  } else {
    c.mapping->FromSource(count, x, y, ok);
    for (int i = 0; i < count; ++i) {
      // The inverse of the step above. Dividing is possible because WarpToNorthUp refuses a Pixel
      // that is not positive.
      x[i] = (x[i] - g.MinX) / g.Pixel;
      y[i] = (g.MaxY - y[i]) / g.Pixel;
    }
  }
  // The call as a whole succeeds; points that could not be carried are told through ok alone.
  return TRUE;
}

struct DatasetCloser {
  void operator()(void* ds) const {
    if (ds) GDALClose(ds);
  }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

QString LastGdalError(const char* what) {
  const char* msg = CPLGetLastErrorMsg();
  return QString::fromUtf8(what) + (msg && *msg ? QStringLiteral(": ") + QString::fromUtf8(msg) : QString());
}

const char* DriverFor(const QString& target, bool* alpha) {
  const QString ext = QFileInfo(target).suffix().toLower();
  *alpha = true;
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
    *alpha = false;
    return "JPEG";
  }
  if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) return "GTiff";
  return "PNG";
}

}  // namespace

bool WarpToNorthUp(const QString& source, const QString& target, const TNorthUpGrid& grid, const TWarpMapping& mapping,
                   QString* error) {
  const auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  if (grid.Width < 1 || grid.Height < 1 || !(grid.Pixel > 0)) return fail(QStringLiteral("empty target grid"));
  RegisterOnce();
  CPLErrorReset();
  Dataset src(GDALOpen(QFile::encodeName(source).constData(), GA_ReadOnly));
  if (!src) return fail(LastGdalError("cannot read the image"));
  const int bands = GDALGetRasterCount(src.get());
  if (bands < 1) return fail(QStringLiteral("the image has no bands"));
  // An alpha band of the source stays an alpha band; colour bands are warped.
  int srcAlpha = 0;
  for (int b = 1; b <= bands; ++b)
    if (GDALGetRasterColorInterpretation(GDALGetRasterBand(src.get(), b)) == GCI_AlphaBand) srcAlpha = b;
  std::vector<int> colour;
  for (int b = 1; b <= bands; ++b)
    if (b != srcAlpha) colour.push_back(b);
  GDALRasterBandH first = GDALGetRasterBand(src.get(), colour.front());
  const GDALColorTableH palette = GDALGetRasterColorTable(first);
  bool formatAlpha = false;
  const char* driverName = DriverFor(target, &formatAlpha);
  // A palette image keeps its palette; PNG cannot add alpha to it.
  const bool dstAlpha = formatAlpha && !palette && colour.size() <= 3;
  const int dstBands = int(colour.size()) + (dstAlpha ? 1 : 0);

  GDALDriverH mem = GDALGetDriverByName("MEM");
  Dataset dst(GDALCreate(mem, "", grid.Width, grid.Height, dstBands, GDALGetRasterDataType(first), nullptr));
  if (!dst) return fail(LastGdalError("cannot make the target grid"));
  for (size_t i = 0; i < colour.size(); ++i) {
    GDALRasterBandH in = GDALGetRasterBand(src.get(), colour[i]);
    GDALRasterBandH out = GDALGetRasterBand(dst.get(), int(i) + 1);
    GDALSetRasterColorInterpretation(out, GDALGetRasterColorInterpretation(in));
    if (palette) GDALSetRasterColorTable(out, palette);
  }
  if (dstAlpha) GDALSetRasterColorInterpretation(GDALGetRasterBand(dst.get(), dstBands), GCI_AlphaBand);

  Carrier carrier;
  std::memset(&carrier.info, 0, sizeof carrier.info);
  carrier.info.pszClassName = "RastrelCarrier";
  carrier.grid = &grid;
  carrier.mapping = &mapping;
  // As gdalwarp does: exact points every few pixels, linear in between
  // within an eighth of a pixel.
  void* approx = GDALCreateApproxTransformer(CarryPoints, &carrier, 0.125);

  GDALWarpOptions* o = GDALCreateWarpOptions();
  o->hSrcDS = src.get();
  o->hDstDS = dst.get();
  o->eResampleAlg = GRA_NearestNeighbour;
  o->nBandCount = int(colour.size());
  o->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * colour.size()));
  o->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * colour.size()));
  for (size_t i = 0; i < colour.size(); ++i) {
    o->panSrcBands[i] = colour[i];
    o->panDstBands[i] = int(i) + 1;
  }
  o->nSrcAlphaBand = srcAlpha;
  o->nDstAlphaBand = dstAlpha ? dstBands : 0;
  o->pfnTransformer = GDALApproxTransform;
  o->pTransformerArg = approx;
  o->papszWarpOptions = CSLSetNameValue(o->papszWarpOptions, "INIT_DEST", "0");
  GDALWarpOperationH op = GDALCreateWarpOperation(o);
  const CPLErr warped = op ? GDALChunkAndWarpImage(op, 0, 0, grid.Width, grid.Height) : CE_Failure;
  if (op) GDALDestroyWarpOperation(op);
  GDALDestroyWarpOptions(o);
  GDALDestroyApproxTransformer(approx);
  if (warped != CE_None) return fail(LastGdalError("cannot warp the image"));

  // Written beside the target under a temporary name of the kind the
  // start-of-run sweep knows, synced, then renamed over it.
  const QString temp = TempNameBeside(target, QStringLiteral(".tmp"));
  char** createOptions = nullptr;
  if (std::strcmp(driverName, "JPEG") == 0) createOptions = CSLSetNameValue(createOptions, "QUALITY", "90");
  // GDAL may hand back a dataset and only report the failed writes (a full
  // disk under TIFF): its error state is what tells.
  CPLErrorReset();
  Dataset written(GDALCreateCopy(GDALGetDriverByName(driverName), QFile::encodeName(temp).constData(), dst.get(), FALSE,
                                 createOptions, nullptr, nullptr));
  CSLDestroy(createOptions);
  bool wrote = written && CPLGetLastErrorType() < CE_Failure;
  QString why = LastGdalError("cannot write the warped image");
  if (written) {
    GDALFlushCache(written.get());
    wrote = wrote && CPLGetLastErrorType() < CE_Failure;
    written.reset();  // closing writes what was left
    wrote = wrote && CPLGetLastErrorType() < CE_Failure;
    if (!wrote) why = LastGdalError("cannot write the warped image");
  }
  QString syncError;
  if (wrote && !SyncFile(temp, &syncError)) {
    wrote = false;
    why = QStringLiteral("cannot write the warped image: ") + syncError;
  }
  if (!wrote) {
    QFile::remove(temp);
    return fail(why);
  }
  QString renameError;
  if (!RenameOverFile(temp, target, &renameError)) {
    QFile::remove(temp);
    return fail(QStringLiteral("cannot write %1").arg(renameError));
  }
  return true;
}

}  // namespace rastrel

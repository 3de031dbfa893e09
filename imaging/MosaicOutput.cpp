/*
 * Joins the rasters of a run into GeoTIFF files and, on request, one VRT, without holding their
 * pixels in memory. Begin must come first, since it registers GDAL's drivers and clears the
 * previous run's pieces. Accept then checks a raster's header against the grid and channels set by
 * the first one and records a piece. End works out the common rectangle, checks that the pieces
 * share one pixel grid, and has VrtText describe each window as XML, which WriteGeoTiff turns into
 * a file. Failures return false with a text in `error`.
 */
#include "imaging/MosaicOutput.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cmath>
#include <memory>
#include <mutex>

#include "base/FileHelpers.h"
#include "platform/AtomicFile.h"

namespace rastrel {
namespace {

void RegisterOnce() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

// Reads GDAL's last error, so it has to run before another call resets or replaces that state.
// With no message pending the result is `what` alone.
QString LastGdalError(const QString& what) {
  const char* msg = CPLGetLastErrorMsg();
  return what + (msg && *msg ? QStringLiteral(": ") + QString::fromUtf8(msg) : QString());
}

// GDAL's dataset handle is a plain void pointer, so the unique_ptr needs this deleter; it closes
// the dataset on every early return as well.
struct DatasetCloser {
  void operator()(void* ds) const {
    if (ds) GDALClose(ds);
  }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

QString XmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// 17 significant digits carry a double through text and back unchanged, so the grid GDAL reads
// from the XML is the one computed here.
QString Number(double v) { return QString::number(v, 'g', 17); }

// Pixel counts of a placement side, which are whole for rasters of one
// grid; a side more than a hundredth of a pixel off a whole count is not.
bool WholePixels(double value, long long* whole) {
  const double r = std::round(value);
  // For example 255.996 passes as 256, while 255.98 is refused and leaves `whole` untouched.
  if (std::fabs(value - r) > 0.01) return false;
  *whole = static_cast<long long>(r);
  return true;
}

// Renames the temporary over the target, removing it when that fails.
bool CommitTemp(const QString& temp, const QString& target, QString* error) {
  if (RenameOverFile(temp, target, error)) return true;
  QFile::remove(temp);
  return false;
}

}  // namespace

// The pixel size, wkt_ and photographic_ are not reset here because the first Accept overwrites
// them. Checking the two named targets now refuses a link before any raster is accepted; names
// made up later by End are checked in WriteGeoTiff.
bool MosaicOutput::Begin(QString* error) {
  RegisterOnce();
  pieces_.clear();
  bands_ = 0;
  palette_ = false;
  for (const QString& target : {options_.MosaicFile, options_.VrtFile}) {
    if (!target.isEmpty() && IsSymbolicLink(target)) {
      *error = QStringLiteral("%1 is a symbolic link; it is not written through").arg(target);
      return false;
    }
  }
  return true;
}

bool MosaicOutput::Accept(const TOutputRaster& raster, QString* error) {
  // Writing the size tests as !(x > 0) also turns away NaN, which a `<= 0` test would let through.
  if (!raster.HasMapRect || raster.PixelWidth <= 0 || raster.PixelHeight <= 0 || !(raster.MapWidth > 0) ||
      !(raster.MapHeight > 0)) {
    *error = QStringLiteral("%1 has no rectangle in the service's system for the mosaic").arg(raster.FileName);
    return false;
  }
  CPLErrorReset();
  const Dataset ds(GDALOpen(raster.FileName.toUtf8().constData(), GA_ReadOnly));
  if (!ds) {
    *error = LastGdalError(QStringLiteral("cannot read %1 for the mosaic").arg(raster.FileName));
    return false;
  }
  const int w = GDALGetRasterXSize(ds.get()), h = GDALGetRasterYSize(ds.get());
  const int count = GDALGetRasterCount(ds.get());
  const bool paletted = count == 1 && GDALGetRasterColorTable(GDALGetRasterBand(ds.get(), 1)) != nullptr;
  // A lone band with a colour table counts as four, because VrtText expands it through the table
  // to red, green, blue and alpha.
  const int bands = paletted ? 4 : count;
  if (count < 1 || GDALGetRasterDataType(GDALGetRasterBand(ds.get(), 1)) != GDT_Byte) {
    *error = QStringLiteral("%1 is not an image of 8-bit channels; the mosaic takes no other").arg(raster.FileName);
    return false;
  }
  const double px = raster.MapWidth / w, py = raster.MapHeight / h;
  // The first raster fixes pixel size, channels, compression kind and coordinate system for the
  // whole mosaic; later ones have to match its pixel size and channels. The relative tolerance of
  // 1e-6 adds up to a hundredth of a pixel over 10,000 pixels, the same slack WholePixels allows.
  if (pieces_.isEmpty()) {
    pixelX_ = px;
    pixelY_ = py;
    bands_ = bands;
    palette_ = paletted;
    const QString ext = QFileInfo(raster.FileName).suffix().toLower();
    photographic_ = ext == u"jpg" || ext == u"jpeg";
    wkt_ = options_.Wkt.isEmpty() ? raster.ServiceWkt : options_.Wkt;
  } else if (bands != bands_ || paletted != palette_) {
    *error = QStringLiteral("%1 has other channels than the rasters before it; they cannot share one mosaic")
                 .arg(raster.FileName);
    return false;
  } else if (std::fabs(px - pixelX_) > 1e-6 * pixelX_ || std::fabs(py - pixelY_) > 1e-6 * pixelY_) {
    *error = QStringLiteral("%1 has another pixel size than the rasters before it; they cannot share one mosaic")
                 .arg(raster.FileName);
    return false;
  }
  int blockWidth = 0, blockHeight = 0;
  GDALGetBlockSize(GDALGetRasterBand(ds.get(), 1), &blockWidth, &blockHeight);
  // The piece keeps its top edge instead of its bottom one, since VRT rows count downwards from
  // the top.
  pieces_.append({QFileInfo(raster.FileName).absoluteFilePath(), raster.MapMinX, raster.MapMinY + raster.MapHeight, w,
                  h, blockWidth, blockHeight});
  return true;
}

// `minX` and `maxY` are the corner of the whole mosaic, not of the window; the window is given by
// the pixel offsets x0 and y0. This lets one function serve both the full VRT and each chunk.
QByteArray MosaicOutput::VrtText(double minX, double maxY, long long x0, long long y0, long long width,
                                 long long height) const {
  // Paths are absolute, so the VRT can lie in any folder; pieces reaching
  // past the window are clipped by GDAL.
  QString xml = QStringLiteral("<VRTDataset rasterXSize=\"%1\" rasterYSize=\"%2\">\n").arg(width).arg(height);
  if (!wkt_.isEmpty()) xml += QStringLiteral("  <SRS>%1</SRS>\n").arg(XmlEscaped(wkt_));
  if (!options_.Attribution.isEmpty())
    xml += QStringLiteral("  <Metadata>\n    <MDI key=\"Attribution\">%1</MDI>\n  </Metadata>\n")
               .arg(XmlEscaped(options_.Attribution));
  // The origin moves with the window: with minX 1000, pixels of 0.5 and x0 4096 it becomes 3048.
  // The row step is negative because y falls from north to south.
  xml += QStringLiteral("  <GeoTransform>%1, %2, 0, %3, 0, %4</GeoTransform>\n")
             .arg(Number(minX + x0 * pixelX_), Number(pixelX_), Number(maxY - y0 * pixelY_), Number(-pixelY_));
  static const char* const kColours[] = {"Red", "Green", "Blue", "Alpha"};
  for (int b = 1; b <= bands_; ++b) {
    QString interp;
    if (bands_ >= 3) interp = QString::fromLatin1(kColours[b - 1]);
    else if (bands_ == 2 && b == 2) interp = QStringLiteral("Alpha");
    else interp = QStringLiteral("Gray");
    xml += QStringLiteral("  <VRTRasterBand dataType=\"Byte\" band=\"%1\">\n    <ColorInterp>%2</ColorInterp>\n")
               .arg(b)
               .arg(interp);
    for (const Piece& p : pieces_) {
      long long px = 0, py = 0;
      // The results need no test here, as End has already put each piece through the same
      // calculation. With minX 1000 and pixels of 0.5, a piece at 1128 starts at pixel 256; in a
      // window with x0 200 that becomes 56. The offset is negative when the piece starts before
      // the window.
      WholePixels((p.MinX - minX) / pixelX_, &px);
      WholePixels((maxY - p.MaxY) / pixelY_, &py);
      px -= x0;
      py -= y0;
      // Pieces wholly outside the window are left out. One that merely touches it also goes: 256
      // pixels wide at offset -256, it ends where the window begins.
      if (px >= width || py >= height || px + p.Width <= 0 || py + p.Height <= 0) continue;
      // A plain copy where no palette is expanded, as gdalbuildvrt writes it.
      const QString kind = palette_ ? QStringLiteral("ComplexSource") : QStringLiteral("SimpleSource");
      xml += QStringLiteral(
                 "    <%1>\n      <SourceFilename relativeToVRT=\"0\">%2</SourceFilename>\n"
                 "      <SourceBand>%3</SourceBand>\n"
                 "      <SourceProperties RasterXSize=\"%4\" RasterYSize=\"%5\" DataType=\"Byte\" "
                 "BlockXSize=\"%6\" BlockYSize=\"%7\"/>\n")
                 .arg(kind, XmlEscaped(p.FileName))
                 .arg(palette_ ? 1 : b)
                 .arg(p.Width)
                 .arg(p.Height)
                 .arg(p.BlockWidth)
                 .arg(p.BlockHeight);
      // Source and destination rectangles have equal sizes, so pixels are copied one to one and
      // never resampled.
      xml += QStringLiteral(
                 "      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"%1\" ySize=\"%2\"/>\n"
                 "      <DstRect xOff=\"%3\" yOff=\"%4\" xSize=\"%1\" ySize=\"%2\"/>\n")
                 .arg(p.Width)
                 .arg(p.Height)
                 .arg(px)
                 .arg(py);
      // The same source band is read for each mosaic band; the component number, 1 to 4, picks
      // which column of its colour table is delivered.
      if (palette_) xml += QStringLiteral("      <ColorTableComponent>%1</ColorTableComponent>\n").arg(b);
      xml += QStringLiteral("    </%1>\n").arg(kind);
    }
    xml += QStringLiteral("  </VRTRasterBand>\n");
  }
  xml += QStringLiteral("</VRTDataset>\n");
  return xml.toUtf8();
}

namespace {

// One gdal_translate step from `source` into the new file `file`, which is
// removed when the step fails; a failure names the mosaic `target`.
bool Translate(GDALDatasetH source, const QString& file, const QString& target, QList<QByteArray> args,
               QString* error) {
  // These pointers lead into the byte arrays of `args`, which is taken by value and so outlives
  // the GDAL call. The list must end with a null pointer.
  std::vector<char*> argv;
  for (QByteArray& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  GDALTranslateOptions* options = GDALTranslateOptionsNew(argv.data(), nullptr);
  int usageError = 0;
  CPLErrorReset();
  GDALDatasetH out = options ? GDALTranslate(file.toUtf8().constData(), source, options, &usageError) : nullptr;
  if (options) GDALTranslateOptionsFree(options);
  // GDAL can return a dataset although writing it failed, so the error state is tested too; a mere
  // warning does not fail the step.
  bool ok = out != nullptr && !usageError && CPLGetLastErrorType() < CE_Failure;
  // Closing flushes the last blocks: its errors count too.
  if (out) GDALClose(out);
  if (CPLGetLastErrorType() >= CE_Failure) ok = false;
  if (!ok) {
    *error = LastGdalError(QStringLiteral("cannot write the mosaic %1").arg(target));
    QFile::remove(file);
  }
  return ok;
}

// GDAL's block cache would grow with the mosaic up to a share of the
// machine's memory; it is kept to this while the mosaic is written, and the
// caller's setting comes back afterwards.
constexpr GIntBig kMosaicCacheBytes = 32 * 1024 * 1024;

// The cache limit is process-wide, so it is tied to a scope: the destructor restores it on each
// way out of WriteGeoTiff.
class CacheLimit {
 public:
  // The limit is only ever lowered: a setting of 1 GB drops to 32 MB, one of 16 MB stays.
  CacheLimit() : before_(GDALGetCacheMax64()) { GDALSetCacheMax64(std::min<GIntBig>(before_, kMosaicCacheBytes)); }
  ~CacheLimit() { GDALSetCacheMax64(before_); }
  CacheLimit(const CacheLimit&) = delete;
  CacheLimit& operator=(const CacheLimit&) = delete;

 private:
  GIntBig before_;
};

}  // namespace

// Goes from XML to an uncompressed temporary file, from that to a second temporary in COG form,
// and then by rename to `target`. The target is not touched until the finished file replaces it.
bool MosaicOutput::WriteGeoTiff(const QByteArray& vrtText, const QString& target, QString* error) const {
  if (IsSymbolicLink(target)) {
    *error = QStringLiteral("%1 is a symbolic link; it is not written through").arg(target);
    return false;
  }
  CPLErrorReset();
  const Dataset vrt(GDALOpen(vrtText.constData(), GA_ReadOnly));  // the VRT driver opens its XML text
  if (!vrt) {
    *error = LastGdalError(QStringLiteral("cannot read the rasters back for the mosaic"));
    return false;
  }
  const CacheLimit cache;
  // The COG driver reads its source twice (overviews, then the copy): the
  // tiles are decoded once into a plain tiled file beside the target, which
  // is cheap to read again with a small cache.
  const QString full = TempNameBeside(target, QStringLiteral(".tif"));
  if (!Translate(vrt.get(), full, target,
                 {"-of", "GTiff", "-co", "TILED=YES", "-co", "COMPRESS=NONE", "-co", "BIGTIFF=IF_SAFER"}, error))
    return false;
  CPLErrorReset();
  Dataset source(GDALOpen(full.toUtf8().constData(), GA_ReadOnly));
  if (!source) {
    *error = LastGdalError(QStringLiteral("cannot read the rasters back for the mosaic"));
    QFile::remove(full);
    return false;
  }
  const QString temp = TempNameBeside(target, QStringLiteral(".tif"));
  QList<QByteArray> args = {"-of", "COG",
                            "-co", photographic_ ? "COMPRESS=JPEG" : "COMPRESS=DEFLATE",
                            "-co", "OVERVIEWS=AUTO",
                            "-co", "BIGTIFF=IF_SAFER",
                            // blocks compressed on a few cores: the user waits for the mosaic
                            "-co", "NUM_THREADS=4"};
  // JPEG compression takes the three colour bands here, so the fourth band is stored as the file's
  // mask.
  if (photographic_ && bands_ == 4)
    args << "-b"
         << "1"
         << "-b"
         << "2"
         << "-b"
         << "3"
         << "-mask"
         << "4";
  const bool ok = Translate(source.get(), temp, target, args, error);
  // The dataset is closed before its file is deleted, since some platforms refuse to delete an
  // open file. The deletion happens whether or not the translation succeeded.
  source.reset();
  QFile::remove(full);
  // On failure Translate has already removed `temp`, so only a complete file reaches the rename.
  return ok && CommitTemp(temp, target, error);
}

// The VRT is written before the mosaic files. If a chunk fails, End stops there and chunks_ lists
// just those written before it.
bool MosaicOutput::End(QString* error) {
  chunks_.clear();
  if (pieces_.isEmpty()) return true;  // nothing fetched, nothing to join
  double minX = pieces_[0].MinX, maxY = pieces_[0].MaxY, maxX = minX, minY = maxY;
  for (const Piece& p : pieces_) {
    minX = std::min(minX, p.MinX);
    maxY = std::max(maxY, p.MaxY);
    maxX = std::max(maxX, p.MinX + p.Width * pixelX_);
    minY = std::min(minY, p.MaxY - p.Height * pixelY_);
  }
  long long width = 0, height = 0;
  bool aligned = WholePixels((maxX - minX) / pixelX_, &width) && WholePixels((maxY - minY) / pixelY_, &height);
  // A matching overall size is not enough, so each piece's offset is tested too: with pixels of
  // 0.5, a piece 128.1 from the left edge lies at 256.2 pixels and fails the whole mosaic. The
  // INT32_MAX limit below keeps the later casts to int in range.
  for (const Piece& p : pieces_) {
    long long ignored = 0;
    aligned =
        aligned && WholePixels((p.MinX - minX) / pixelX_, &ignored) && WholePixels((maxY - p.MaxY) / pixelY_, &ignored);
  }
  if (!aligned || width > INT32_MAX || height > INT32_MAX) {
    *error = QStringLiteral("the rasters do not lie on one grid of pixels; they cannot share one mosaic");
    return false;
  }
  if (!options_.VrtFile.isEmpty() &&
      !WriteFileAtomic(options_.VrtFile, VrtText(minX, maxY, 0, 0, width, height), error))
    return false;
  QString mosaicFile = options_.MosaicFile;
  if (mosaicFile.isEmpty() && !options_.MosaicFolder.isEmpty())
    mosaicFile = options_.MosaicFolder + QStringLiteral("/Mozaika_%1_%2_%3_%4.tif")
                                             .arg(QString::number(minX, 'g', 12), QString::number(minY, 'g', 12),
                                                  QString::number(maxX, 'g', 12), QString::number(maxY, 'g', 12));
  if (mosaicFile.isEmpty()) return true;

  // Without a limit the longer side becomes the step, giving exactly one chunk. The counts round
  // up: 10000 × 4000 pixels with a step of 4096 give three columns and one row, the last column
  // being 1808 pixels wide.
  const long long step = options_.MaxChunkPixels > 0 ? options_.MaxChunkPixels : std::max(width, height);
  const long long rows = (height + step - 1) / step, columns = (width + step - 1) / step;
  for (long long r = 0; r < rows; ++r)
    for (long long c = 0; c < columns; ++c) {
      TMosaicChunk chunk;
      // A single file keeps the plain name; otherwise "a.tif" becomes "a_1_3.tif" for the first
      // row, third column.
      chunk.FileName = rows * columns == 1
                           ? mosaicFile
                           : PathWithoutExt(mosaicFile) + QStringLiteral("_%1_%2.").arg(r + 1).arg(c + 1) +
                                 QFileInfo(mosaicFile).suffix();
      const long long x0 = c * step, y0 = r * step;
      chunk.PixelWidth = static_cast<int>(std::min(step, width - x0));
      chunk.PixelHeight = static_cast<int>(std::min(step, height - y0));
      chunk.MinX = minX + x0 * pixelX_;
      chunk.Width = chunk.PixelWidth * pixelX_;
      chunk.Height = chunk.PixelHeight * pixelY_;
      // Rows count from the top but the chunk reports its lower edge: with maxY 9000, pixels of
      // 0.5, y0 4096 and 1000 rows, that is 9000 - 2048 - 500 = 6452.
      chunk.MinY = maxY - y0 * pixelY_ - chunk.Height;
      if (!WriteGeoTiff(VrtText(minX, maxY, x0, y0, chunk.PixelWidth, chunk.PixelHeight), chunk.FileName, error))
        return false;
      chunks_.append(chunk);
    }
  return true;
}

}  // namespace rastrel

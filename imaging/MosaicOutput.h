#pragma once
// The mosaic of a run: every raster of it in one tiled, compressed GeoTIFF
// with overviews (GDAL's COG driver), in the service's system, and on
// request a VRT of the rasters beside it for users who keep the tiles.
// Rasters are not held in memory: Accept reads only a raster's header and
// End reads the files back through a VRT, block by block.
#include <QList>
#include <QString>

#include "base/RasterOutput.h"

namespace rastrel {

struct TMosaicOptions {
  QString MosaicFile;  // the GeoTIFF; empty: none, or named by MosaicFolder
  // With no MosaicFile: the GeoTIFF goes into this folder named for the
  // rectangle the rasters cover, "Mozaika_<min x>_<min y>_<max x>_<max y>.tif",
  // so a run over the same rasters replaces it.
  QString MosaicFolder;
  QString VrtFile;  // the VRT of the rasters; empty: none
  // Above this many pixels across or down the mosaic is cut into chunks
  // side by side, "<name>_<row>_<column>.tif" counted from 1 at the top
  // left; 0: one file whatever its size.
  int MaxChunkPixels = 0;
  // The system of the rasters (the service's) in WKT, known to the caller
  // once per run; empty: each raster's ServiceWkt, if any.
  QString Wkt;
  // The service's credit line, kept as the mosaic's metadata item
  // "Attribution" (as in the .aux.xml beside each raster); empty: none.
  QString Attribution;
};

// One file of the mosaic, north-up: lower-left corner and size in the
// service's system.
struct TMosaicChunk {
  QString FileName;
  double MinX = 0;
  double MinY = 0;
  double Width = 0;
  double Height = 0;
  int PixelWidth = 0;
  int PixelHeight = 0;
};

class MosaicOutput : public IRasterOutput {
 public:
  explicit MosaicOutput(TMosaicOptions options) : options_(std::move(options)) {}
  bool Begin(QString* error) override;
  bool Accept(const TOutputRaster& raster, QString* error) override;
  bool End(QString* error) override;
  // The files End wrote, top row first.
  const QList<TMosaicChunk>& Chunks() const { return chunks_; }

 private:
  struct Piece {
    QString FileName;
    double MinX = 0;
    double MaxY = 0;
    int Width = 0;
    int Height = 0;
    int BlockWidth = 0;  // GDAL's blocks of the file, so the VRT need not open it to learn them
    int BlockHeight = 0;
  };
  // The VRT of the pieces over the window of the mosaic's grid starting at
  // pixel (x0, y0), `width` × `height` pixels.
  QByteArray VrtText(double minX, double maxY, long long x0, long long y0, long long width, long long height) const;
  bool WriteGeoTiff(const QByteArray& vrtText, const QString& target, QString* error) const;

  TMosaicOptions options_;
  QList<Piece> pieces_;
  QList<TMosaicChunk> chunks_;
  double pixelX_ = 0;
  double pixelY_ = 0;
  int bands_ = 0;         // bands of the mosaic
  bool palette_ = false;  // the rasters are paletted and are expanded to RGBA
  bool photographic_ = false;
  QString wkt_;
};

}  // namespace rastrel

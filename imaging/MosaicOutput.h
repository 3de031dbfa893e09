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
  QString MosaicFile;  // the GeoTIFF; empty: none
  QString VrtFile;     // the VRT of the rasters; empty: none
};

class MosaicOutput : public IRasterOutput {
 public:
  explicit MosaicOutput(TMosaicOptions options) : options_(std::move(options)) {}
  bool Begin(QString* error) override;
  bool Accept(const TOutputRaster& raster, QString* error) override;
  bool End(QString* error) override;

 private:
  struct Piece {
    QString FileName;
    double MinX = 0;
    double MaxY = 0;
    int Width = 0;
    int Height = 0;
  };
  TMosaicOptions options_;
  QList<Piece> pieces_;
  double pixelX_ = 0;
  double pixelY_ = 0;
  int bands_ = 0;         // bands of the mosaic
  bool palette_ = false;  // the rasters are paletted and are expanded to RGBA
  bool photographic_ = false;
  QString wkt_;
};

}  // namespace rastrel

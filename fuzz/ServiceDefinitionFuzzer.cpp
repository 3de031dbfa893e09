// Service definitions (one INI file per service, also as downloaded from
// the support server) and the online definition lists. The definition
// is loaded against a small catalogue; a loaded one must keep the
// invariants the tile arithmetic relies on.
#include <cmath>

#include <QXmlStreamReader>

#include "crs/Catalogue.h"
#include "fuzz/FuzzSupport.h"
#include "raster/RasterSrs.h"
#include "services/OnlineDefinitions.h"
#include "services/ServiceDefinition.h"

namespace {
void UseSmallCatalogue() {
  static const bool done = [] {
    const QByteArray catalogue =
        "1992 100000 100000 850000 900000 2180 \"+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 "
        "+y_0=-5300000 +ellps=GRS80 +units=m +no_defs\"\r\n"
        "\"Google Projection\" 6200000 1500000 7450000 2800000 3857 \"+proj=merc +a=6378137 +b=6378137 "
        "+units=m +nadgrids=@null +no_defs\"\r\n";
    const QString path = rastrel::fuzz::WriteInput(QStringLiteral("systems.txt"),
                                                   reinterpret_cast<const uint8_t*>(catalogue.constData()),
                                                   static_cast<size_t>(catalogue.size()));
    return rastrel::UseCatalogueFile(path);
  }();
  (void)done;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseSmallCatalogue();
  const QString path = rastrel::fuzz::WriteInput(QStringLiteral("svc.ini"), data, size);
  rastrel::TMapService s;
  if (rastrel::ReadServiceDefinition(path, &s)) {
    if (s.ServiceCrs.isEmpty() || !(s.TileSizeX > 0) || !(s.TileSizeY > 0) || s.BlockSizeX < 1 || s.BlockSizeY < 1)
      __builtin_trap();
    if (s.Kind().Name == QLatin1String("TMS") && (s.Level < 0 || s.Level > rastrel::kMaxTileLevel)) __builtin_trap();
    // The served cells of a bounded grid (a WMTS matrix) lie inside it.
    if (s.BoundedCells && (s.MinTileRow < 0 || s.MaxTileRow >= s.MatrixHeight || s.MinTileRow > s.MaxTileRow ||
                           s.MinTileCol < 0 || s.MaxTileCol >= s.MatrixWidth || s.MinTileCol > s.MaxTileCol ||
                           s.MatrixWidth > rastrel::kMaxTileIndexRange || s.MatrixHeight > rastrel::kMaxTileIndexRange))
      __builtin_trap();
    // Whatever the credit line holds, the ".aux.xml" it goes into stays
    // well-formed XML that GDAL can read, with the credit in it.
    QXmlStreamReader aux(rastrel::AuxXmlText({QStringLiteral("WKT"), {}, s.Attribution}));
    bool credit = false;
    while (!aux.atEnd()) {
      aux.readNext();
      if (aux.isStartElement() && aux.name() == QLatin1String("MDI")) credit = !aux.readElementText().isEmpty();
    }
    if (aux.hasError() || credit != !s.Attribution.isEmpty()) __builtin_trap();
  }
  const QString list = rastrel::fuzz::WriteInput(QStringLiteral("list.lst"), data, size);
  (void)rastrel::ReadInitialListNames(list);
  return 0;
}

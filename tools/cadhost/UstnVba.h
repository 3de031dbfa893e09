#pragma once
// Native stand-ins for the two procedures of the maker's MicroStation VBA
// project that the CAD link runs: RasterProc.attach_raster reads the six
// lines of the exchange file and attaches; RasterProc.GenerateRasterList3
// writes seven lines per raster attachment.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "tools/cadhost/FamilyFiles.h"
#include "tools/cadhost/FamilyRaster.h"

namespace rastrel::cadhost {

inline constexpr char kUstnVbaExchangeFile[] = "Sorvelinka_out.tmp";

// File, x, y, height, width, rotation (radians); nothing and a reason when
// a line is missing or is no number.
std::optional<PlacedRaster> ReadAttachRasterExchange(FileAccess& files, const QString& path, QString* error);

// Seven lines per raster: file, x, y, height, width, rotation and the
// second angle.
QStringList RasterListLines(const QList<PlacedRaster>& rasters);

}  // namespace rastrel::cadhost

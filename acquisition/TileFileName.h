#pragma once
// Local file names of downloaded rasters, and the template proposed for a
// new WMS definition.
#include <QString>

#include "acquisition/TileGrid.h"

namespace rastrel {

// folder + separator + FileNameTemplate + "." + Extension with "$z", the
// box placeholders "$wx2", "$wy2", "$wx", "$wy" (geodetic letters: $wx is
// the northing minY, $wy the easting minX) and "$x", "$y" filled in. Box
// values carry 3 decimals when `angular` (the last transformation worked in
// degrees), else they are whole numbers.
//
// Definitions may come from a server, so the expanded name must stay a
// plain file name inside the folder: a name with a path separator, "." or
// "..", a control character or more than 255 bytes is refused: the result
// is empty and `error` tells why. Nothing is created here.
QString BuildTileFileName(const TMapService& service, const QString& folder, const TRasterRequest& request,
                          bool angular, QString* error = nullptr);

// Only the name part (template and extension, placeholders filled in),
// without the safety check. A template that cannot tell the request apart
// from others (TemplateTellsApart) gets kBoxPlaceholders appended first.
QString ExpandTileFileName(const TMapService& service, const TRasterRequest& request, bool angular);

// The box as the default WMS template writes it.
inline constexpr char kBoxPlaceholders[] = "_$wy_$wx_$wy2_$wx2";

// Whether names of the template differ for different requests: a single
// raster needs the box ("$wx"/"$wx2" and "$wy"/"$wy2"), a tile its column
// ("$x" or "$wy") and its row ("$y" or "$wx"), or the box.
bool TemplateTellsApart(const QString& fileNameTemplate, bool tileMode);

// The refusal text for a name, or empty when it is a plain file name.
QString TileFileNameProblem(const QString& name);

// Short name of a service title followed by "_$wy_$wx_$wy2_$wx2": the
// first letter and every letter that is not lower-case ASCII or a dropped
// sign; a short name under 3 characters becomes "WMS" and the title's byte
// sum: "BDOT10k: Budynki, Drogi" -> "BDOT10B,D_$wy_$wx_$wy2_$wx2", while
// "Ortofotomapa Polska" shortens to "OP" and gives "WMS1925_$wy_$wx_$wy2_$wx2".
QString DefaultWmsTemplate(const QString& title);

// The short name of DefaultWmsTemplate followed by "_$z_$x_$y": a tile of
// a WMTS level is named by its level, column and row.
QString DefaultWmtsTemplate(const QString& title);

// What a download's temporary adds to the target's name: it is "." + name
// + "." + 8 hex digits + kDownloadSuffix beside the target (the name cut
// short where the whole would not fit a file name).
inline constexpr char kDownloadSuffix[] = ".download";

// A fresh temporary name beside `target` for its download.
QString DownloadTempName(const QString& target);

}  // namespace rastrel

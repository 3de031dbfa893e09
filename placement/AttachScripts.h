#pragma once
// The texts that carry a raster into each CAD program: macros, command
// files, LISP, symbol files. Pure functions of the record, so every one can
// be checked line by line without a CAD program. A path that the target
// language cannot carry safely gives nothing; the caller then attaches
// nothing.
#include <QString>
#include <QStringList>
#include <optional>

#include "raster/RasterRecord.h"

namespace rastrel::placement {

// An axis-parallel box from the raster's lower-left corner to its
// upper-right corner (the far end of its diagonal), for the programs that
// place an image only unrotated: the centre and the diagonal stay on the
// ground the rotated raster covers; with rotation 0 it is the raster itself.
struct DiagonalBox {
  double x1 = 0, y1 = 0;  // lower-left corner of the raster
  double x2 = 0, y2 = 0;  // its upper-right corner
};
DiagonalBox DiagonalOf(const TRas& ras);

// MicroStation BASIC: counts the raster elements, attaches interactively by
// the two data points of the diagonal, writes the count's growth into
// `resultFile`.
std::optional<QStringList> UstnBasicAttachMacro(const TRas& ras, const QString& attachPath, const QString& resultFile);

// MicroStation VBA exchange file of RasterProc.attach_raster: file, x, y,
// height, width, rotation.
QStringList UstnVbaAttachLines(const TRas& ras);
// The macro that runs RasterProc.attach_raster of `project` between two
// counts of the raster elements and writes the count's growth into
// `resultFile`.
std::optional<QStringList> UstnVbaAttachMacro(const QString& project, const QString& resultFile);

// MicroStation VBA inventory file: seven lines per raster. The records
// carry CadHandle 1..n; an incomplete last group is dropped.
QList<TRas> ParseUstnRasterList(const QStringList& lines);

// AutoCAD family command file "Zentrio_in.tmp" (eight lines).
QStringList AcadCommandFileLines(const TRas& ras, bool rotationInDegrees);

// The "_-image" LISP line (ends with CR). The command takes one scale, the
// width; the line then sets the new image's pixel height vector (group 12)
// so that it lands with its true height too, square ground pixels or not.
std::optional<QString> AcadImageLisp(const TRas& ras);
// Its second half: the entmod of the last entity's height vector.
QString ImageHeightLisp(const TRas& ras);

// The LISP listing of IMAGE entities into `listFile`, then "OK" into
// `doneFile`; lines separated by CR.
std::optional<QString> AcadListingLisp(const QString& listFile, const QString& doneFile);

// One IMAGE of the listing: handle, pixel x vector, pixel y vector, pixel
// counts.
struct AcadListedImage {
  QString handle;
  double ux = 0, uy = 0, vx = 0, vy = 0, w = 0, h = 0;
};
// The listing file's text: a first empty line, then seven lines per
// image. Quotes and blanks leave the handle; a repeated handle is listed
// once; a group with a value that is no number ends the listing.
QList<AcadListedImage> ParseAcadListing(const QString& text);

// DesignCAD: the macro (".d3m") and the symbol file (".dc3").
QStringList DcadMacroLines(const TRas& ras);
QStringList DcadSymbolLines(const TRas& ras);
// " 1.00000000000000E+0002": sign or blank, 15 digits, four exponent digits.
QString DcadScientific(double value);

}  // namespace rastrel::placement

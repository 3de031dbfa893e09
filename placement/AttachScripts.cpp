/*
 * Builds the texts that make CAD programs attach or list rasters, and parses the listings that
 * come back. The functions hold no state: each turns a TRas or some paths into lines of BASIC,
 * LISP, a command file or a macro, and sending or saving them is left to the caller. Paths placed
 * inside BASIC or LISP strings are escaped first, and the builder returns nullopt when that cannot
 * be done. Both listings have seven lines to a record, so the parsers depend on the exact order in
 * which the values were written.
 */
#include "placement/AttachScripts.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "base/FileHelpers.h"
#include "base/TextHelpers.h"
#include "cadlink/ScriptEscape.h"

namespace rastrel::placement {
namespace {

QString Fixed(long double v, int decimals) { return FormatFixed(double(v), decimals); }

// Counts the raster attachment elements (type 90) of the design file into `counter`.
QStringList CountRasterElements(const QString& counter) {
  // Walks the file from position 0, each step adding the current element's size, until a negative
  // position ends it. The macro must have declared the counter and set it to 0.
  return {QStringLiteral("filePos = element.fromFile(0)"),
          QStringLiteral("Do While filePos >= 0"),
          QStringLiteral("If (element.type=90) Then"),
          counter + QStringLiteral(" = ") + counter + QStringLiteral(" + 1"),
          QStringLiteral("End If"),
          QStringLiteral("filePos = element.fromFile (filePos + element.fileSize)"),
          QStringLiteral("Loop")};
}

}  // namespace

// Gives two opposite corners of the turned raster, not its bounding box: a raster 4 wide and 3
// high at 0,0, turned by 90 degrees, has its second corner at (-3, 4). The second corner can thus
// lie left of or below the first, and callers that need ordered corners sort them.
DiagonalBox DiagonalOf(const TRas& ras) {
  const long double c = std::cos(ras.Rotation), s = std::sin(ras.Rotation);
  DiagonalBox b;
  b.x1 = double(ras.X);
  b.y1 = double(ras.Y);
  // The upper-right corner of the raster turned counter-clockwise about its
  // lower-left corner, as the world file and the DXF image turn it.
  b.x2 = double(ras.X + ras.Width * c - ras.Height * s);
  b.y2 = double(ras.Y + ras.Width * s + ras.Height * c);
  return b;
}

// The macro counts the raster elements, attaches the image between two data points, counts again
// and writes the difference, so a result of 0 means that nothing was attached.
std::optional<QStringList> UstnBasicAttachMacro(const TRas& ras, const QString& attachPath, const QString& resultFile) {
  // The path is a key-in argument inside a BASIC string.
  const auto argument = KeyinArgument(attachPath);
  if (!argument) return std::nullopt;
  // Two layers of quoting: the path is first made an argument of the key-in, then the whole key-in
  // becomes a BASIC string. The order cannot be swapped.
  const auto keyin = BasicString(QStringLiteral("RASTER ATTACH INTERACTIVE ") + *argument);
  const auto result = BasicString(resultFile);
  if (!keyin || !result) return std::nullopt;
  const DiagonalBox box = DiagonalOf(ras);
  QStringList m{QStringLiteral("    Sub main"),        QStringLiteral("    Dim point As MbePoint"),
                QStringLiteral("Dim element as New MbeElement"), QStringLiteral("Dim filePos as Long"),
                QStringLiteral("Dim rc1 as Long"),     QStringLiteral("Dim rc2 as Long"),
                QStringLiteral("rc1 = 0")};
  m << CountRasterElements(QStringLiteral("rc1"));
  m << QStringLiteral("    MbeSendCommand ") + *keyin << QStringLiteral("    MbeSendCommand \"MBE1 CLOSEMODAL OK\"")
    << QStringLiteral("    MbeSendCommand \"MBE1 CLOSEMODAL CANCEL\"");
  // The trailing # marks a double in BASIC and the % an integer. The first data point is the
  // raster's insertion corner, the next one the opposite corner from DiagonalOf.
  m << QStringLiteral("    Point.y = ") + FormatFixed(box.y1, 6) + u'#' << QStringLiteral("    Point.x = ") + FormatFixed(box.x1, 6) + u'#'
    << QStringLiteral("    Point.z = 0.000000#") << QStringLiteral("    MbeSendDataPoint Point, 1%");
  m << QStringLiteral("    Point.y = ") + FormatFixed(box.y2, 6) + u'#' << QStringLiteral("    Point.x = ") + FormatFixed(box.x2, 6) + u'#'
    << QStringLiteral("    MbeSendDataPoint Point, 1%");
  m << QStringLiteral("rc2 = 0");
  m << CountRasterElements(QStringLiteral("rc2"));
  m << QStringLiteral("Open ") + *result + QStringLiteral(" For Output As #1") << QStringLiteral("print #1, rc2-rc1")
    << QStringLiteral("Close #1") << QStringLiteral("End Sub");
  return m;
}

// One value per line, with height before width. The rotation is in radians and has eight decimals,
// because a small error in the angle grows with the raster's size.
QStringList UstnVbaAttachLines(const TRas& ras) {
  return {ras.FileName,           Fixed(ras.X, 6),     Fixed(ras.Y, 6), Fixed(ras.Height, 6),
          Fixed(ras.Width, 6),    Fixed(ras.Rotation, 8)};
}

// Uses the same counting before and after as UstnBasicAttachMacro, but leaves the attachment to a
// procedure of a VBA project.
std::optional<QStringList> UstnVbaAttachMacro(const QString& project, const QString& resultFile) {
  const auto name = KeyinArgument(project);
  const auto result = BasicString(resultFile);
  if (!name || !result) return std::nullopt;
  QStringList m{QStringLiteral("Sub main"),
                QStringLiteral("Dim element as New MbeElement"),
                QStringLiteral("Dim filePos as Long"),
                QStringLiteral("Dim rc1 as Long"),
                QStringLiteral("Dim rc2 as Long"),
                QStringLiteral("rc1 = 0")};
  m << CountRasterElements(QStringLiteral("rc1"));
  // The project has to be loaded before its procedure can run and is unloaded last. The run key-in
  // passes no arguments.
  for (const QString& keyin : {QStringLiteral("VBA LOAD ") + *name, QStringLiteral("VBA RUN RasterProc.attach_raster"),
                               QStringLiteral("VBA UNLOAD ") + *name})
    m << QStringLiteral("MbeSendCommand ") + *BasicString(keyin);
  m << QStringLiteral("rc2 = 0");
  m << CountRasterElements(QStringLiteral("rc2"));
  m << QStringLiteral("Open ") + *result + QStringLiteral(" For Output As #1") << QStringLiteral("print #1, rc2-rc1")
    << QStringLiteral("Close #1") << QStringLiteral("End Sub");
  return m;
}

QList<TRas> ParseUstnRasterList(const QStringList& lines) {
  QList<TRas> out;
  // A record takes seven lines, of which the seventh is not read. An incomplete tail is ignored:
  // 15 lines give two records.
  for (int i = 0; i + 7 <= lines.size(); i += 7) {
    TRas r;
    // The listing has no handles, so the record's position, counted from 1, serves as one.
    r.CadHandle = QString::number(out.size() + 1);
    r.FileName = r.AttachName = lines[i];
    r.X = ParseLenientNumber(lines[i + 1]);
    r.Y = ParseLenientNumber(lines[i + 2]);
    // Height comes before width, as in UstnVbaAttachLines.
    r.Height = ParseLenientNumber(lines[i + 3]);
    r.Width = ParseLenientNumber(lines[i + 4]);
    r.Rotation = ParseLenientNumber(lines[i + 5]);
    r.SkewAngle = 0;
    r.InDrawing = true;
    out << r;
  }
  return out;
}

QStringList AcadCommandFileLines(const TRas& ras, bool rotationInDegrees) {
  // TRas keeps radians; for programs that expect degrees, pi/2 becomes 90.
  const long double rotation = rotationInDegrees ? ras.Rotation * 180.0L / M_PIl : ras.Rotation;
  return {QStringLiteral("AttachRaster"), ras.FileName,      Fixed(ras.X, 6),
          Fixed(ras.Y, 6),                Fixed(ras.Height, 6), Fixed(ras.Width, 6),
          Fixed(rotation, 8),             u'"' + FileNameWithoutExt(ras.FileName) + u'"'};
}

// Corrects the height of the image just made, since the image command takes a single scale for
// both directions. It works on the drawing's last entity, so it must run right after that command.
QString ImageHeightLisp(const TRas& ras) {
  // The pixel's height vector: across the width vector, the raster's height
  // over the image's own row count (group 13 of the new entity).
  const long double s = std::sin(ras.Rotation), c = std::cos(ras.Rotation);
  // zt_k is the height of one pixel: a raster 50 high with 100 rows gives 0.5, and without
  // rotation the new group 12 is (0, 0.5, 0). The direction (-sin, cos) is the width vector's
  // direction turned by 90 degrees counter-clockwise.
  return QStringLiteral("(setq zt_img (entget (entlast))) (setq zt_k (/ ") + Fixed(ras.Height, 6) +
         QStringLiteral(" (caddr (assoc 13 zt_img)))) (entmod (subst (list 12 (* ") + Fixed(-s, 12) +
         QStringLiteral(" zt_k) (* ") + Fixed(c, 12) + QStringLiteral(" zt_k) 0.0) (assoc 12 zt_img) zt_img))");
}

std::optional<QString> AcadImageLisp(const TRas& ras) {
  const auto path = LispString(ras.FileName);
  if (!path) return std::nullopt;
  // INSUNITS is set to 0 for the duration, so that no unit conversion changes the scale, and
  // restored at the end. An image without units comes in one unit wide, so the scale asked for by
  // the command is simply the wanted width. The command reads its rotation in degrees.
  return QStringLiteral(
             "(setq CurrentInsUnits (getvar \"INSUNITS\")) (setvar \"INSUNITS\" 0) (command \"_-image\" \"_a\" ") +
         *path + QStringLiteral(" \"") + Fixed(ras.X, 6) + u',' + Fixed(ras.Y, 6) + QStringLiteral(",0\" \"") +
         Fixed(ras.Width, 6) + QStringLiteral("\" \"") + Fixed(ras.Rotation * 180.0L / M_PIl, 8) +
         QStringLiteral("\") ") + ImageHeightLisp(ras) + QStringLiteral(" (setvar \"INSUNITS\" CurrentInsUnits)\r");
}

std::optional<QString> AcadListingLisp(const QString& listFile, const QString& doneFile) {
  // Forward slashes: the LISP reader takes them on every platform.
  const auto f1 = LispString(QString(listFile).replace(u'\\', u'/'));
  const auto f2 = LispString(QString(doneFile).replace(u'\\', u'/'));
  if (!f1 || !f2) return std::nullopt;
  // Each image prints its handle, then x and y of group 11, of group 12 and of group 13, one value
  // per line; ParseAcadListing relies on this order. The second file is opened only after the
  // first is closed, which makes it the sign that the listing is complete.
  const QStringList lines{
      QStringLiteral("(setq f1 (open %1 \"a\"))").arg(*f1),
      QStringLiteral("(setq e1 (entnext))"),
      QStringLiteral("(while e1"),
      QStringLiteral("(setq e2 (entget e1))"),
      QStringLiteral("(if (= (cdr(assoc 0 e2)) \"IMAGE\")"),
      QStringLiteral("(progn "),
      QStringLiteral("(print (cdr(assoc 5 e2)) f1)"),
      QStringLiteral("(print (car(cdr(assoc 11 e2))) f1)"),
      QStringLiteral("(print (car(cddr(assoc 11 e2))) f1)"),
      QStringLiteral("(print (car(cdr(assoc 12 e2))) f1)"),
      QStringLiteral("(print (car(cddr(assoc 12 e2))) f1)"),
      QStringLiteral("(print (car(cdr(assoc 13 e2))) f1)"),
      QStringLiteral("(print (car(cddr(assoc 13 e2))) f1)"),
      QStringLiteral("))"),
      QStringLiteral("(setq e1 (entnext e1))"),
      QStringLiteral(")"),
      QStringLiteral("(close f1)"),
      QStringLiteral("(setq f2 (open %1 \"a\"))").arg(*f2),
      QStringLiteral("(print \"OK\" f2)"),
      QStringLiteral("(close f2)")};
  // Each line ends in a carriage return, the last one too, because the command line takes it as
  // Enter.
  return lines.join(u'\r') + u'\r';
}

QList<AcadListedImage> ParseAcadListing(const QString& text) {
  // Splits at either kind of line break, so a listing read as text or joined from lines parses
  // alike.
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
  QList<AcadListedImage> out;
  QSet<QString> seen;
  // The first print starts with a line break: the first line is empty.
  int i = 1;
  while (i + 7 <= lines.size()) {
    AcadListedImage im;
    // LISP prints the handle as a quoted string followed by a space: "2A" in quotes becomes plain
    // 2A.
    im.handle = lines[i].remove(u'"').remove(u' ').trimmed();
    double* values[6] = {&im.ux, &im.uy, &im.vx, &im.vy, &im.w, &im.h};
    bool ok = true;
    for (int k = 0; k < 6 && ok; ++k) *values[k] = lines[i + 1 + k].trimmed().toDouble(&ok);
    // After a value that is not a number the sevens can no longer be trusted to line up, so
    // parsing stops and keeps the records read so far.
    if (!ok) break;
    // Advanced before the duplicate check, so that a skipped record still moves on to the next
    // one.
    i += 7;
    if (im.handle.isEmpty() || seen.contains(im.handle)) continue;
    seen.insert(im.handle);
    out << im;
  }
  return out;
}

QString DcadScientific(double value) {
  // Qt writes "1.00000000000000e+02"; the macro wants four exponent digits.
  QString s = QString::number(std::fabs(value), 'e', 14);
  // Qt always writes a sign after the "e", so the exponent's digits start two places on.
  const int e = s.indexOf(u'e');
  const QChar sign = s[e + 1];
  const int exponent = s.mid(e + 2).toInt();
  // A number that is not negative gets a leading space in place of the minus: 100 becomes "
  // 1.00000000000000E+0002" and -0.05 becomes "-5.00000000000000E-0002".
  return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + s.left(e) + u'E' + sign +
         QStringLiteral("%1").arg(exponent, 4, 10, QLatin1Char('0'));
}

QStringList DcadMacroLines(const TRas& ras) {
  const DiagonalBox b = DiagonalOf(ras);
  // Rotation can swap the corners, so they are sorted into lower-left and upper-right: a second
  // corner at (-3, 4) against a first at 0,0 gives x from -3 to 0 and y from 0 to 4.
  const double x1 = std::min(b.x1, b.x2), x2 = std::max(b.x1, b.x2);
  const double y1 = std::min(b.y1, b.y2), y2 = std::max(b.y1, b.y2);
  return {QStringLiteral(">SetStartPoint"),
          QStringLiteral("{"),
          QStringLiteral("<PointXYZ 0.000000000000000e+000,0.000000000000000e+000,0.000000000000000e+000"),
          QStringLiteral("}"),
          QStringLiteral(">LoadBMP"),
          QStringLiteral("{"),
          QStringLiteral("<PointXYZ ") + DcadScientific(x1) + u',' + DcadScientific(y1) + QStringLiteral(",0"),
          QStringLiteral("<PointXYZ ") + DcadScientific(x2) + u',' + DcadScientific(y2) + QStringLiteral(",0"),
          QStringLiteral("<Filename \"") + ras.FileName + u'"',
          QStringLiteral("}")};
}

QStringList DcadSymbolLines(const TRas& ras) {
  const DiagonalBox b = DiagonalOf(ras);
  const double x1 = std::min(b.x1, b.x2), x2 = std::max(b.x1, b.x2);
  const double y1 = std::min(b.y1, b.y2), y2 = std::max(b.y1, b.y2);
  // Coordinates and sizes alike are written eight times as large with four decimals: 2.5 becomes
  // 20.0000.
  auto e = [](double v) { return FormatFixed(8.0 * v, 4); };
  const QString sp = QStringLiteral(" ");
  // The first line holds the lower-left corner and the size. The four corners further down run
  // counter-clockwise from the lower left, and the image's path closes the list.
  return {e(x1) + sp + e(y1) + sp + e(x2 - x1) + sp + e(y2 - y1) + QStringLiteral(" 0 -0.0000 0.0000"),
          QStringLiteral("20 0 0 0 0 0"),
          QStringLiteral("8.000000, 0.800000"),
          QStringLiteral("8.000000"),
          QStringLiteral("*"),
          QStringLiteral("21 1 0 0 0 0"),
          QStringLiteral("90 4 16 0 2 1 0 1 0 0 0 0 0 0"),
          e(x1) + sp + e(y1) + QStringLiteral(" 0"),
          e(x2) + sp + e(y1) + QStringLiteral(" 0"),
          e(x2) + sp + e(y2) + QStringLiteral(" 0"),
          e(x1) + sp + e(y2) + QStringLiteral(" 0"),
          ras.FileName};
}

}  // namespace rastrel::placement

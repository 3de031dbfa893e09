/*
 * Parses the two text formats and turns their contents into PlacedRaster values. Each parser
 * checks its whole input and returns either a complete result or nothing, with a message naming
 * the line in *error. The RasterFrom functions then compute the position and size in drawing units
 * from a parsed result and take the pixel size from the caller, as neither parser reads the image
 * itself.
 */
#include "tools/cadhost/DcadFiles.h"

#include <QStringList>
#include <cmath>

#include "platform/AtomicFile.h"

namespace rastrel::cadhost {

namespace {

std::optional<double> Number(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Numbers separated by blanks; nothing when one is no number.
std::optional<QList<double>> Numbers(const QString& line) {
  // A blank line gives an empty list rather than nothing, so callers check the count as well.
  QList<double> out;
  for (const QString& part : line.split(u' ', Qt::SkipEmptyParts)) {
    const std::optional<double> v = Number(part);
    if (!v) return std::nullopt;
    out << *v;
  }
  return out;
}

QString Unquote(QString s) {
  s = s.trimmed();
  // The size test keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"')) s = s.mid(1, s.size() - 2);
  return s;
}

// A command block as read, before its parameters are checked. The line is that of the ">" command,
// for messages about the block as a whole.
struct Block {
  QString command;
  int line = 0;
  QList<QPointF> points;
  QStringList files;
};

}  // namespace

// Works in two passes: the first reads the lines into blocks and checks the syntax, the second
// checks each block's parameters and converts it. The first error ends the parse. Blank lines are
// skipped but still counted, so messages match the file.
std::optional<D3mMacro> ParseD3m(const QString& text, QString* error) {
  const QStringList lines = SplitTextLines(text);
  auto fail = [&](int line, const QString& what) {
    *error = QStringLiteral("line %1: %2").arg(line).arg(what);
    return std::nullopt;
  };
  QList<Block> blocks;
  std::optional<Block> open;
  bool expectBrace = false;
  for (int i = 0; i < lines.size(); ++i) {
    const int no = i + 1;
    const QString line = lines.at(i).trimmed();
    if (line.isEmpty()) continue;
    // The brace has to stand alone on the next non-blank line after the command.
    if (expectBrace) {
      if (line != u"{") return fail(no, QStringLiteral("\"{\" expected after >%1").arg(open->command));
      expectBrace = false;
      continue;
    }
    if (line.startsWith(u'>')) {
      if (open) return fail(no, QStringLiteral(">%1 starts before >%2 is closed with \"}\"").arg(line.mid(1), open->command));
      Block b;
      b.command = line.mid(1).trimmed();
      b.line = no;
      if (b.command.compare(QStringLiteral("SetStartPoint"), Qt::CaseInsensitive) != 0 &&
          b.command.compare(QStringLiteral("LoadBMP"), Qt::CaseInsensitive) != 0)
        return fail(no, QStringLiteral("unknown command >%1").arg(b.command));
      open = b;
      expectBrace = true;
      continue;
    }
    if (line == u"}") {
      if (!open) return fail(no, QStringLiteral("\"}\" without a command"));
      blocks << *open;
      open.reset();
      continue;
    }
    if (!open) return fail(no, QStringLiteral("\"%1\" outside a command block").arg(line));
    if (!line.startsWith(u'<')) return fail(no, QStringLiteral("parameter expected, found \"%1\"").arg(line));
    const qsizetype space = line.indexOf(u' ');
    // For "<PointXYZ 1,2,3" the blank is at index 9, so the type is the 8 characters after "<" and
    // the rest is "1,2,3". Without a blank the length -1 takes everything to the end of the line.
    const QString type = line.mid(1, space < 0 ? -1 : space - 1);
    const QString rest = space < 0 ? QString() : line.mid(space + 1);
    if (type.compare(QStringLiteral("PointXYZ"), Qt::CaseInsensitive) == 0) {
      const QStringList parts = rest.split(u',');
      if (parts.size() != 3) return fail(no, QStringLiteral("<PointXYZ needs three numbers separated by \",\""));
      // The z value must be a number too, though only x and y are kept.
      const std::optional<double> x = Number(parts.at(0)), y = Number(parts.at(1)), z = Number(parts.at(2));
      if (!x || !y || !z) return fail(no, QStringLiteral("<PointXYZ holds something that is no number"));
      open->points << QPointF(*x, *y);
    } else if (type.compare(QStringLiteral("Filename"), Qt::CaseInsensitive) == 0) {
      const QString name = Unquote(rest);
      if (name.isEmpty()) return fail(no, QStringLiteral("<Filename names no file"));
      open->files << name;
    } else {
      return fail(no, QStringLiteral("unknown parameter <%1").arg(type));
    }
  }
  // expectBrace is set only together with open, so open holds a block here in both cases.
  if (expectBrace || open)
    return fail(open->line, QStringLiteral(">%1 is not closed with \"}\"").arg(open->command));

  D3mMacro macro;
  for (const Block& b : blocks) {
    if (b.command.compare(QStringLiteral("SetStartPoint"), Qt::CaseInsensitive) == 0) {
      if (b.points.size() != 1 || !b.files.isEmpty())
        return fail(b.line, QStringLiteral(">SetStartPoint needs one point"));
      // A later >SetStartPoint replaces an earlier one.
      macro.startPoint = b.points.first();
    } else {
      if (b.points.size() != 2 || b.files.size() != 1)
        return fail(b.line, QStringLiteral(">LoadBMP needs two points and a file name"));
      const QPointF d = b.points.at(1) - b.points.at(0);
      if (d.x() == 0 || d.y() == 0) return fail(b.line, QStringLiteral(">LoadBMP: the two points give no area"));
      macro.images << D3mLoadBmp{b.points.at(0), b.points.at(1), b.files.first()};
    }
  }
  return macro;
}

PlacedRaster RasterFromLoadBmp(const D3mLoadBmp& image, QSize pixels) {
  PlacedRaster r;
  r.file = image.file;
  // The two points may be any opposite corners: (10, 5) and (4, 9) give x 4, y 5, width 6 and
  // height 4.
  r.x = std::min(image.first.x(), image.second.x());
  r.y = std::min(image.first.y(), image.second.y());
  r.width = std::fabs(image.second.x() - image.first.x());
  r.height = std::fabs(image.second.y() - image.first.y());
  r.pixelWidth = pixels.width();
  r.pixelHeight = pixels.height();
  return r;
}

std::optional<Dc3Symbol> ParseDc3(const QString& text, QString* error) {
  QStringList lines = SplitTextLines(text);
  while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
  // Trailing blank lines are already gone. The count makes the fixed indexes below valid: 0 for
  // the header, 7 to 10 for the corners, 11 for the file name.
  if (lines.size() < 12) {
    *error = QStringLiteral("the symbol file has %1 lines, 12 expected").arg(lines.size());
    return std::nullopt;
  }
  auto fail = [&](int line, const QString& what) {
    *error = QStringLiteral("line %1: %2").arg(line).arg(what);
    return std::nullopt;
  };
  const std::optional<QList<double>> head = Numbers(lines.at(0));
  // Four numbers are required, but only the first two, the reference point, are used.
  if (!head || head->size() < 4) return fail(1, QStringLiteral("four numbers expected (x, y, width, height)"));
  Dc3Symbol s;
  const double k = kDc3UnitsPerDrawingUnit;
  // File units are eighths, so 80 in the file becomes 10 drawing units.
  s.reference = QPointF(head->at(0) / k, head->at(1) / k);
  for (int c = 0; c < 4; ++c) {
    const std::optional<QList<double>> v = Numbers(lines.at(7 + c));
    if (!v || v->size() < 2) return fail(8 + c, QStringLiteral("a corner (x y z) expected"));
    s.corners[c] = QPointF(v->at(0) / k, v->at(1) / k);
  }
  const QPointF u = s.corners[1] - s.corners[0], v = s.corners[3] - s.corners[0];
  // The cross product of the bottom and left edges is zero when they are parallel or one has no
  // length. The third corner plays no part in this test.
  if (std::fabs(u.x() * v.y() - u.y() * v.x()) <= 0) return fail(8, QStringLiteral("the corners enclose no area"));
  s.file = lines.at(11).trimmed();
  if (s.file.isEmpty()) return fail(12, QStringLiteral("the image file name is missing"));
  return s;
}

PlacedRaster RasterFromSymbol(const Dc3Symbol& symbol, std::optional<QPointF> commandPoint, QSize pixels) {
  // The whole symbol moves by one offset: with reference (10, 5) and command point (100, 50) the
  // shift is (90, 45). Without a command point it is zero.
  const QPointF shift = commandPoint ? *commandPoint - symbol.reference : QPointF();
  const QPointF origin = symbol.corners[0] + shift;
  const QPointF u = symbol.corners[1] - symbol.corners[0];
  const QPointF v = symbol.corners[3] - symbol.corners[0];
  PlacedRaster r;
  r.file = symbol.file;
  r.x = origin.x();
  r.y = origin.y();
  // Edge lengths instead of a bounding box, so a turned symbol keeps its true size: a bottom edge
  // of (3, 4) gives width 5 and a rotation of about 0.927 radians.
  r.width = std::hypot(u.x(), u.y());
  r.height = std::hypot(v.x(), v.y());
  r.rotation = std::atan2(u.y(), u.x());
  r.pixelWidth = pixels.width();
  r.pixelHeight = pixels.height();
  return r;
}

}  // namespace rastrel::cadhost

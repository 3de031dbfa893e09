/*
 * Turns the text of a DXF file into a list of placed raster images. The lines are first paired
 * into group code and value, then one pass collects IMAGE entities and a map from IMAGEDEF handles
 * to file names. Images are resolved only after that pass, because the OBJECTS section normally
 * follows ENTITIES. The first bad group or image fails the whole call with a message, so `error`
 * must not be null.
 */
#include "tools/cadhost/TcadDxf.h"

#include <QHash>
#include <QStringList>
#include <cmath>

#include "platform/Codepage.h"

namespace rastrel::cadhost {

namespace {

struct Pair {
  int code;
  QString value;
  int line;
};

struct ImageGroups {
  QHash<int, QString> values;  // first occurrence of each code
  int line = 0;
};

}  // namespace

std::optional<QList<PlacedRaster>> ReadDxfImages(const QByteArray& bytes, QString* error) {
  QString text = FromAnsi(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(u'\n');
  // A final newline leaves one empty piece after the split, which would make the count odd.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (lines.size() % 2 != 0) {
    *error = QStringLiteral("the DXF file ends inside a group (odd number of lines)");
    return std::nullopt;
  }
  QList<Pair> pairs;
  for (int i = 0; i + 1 < lines.size(); i += 2) {
    bool ok = false;
    const int code = lines.at(i).trimmed().toInt(&ok);
    if (!ok) {
      *error = QStringLiteral("line %1: group code expected, found \"%2\"").arg(i + 1).arg(lines.at(i));
      return std::nullopt;
    }
    pairs << Pair{code, lines.at(i + 1), i + 1};
  }

  QString section;
  QList<ImageGroups> images;
  QHash<QString, QString> imageDefs;  // handle -> file
  QString object;                     // type of the item being read
  ImageGroups current;
  QString defHandle, defFile;
  // Must run before `section` changes: the last entity ahead of ENDSEC is still judged as part of
  // ENTITIES.
  auto finishItem = [&]() {
    if (section == u"ENTITIES" && object == u"IMAGE") images << current;
    if (section == u"OBJECTS" && object == u"IMAGEDEF" && !defHandle.isEmpty()) imageDefs.insert(defHandle.toUpper(), defFile);
    object.clear();
    current = ImageGroups{};
    defHandle.clear();
    defFile.clear();
  };
  for (int i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs.at(i);
    if (p.code == 0) {
      finishItem();
      const QString type = p.value.trimmed();
      if (type == u"SECTION") {
        if (i + 1 < pairs.size() && pairs.at(i + 1).code == 2) section = pairs.at(i + 1).value.trimmed();
      } else if (type == u"ENDSEC") {
        section.clear();
      } else if (type == u"EOF") {
        break;
      } else {
        object = type;
        current.line = p.line;
      }
      continue;
    }
    if (object == u"IMAGE" && !current.values.contains(p.code)) current.values.insert(p.code, p.value.trimmed());
    if (object == u"IMAGEDEF") {
      if (p.code == 5) defHandle = p.value.trimmed();
      if (p.code == 1) defFile = p.value;
    }
  }
  // Stores the last item when the text stops without EOF; after EOF `object` is already empty and
  // nothing is added.
  finishItem();

  if (images.isEmpty()) {
    *error = QStringLiteral("the DXF file holds no IMAGE entity");
    return std::nullopt;
  }
  QList<PlacedRaster> out;
  for (const ImageGroups& g : images) {
    double v[8];
    const int codes[8] = {10, 20, 11, 21, 12, 22, 13, 23};
    for (int k = 0; k < 8; ++k) {
      bool ok = false;
      v[k] = g.values.value(codes[k]).toDouble(&ok);
      if (!ok || !std::isfinite(v[k])) {
        *error = QStringLiteral("line %1: the IMAGE lacks group %2 or it is no number").arg(g.line).arg(codes[k]);
        return std::nullopt;
      }
    }
    // The upper bound also keeps the rounding to int below in range.
    if (v[6] < 1 || v[7] < 1 || v[6] > 1e6 || v[7] > 1e6) {
      *error = QStringLiteral("line %1: the IMAGE has no sensible pixel size (%2 x %3)").arg(g.line).arg(v[6]).arg(v[7]);
      return std::nullopt;
    }
    const QString def = g.values.value(340).toUpper();
    if (!imageDefs.contains(def)) {
      *error = QStringLiteral("line %1: the IMAGE refers to IMAGEDEF \"%2\", which the file does not hold").arg(g.line).arg(def);
      return std::nullopt;
    }
    PlacedRaster r;
    r.file = imageDefs.value(def);
    r.x = v[0];
    r.y = v[1];
    r.pixelWidth = int(std::lround(v[6]));
    r.pixelHeight = int(std::lround(v[7]));
    // Groups 11/21 and 12/22 are the steps of one pixel along the row and column. A step of (0.3,
    // 0.4) with 200 pixels gives 0.5 * 200 = 100 units of width and a rotation of about 0.927
    // radians.
    r.width = std::hypot(v[2], v[3]) * v[6];
    r.height = std::hypot(v[4], v[5]) * v[7];
    r.rotation = std::atan2(v[3], v[2]);
    out << r;
  }
  return out;
}

}  // namespace rastrel::cadhost

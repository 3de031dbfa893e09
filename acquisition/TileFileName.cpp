#include "acquisition/TileFileName.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "base/Messages.h"
#include "base/Rounding.h"
#include "base/TextHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/SpecialFolders.h"

namespace rastrel {
namespace {

// Whole units are enough for metres, but in degrees neighbouring cells would round to the same
// number and share a file name.
QString BoxNumber(double value, bool angular) {
  if (angular) return FormatFixed(value, 3);
  return FormatFixed(RoundHalfEven(value), 0);
}

}  // namespace

bool TemplateTellsApart(const QString& fileNameTemplate, bool tileMode) {
  const bool box = fileNameTemplate.contains(QLatin1String("$wx")) && fileNameTemplate.contains(QLatin1String("$wy"));
  if (!tileMode) return box;
  // "$wy" and "$wy2" follow the column, "$wx" and "$wx2" the row.
  const bool columns =
      fileNameTemplate.contains(QLatin1String("$x")) || fileNameTemplate.contains(QLatin1String("$wy"));
  const bool rows = fileNameTemplate.contains(QLatin1String("$y")) || fileNameTemplate.contains(QLatin1String("$wx"));
  return box || (columns && rows);
}

QString ExpandTileFileName(const TMapService& service, const TRasterRequest& r, bool angular) {
  QString base = service.FileNameTemplate;
  // Every single raster would be "..._0_0" and tiles of such a template one
  // file: the box tells them apart, written as the default template does.
  // A template that names nothing ("", ".") stays as it is, to be refused.
  const bool namesSomething = base.contains(QRegularExpression(QStringLiteral("[^.]")));
  if (namesSomething && !TemplateTellsApart(base, r.TileMode)) base += QLatin1String(kBoxPlaceholders);
  QString name = base + u'.' + service.Extension;
  name = ReplaceAll(name, QStringLiteral("$z"), QString::number(service.Level));
  // Longer placeholders first, so "$wx" does not eat "$wx2".
  name = ReplaceAll(name, QStringLiteral("$wx2"), BoxNumber(r.MinY + r.H, angular));
  name = ReplaceAll(name, QStringLiteral("$wy2"), BoxNumber(r.MinX + r.W, angular));
  name = ReplaceAll(name, QStringLiteral("$wx"), BoxNumber(r.MinY, angular));
  name = ReplaceAll(name, QStringLiteral("$wy"), BoxNumber(r.MinX, angular));
  name = ReplaceAll(name, QStringLiteral("$x"), QString::number(r.Column));
  name = ReplaceAll(name, QStringLiteral("$y"), QString::number(r.Row));
  return name;
}

QString DownloadTempName(const QString& target) {
  // Hidden, and with an extension no image reader or world file takes.
  return TempNameBeside(QFileInfo(target).absoluteFilePath(), QLatin1String(kDownloadSuffix));
}

// Separators are refused because the name is joined to the output folder and has to stay one file
// directly in it.
QString TileFileNameProblem(const QString& name) {
  bool plain = !name.isEmpty() && name != u"." && name != u"..";
  for (const QChar c : name)
    if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) plain = false;
  // The file system's limit; the temporaries of its download shorten the
  // name to fit, so every name accepted here can be downloaded.
  if (name.toUtf8().size() > 255) plain = false;
  if (plain) return {};
  return Msg(QStringLiteral("BadFileNameTemplate"),
             QStringLiteral("Szablon nazwy pliku usługi nie daje poprawnej nazwy pliku w folderze wyjściowym:"))
         + u' ' + u'"' + name + u'"';
}

QString BuildTileFileName(const TMapService& service, const QString& folder, const TRasterRequest& request,
                          bool angular, QString* error) {
  const QString name = ExpandTileFileName(service, request, angular);
  const QString problem = TileFileNameProblem(name);
  if (!problem.isEmpty()) {
    if (error) *error = problem;
    return {};
  }
  return JoinPath(folder, name);
}

QString DefaultWmsTemplate(const QString& title) {
  static const QString kDropped = QStringLiteral(" żółćęśąźń!@#$%^&*()_=+[{]}\\|;:\"<.>/?'");
  QString t = title;
  const bool firstLower = !t.isEmpty() && t.at(0) >= u'a' && t.at(0) <= u'z';
  if (!firstLower && t.size() >= 2) {
    for (qsizetype i = t.size() - 1; i >= 1; --i) {
      const QChar c = t.at(i);
      if ((c >= u'a' && c <= u'z') || kDropped.contains(c)) t.remove(i, 1);
    }
  }
  while (t.contains(QStringLiteral(",,"))) t.remove(t.indexOf(QStringLiteral(",,")), 1);
  if (t.size() < 3) {
    int sum = 0;
    for (const char b : ToAnsi(title)) sum += static_cast<unsigned char>(b);
    t = QStringLiteral("WMS") + QString::number(sum);
  }
  return t + QLatin1String(kBoxPlaceholders);
}

QString DefaultWmtsTemplate(const QString& title) {
  QString name = DefaultWmsTemplate(title);
  name.chop(qsizetype(std::char_traits<char>::length(kBoxPlaceholders)));
  return name + QStringLiteral("_$z_$x_$y");
}

}  // namespace rastrel

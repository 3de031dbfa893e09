/*
 * Turns the area options into an AreaArgs and prepares the service a command then works on.
 * TakeAreaArg consumes one argument at a time, CheckAreaArgs judges the collected set,
 * SetUpService chooses the catalogue and loads the definition, and ResolveDrawingSystem looks up
 * the drawing's system. That lookup must follow the choice of catalogue, because it searches
 * whichever one is in use. The two argument functions hand their complaint back as text, while the
 * other two write it to io.err themselves.
 */
#include "tools/cli/ServiceSetup.h"

#include <QFileInfo>
#include <cmath>

#include "base/Messages.h"
#include "crs/Catalogue.h"
#include "crs/CrsNames.h"
#include "crs/TransformEngine.h"

namespace rastrel::cli {

bool ReadCoordinate(const QString& text, double* value) {
  QString t = text.trimmed();
  t.replace(u',', u'.');
  bool ok = false;
  *value = t.toDouble(&ok);
  return ok && std::isfinite(*value);
}

bool TakeAreaArg(const QStringList& args, int* i, AreaArgs* a, QString* error) {
  const QString& arg = args.at(*i);
  // True when count more arguments follow the current one: with --rect at index 2, four numbers
  // need at least seven arguments.
  const auto needs = [&](int count) { return *i + count < args.size(); };
  if (arg == u"--drawing-crs" || arg == u"--folder" || arg == u"--catalogue") {
    if (!needs(1)) {
      *error = Msg(QStringLiteral("CliNeedsValue"), QStringLiteral("%1 wymaga wartości")).arg(arg);
      return true;
    }
    QString& target = arg == u"--drawing-crs" ? a->drawingCrs : arg == u"--folder" ? a->folder : a->catalogue;
    target = args.at(++*i);
    return true;
  }
  // --point and --rect give north first (the surveyor's X, Y); --xy and
  // --rect-xy east first, as the CAD program's x, y. Both are kept north
  // first.
  const bool eastFirst = arg == u"--xy" || arg == u"--rect-xy";
  if (arg == u"--point" || arg == u"--rect" || eastFirst) {
    const int count = arg == u"--point" || arg == u"--xy" ? 2 : 4;
    if (!needs(count)) {
      *error = Msg(QStringLiteral("CliNeedsNumbers"), QStringLiteral("%1 wymaga %2 liczb")).arg(arg).arg(count);
      return true;
    }
    QList<double>& target = count == 2 ? a->point : a->rect;
    // A repeated option replaces the earlier numbers instead of adding to them, so a filled list
    // holds exactly 2 or 4 values once the arguments are read without error.
    target.clear();
    for (int k = 0; k < count; ++k) {
      double v = 0;
      if (!ReadCoordinate(args.at(++*i), &v)) {
        *error = Msg(QStringLiteral("CliNotANumber"), QStringLiteral("to nie liczba: %1")).arg(args.at(*i));
        return true;
      }
      target << v;
    }
    // Swaps within each pair: --rect-xy 500 200 510 210 is stored as 200 500 210 510.
    if (eastFirst)
      for (int k = 0; k + 1 < count; k += 2) target.swapItemsAt(k, k + 1);
    return true;
  }
  if (arg == u"--single") {
    a->single = true;
    return true;
  }
  // Returns false without setting error, which leaves the caller free to try the option as one of
  // its own. Negative numbers do not get here, since the loop above has consumed them with their
  // option.
  if (arg.startsWith(QLatin1String("--"))) return false;
  if (a->definition.isEmpty())
    a->definition = arg;
  else *error = Msg(QStringLiteral("CliUnexpectedArgument"), QStringLiteral("nieoczekiwany argument %1")).arg(arg);
  return true;
}

QString CheckAreaArgs(const AreaArgs& a, bool needsFolder) {
  if (a.definition.isEmpty())
    return Msg(QStringLiteral("CliNoDefinition"), QStringLiteral("nie podano pliku definicji"));
  if (a.drawingCrs.isEmpty())
    return Msg(QStringLiteral("CliNeedsOption"), QStringLiteral("brak wymaganej opcji %1")).arg("--drawing-crs");
  if (needsFolder && a.folder.isEmpty())
    return Msg(QStringLiteral("CliNeedsOption"), QStringLiteral("brak wymaganej opcji %1")).arg("--folder");
  // Equal emptiness covers both mistakes at once: neither area given, or both given.
  if (a.point.isEmpty() == a.rect.isEmpty())
    return Msg(QStringLiteral("CliPointOrRect"),
               QStringLiteral("podaj jedno z: --point, --xy (punkt) albo --rect, --rect-xy (prostokąt)"));
  if (a.single && a.rect.isEmpty())
    return Msg(QStringLiteral("CliSingleNeedsRect"), QStringLiteral("--single wymaga --rect albo --rect-xy"));
  return {};
}

QString UnknownOption(const QString& option) {
  return Msg(QStringLiteral("CliUnknownOption"), QStringLiteral("nieznana opcja %1")).arg(option);
}

bool ResolveDrawingSystem(const QString& command, AreaArgs* a, CliIo& io) {
  const QString who = QStringLiteral("rastrel-cli ") + command + QStringLiteral(": ");
  const TNameLookup lookup = LookUpSystemName(a->drawingCrs);
  if (lookup.Match == NameMatch::Ambiguous) {
    io.err << who
           << Msg(QStringLiteral("CliCrsAmbiguous"),
                  QStringLiteral("\"%1\" pasuje do kilku układów katalogu: %2; podaj nazwę"))
                  .arg(a->drawingCrs, lookup.Candidates.join(QStringLiteral(", ")))
           << "\n";
    return false;
  }
  if (lookup.Match == NameMatch::Unknown) {
    io.err << who
           << Msg(QStringLiteral("CliCrsUnknown"),
                  QStringLiteral("nie ma układu \"%1\" w katalogu; najbliższe nazwy: %2 (wszystkie: rastrel-cli "
                                 "systems)"))
                  .arg(a->drawingCrs, lookup.Candidates.join(QStringLiteral(", ")))
           << "\n";
    return false;
  }
  // Replaced only after a successful lookup, so the two messages above still quote what the user
  // typed.
  a->drawingCrs = lookup.Name;
  // A point typed east first by habit may still lie in the country; it is
  // refused only when it lies in no enabled system's window while its swap
  // lies in one.
  const QList<double>& values = a->point.isEmpty() ? a->rect : a->point;
  // A rectangle has both its corners checked, and one bad corner refuses the whole.
  for (int k = 0; k + 1 < values.size(); k += 2) {
    const double north = values.at(k), east = values.at(k + 1);
    const QString swapped = SwappedPointSystem(north, east);
    if (swapped.isEmpty()) continue;
    io.err << who
           << Msg(QStringLiteral("CliPointSwapped"),
                  QStringLiteral("punkt N %1, E %2 nie leży w oknie żadnego włączonego układu; czy chodziło o "
                                 "N %2, E %1 (układ %3)? --point i --rect podają północ przed wschodem, --xy i "
                                 "--rect-xy wschód przed północą"))
                  .arg(FormatCoordinate(north), FormatCoordinate(east), swapped)
           << "\n";
    return false;
  }
  return true;
}

int SetUpService(const TServiceSetup& s, TMapService* service, CliIo& io) {
  const QString who = QStringLiteral("rastrel-cli ") + s.command + QStringLiteral(": ");
  // Has to come before the definition is read, because an "EPSG:" projection in it is looked up in
  // the catalogue.
  if (!s.catalogue.isEmpty() && !UseCatalogueFile(s.catalogue)) {
    io.err << who << Msg(QStringLiteral("CliNoCatalogue"), QStringLiteral("nie ma pliku katalogu: %1")).arg(s.catalogue)
           << "\n";
    return 2;
  }
  if (!QFileInfo::exists(s.definition) || !ReadServiceDefinition(s.definition, service)) {
    io.err << who
           << Msg(QStringLiteral("CliNoDefinitionRead"),
                  QStringLiteral("nie można wczytać definicji serwisu %1 (brak pliku, odwzorowanie \"EPSG:\" "
                                 "nieznane katalogowi albo brak rozmiaru kafelka)"))
                  .arg(s.definition)
           << "\n";
    return 1;
  }
  // Only the loaded service knows its kind, so this cannot be checked together with the other
  // arguments. It returns 2, as for a wrong command line, where an unreadable definition returns
  // 1.
  if (s.single && !service->Kind().SingleRaster) {
    io.err << who
           << Msg(QStringLiteral("CliNoSingleRaster"), QStringLiteral("serwisy %1 nie oferują jednego dużego rastra"))
                  .arg(service->ServiceName)
           << "\n";
    return 2;
  }
  return 0;
}

}  // namespace rastrel::cli

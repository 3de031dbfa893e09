// rastrel-cli transform SOURCE TARGET: carries "north east" lines from
// standard input between two systems of the catalogue, exactly as the
// program does (AutoAngles on, 1965 corrections on unless switched off).
#include <QRegularExpression>
#include <cmath>

#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "crs/Catalogue.h"
#include "crs/CrsNames.h"
#include "crs/TransformEngine.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliHelp.h"
#include "tools/cli/ServiceSetup.h"

namespace rastrel::cli {
namespace {

const char kUsage[] =
    "transform [--catalogue FILE] [--no-1965-correction] SOURCE TARGET  "
    "(lines \"north east\" on standard input)";

bool KnownSystem(const QString& name) {
  if (IsBuiltInSystem(name) || name == QLatin1String("Google Projection")) return true;
  return FindSystemDefinition(name, nullptr, nullptr);
}

// A field is a number when it holds a digit; the lenient reading then
// accepts a decimal comma and stray characters as the program does.
bool ReadNumber(const QString& field, double* value) {
  static const QRegularExpression digit(QStringLiteral("[0-9]"));
  if (!field.contains(digit)) return false;
  *value = ParseLenientNumber(field);
  return true;
}

// The engine gives degrees for a geographic target (AutoAngles is on) when
// it carried the point in degrees.
bool ResultInDegrees(bool angular, double north, double east) {
  return angular && std::fabs(north) <= 180 && std::fabs(east) <= 180;
}

int RunTransform(const QStringList& args, CliIo& io) {
  QString catalogue;
  bool apply1965 = true;
  QStringList names;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == QLatin1String("--catalogue")) {
      if (++i >= args.size()) {
        io.err << "rastrel-cli transform: "
               << Msg(QStringLiteral("CliNeedsValue"), QStringLiteral("%1 wymaga wartości")).arg(a) << "\n";
        return 2;
      }
      catalogue = args.at(i);
    } else if (a == QLatin1String("--no-1965-correction")) {
      apply1965 = false;
    } else if (a.startsWith(QLatin1String("--")) && names.isEmpty()) {
      io.err << "rastrel-cli transform: " << UnknownOption(a) << "\n" << UsageLine(QString::fromLatin1(kUsage)) << "\n";
      return 2;
    } else {
      names << a;
    }
  }
  if (names.size() != 2) {
    io.err << UsageLine(QString::fromLatin1(kUsage)) << "\n";
    return 2;
  }
  if (!catalogue.isEmpty() && !UseCatalogueFile(catalogue)) {
    io.err << "rastrel-cli transform: "
           << Msg(QStringLiteral("CliNoCatalogue"), QStringLiteral("nie ma pliku katalogu: %1")).arg(catalogue) << "\n";
    return 2;
  }
  // Systems are named as for --drawing-crs: a name with or without "#",
  // EPSG:N or N.
  for (QString& name : names) {
    if (KnownSystem(name)) continue;
    const TNameLookup lookup = LookUpSystemName(name);
    if (lookup.Match == NameMatch::Found && KnownSystem(lookup.Name)) {
      name = lookup.Name;
      continue;
    }
    io.err.flush();
    io.err << "rastrel-cli transform: "
           << Msg(QStringLiteral("CliUnknownSystem"), QStringLiteral("nieznany układ współrzędnych \"%1\" (%2)"))
                  .arg(name, lookup.Candidates.join(QStringLiteral(", ")))
           << "\n";
    return 2;
  }
  SetAutoAngles(true);
  const TPreparedTransform transform = TransformEngine().Prepare(names[0], names[1], apply1965);
  if (!transform.Valid()) {
    io.err << "rastrel-cli transform: no transformation from \"" << names[0] << "\" to \"" << names[1] << "\"\n";
    return 1;
  }
  int lineNo = 0;
  bool allRead = true;
  QString line;
  // readLineInto tells the end apart from an empty line: empty input
  // prints nothing.
  while (io.in.readLineInto(&line)) {
    ++lineNo;
    const QStringList f = line.simplified().split(u' ', Qt::SkipEmptyParts);
    if (f.isEmpty()) {  // a blank line stays a blank line
      io.out << '\n';
      continue;
    }
    double north = 0, east = 0;
    if (f.size() != 2 || !ReadNumber(f[0], &north) || !ReadNumber(f[1], &east)) {
      io.out << "error: line " << lineNo << ": expected \"north east\", got \"" << line << "\"\n";
      allRead = false;
      continue;
    }
    // A point the transformation cannot carry prints nothing; the line is
    // named on standard error and the run ends with a failure.
    bool angular = false;
    if (!transform.Carry(north, east, &angular) || !std::isfinite(north) || !std::isfinite(east)) {
      io.out.flush();
      io.err << "rastrel-cli transform: line " << lineNo << ": the point \"" << line.trimmed()
             << "\" cannot be transformed\n";
      io.err.flush();
      allRead = false;
      continue;
    }
    // Degrees need 9 decimals for millimetres on the ground; metres keep 4.
    const int decimals = ResultInDegrees(angular, north, east) ? 9 : 4;
    io.out << FormatFixed(north, decimals) << ' ' << FormatFixed(east, decimals) << '\n';
  }
  ReleaseTransformation();
  return allRead ? 0 : 1;
}

const CliCommandRegistrar kRegistrar({QStringLiteral("transform"), QString::fromLatin1(kUsage), RunTransform});

}  // namespace
}  // namespace rastrel::cli

// rastrel-cli systems: the coordinate-system catalogue as the program reads
// it, one system a line: name, EPSG code, whether it takes part in
// recognising the drawing's system, and its recognition window.
#include "base/Messages.h"
#include "crs/Catalogue.h"
#include "crs/CrsNames.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliHelp.h"

namespace rastrel::cli {
namespace {

const char kUsage[] = "systems [--catalogue FILE]";

// Returns 2 when the command line or the named catalogue file is wrong, 1 when no catalogue folder
// is found, and 0 once the table is printed.
int RunSystems(const QStringList& args, CliIo& io) {
  QString catalogue;
  for (int i = 0; i < args.size(); ++i) {
    // A trailing --catalogue with no value fails this test and drops to the error below, which is
    // why the message there distinguishes the two cases.
    if (args.at(i) == u"--catalogue" && i + 1 < args.size()) {
      catalogue = args.at(++i);
      continue;
    }
    io.err << "rastrel-cli systems: "
           << (args.at(i) == u"--catalogue"
                   ? Msg(QStringLiteral("CliNeedsValue"), QStringLiteral("%1 wymaga wartości")).arg(args.at(i))
                   : Msg(QStringLiteral("CliUnknownOption"), QStringLiteral("nieznana opcja %1")).arg(args.at(i)))
           << "\n"
           << UsageLine(QString::fromLatin1(kUsage)) << "\n";
    return 2;
  }
  // Must precede the calls below, so that they work with the chosen file.
  if (!catalogue.isEmpty() && !UseCatalogueFile(catalogue)) {
    io.err << "rastrel-cli systems: "
           << Msg(QStringLiteral("CliNoCatalogue"), QStringLiteral("nie ma pliku katalogu: %1")).arg(catalogue) << "\n";
    return 2;
  }
  if (!FindCatalogueFolder()) return 1;  // the catalogue said why
  // The header and the yes/no values bypass Msg, so they stay the same in each language of the
  // texts.
  io.out << "name\tEPSG\tenabled\tNorthMin\tEastMin\tNorthMax\tEastMax\n";
  for (const TCatalogueEntry& e : CatalogueEntries()) {
    const TCoordSystem& s = e.System;
    io.out << QStringList{s.Name,
                          s.EpsgCode,
                          s.Enabled ? QStringLiteral("yes") : QStringLiteral("no"),
                          FormatCoordinate(s.NorthMin),
                          FormatCoordinate(s.EastMin),
                          FormatCoordinate(s.NorthMax),
                          FormatCoordinate(s.EastMax)}
                  .join(u'\t')
           << "\n";
  }
  return 0;
}

// Constructed during static initialisation; RunSystems has internal linkage and is reached only
// through the pointer handed over here.
const CliCommandRegistrar kRegistrar({QStringLiteral("systems"), QString::fromLatin1(kUsage), RunSystems});

}  // namespace
}  // namespace rastrel::cli

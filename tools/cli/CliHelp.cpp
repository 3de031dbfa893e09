/*
 * Builds the texts rastrel-cli prints about itself as strings and leaves the printing to the
 * caller. UseLanguageOfEnvironment has to run before the help functions, because they look up
 * their messages at the moment they are called. ProgramHelp lists whatever commands are
 * registered, while CommandHelp joins a command's usage line with a description chosen here by
 * name.
 */
#include "tools/cli/CliHelp.h"

#include <QFileInfo>

#include "base/Messages.h"
#include "gui/Lang.h"

#ifndef RASTREL_VERSION
// Has to be a quoted string: VersionText joins it to its neighbours as adjacent literals. With
// this fallback the result is "rastrel-cli (Rastrel) 0".
#define RASTREL_VERSION "0"
#endif

namespace rastrel::cli {

namespace {

// What each command does, one or two lines under its usage.
QString CommandDescription(const QString& name) {
  // Registering a command does not describe it; a new one needs its own branch here, spelled
  // exactly as its registered name.
  if (name == u"transform")
    return Msg(QStringLiteral("CliHelpTransform"),
               QStringLiteral("Czyta wiersze \"północ wschód\" ze standardowego wejścia i wypisuje je przeliczone "
                              "z układu SOURCE do układu TARGET katalogu, tak jak liczy program."));
  if (name == u"plan")
    return Msg(QStringLiteral("CliHelpPlan"),
               QStringLiteral("Wypisuje rastry, które program pobrałby dla punktu lub prostokąta: komórki siatki, "
                              "położenie, adresy i nazwy plików.#10--point NORTH EAST i --rect podają północ "
                              "przed wschodem, --xy EAST NORTH i --rect-xy wschód przed północą.#10--drawing-crs "
                              "przyjmuje nazwę z katalogu (z \"#\" lub bez), EPSG:N albo N (rastrel-cli systems "
                              "wypisuje katalog)."));
  if (name == u"fetch")
    return Msg(QStringLiteral("CliHelpFetch"),
               QStringLiteral("Pobiera do folderu DIR rastry, które wypisuje plan, przez potok programu; jeden "
                              "wiersz na raster, koniec na pierwszym nieudanym.#10Punkty i --drawing-crs jak w "
                              "poleceniu plan."));
  if (name == u"wizard")
    return Msg(QStringLiteral("CliHelpWizard"),
               QStringLiteral("Kreator WMS lub WMTS bez okna: czyta możliwości serwera pod adresem ADDRESS i "
                              "wypisuje definicję, którą zapisałoby okno właściwości."));
  if (name == u"systems")
    return Msg(QStringLiteral("CliHelpSystems"),
               QStringLiteral("Wypisuje katalog układów współrzędnych: nazwę, kod EPSG, czy układ bierze udział w "
                              "rozpoznawaniu i jego okno rozpoznawania (północ i wschód od, do)."));
  // An unlisted name gives an empty text, and CommandHelp then shows the usage line alone.
  return {};
}

bool IsPolishLocale(const QString& locale) { return locale.startsWith(QLatin1String("pl")); }

}  // namespace

void UseLanguageOfEnvironment() {
  QString locale;
  // An empty variable counts as unset. The first filled one decides alone: LC_ALL=C with
  // LANG=pl_PL.UTF-8 selects English, and so do three empty variables.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = qEnvironmentVariable(variable);
    if (!locale.isEmpty()) break;
  }
  if (IsPolishLocale(locale)) return;
  const QString file = LanguageFilePath(QStringLiteral("English"));
  // Without the English file the language settings stay as they were, and no error is reported.
  if (!QFileInfo::exists(file)) return;
  ProgramLanguage().LanguageFile = file;
  InstallProgramMessageTranslator();
}

bool AsksForHelp(const QStringList& args) {
  // Matches whole arguments at any position, even where an option's value is expected.
  return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

QString UsageLine(const QString& usage) {
  return Msg(QStringLiteral("CliUsage"), QStringLiteral("użycie:")) + QStringLiteral(" rastrel-cli ") + usage;
}

QString ProgramHelp() {
  QString text = UsageLine(QStringLiteral("COMMAND [ARGS...]")) + u'\n';
  text += Msg(QStringLiteral("CliCommands"), QStringLiteral("polecenia:")) + u'\n';
  for (const auto& c : CliCommands()) text += QStringLiteral("  ") + c.usage + u'\n';
  text += Msg(QStringLiteral("CliHelpOptions"),
              QStringLiteral("rastrel-cli COMMAND --help opisuje polecenie; rastrel-cli --version podaje wersję."));
  return text + u'\n';
}

QString CommandHelp(const CliCommandInfo& command) {
  QString text = UsageLine(command.usage) + u'\n';
  const QString description = CommandDescription(command.name);
  // The copy is needed because replace() edits in place and description is const.
  if (!description.isEmpty()) text += QString(description).replace(u'\r', u'\n') + u'\n';
  return text;
}

QString VersionText() { return QStringLiteral("rastrel-cli (Rastrel) " RASTREL_VERSION "\n"); }

}  // namespace rastrel::cli

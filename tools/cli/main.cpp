// rastrel-cli: the program's computations from the command line.
#include <QCoreApplication>
#include <QMap>
#include <csignal>
#include <cstdio>

#include "base/Messages.h"
#include "base/Settings.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliHelp.h"

namespace rastrel::cli {
namespace {
// A function-local static exists from its first use on. Commands are registered by static objects
// in other source files, whose order of construction is not fixed, and a plain global map might
// not be built yet.
QMap<QString, CliCommandInfo>& Registry() {
  static QMap<QString, CliCommandInfo> r;
  return r;
}
}  // namespace

// A second command with the same name replaces the first.
void RegisterCliCommand(CliCommandInfo info) { Registry().insert(info.name, std::move(info)); }

// The pointer leads into the map, so it is good only as long as nothing is registered afterwards.
const CliCommandInfo* FindCliCommand(const QString& name) {
  auto it = Registry().constFind(name);
  return it == Registry().constEnd() ? nullptr : &*it;
}

// QMap keeps its keys sorted, so the help lists the commands by name.
QList<CliCommandInfo> CliCommands() { return Registry().values(); }

}  // namespace rastrel::cli

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG and is reported
  // like a full disk, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QCoreApplication app(argc, argv);
  // The download settings the README documents are the program's.
  rastrel::UseSettingsOfProgram(QStringLiteral("rastrel"));
  QTextStream in(stdin), out(stdout), err(stderr);
  rastrel::cli::CliIo io{in, out, err};
  rastrel::cli::UseLanguageOfEnvironment();
  QStringList args = app.arguments().mid(1);
  using rastrel::Msg;
  if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
    (args.isEmpty() ? err : out) << rastrel::cli::ProgramHelp();
    return args.isEmpty() ? 2 : 0;
  }
  if (args.first() == QLatin1String("--version")) {
    out << rastrel::cli::VersionText();
    return 0;
  }
  const QString name = args.takeFirst();
  const auto* command = rastrel::cli::FindCliCommand(name);
  if (!command) {
    err << "rastrel-cli: "
        << Msg(QStringLiteral("CliUnknownCommand"), QStringLiteral("nieznane polecenie \"%1\" (zobacz --help)"))
               .arg(name)
        << "\n";
    return 2;
  }
  if (rastrel::cli::AsksForHelp(args)) {
    out << rastrel::cli::CommandHelp(*command);
    return 0;
  }
  const int rc = command->run(args, io);
  out.flush();
  err.flush();
  return rc;
}

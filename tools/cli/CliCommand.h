#pragma once
// Subcommands of rastrel-cli. Each lives in a file of its own named
// <Name>Command.cpp and registers itself with a static CliCommandRegistrar.
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace rastrel::cli {

struct CliIo {
  QTextStream& in;
  QTextStream& out;
  QTextStream& err;
};

// Arguments after the subcommand's name; returns the process exit code.
using CliCommandFn = std::function<int(const QStringList& args, CliIo& io)>;

struct CliCommandInfo {
  QString name;
  QString usage;  // one line, shown by "rastrel-cli --help"
  CliCommandFn run;
};

void RegisterCliCommand(CliCommandInfo info);
const CliCommandInfo* FindCliCommand(const QString& name);
QList<CliCommandInfo> CliCommands();

struct CliCommandRegistrar {
  explicit CliCommandRegistrar(CliCommandInfo info) { RegisterCliCommand(std::move(info)); }
};

}  // namespace rastrel::cli

#pragma once
// What rastrel-cli says about itself: the language of its texts, the help
// of the program and of each command, the version; and the options every
// command shares (--help, -h).
#include <QString>
#include <QStringList>

#include "tools/cli/CliCommand.h"

namespace rastrel::cli {

// Texts in the language of the environment: the first set of LC_ALL,
// LC_MESSAGES and LANG; Polish for "pl…", else the English language file
// beside the program (the window program's own files).
void UseLanguageOfEnvironment();

// True when the arguments ask for help ("--help" or "-h").
bool AsksForHelp(const QStringList& args);
// "usage: rastrel-cli COMMAND ..." with the list of commands.
QString ProgramHelp();
// The usage line of one command and what it does.
QString CommandHelp(const CliCommandInfo& command);
// "rastrel-cli (Rastrel) 1.2.6".
QString VersionText();

// "usage: rastrel-cli " + usage, in the language of the texts.
QString UsageLine(const QString& usage);

}  // namespace rastrel::cli

#pragma once
// What `plan` and `fetch` do before planning: read coordinates from the
// command line and load the definition with the catalogue the user chose.
#include <QString>

#include "services/ServiceDefinition.h"
#include "tools/cli/CliCommand.h"

namespace rastrel::cli {

// A coordinate with a point or a comma; false unless it is a finite number.
bool ReadCoordinate(const QString& text, double* value);

struct TServiceSetup {
  QString command;     // "plan", "fetch": names the messages
  QString definition;  // path of the definition file
  QString catalogue;   // catalogue file, empty: the usual one
  bool single = false;
};

// Loads the service; 0 when done, else the
// exit code after the message is written to io.err.
int SetUpService(const TServiceSetup& setup, TMapService* service, CliIo& io);

}  // namespace rastrel::cli

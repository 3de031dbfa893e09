#pragma once
// What `plan` and `fetch` do before planning: read the options they share
// from the command line and load the definition with the catalogue the user
// chose.
#include <QList>
#include <QString>
#include <QStringList>

#include "services/ServiceDefinition.h"
#include "tools/cli/CliCommand.h"

namespace rastrel::cli {

// A coordinate with a point or a comma; false unless it is a finite number.
bool ReadCoordinate(const QString& text, double* value);

// DEFINITION --drawing-crs NAME (--point N E | --xy E N | --rect N1 E1 N2 E2
// | --rect-xy E1 N1 E2 N2) [--single] [--folder DIR] [--catalogue FILE].
struct AreaArgs {
  QString definition;
  QString drawingCrs;
  QString folder;
  QString catalogue;
  QList<double> point;  // north, east
  QList<double> rect;   // north1, east1, north2, east2
  bool single = false;
};

// Takes args[*i] (and the values after it, moving *i past them) when it is
// one of the shared options or the definition. False when it is not, or
// with `error` set when its values are wrong.
bool TakeAreaArg(const QStringList& args, int* i, AreaArgs* a, QString* error);
// What is missing or contradictory once every argument is read; empty when
// nothing is.
QString CheckAreaArgs(const AreaArgs& a, bool needsFolder);
// "unknown option --x", in the language of the texts.
QString UnknownOption(const QString& option);
// Once the catalogue is chosen: makes a->drawingCrs the catalogue's name of
// the system typed (a name with or without "#", EPSG:N, N) and refuses a
// point that lies in no enabled window while its swap lies in one. False,
// with the reason written to io.err, when it fails.
bool ResolveDrawingSystem(const QString& command, AreaArgs* a, CliIo& io);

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

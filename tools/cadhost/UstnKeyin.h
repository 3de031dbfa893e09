#pragma once
// MicroStation key-ins as the reference host reads them: one text received
// over DDE, MbeSendCommand or the input queue may hold several key-ins
// separated by ";", and "@file" continues the text from a file (the CAD link
// splits a long key-in that way). A text of 256 characters or more is
// refused whole, as MicroStation's key-in buffer is 255 characters.
#include <QList>
#include <QString>
#include <QStringList>

#include "tools/cadhost/FamilyFiles.h"

namespace rastrel::cadhost {

enum class UstnKeyinKind {
  Macro,                    // MACRO path
  VbaLoad,                  // VBA LOAD project
  VbaRun,                   // VBA RUN procedure
  VbaUnload,                // VBA UNLOAD project
  NoCommand,                // nocommand
  Null,                     // null
  UpdateViewExtended,       // UPDATE VIEW EXTENDED
  NoEcho,                   // NOECHO
  Echo,                     // ECHO
  PlaceFenceIcon,           // PLACE FENCE ICON
  RasterAttachInteractive,  // RASTER ATTACH INTERACTIVE path
  CloseModalOk,             // MBE1 CLOSEMODAL OK
  CloseModalCancel,         // MBE1 CLOSEMODAL CANCEL
  ScriptFile,               // @path
  Unknown,
};

struct UstnKeyin {
  UstnKeyinKind kind = UstnKeyinKind::Unknown;
  QString argument;  // path, project or procedure; quotes around it removed
  QString text;      // the key-in as received, trimmed
};

constexpr int kUstnKeyinLimit = 255;

// One key-in (no ";" handling).
UstnKeyin ParseUstnKeyin(const QString& text);

// The key-ins of one text, split at ";" outside double quotes; empty parts
// dropped.
QStringList SplitUstnKeyins(const QString& text);

struct UstnKeyinExpansion {
  QList<UstnKeyin> keyins;  // in order, "@file" replaced by the file's key-ins
  QStringList errors;       // what was refused, for the host's history
};

// A received text to the key-ins to run: the length limit, ";" lists and
// "@file" continuations (lines of the file, each again a ";" list; files
// may continue in further files up to a small depth).
UstnKeyinExpansion ExpandUstnKeyins(const QString& text, FileAccess& files);

}  // namespace rastrel::cadhost

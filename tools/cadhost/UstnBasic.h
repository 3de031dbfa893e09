#pragma once
// The MicroStation BASIC of the reference host: the statements and Mbe*
// calls of the macros the CAD link writes (point, rectangle with its fence,
// version, file name, raster attachment, completion tail and barrier), no
// more. A macro is parsed whole first, so a broken one never starts; it then
// runs step by step and pauses in MbeGetInput until the host has input.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "tools/cadhost/FamilyFiles.h"

namespace rastrel::cadhost {

struct UstnPoint {
  double x = 0;
  double y = 0;
  double z = 0;
};

// Input types as MicroStation numbers them (MBE_*Input in BASIC, the
// CadInputQueue types in automation).
enum UstnInputType : int {
  kUstnCommandInput = 1,
  kUstnResetInput = 2,
  kUstnDataPointInput = 3,
  kUstnKeyinInput = 4,
};

struct UstnInput {
  int type = kUstnResetInput;
  UstnPoint point;
  int view = 1;
};

// One element of the design file as element.fromFile sees it.
struct UstnElement {
  qint64 position = 0;
  int type = 0;
  qint64 size = 0;
};

// Everything a macro does outside itself.
class UstnBasicHost {
 public:
  virtual ~UstnBasicHost() = default;
  virtual void SendCommand(const QString& keyin) = 0;
  virtual void SendDataPoint(const UstnPoint& point, int view) = 0;
  virtual void SendReset() = 0;
  virtual void StartDefaultCommand() = 0;
  virtual void SetAppVariable(const QString& app, const QString& name, double value) = 0;
  virtual void WritePrompt(const QString& text) = 0;
  virtual void WriteStatus(const QString& text) = 0;
  // The next input of one of the accepted types, or nothing yet: the macro
  // then waits and the host resumes it when input has come.
  virtual std::optional<UstnInput> TakeInput(const QList<int>& accepted) = 0;
  virtual QString SessionVersion() = 0;
  virtual int SessionProduct() = 0;
  // Nothing when no design file is open (a BASIC error).
  virtual std::optional<QString> DesignFileName() = 0;
  // The first element at or after a file position, nothing past the end.
  virtual std::optional<UstnElement> ElementFrom(qint64 position) = 0;
  virtual FileAccess& Files() = 0;
};

class UstnBasicProgram;

// Parses a macro source; nothing and an error text ("line 7: ...") when it
// is not a macro this BASIC runs.
std::shared_ptr<const UstnBasicProgram> ParseUstnBasic(const QString& source, QString* error);

class UstnBasicRun {
 public:
  enum class State { Running, Waiting, Finished, Failed, Aborted };

  UstnBasicRun(std::shared_ptr<const UstnBasicProgram> program, UstnBasicHost& host);
  ~UstnBasicRun();

  // Runs until the macro ends or waits for input.
  State Resume();
  // Ends a waiting macro (break marker, host closing); files it opened are
  // closed with what was printed so far.
  void Abort(const QString& why);

  State state() const;
  // Why it failed or was aborted, with the line number.
  QString message() const;
  // The input types the waiting MbeGetInput accepts.
  QList<int> awaitedInput() const;

  // A bound on executed statements, so a runaway loop ends as an error.
  void setStepLimit(qint64 steps);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// How BASIC's Print writes a number: a blank for the sign of a positive
// number, up to 15 significant digits, and a blank after it.
QString FormatBasicPrintNumber(double value, bool integral);
// The number alone, as Str/CStr and Write # give it.
QString FormatBasicNumber(double value, bool integral);

// The break marker that belongs to a macro source: vnustnc.bas -> vnustnc.bab.
QString UstnBreakMarkerFor(const QString& sourcePath);

}  // namespace rastrel::cadhost

#pragma once
// The AutoCAD-family command line: text arrives from SendCommand,
// RunCommand, DDE Execute, posted keys and WM_COPYDATA, and is read as
// AutoCAD reads typed input: a command name ends at Enter or a blank, a
// prompt's answer at Enter (a quoted answer at its closing quote), a text
// starting "(" is LISP up to its closing parenthesis, Esc and "^C" cancel.
#include <QString>
#include <QStringList>
#include <functional>

namespace rastrel::cadhost {

class CommandLineHost {
 public:
  virtual ~CommandLineHost() = default;
  virtual void EvalLisp(const QString& text) = 0;
  // Runs the LISP function "C:<name>"; false when there is none.
  virtual bool RunLispCommand(const QString& name) = 0;
  virtual bool VbaAvailable() const = 0;
  virtual void InsertBlock(const QString& name, double x, double y, double z, double sx, double sy,
                           double angleDegrees) = 0;
  virtual void ExplodeLast() = 0;
  virtual void AttachImage(const QString& path, double x, double y, double scale, double angleDegrees) = 0;
  virtual void VbaLoad(const QString& project) = 0;
  virtual void VbaRun(const QString& macro) = 0;
  virtual void VbaUnload(const QString& project) = 0;
  virtual void PurgeBlock(const QString& name) = 0;
  virtual bool ShowVariable(const QString& name) = 0;  // false when no such variable
  // Esc reached the command line while an input request waits.
  virtual void CancelInput() = 0;
  virtual bool InputPending() const = 0;
  virtual void Note(const QString& kind, const QString& text) = 0;
};

class CommandLine {
 public:
  explicit CommandLine(CommandLineHost& host) : host_(host) {}

  // Typed text; processed at once unless the line is already busy (then
  // after the running step, in order).
  void Feed(const QString& text);
  // Arguments of LISP (command ...): each one an answer; none = cancel.
  void Tokens(const QStringList& tokens);
  void Cancel();

  bool CommandActive() const { return !active_.name.isEmpty(); }
  bool Busy() const { return processing_ || CommandActive(); }
  QString ActiveCommand() const { return active_.name; }

  // Called whenever the line has become idle (nothing running, nothing queued).
  std::function<void()> onIdle;

 private:
  struct Active {
    QString name;
    int step = 0;
    QString text;
    double sx = 1, sy = 1, angle = 0;
    double x = 0, y = 0, z = 0;
    bool last = false;
  };
  void Process();
  void Token(const QString& token);
  void Start(const QString& token);
  void Finish();

  CommandLineHost& host_;
  QString buffer_;
  bool processing_ = false;
  Active active_;
};

// "x,y[,z]" as a point; false for anything else.
bool ParsePointToken(const QString& token, double* x, double* y, double* z);

}  // namespace rastrel::cadhost

/*
 * Builds the macros, LISP definitions and command texts that make a CAD program ask for points,
 * report facts about itself or insert a block, and reads back the files those scripts write. A
 * builder quotes each foreign text for its language and gives nothing when that cannot be done, so
 * no half-built script reaches the program. Each reader depends on the order in which its script
 * prints the values, so the two must be changed together. Readers take a complete set of numbers
 * or nothing, which is how a cancelled or half-written answer is recognised.
 */
#include "cadlink/family/InputScripts.h"

#include <QRegularExpression>
#include <cmath>

#include "base/TextHelpers.h"
#include "cadlink/ScriptEscape.h"

namespace rastrel {

namespace {
// Stands for the Enter key: each line sent to the command line ends with it.
const QChar kCr(u'\r');
const QChar kEscape(27);
const QString kIndent8(8, u' ');
}  // namespace

// The prompt lands inside a quoted string on a single macro line, where a line break or a double
// quote would end it early. Each such character becomes one space, so the length stays the same.
QString UstnPromptText(const QString& prompt) {
  QString p = prompt;
  for (QChar& c : p)
    if (c == u'\r' || c == u'\n' || c == u'"') c = u' ';
  return p;
}

std::optional<QStringList> UstnPointMacro(const QString& prompt, const QString& dataFile, const QString& statusFile) {
  const auto text = BasicString(UstnPromptText(prompt));
  const auto data = BasicString(dataFile);
  const auto status = BasicString(statusFile);
  if (!text || !data || !status) return std::nullopt;
  // The status file is written last: when it says "ok", the data file is already closed and
  // complete. A reset or a command instead of a point writes "break" and no data. The coordinates
  // are printed as y, x, z, one to a line, and ReadUstnPointData returns them in that order.
  return QStringList{
      QStringLiteral("Sub main"),
      QStringLiteral("Dim Point as MbePoint"),
      QStringLiteral("Dim stat as Integer"),
      QStringLiteral("MbeWritePrompt ") + *text,
      QStringLiteral("MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput"),
      QStringLiteral("MbeWriteStatus \"\""),
      QStringLiteral("if MbeState.InputType = MBE_ResetInput Then"),
      QStringLiteral("Open %1 For Output As #1").arg(*status),
      QStringLiteral("print #1, \"break\""),
      QStringLiteral("Close #1"),
      QStringLiteral("MbeStartDefaultCommand"),
      QStringLiteral("goto lab1"),
      QStringLiteral("Else"),
      QStringLiteral("If MbeState.InputType = MBE_DataPointInput Then"),
      QStringLiteral("stat = MbeState.getInputDataPoint(Point)"),
      QStringLiteral("Open %1 For Output As #1").arg(*data),
      kIndent8 + QStringLiteral("print #1, point.y"),
      kIndent8 + QStringLiteral("print #1, point.x"),
      kIndent8 + QStringLiteral("print #1, point.z"),
      QStringLiteral("Close #1"),
      QStringLiteral("Open %1 For Output As #1").arg(*status),
      kIndent8 + QStringLiteral("print #1, \"ok\""),
      QStringLiteral("Close #1"),
      QStringLiteral("Else"),
      QStringLiteral("Open %1 For Output As #1").arg(*status),
      kIndent8 + QStringLiteral("print #1, \"break\""),
      QStringLiteral("Close #1"),
      QStringLiteral("End If"),
      QStringLiteral("End If"),
      QStringLiteral("MbeStartDefaultCommand"),
      QStringLiteral("lab1:"),
      QStringLiteral("End Sub"),
  };
}

std::optional<QStringList> UstnRectMacro(const QString& prompt, const QString& dataFile, const QString& doneFile) {
  const auto text = BasicString(UstnPromptText(prompt));
  const auto data = BasicString(dataFile);
  const auto done = BasicString(doneFile);
  if (!text || !data || !done) return std::nullopt;
  // Puts n spaces before a line of the macro.
  auto in = [](int n, const char* line) { return QString(n, u' ') + QString::fromLatin1(line); };
  const QStringList fenceMode{
      QStringLiteral("MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 0& "),
      QStringLiteral("MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 0& "),
  };
  // A small fence from (0, 0) to (1, 1) is placed by the macro itself and then reset, before the
  // fence tool is started again for the user.
  QStringList m{
      QStringLiteral("Sub main"),
      QStringLiteral("Dim Point as MbePoint"),
      QStringLiteral("Dim view%"),
      QStringLiteral("Dim x0,y0 as Double"),
      QStringLiteral("MbeSendCommand \"PLACE FENCE ICON \""),
  };
  m << fenceMode;
  m << in(1, "point.x=0") << in(1, "point.y=0") << in(5, "MbeSendDataPoint point, 1%") << in(1, "point.x=1")
    << in(1, "point.y=1") << in(5, "MbeSendDataPoint point, 1%") << in(1, "MbeSendReset")
    << QStringLiteral("MbeSendCommand \"PLACE FENCE ICON \"");
  // The place mode is set a second time because the tool was just restarted.
  m << fenceMode;
  // Each picked corner is both passed on to the fence tool and printed as x, then y. The done file
  // is written after the data file is closed, and also after a cancel, so it says that the macro
  // has ended, not that it succeeded. A cancel after the first corner leaves two numbers, which
  // ReadUstnRectData refuses because it needs four.
  m << QStringLiteral("Open %1 For Output As #1").arg(*data) << QStringLiteral("MbeWritePrompt  ") + *text
    << in(1, "MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput")
    << in(1, "If MbeState.inputType = MBE_DataPointInput Then")
    << in(2, "If MbeState.getInputDataPoint(Point, view) = MBE_Success Then")
    << in(3, "MbeSendDataPoint point, 1%") << in(3, "print #1, point.x") << in(3, "print #1, point.y")
    << in(3, "MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput")
    << in(3, "If MbeState.inputType = MBE_DataPointInput Then")
    << in(4, "If MbeState.getInputDataPoint(Point, view) = MBE_Success Then")
    << in(5, "MbeSendDataPoint point, 1%") << in(5, "print #1, point.x") << in(5, "print #1, point.y")
    << in(4, "End If") << in(3, "End If") << in(2, "End If") << in(1, "End If") << in(1, "Close #1")
    << in(1, "MbeSendCommand \"PLACE FENCE ICON \"") << in(1, "MbeSendReset") << in(1, "MbeStartDefaultCommand")
    << QString(1, u' ') + QStringLiteral("Open %1 For Output As #2").arg(*done) << in(1, "print #2, \"123\"")
    << in(1, "Close #2") << QStringLiteral("End Sub");
  return m;
}

std::optional<QStringList> UstnVersionMacro(const QString& file) {
  const auto path = BasicString(file);
  if (!path) return std::nullopt;
  // The answer is two lines, the version text first and the product number second.
  return QStringList{QStringLiteral("Sub main"),
                     QStringLiteral("Dim version as String"),
                     QStringLiteral("Dim product as Integer"),
                     QStringLiteral("version = MbeSession.msVersion"),
                     QStringLiteral("product = MbeSession.msProduct"),
                     QStringLiteral("Open %1 For Output As #1").arg(*path),
                     QStringLiteral("Print #1,version"),
                     QStringLiteral("Print #1,product"),
                     QStringLiteral("Close #1"),
                     QStringLiteral("End Sub")};
}

std::optional<QStringList> UstnFileNameMacro(const QString& file) {
  const auto f = BasicString(file);
  if (!f) return std::nullopt;
  // The error handler is set once the file is open, so that the branch at lab1 has a channel to
  // write to. If the name cannot be read, an empty string is written in its place and the waiting
  // side still gets a file. Write puts its strings in double quotes, unlike print.
  return QStringList{
      QStringLiteral("Sub main"),
      QStringLiteral("Open %1 For Output As #1").arg(*f),
      QStringLiteral("On Error Goto lab1"),
      QStringLiteral("Write #1,MbeDgnInfo.dgnFileName"),
      QStringLiteral("Goto lab2"),
      QStringLiteral("lab1:"),
      QStringLiteral("Write #1,\"\""),
      QStringLiteral("lab2:"),
      QStringLiteral("Close #1"),
      QStringLiteral("End Sub"),
  };
}

// The command relies on vn_msg and vnfp, which LispInputText sets ahead of these lines. Cancelling
// getpoint with Escape raises an error, so VN_ERR:error writes "nil" to let the waiting side
// finish. The file is opened for appending while the reader looks at its first lines, so an answer
// left from before would be read instead of the new one.
QStringList LispPointDefinition() {
  return {
      QStringLiteral("(defun VN_ERR:error (s)"),
      QStringLiteral("(setq f (open vnfp \"a\"))"),
      QStringLiteral("(print \"nil\" f)"),
      QStringLiteral("(close f)"),
      QStringLiteral("(setq *error* vnolderr))"),
      QStringLiteral("(defun C:VN_GET_POINT2 ()"),
      QStringLiteral("(print)"),
      QStringLiteral("(setq vnolderr *error* *error*  VN_ERR:error)"),
      QStringLiteral("(setq p nil)"),
      QStringLiteral("(setq p (getpoint vn_msg))"),
      QStringLiteral("(setq f (open vnfp \"a\"))"),
      QStringLiteral("(if p"),
      QStringLiteral("(print (strcat (rtos (car p) 2 6) \" \" (rtos (cadr p) 2 6) \" \" (rtos (caddr p) 2 6)) f)"),
      QStringLiteral("(print \"nil\" f))"),
      QStringLiteral("(close f))"),
  };
}

// Clearing q first keeps a corner from an earlier run from being reported after a cancel. The
// second corner is asked for only when the first was given, and the four numbers are printed as x
// and y of the first corner, then x and y of the second.
QStringList LispRectDefinition() {
  return {
      QStringLiteral("(defun VN_ERR:error (s)"),
      QStringLiteral("(setq f (open vnfp \"a\"))"),
      QStringLiteral("(print \"nil\" f)"),
      QStringLiteral("(close f)"),
      QStringLiteral("(setq *error* vnolderr))"),
      QStringLiteral("(defun C:VN_GET_RECT ()"),
      QStringLiteral("(setq vnolderr *error* *error*  VN_ERR:error)"),
      QStringLiteral("(print)"),
      QStringLiteral("(setq q nil)"),
      QStringLiteral("(if (setq p (getpoint vn_msg)) (setq q (getcorner p \"\")))"),
      QStringLiteral("(setq f (open vnfp \"a\"))"),
      QStringLiteral("(if q"),
      QStringLiteral("(print (strcat (rtos (car p) 2 6) \" \" (rtos (cadr p) 2 6) \" \" (rtos (car q) 2 6) \" \" "
                     "(rtos (cadr q) 2 6) ) f)"),
      QStringLiteral("(print \"nil\" f))"),
      QStringLiteral("(close f))"),
  };
}

std::optional<QString> LispInputText(const QString& prompt, const QString& resultFile, const QStringList& definition) {
  // The prompt stays on one line of the CAD's command line.
  QString oneLine = prompt;
  for (QChar& c : oneLine)
    if (c == u'\r' || c == u'\n') c = u' ';
  // The leading line break starts the prompt on a fresh line of the command window.
  const auto message = LispString(QStringLiteral("\n") + oneLine);
  // A backslash is the escape character in a LISP string, so C:\tmp\p.txt is passed as
  // C:/tmp/p.txt.
  const auto file = LispString(QString(resultFile).replace(u'\\', u'/'));
  if (!message || !file) return std::nullopt;
  // Both variables are set before the definition follows, since the command reads them when it
  // runs.
  QString text = QStringLiteral("(setq vn_msg %1)").arg(*message) + kCr + QStringLiteral("(setq vnfp %1)").arg(*file) + kCr;
  for (const QString& line : definition) text += line + kCr;
  return text;
}

// Takes a point or a comma as the decimal mark: "12,5" gives 12.5. A text with both, such as
// "1,234.5", fails the pattern and is refused, not guessed at.
std::optional<double> ReadCadNumber(const QString& text) {
  static const QRegularExpression kNumber(QStringLiteral("^[-+]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][-+]?\\d+)?$"));
  const QString t = text.trimmed();
  if (!kNumber.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double v = QString(t).replace(u',', u'.').toDouble(&ok);
  // A number too large for a double, such as "1e400", passes the pattern and is stopped here.
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

QStringList ExchangeLines(const QString& text) {
  // The pair is listed first so that a Windows line end counts as one break and not as two.
  static const QRegularExpression kBreak(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = text.split(kBreak);
  // The break after the last line leaves an empty piece, which is dropped: "1\n2\n" is two lines.
  // An empty text gives no lines at all.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

namespace {
template <size_t N>
std::optional<std::array<double, N>> ReadLispNumbers(const QString& fileText) {
  const QStringList lines = ExchangeLines(fileText);
  QString line = lines.value(0);
  // LISP's print begins with a line break, so the value normally stands on the second line. If
  // there is none, value(1) is empty and the quote test below refuses it.
  if (line.trimmed().isEmpty()) line = lines.value(1);
  if (line.contains(QLatin1String("nil"))) return std::nullopt;
  // The value was printed in double quotes: a line without both is cut short.
  if (line.count(u'"') != 2) return std::nullopt;
  const QStringList fields = line.remove(u'"').simplified().split(u' ', Qt::SkipEmptyParts);
  // The count must match exactly, so the answer to a point request is not accepted as a rectangle.
  if (fields.size() != int(N)) return std::nullopt;
  std::array<double, N> out{};
  for (size_t i = 0; i < N; ++i) {
    const auto v = ReadCadNumber(fields[int(i)]);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

template <size_t N>
std::optional<std::array<double, N>> ReadNumberLines(const QString& fileText) {
  const QStringList lines = ExchangeLines(fileText);
  // Fewer lines than numbers means a cancel or a file still being written. Lines beyond the first
  // N are ignored.
  if (lines.size() < int(N)) return std::nullopt;
  std::array<double, N> out{};
  for (size_t i = 0; i < N; ++i) {
    const auto v = ReadCadNumber(lines[int(i)]);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}
}  // namespace

std::optional<std::array<double, 3>> ReadLispPoint(const QString& fileText) { return ReadLispNumbers<3>(fileText); }
std::optional<std::array<double, 4>> ReadLispRect(const QString& fileText) { return ReadLispNumbers<4>(fileText); }
// The values keep the order of the macro, so the first is y, whereas ReadLispPoint starts with x.
std::optional<std::array<double, 3>> ReadUstnPointData(const QString& fileText) { return ReadNumberLines<3>(fileText); }
std::optional<std::array<double, 4>> ReadUstnRectData(const QString& fileText) { return ReadNumberLines<4>(fileText); }

// Reverses the direction of the angle and brings it into the range from 0 up to 360: 90 becomes
// -90 and then 270.000000, and -30 becomes 30.000000.
QString InsertAngleText(double rotationDegrees) {
  double a = std::fmod(-rotationDegrees, 360.0);
  if (a < 0) a += 360.0;
  // Rounding can reach the full circle: for 0.000000001 the sum is just under 360 and prints as
  // 360.000000, so it is set back to 0.
  if (FormatFixed(a, 6) == QLatin1String("360.000000")) a = 0;
  return FormatFixed(a, 6);
}

std::optional<QString> InsertCommandText(bool lispForm, const QString& prefix, const QString& name, double scale,
                                         double rotationDegrees, double east, double north, double height) {
  // The two forms quote the name by different rules, and a name that cannot be quoted cancels the
  // whole command.
  const auto quoted = lispForm ? LispString(name) : CommandLineQuoted(name);
  if (!quoted) return std::nullopt;
  const QString s = FormatFixed(scale, 6);
  const QString point = FormatFixed(east, 6) + u',' + FormatFixed(north, 6) + u',' + FormatFixed(height, 6);
  QString text = prefix;
  // The LISP form starts the command and passes the name in one expression; the other one types
  // the command, then the name, each followed by Enter. What follows is the same for both.
  if (lispForm) text += QStringLiteral("(command \"_INSERT\" %1)").arg(*quoted) + kCr;
  else text += QStringLiteral("_-INSERT") + kCr + *quoted + kCr;
  // Scale and rotation are given as options while the command still waits for the insertion point,
  // because the point ends that stage. For scale 2 and rotation 90 at east 10, north 20, height 3
  // the texts are _X, 2.000000, _Y, 2.000000, _ROTATE, 270.000000d and
  // 10.000000,20.000000,3.000000. The closing Escape leaves a prompt that may still be open.
  text += QStringLiteral("_X") + kCr + s + kCr + QStringLiteral("_Y") + kCr + s + kCr + QStringLiteral("_ROTATE") + kCr +
          InsertAngleText(rotationDegrees) + QStringLiteral("d") + kCr + point + kCr + kEscape;
  return text;
}

}  // namespace rastrel

/*
 * Builds the texts of BASIC macros for the host's tests, each as one QString with CR LF line ends.
 * Some come from the link's own functions, which return an optional list of lines; the others are
 * put together here. Paths and coordinates go into the text unchanged, so a caller passes them in
 * the form BASIC is to read. The macros assembled here report by writing a number to the file the
 * caller names.
 */
#pragma once
// The BASIC macros the CAD link writes, with their paths filled in.
#include <QString>
#include <QStringList>
#include <optional>

#include "cadlink/family/InputScripts.h"

namespace rastrel::cadhost::test {

// The last line gets its CR LF too, so even an empty list gives one line end.
inline QString Joined(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

// The link's own macros (cadlink/family/InputScripts.h): a change of the
// link's texts is tried against the host here.
inline QString LinkMacro(const std::optional<QStringList>& lines) { return lines ? Joined(*lines) : QString(); }

// Empty when the link yields no lines, because LinkMacro turns a missing list into an empty text;
// the same holds for the three wrappers below.
inline QString PointMacro(const QString& prompt, const QString& data, const QString& status) {
  return LinkMacro(UstnPointMacro(prompt, data, status));
}

inline QString RectMacro(const QString& prompt, const QString& data, const QString& done) {
  return LinkMacro(UstnRectMacro(prompt, data, done));
}

inline QString VersionMacro(const QString& file) { return LinkMacro(UstnVersionMacro(file)); }

inline QString FileNameMacro(const QString& file) { return LinkMacro(UstnFileNameMacro(file)); }

// A macro whose End Sub the link replaced by blanks and the completion tail.
inline QString WithCompletionTail(const QStringList& body, const QString& completion) {
  // body has to come without its End Sub, since the tail brings its own.
  QStringList lines = body;
  for (int i = 0; i < 6; ++i) lines << QStringLiteral(" ");
  // File number 9 keeps clear of the #1 that the other macros here use for their output.
  lines << QStringLiteral("Open \"%1\" For Output As #9").arg(completion) << QStringLiteral("Print #9,123")
        << QStringLiteral("Close #9") << QStringLiteral("End Sub");
  return Joined(lines);
}

// A result file holding 123 shows that the macro ran as far as its Print.
inline QString BarrierMacro(const QString& result) {
  return Joined({QStringLiteral("Sub main"), QStringLiteral("Open \"%1\" For Output As #1").arg(result),
                 QStringLiteral("Print #1,123"), QStringLiteral("Close #1"), QStringLiteral("End Sub")});
}

// The raster attachment macro with its element type 90 count before and after.
inline QString RasterMacro(const QString& path, const QString& y, const QString& x, const QString& y2,
                           const QString& x2, const QString& result) {
  // Walks the elements from position 0: the next position is the current one plus the element's
  // size, and a negative position ends the loop.
  const QStringList count1 = {QStringLiteral("filePos = element.fromFile(0)"), QStringLiteral("Do While filePos >= 0"),
                              QStringLiteral("If (element.type=90) Then"), QStringLiteral("rc1 = rc1 + 1"),
                              QStringLiteral("End If"),
                              QStringLiteral("filePos = element.fromFile (filePos + element.fileSize)"),
                              QStringLiteral("Loop")};
  QStringList count2 = count1;
  // Only the counting line contains the searched text, so the second walk differs from the first
  // in its counter alone.
  count2.replaceInStrings(QStringLiteral("rc1 = rc1 + 1"), QStringLiteral("rc2 = rc2 + 1"));
  QStringList lines = {QStringLiteral("    Sub main"), QStringLiteral("    Dim point As MbePoint"),
                       QStringLiteral("Dim element as New MbeElement"), QStringLiteral("Dim filePos as Long"),
                       QStringLiteral("Dim rc1 as Long"), QStringLiteral("Dim rc2 as Long"),
                       QStringLiteral("rc1 = 0")};
  lines << count1;
  // In UstnSession the OK closes the dialog and the CANCEL after it is ignored. The two points are
  // opposite corners, y set before x, and z is kept from the first. The BASIC suffix # marks a
  // double, % an integer.
  lines << QStringLiteral("    MbeSendCommand \"RASTER ATTACH INTERACTIVE %1\"").arg(path)
        << QStringLiteral("    MbeSendCommand \"MBE1 CLOSEMODAL OK\"")
        << QStringLiteral("    MbeSendCommand \"MBE1 CLOSEMODAL CANCEL\"") << QStringLiteral("    Point.y = %1#").arg(y)
        << QStringLiteral("    Point.x = %1#").arg(x) << QStringLiteral("    Point.z = 0.000000#")
        << QStringLiteral("    MbeSendDataPoint Point, 1%") << QStringLiteral("    Point.y = %1#").arg(y2)
        << QStringLiteral("    Point.x = %1#").arg(x2) << QStringLiteral("    MbeSendDataPoint Point, 1%")
        << QStringLiteral("rc2 = 0");
  lines << count2;
  // With 2 elements of type 90 before and 3 after, this prints 1; 0 means that none was added.
  lines << QStringLiteral("Open \"%1\" For Output As #1").arg(result) << QStringLiteral("print #1, rc2-rc1")
        << QStringLiteral("Close #1") << QStringLiteral("End Sub");
  return Joined(lines);
}

}  // namespace rastrel::cadhost::test

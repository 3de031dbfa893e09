#pragma once
// The BASIC macros exactly as the CAD link writes them, with their paths
// filled in.
#include <QString>
#include <QStringList>

namespace rastrel::cadhost::test {

inline QString Joined(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

inline QString PointMacro(const QString& prompt, const QString& data, const QString& status) {
  const QString pad(8, u' ');
  return Joined({
      QStringLiteral("Sub main"),
      QStringLiteral("Dim Point as MbePoint"),
      QStringLiteral("Dim stat as Integer"),
      QStringLiteral("MbeWritePrompt \"%1\"").arg(prompt),
      QStringLiteral("MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput"),
      QStringLiteral("MbeWriteStatus \"\""),
      QStringLiteral("if MbeState.InputType = MBE_ResetInput Then"),
      QStringLiteral("Open \"%1\" For Output As #1").arg(status),
      QStringLiteral("print #1, \"break\""),
      QStringLiteral("Close #1"),
      QStringLiteral("MbeStartDefaultCommand"),
      QStringLiteral("goto lab1"),
      QStringLiteral("Else"),
      QStringLiteral("If MbeState.InputType = MBE_DataPointInput Then"),
      QStringLiteral("stat = MbeState.getInputDataPoint(Point)"),
      QStringLiteral("Open \"%1\" For Output As #1").arg(data),
      pad + QStringLiteral("print #1, point.y"),
      pad + QStringLiteral("print #1, point.x"),
      pad + QStringLiteral("print #1, point.z"),
      QStringLiteral("Close #1"),
      QStringLiteral("Open \"%1\" For Output As #1").arg(status),
      pad + QStringLiteral("print #1, \"ok\""),
      QStringLiteral("Close #1"),
      QStringLiteral("Else"),
      QStringLiteral("Open \"%1\" For Output As #1").arg(status),
      pad + QStringLiteral("print #1, \"break\""),
      QStringLiteral("Close #1"),
      QStringLiteral("End If"),
      QStringLiteral("End If"),
      QStringLiteral("MbeStartDefaultCommand"),
      QStringLiteral("lab1:"),
      QStringLiteral("End Sub"),
  });
}

inline QString RectMacro(const QString& prompt, const QString& data, const QString& done) {
  auto b = [](int n, const QString& s) { return QString(n, u' ') + s; };
  const QString setVar1 = QStringLiteral("MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 0& ");
  const QString setVar2 = QStringLiteral("MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 0& ");
  const QString getInput = QStringLiteral("MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput");
  return Joined({
      QStringLiteral("Sub main"),
      QStringLiteral("Dim Point as MbePoint"),
      QStringLiteral("Dim view%"),
      QStringLiteral("Dim x0,y0 as Double"),
      QStringLiteral("MbeSendCommand \"PLACE FENCE ICON \""),
      setVar1,
      setVar2,
      b(1, QStringLiteral("point.x=0")),
      b(1, QStringLiteral("point.y=0")),
      b(5, QStringLiteral("MbeSendDataPoint point, 1%")),
      b(1, QStringLiteral("point.x=1")),
      b(1, QStringLiteral("point.y=1")),
      b(5, QStringLiteral("MbeSendDataPoint point, 1%")),
      b(1, QStringLiteral("MbeSendReset")),
      QStringLiteral("MbeSendCommand \"PLACE FENCE ICON \""),
      setVar1,
      setVar2,
      QStringLiteral("Open \"%1\" For Output As #1").arg(data),
      QStringLiteral("MbeWritePrompt  \"%1\"").arg(prompt),
      b(1, getInput),
      b(1, QStringLiteral("If MbeState.inputType = MBE_DataPointInput Then")),
      b(2, QStringLiteral("If MbeState.getInputDataPoint(Point, view) = MBE_Success Then")),
      b(3, QStringLiteral("MbeSendDataPoint point, 1%")),
      b(3, QStringLiteral("print #1, point.x")),
      b(3, QStringLiteral("print #1, point.y")),
      b(3, getInput),
      b(3, QStringLiteral("If MbeState.inputType = MBE_DataPointInput Then")),
      b(4, QStringLiteral("If MbeState.getInputDataPoint(Point, view) = MBE_Success Then")),
      b(5, QStringLiteral("MbeSendDataPoint point, 1%")),
      b(5, QStringLiteral("print #1, point.x")),
      b(5, QStringLiteral("print #1, point.y")),
      b(4, QStringLiteral("End If")),
      b(3, QStringLiteral("End If")),
      b(2, QStringLiteral("End If")),
      b(1, QStringLiteral("End If")),
      b(1, QStringLiteral("Close #1")),
      b(1, QStringLiteral("MbeSendCommand \"PLACE FENCE ICON \"")),
      b(1, QStringLiteral("MbeSendReset")),
      b(1, QStringLiteral("MbeStartDefaultCommand")),
      b(1, QStringLiteral("Open \"%1\" For Output As #2").arg(done)),
      b(1, QStringLiteral("print #2, \"123\"")),
      b(1, QStringLiteral("Close #2")),
      QStringLiteral("End Sub"),
  });
}

inline QString VersionMacro(const QString& file) {
  return Joined({
      QStringLiteral("Sub main"),
      QStringLiteral("Dim version as String"),
      QStringLiteral("Dim product as Integer"),
      QStringLiteral("version = MbeSession.msVersion"),
      QStringLiteral("product = MbeSession.msProduct"),
      QStringLiteral("Open \"%1\" For Output As #1").arg(file),
      QStringLiteral("Print #1,version"),
      QStringLiteral("Print #1,product"),
      QStringLiteral("Close #1"),
      QStringLiteral("End Sub"),
  });
}

inline QString FileNameMacro(const QString& file) {
  return Joined({
      QStringLiteral("Sub main"),
      QStringLiteral("Open \"%1\" For Output As #1").arg(file),
      QStringLiteral("On Error Goto lab1"),
      QStringLiteral("Write #1,MbeDgnInfo.dgnFileName"),
      QStringLiteral("Goto lab2"),
      QStringLiteral("lab1:"),
      QStringLiteral("Write #1,\"\""),
      QStringLiteral("lab2:"),
      QStringLiteral("Close #1"),
      QStringLiteral("End Sub"),
  });
}

// A macro whose End Sub the link replaced by blanks and the completion tail.
inline QString WithCompletionTail(const QStringList& body, const QString& completion) {
  QStringList lines = body;
  for (int i = 0; i < 6; ++i) lines << QStringLiteral(" ");
  lines << QStringLiteral("Open \"%1\" For Output As #9").arg(completion) << QStringLiteral("Print #9,123")
        << QStringLiteral("Close #9") << QStringLiteral("End Sub");
  return Joined(lines);
}

inline QString BarrierMacro(const QString& result) {
  return Joined({QStringLiteral("Sub main"), QStringLiteral("Open \"%1\" For Output As #1").arg(result),
                 QStringLiteral("Print #1,123"), QStringLiteral("Close #1"), QStringLiteral("End Sub")});
}

// The raster attachment macro with its element type 90 count before and after.
inline QString RasterMacro(const QString& path, const QString& y, const QString& x, const QString& y2,
                           const QString& x2, const QString& result) {
  const QStringList count1 = {QStringLiteral("filePos = element.fromFile(0)"), QStringLiteral("Do While filePos >= 0"),
                              QStringLiteral("If (element.type=90) Then"), QStringLiteral("rc1 = rc1 + 1"),
                              QStringLiteral("End If"),
                              QStringLiteral("filePos = element.fromFile (filePos + element.fileSize)"),
                              QStringLiteral("Loop")};
  QStringList count2 = count1;
  count2.replaceInStrings(QStringLiteral("rc1 = rc1 + 1"), QStringLiteral("rc2 = rc2 + 1"));
  QStringList lines = {QStringLiteral("    Sub main"), QStringLiteral("    Dim point As MbePoint"),
                       QStringLiteral("Dim element as New MbeElement"), QStringLiteral("Dim filePos as Long"),
                       QStringLiteral("Dim rc1 as Long"), QStringLiteral("Dim rc2 as Long"),
                       QStringLiteral("rc1 = 0")};
  lines << count1;
  lines << QStringLiteral("    MbeSendCommand \"RASTER ATTACH INTERACTIVE %1\"").arg(path)
        << QStringLiteral("    MbeSendCommand \"MBE1 CLOSEMODAL OK\"")
        << QStringLiteral("    MbeSendCommand \"MBE1 CLOSEMODAL CANCEL\"") << QStringLiteral("    Point.y = %1#").arg(y)
        << QStringLiteral("    Point.x = %1#").arg(x) << QStringLiteral("    Point.z = 0.000000#")
        << QStringLiteral("    MbeSendDataPoint Point, 1%") << QStringLiteral("    Point.y = %1#").arg(y2)
        << QStringLiteral("    Point.x = %1#").arg(x2) << QStringLiteral("    MbeSendDataPoint Point, 1%")
        << QStringLiteral("rc2 = 0");
  lines << count2;
  lines << QStringLiteral("Open \"%1\" For Output As #1").arg(result) << QStringLiteral("print #1, rc2-rc1")
        << QStringLiteral("Close #1") << QStringLiteral("End Sub");
  return Joined(lines);
}

}  // namespace rastrel::cadhost::test

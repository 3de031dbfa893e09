/*
 * Runs BASIC macros and key-ins in one process, without a bus, and keeps a record of what they ask
 * for. Start parses a source and runs it against this object; commands, points and resets are
 * noted in calls and passed to the session, which calls back here to run macros, VBA procedures or
 * attachments. Input comes from a list the test fills, and an empty list leaves the macro waiting.
 */
#pragma once
// A MicroStation for the BASIC and key-in tests: records what the macros
// and key-ins do, answers input from a queue, keeps the design file's
// elements, and writes files below a test folder.
#include <QFile>
#include <QList>
#include <QStringList>

#include "tests/support/TestEnv.h"
#include "tools/cadhost/UstnBasic.h"
#include "tools/cadhost/UstnSession.h"

namespace rastrel::cadhost::test {

class FakeUstn : public UstnBasicHost, public UstnSessionHost {
 public:
  // The members are built in the order of their declaration: files needs dir, and session takes
  // files. Keep dir, files and session in that order.
  FakeUstn() : dir(rastrel::test::MakeTempFolder(QStringLiteral("ustn"))), files(dir), session(*this, files) {}

  QString Path(const QString& name) const { return dir + u'/' + name; }
  QByteArray Bytes(const QString& name) const { return rastrel::test::ReadFileBytes(Path(name)); }
  bool Has(const QString& name) const { return QFile::exists(Path(name)); }

  // Runs a macro source to its end or its first wait.
  UstnBasicRun::State Start(const QString& source) {
    QString error;
    auto program = ParseUstnBasic(source, &error);
    // A source that does not parse gives Failed with the reason in parseError, and run keeps its
    // earlier value.
    if (!program) {
      parseError = error;
      return UstnBasicRun::State::Failed;
    }
    // Kept as a member so that a test can add input and resume a macro that stopped at a wait.
    run = std::make_unique<UstnBasicRun>(program, *this);
    return run->Resume();
  }

  // UstnBasicHost: the macro's calls go into the session as in the host.
  void SendCommand(const QString& keyin) override {
    calls << QStringLiteral("command ") + keyin;
    session.KeyIn(keyin);
  }
  void SendDataPoint(const UstnPoint& p, int view) override {
    calls << QStringLiteral("datapoint %1 %2 view %3").arg(p.x).arg(p.y).arg(view);
    session.DataPoint(p, view);
  }
  void SendReset() override {
    calls << QStringLiteral("reset");
    session.Reset();
  }
  void StartDefaultCommand() override {
    calls << QStringLiteral("default");
    session.StartDefaultCommand();
  }
  // The app name is neither recorded nor passed on.
  void SetAppVariable(const QString& app, const QString& name, double value) override {
    calls << QStringLiteral("appvar %1 %2").arg(name).arg(value);
    session.SetAppVariable(name, value);
  }
  void WritePrompt(const QString& text) override { calls << QStringLiteral("prompt ") + text; }
  void WriteStatus(const QString& text) override { calls << QStringLiteral("status ") + text; }
  std::optional<UstnInput> TakeInput(const QList<int>& accepted) override {
    // Recorded before the list is checked, so a request that finds no input is noted too. The
    // accepted types do not filter what is handed out.
    asked << accepted;
    if (inputs.isEmpty()) return std::nullopt;
    return inputs.takeFirst();
  }
  QString SessionVersion() override { return version; }
  int SessionProduct() override { return product; }
  std::optional<QString> DesignFileName() override { return designFile; }
  std::optional<UstnElement> ElementFrom(qint64 position) override {
    qint64 at = 0;
    for (int type : elementTypes) {
      // Each element takes 24, so the default four stand at 0, 24, 48 and 72. Position 25 gives
      // the one at 48, of type 90; position 73 gives none.
      if (at >= position) return UstnElement{at, type, 24};
      at += 24;
    }
    return std::nullopt;
  }
  FileAccess& Files() override { return files; }

  // UstnSessionHost
  void RunMacro(const QString& path) override { macros << path; }
  bool RunVbaProcedure(const QString& procedure, QString* error) override {
    vbaRuns << procedure;
    // One procedure name is known; another one exercises the failure path.
    if (procedure != u"RasterProc.attach_raster") {
      *error = QStringLiteral("no such procedure");
      return false;
    }
    return true;
  }
  void AttachRaster(const PlacedRaster& raster) override {
    attached << raster;
    // An attachment also adds an element of type 90, so a macro that counts them before and after
    // sees the difference.
    elementTypes << 90;
  }
  // Every existing file counts as 256 by 128 pixels whatever its content; a missing one gives an
  // invalid size.
  QSize ImagePixelSize(const QString& path) override { return QFile::exists(path) ? QSize(256, 128) : QSize(); }
  void Note(const QString& line) override { notes << line; }

  static UstnInput Point(double x, double y, double z = 0) { return UstnInput{kUstnDataPointInput, {x, y, z}, 1}; }
  static UstnInput Reset() { return UstnInput{kUstnResetInput, {}, 1}; }

  QString dir;
  DiskFiles files;
  UstnSession session;
  std::unique_ptr<UstnBasicRun> run;
  QString parseError;
  QStringList calls;
  QStringList notes;
  QStringList macros;
  QStringList vbaRuns;
  QList<UstnInput> inputs;
  QList<QList<int>> asked;
  QList<PlacedRaster> attached;
  // One element of type 90 is there from the start, so a count does not begin at zero.
  QList<int> elementTypes{3, 4, 90, 17};
  QString version = QStringLiteral("08.11.09.578");
  int product = 1;
  std::optional<QString> designFile = QStringLiteral("/srv/maps/plan.dgn");
};

}  // namespace rastrel::cadhost::test

// The README's quick start as a new user follows it, on the reference host
// with its window on an X display (Xvfb): the demo map service as run.sh
// starts it, "Wybór map" -> "Demo lokalny WMS" -> "Wybierz", "Pojedynczo"
// with E 640000, N 490000 typed in the host's command line, then "Wiele"
// with two typed corners; the rasters must be in the host's drawing.
// Built with RASTREL_QUICKSTART_FREECAD, the same steps with FreeCAD
// started by scripts/freecad.sh, the points typed in its status bar.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRectF>
#include <QTimer>
#include <QToolButton>

#include "app/RastrelMain.h"
#include "app/Wiring.h"
#include "base/Messages.h"
#include "platform/Shell.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"
#include "services/ServerList.h"
#include "tests/cadlink/LinkBusSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {
namespace {

// The CAD program of the steps and how a line is typed into it.
QString g_host = QStringLiteral("AutoCAD.Application");
QString g_typeMember = QStringLiteral("TypeLine");

hostbus::CallResult HostTest(const QString& member, const QVariantList& args = {}) {
  return hostbus::Invoke(hostbus::ObjectRef{BusNameOf(g_host), QStringLiteral("/test")}, member, args);
}

// The drawing's images as rectangles in drawing units.
QList<QRectF> DrawingImages() {
  const QJsonObject root =
      QJsonDocument::fromJson(HostTest(QStringLiteral("Drawing")).value.toString().toUtf8()).object();
  QList<QRectF> images;
  for (const QJsonValue& v : root[QStringLiteral("entities")].toArray()) {
    const QJsonObject e = v.toObject();
    if (e[QStringLiteral("type")].toString() != QLatin1String("IMAGE")) continue;
    images << QRectF(e[QStringLiteral("x")].toDouble(), e[QStringLiteral("y")].toDouble(),
                     e[QStringLiteral("width")].toDouble(), e[QStringLiteral("height")].toDouble());
  }
  return images;
}

// Answers the host's prompts one after another with typed lines ("esc"
// goes in as the Esc key would), as they come.
class Typist : public QObject {
 public:
  explicit Typist(QStringList lines) : lines_(std::move(lines)) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (lines_.isEmpty()) return timer_.stop();
      if (!HostTest(QStringLiteral("InputPending")).value.toBool()) return;
      const QString prompt = HostTest(QStringLiteral("PendingPrompt")).value.toString();
      if (prompt == lastPrompt_ && answeredAt_.isValid() && answeredAt_.elapsed() < 1000) return;
      lastPrompt_ = prompt;
      prompts_ << prompt;
      answeredAt_.start();
      const QString line = lines_.takeFirst();
      if (line == QLatin1String("esc")) HostTest(QStringLiteral("QueueInput"), {QStringLiteral("esc")});
      else typed_ << HostTest(g_typeMember, {line}).value.toBool();
    });
    timer_.start();
  }
  bool AllTyped() const { return lines_.isEmpty() && !typed_.contains(false); }
  const QStringList& Prompts() const { return prompts_; }

 private:
  QStringList lines_;
  QList<bool> typed_;
  QStringList prompts_;
  QString lastPrompt_;
  QElapsedTimer answeredAt_;
  QTimer timer_;
};

class QuickStart : public LinkBusTest {
 protected:
  void SetUp() override {
    LinkBusTest::SetUp();
    WireProgram();
    ResetLink();
    previous_ = SetMessagePresenter([this](const MessageRequest& r) {
      shown_ << r.text;
      return MessageAnswer::Ok;
    });
  }
  void TearDown() override {
    SetMessagePresenter(previous_);
    if (demoStarted_) Demo(QStringLiteral("stop"));
    if (xvfb_.state() != QProcess::NotRunning) {
      xvfb_.terminate();
      xvfb_.waitForFinished(5000);
    }
    LinkBusTest::TearDown();
  }

  // scripts/demo-map.sh with the test's folder and port; its output.
  QString Demo(const QString& command) {
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RASTREL_DEMO_DIR"), QStringLiteral(QUICKSTART_DEMO_DIR));
    env.insert(QStringLiteral("RASTREL_DEMO_PORT"), QStringLiteral(QUICKSTART_DEMO_PORT));
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral("bash"), {SourceDir() + QStringLiteral("/scripts/demo-map.sh"), command});
    demo.waitForFinished(180000);
    demoErrors_ = QString::fromLocal8Bit(demo.readAllStandardError());
    return demo.exitCode() == 0 ? QString::fromLocal8Bit(demo.readAllStandardOutput()).trimmed() : QString();
  }

  bool StartXvfb() {
    // Ends with us, even when we end abnormally.
    xvfb_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    xvfb_.start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                 QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb_.waitForStarted(5000)) return false;
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
      xvfb_.waitForReadyRead(100);
      out += xvfb_.readAllStandardOutput();
    }
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    display_ = QStringLiteral(":%1").arg(n);
    return ok;
  }

  // bash scripts/run.sh: the demo map service.
  void StartDemo() {
    const QString definition = Demo(QStringLiteral("start"));
    ASSERT_FALSE(definition.isEmpty()) << "the demo map service did not start: " << demoErrors_.toStdString();
    demoStarted_ = true;
    qputenv("RASTREL_DEMO_DEFINITION", QFile::encodeName(definition));
    ASSERT_TRUE(StartXvfb());
  }
  // A CAD program with its window on the Xvfb display.
  void StartHost(const QString& program, const QStringList& args, int timeoutMs) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", display_.toLatin1());
    hosts_.push_back(std::make_unique<HostProcess>(program, args));
    const bool hostUp = hosts_.back()->Start(BusNameOf(g_host), timeoutMs);
    qputenv("QT_QPA_PLATFORM", platform);
    ASSERT_TRUE(hostUp) << hosts_.back()->Output().toStdString();
  }
  void FollowTheSteps();

  MessagePresenter previous_;
  QStringList shown_;
  QProcess xvfb_;
  QString display_;
  bool demoStarted_ = false;
  QString demoErrors_;
};

void QuickStart::FollowTheSteps() {
  // Rastrel's first run lists the demo.
  const QString out = MakeTempFolder(QStringLiteral("rasters"));
  QStringList browsedFrom;
  TRastrelFrm w;
  w.Hooks.manageCoordinateSystems = [](QWidget*) {};
  w.Hooks.browseFolder = [&](const QString&, const QString& initial) {
    browsedFrom << BrowseStartFolder(initial);
    return out;  // the folder the user picks
  };
  w.show();
  ASSERT_TRUE(WaitUntilTrue([&] { return w.Started(); }, 60000));
  ASSERT_FALSE(w.CloseRequested);

  // "Wybór map", "Demo lokalny WMS", "Wybierz".
  bool chosen = false;
  QTimer::singleShot(200, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* list = qobject_cast<TServerListFrm*>(top); list && list->isVisible()) {
        const auto items = list->ListBox1->findItems(QStringLiteral("Demo lokalny WMS"), Qt::MatchExactly);
        if (items.isEmpty()) return list->reject();
        list->ListBox1->setCurrentItem(items.first());
        chosen = true;
        list->BitBtnOK->click();
      }
  });
  w.findChild<QToolButton*>(QStringLiteral("ButtonSvrLst"))->click();
  ASSERT_TRUE(chosen);
  ASSERT_EQ(w.ActiveServiceName, "Demo lokalny WMS");

  // "Pojedynczo": 640000,490000 typed at the host's prompt, then Esc.
  {
    Typist typist({QStringLiteral("640000,490000"), QStringLiteral("esc")});
    w.findChild<QToolButton*>(QStringLiteral("ButtonGetByPoint"))->click();
    EXPECT_TRUE(typist.AllTyped());
    // Where points are typed (FreeCAD) the prompt says where the program
    // recognises them; the reference host's prompt is the program's text.
    const bool typed = g_typeMember == QLatin1String("TypeInput");
    EXPECT_EQ(typist.Prompts().value(0).contains(QStringLiteral("1992: N")), typed)
        << typist.Prompts().join(u'|').toStdString();
  }
  const QList<QRectF> one = DrawingImages();
  ASSERT_EQ(one.size(), 1) << shown_.join(" | ").toStdString();
  EXPECT_TRUE(one[0].contains(QPointF(640000, 490000)))
      << one[0].x() << " " << one[0].y() << " " << one[0].width() << " " << one[0].height();
  // The status line names the system the pick was recognised in.
  EXPECT_EQ(w.DrawingCrsStatus(), QString::fromUtf8("Układ rysunku: 1992"));
  // The folder browser opened in the pictures folder or home, not here.
  ASSERT_FALSE(browsedFrom.isEmpty());
  EXPECT_NE(browsedFrom[0], QDir::currentPath());

  // "Wiele": the two corners typed.
  {
    Typist typist({QStringLiteral("639500,489500"), QStringLiteral("640500 490500")});
    w.findChild<QToolButton*>(QStringLiteral("ButtonGetByRect"))->click();
    EXPECT_TRUE(typist.AllTyped());
  }
  const QList<QRectF> all = DrawingImages();
  ASSERT_GT(all.size(), 1) << shown_.join(" | ").toStdString();
  for (const QPointF corner : {QPointF(639510, 489510), QPointF(640490, 490490), QPointF(639510, 490490)}) {
    bool covered = false;
    for (const QRectF& r : all) covered = covered || r.contains(corner);
    EXPECT_TRUE(covered) << corner.x() << " " << corner.y();
  }
  w.close();
}

TEST_F(QuickStart, TheReadmeStepsLandTheTilesInTheHostsDrawing) {
  StartDemo();
  if (HasFatalFailure()) return;
  // The reference host with its window, centred on the demo area.
  StartHost(QStringLiteral(CADHOST_PROGRAM),
            QStringList{"--platform", "acad", "--centre", "640000,490000,3000", "--input-timeout", "60"}, 15000);
  if (HasFatalFailure()) return;
  FollowTheSteps();
}

#ifdef RASTREL_QUICKSTART_FREECAD
// The guide's FreeCAD steps: bash scripts/freecad.sh, then the same steps,
// the points typed in the input FreeCAD's status bar shows at a prompt.
TEST_F(QuickStart, TheGuidesFreeCadStepsLandTheTilesInTheDocument) {
  g_host = QStringLiteral("FreeCAD.Application");
  g_typeMember = QStringLiteral("TypeInput");
  StartDemo();
  if (HasFatalFailure()) return;
  qputenv("RASTREL_FREECAD_BRIDGE_DIR", QFile::encodeName(QStringLiteral(FREECAD_BRIDGE_DIR)));
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  StartHost(QStringLiteral("bash"), {SourceDir() + QStringLiteral("/scripts/freecad.sh")}, 120000);
  if (HasFatalFailure()) return;
  // freecad.sh shows the demo area: the document is there before the steps.
  ASSERT_TRUE(WaitUntilTrue(
      [] {
        return hostbus::Invoke(hostbus::ObjectRef{BusNameOf(g_host), QStringLiteral("/app")},
                               QStringLiteral("HasDocument"))
            .value.toBool();
      },
      30000));
  FollowTheSteps();
}
#endif

}  // namespace
}  // namespace rastrel::test

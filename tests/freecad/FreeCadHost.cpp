/*
 * Runs FreeCAD on a virtual X display and holds the caller until its bridge answers on the bus.
 * FreshFreeCad is the way in: when no FreeCAD runs it starts Xvfb, then FreeCAD, and after that it
 * resets the document through bus calls. Start-up counts as done when the bus name has an owner,
 * not when the process exists. One shared Processes object keeps the display and the home folder,
 * so a FreeCAD started after a kill uses them again.
 */
#include "tests/freecad/FreeCadHost.h"

#include <signal.h>
#include <sys/prctl.h>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <memory>

#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {
namespace {

struct Processes {
  std::unique_ptr<QProcess> xvfb;
  std::unique_ptr<QProcess> freecad;
  QString display;
  QString home;
  ~Processes() {
    for (auto* p : {freecad.get(), xvfb.get()})
      if (p && p->processId() > 0) {
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished(5000);
      }
  }
};

Processes& Running() {
  static Processes p;
  return p;
}

hostbus::ObjectRef Object(const char* path) {
  return hostbus::ObjectRef{hostbus::ProgIdBusName(QLatin1String(kFreeCadProgId)), QLatin1String(path)};
}

bool StartXvfb(QString* error) {
  Processes& p = Running();
  if (p.xvfb && p.xvfb->state() == QProcess::Running) return true;
  p.xvfb = std::make_unique<QProcess>();
  // Runs in the child before exec. Should the test program crash, no destructor runs, and the
  // kernel kills the child instead.
  p.xvfb->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  // With -displayfd 1 Xvfb picks a free display itself and writes its number and a newline to
  // stdout: "99\n" becomes ":99" below.
  p.xvfb->start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                 QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  QByteArray out;
  if (p.xvfb->waitForStarted(5000))
    for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
      p.xvfb->waitForReadyRead(100);
      out += p.xvfb->readAllStandardOutput();
    }
  bool ok = false;
  const int n = out.trimmed().toInt(&ok);
  if (!ok) {
    if (error) *error = QStringLiteral("Xvfb did not start");
    return false;
  }
  p.display = QStringLiteral(":%1").arg(n);
  return true;
}

bool StartFreeCad(QString* error) {
  Processes& p = Running();
  if (!StartXvfb(error)) return false;
  if (p.home.isEmpty()) p.home = MakeTempFolder(QStringLiteral("freecad-home"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), p.home);
  env.insert(QStringLiteral("DISPLAY"), p.display);
  env.insert(QStringLiteral("RASTREL_FREECAD_BRIDGE_DIR"), BinDir() + QStringLiteral("/freecad"));
  // FreeCAD's start page is a web view, whose sandbox refuses to run as root.
  env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  // An inherited platform plugin could keep FreeCAD off the Xvfb display, and inherited XDG
  // folders would lead it out of the temporary HOME.
  for (const char* v :
       {"QT_QPA_PLATFORM", "RASTREL_FREECAD_INPUT", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    env.remove(QLatin1String(v));
  p.freecad = std::make_unique<QProcess>();
  p.freecad->setProcessEnvironment(env);
  p.freecad->setProcessChannelMode(QProcess::MergedChannels);
  p.freecad->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  p.freecad->start(QStringLiteral("freecad"), {BinDir() + QStringLiteral("/freecad/rastrel_start.py")});
  const QString name = hostbus::ProgIdBusName(QLatin1String(kFreeCadProgId));
  // Waits about 90 s at most (1800 times 50 ms), but gives up as soon as the process has ended.
  for (int i = 0; i < 1800; ++i) {
    if (hostbus::NameHasOwner(name)) return true;
    if (p.freecad->state() == QProcess::NotRunning) break;
    QThread::msleep(50);
  }
  if (error)
    *error = QStringLiteral("FreeCAD did not start the bridge:\n") +
             QString::fromLocal8Bit(p.freecad->readAll().right(3000));
  return false;
}

}  // namespace

bool FreeCadInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("freecad")).isEmpty(); }

qint64 FreeCadPid() {
  const Processes& p = Running();
  return p.freecad && p.freecad->state() == QProcess::Running ? p.freecad->processId() : 0;
}

void KillFreeCad() {
  Processes& p = Running();
  if (!p.freecad) return;
  if (p.freecad->processId() > 0) ::kill(pid_t(p.freecad->processId()), SIGKILL);
  p.freecad->waitForFinished(5000);
  p.freecad.reset();
  // The bus takes the name away once it sees the connection gone.
  const QString name = hostbus::ProgIdBusName(QLatin1String(kFreeCadProgId));
  // Without this wait, up to about 2 s, the next StartFreeCad could see the dead process's name
  // still owned and report success too early.
  for (int i = 0; i < 100 && hostbus::NameHasOwner(name); ++i) QThread::msleep(20);
}

bool FreshFreeCad(QString* error) {
  if (FreeCadPid() == 0 && !StartFreeCad(error)) return false;
  hostbus::CallOptions slow;
  slow.timeoutMs = 60000;
  // The chain stops at the first failure. Only NewDocument gets the 60 s limit; setting the units
  // last undoes whatever unit an earlier case left.
  const bool ok = hostbus::Invoke(Object("/test"), QStringLiteral("NewDocument"), {}, slow).Ok() &&
                  hostbus::Invoke(Object("/test"), QStringLiteral("ClearInput")).Ok() &&
                  hostbus::PutProperty(Object("/app"), QStringLiteral("Units"), QStringLiteral("m")).Ok();
  if (!ok && error) *error = QStringLiteral("FreeCAD's bridge did not make a new document");
  return ok;
}

}  // namespace rastrel::test

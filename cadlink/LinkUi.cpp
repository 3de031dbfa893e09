#include "cadlink/LinkUi.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include "base/Messages.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkState.h"
#include "cadlink/WaitModel.h"
#include "platform/OwnerLock.h"
#include "platform/hostbus/HostClient.h"

namespace rastrel {

namespace {

// Pauses without a window: the bus and timers keep running.
void Pause(int ms) {
  // Events are still delivered during this nested loop, so other handlers can run and change state
  // before Pause returns.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

ZtUi Defaults() {
  ZtUi ui;
  ui.showError = [] { ShowError(ztConnectErrorText()); };
  ui.askCreationRetry = [] {
    return ShowMessage({MessageKind::Error, ztCreationGuardQuestion(), MessageButtons::YesNo}) == MessageAnswer::Yes;
  };
  // No dialog: tick once a second until the file comes or the limit passes.
  ui.wait = [](TWaitModel& model) {
    while (!model.Finished()) {
      Pause(1000);
      model.Tick();
      if (model.LimitReached()) model.Abort();
    }
    return model.Result();
  };
  ui.detect = [](TZentriodetectModel& model) {
    while (!model.Closed()) {
      Pause(100);
      model.Tick();
    }
  };
  ui.select = [](const QStringList&) { return -1; };
  ui.settings = [](TZentriocplModel&) {};
  // The program started learns who started it: the break window watches
  // its walk's program by it, from its very first look.
  ui.startProgram = [](const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kStarterPidVariable), QString::number(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(env);
    return process.startDetached();
  };
  ui.raiseOwnWindow = [] {};
  ui.openSupportPage = [](const QString&) {};
  ui.messageAt = [](const MessageRequest& request, int, int) { return ShowMessage(request); };
  ui.pauseDetection = [](bool) {};
  return ui;
}

}  // namespace

ZtUi& ztUi() {
  static ZtUi ui = Defaults();
  return ui;
}

// Assigns into the same object, so references taken from ztUi() earlier stay valid and see the
// defaults.
void ztResetUi() { ztUi() = Defaults(); }

}  // namespace rastrel

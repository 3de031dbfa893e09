// rastrel-cadhost: one CAD host per run on the session bus.
#include <QApplication>
#include <QTextStream>
#include <csignal>
#include <memory>
#include <vector>

#include "platform/ExchangeFolder.h"
#include "tools/cadhost/Canvas.h"
#include "tools/cadhost/HostCore.h"
#include "tools/cadhost/HostOptions.h"
#include "tools/cadhost/Identity.h"

using namespace rastrel::cadhost;

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG and is reported
  // like a full disk, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // Qt reads "--platform" as its own platform plugin option: keep ours away
  // from it and parse the whole command line ourselves.
  QStringList arguments;
  std::vector<char*> qtArgv;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
    const QByteArray a(argv[i]);
    if (i > 0 && (a == "--platform" || a == "-platform")) {
      if (i + 1 < argc) arguments << QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    if (a.startsWith("--platform=")) continue;
    qtArgv.push_back(argv[i]);
  }
  int qtArgc = int(qtArgv.size());
  qtArgv.push_back(nullptr);
  QApplication app(qtArgc, qtArgv.data());
  QApplication::setApplicationName(QStringLiteral("rastrel-cadhost"));
  QTextStream out(stdout), err(stderr);
  HostOptions options;
  QString error, help;
  if (!ParseHostOptions(arguments, &options, &error, &help)) {
    err << error << Qt::endl;
    return 2;
  }
  if (!help.isEmpty()) {
    out << help << Qt::endl << "Identities: " << IdentityNames().join(QStringLiteral(", ")) << Qt::endl;
    return 0;
  }
  std::unique_ptr<Identity> identity = MakeIdentity(options.platform);
  if (!identity) {
    err << "unknown --platform " << options.platform << "; known: " << IdentityNames().join(QStringLiteral(", ")) << Qt::endl;
    return 2;
  }
  identity->ApplyDefaults(options);
  // Without --tmpdir the host uses the user's private exchange folder, found
  // as the program finds it; one open to others is refused.
  if (options.tmpDir.isEmpty()) {
    options.tmpDir = rastrel::ExchangeFolderPath();
    if (!rastrel::EnsurePrivateFolder(options.tmpDir, &error)) {
      err << "exchange folder refused: " << error << Qt::endl;
      return 2;
    }
  }
  HostCore core(options);
  if (!core.Start(*identity, &error)) {
    err << error << Qt::endl;
    return 1;
  }
  std::unique_ptr<HostWindow> window;
  if (core.options().window) {
    window = std::make_unique<HostWindow>(core, *identity);
    if (core.visible) window->show();
  }
  out << "ready " << core.server().UniqueName() << Qt::endl;
  return app.exec();
}

#pragma once
// An Xvfb of the benchmark's own when there is no display, for the
// benchmarks that show windows (the reference host's, FreeCAD's).
#include <sys/prctl.h>

#include <QProcess>
#include <QString>
#include <csignal>

namespace rastrel::bench {

// Starts Xvfb; its display number comes back through -displayfd and is put
// into `display` (":N"). Xvfb ends with us, even when we end abnormally.
inline bool StartXvfb(QProcess* xvfb, QString* display) {
  xvfb->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  xvfb->start(QStringLiteral("Xvfb"),
              {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
               QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  if (!xvfb->waitForStarted(5000)) return false;
  QByteArray out;
  for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
    xvfb->waitForReadyRead(100);
    out += xvfb->readAllStandardOutput();
  }
  bool ok = false;
  const int n = out.trimmed().toInt(&ok);
  if (!ok) return false;
  *display = QStringLiteral(":%1").arg(n);
  return true;
}

}  // namespace rastrel::bench

#pragma once
// Running the command-line tools a benchmark measures against, and writing
// the input files they read.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace rastrel::bench {

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}

// Runs `program` to its end; true when it ended normally with 0. Its
// standard output goes into `out` when given (its errors then are dropped),
// else into the failure's line, its errors to ours.
inline bool RunProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr,
                       int timeoutMs = 3600000) {
  QProcess p;
  p.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
  p.start(program, args);
  const bool ended = p.waitForFinished(timeoutMs);
  const QByteArray output = p.readAllStandardOutput();
  if (out) *out = output;
  if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), out ? "" : output.constData());
    return false;
  }
  return true;
}

inline int PngCount(const QString& folder) { return int(QDir(folder).entryList({"*.png"}, QDir::Files).size()); }

// A catalogue of one system, "1992" (EPSG:2180), for `--catalogue`.
inline const QByteArray kCatalogue1992 =
    "1992 100000 100000 850000 900000 2180 \"+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 "
    "+y_0=-5300000 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs\"\r\n";

}  // namespace rastrel::bench

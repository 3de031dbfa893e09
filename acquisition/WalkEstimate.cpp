/*
 * Guesses the cost of a walk from pixel counts and format, then words it for the user. A per-image
 * byte guess is multiplied by the cell count and turned into seconds by EstimateRasters, whose
 * result WalkQuestion rounds for display. Separate checks compare the cell count with the user's
 * threshold and the provider's cap. Once cells arrive, TWalkMeter ignores the guess and
 * extrapolates from the time measured so far.
 */
#include "acquisition/WalkEstimate.h"

#include <algorithm>
#include <cmath>

#include "base/Messages.h"
#include "base/Settings.h"

namespace rastrel {
namespace {

// What one transfer costs beyond its bytes (the server drawing the image,
// the round trips), and what one connection carries: a guess good for a
// national map server, refined by the running walk's own figures.
constexpr double kSecondsPerRequest = 0.3;
constexpr double kBytesPerSecondPerConnection = 1024.0 * 1024.0;

// A definition without a Format falls back to its file extension; lower case lets the caller match
// substrings such as "jp" in both "JPG" and "image/jpeg".
QString FormatOf(const TMapService& service) {
  const QString format = service.Format.isEmpty() ? service.Extension : service.Format;
  return format.toLower();
}

}  // namespace

double GuessBytesPerCell(const TMapService& service) {
  return GuessBytesOf(service, std::max(1, service.BlockSizeX), std::max(1, service.BlockSizeY));
}

// A format that matches none of the names counts as one byte per pixel. A 256 × 256 JPEG gives
// 0.25 × 65536 = 16384 bytes.
double GuessBytesOf(const TMapService& service, double widthPx, double heightPx) {
  const QString format = FormatOf(service);
  double perPixel = 1.0;
  if (format.contains(QLatin1String("jp"))) perPixel = 0.25;
  else if (format.contains(QLatin1String("png")) || format.contains(QLatin1String("gif"))) perPixel = 0.5;
  else if (format.contains(QLatin1String("tif")) || format.contains(QLatin1String("bmp"))) perPixel = 3.0;
  return perPixel * std::max(1.0, widthPx) * std::max(1.0, heightPx);
}

int WalkConnections(const TMapService& service, int parallelDownloads) {
  int n = std::max(1, parallelDownloads);
  // A HostConnections of 0 or less sets no cap, so the user's setting stands.
  if (service.HostConnections > 0) n = std::min(n, service.HostConnections);
  return n;
}

TWalkEstimate EstimateWalk(const TMapService& service, long long cells, int connections) {
  return EstimateRasters(cells, GuessBytesPerCell(service) * static_cast<double>(std::max(0LL, cells)), connections);
}

// The per-request time and the transfer time both shrink with the number of connections. For 1000
// rasters of 16384 bytes at 4 connections: (300 s + 15.625 s) / 4, about 79 s, which the question
// shows as 2 minutes.
TWalkEstimate EstimateRasters(long long rasters, double bytes, int connections) {
  TWalkEstimate e;
  e.Cells = std::max(0LL, rasters);
  e.Bytes = std::max(0.0, bytes);
  e.Seconds = (static_cast<double>(e.Cells) * kSecondsPerRequest + e.Bytes / kBytesPerSecondPerConnection) /
              std::max(1, connections);
  return e;
}

int ReadAskAboveTiles() {
  const int v = ReadSettingInt(QStringLiteral("Download"), QStringLiteral("AskAboveTiles"), 500);
  // Zero is kept because it switches the question off; a negative setting falls back to the
  // default.
  return v < 0 ? 500 : v;
}

// The threshold itself passes unasked: at 500, a walk of 500 starts and one of 501 asks.
bool WalkNeedsConfirmation(long long cells, int askAbove) { return askAbove > 0 && cells > askAbove; }

long long EstimateMegabytes(double bytes) {
  return std::max(1LL, static_cast<long long>(std::llround(bytes / (1024.0 * 1024.0))));
}

long long EstimateMinutes(double seconds) { return std::max(1LL, static_cast<long long>(std::ceil(seconds / 60.0))); }

QString WalkQuestion(const TWalkEstimate& estimate) {
  return Msg(QStringLiteral("AskManyTiles"), QStringLiteral("Pobrać %1 rastrów (ok. %2 MB, ok. %3 min)?"))
      .arg(estimate.Cells)
      .arg(EstimateMegabytes(estimate.Bytes))
      .arg(EstimateMinutes(estimate.Seconds));
}

QString MaxTilesRefusal(const TMapService& service, long long cells) {
  // A MaxTiles of 0 or less means no cap, and a walk of exactly MaxTiles cells is allowed.
  if (service.MaxTiles <= 0 || cells <= service.MaxTiles) return {};
  QString text = Msg(QStringLiteral("TooManyTiles"),
                     QStringLiteral("Obszar wymaga %1 rastrów, a dostawca serwisu pozwala pobrać najwyżej %2 naraz."))
                     .arg(cells)
                     .arg(service.MaxTiles);
  if (!service.LicenseUrl.isEmpty())
    text += u'\r' +
            Msg(QStringLiteral("TooManyTilesTerms"), QStringLiteral("Warunki dostawcy: %1")).arg(service.LicenseUrl);
  return text;
}

void TWalkMeter::CellDone(qint64 bytes, qint64 elapsedMs) {
  ++done_;
  bytes_ += std::max<qint64>(0, bytes);
  // The time counts from the start of the walk, so it replaces the old value, while the bytes
  // above add up.
  elapsedMs_ = std::max<qint64>(0, elapsedMs);
}

long long TWalkMeter::SecondsLeft() const {
  // The minimum of done cells also keeps the division below from dividing by zero.
  if (total_ < 0 || done_ < kCellsBeforeTimeLeft) return -1;
  const long long left = std::max(0LL, total_ - done_);
  // Mean time per done cell times the cells left: 10 of 40 done in 5000 ms gives 0.5 s × 30 = 15
  // s. Parallel downloads are already reflected, since the elapsed time is that of the whole walk.
  return static_cast<long long>(std::ceil(static_cast<double>(elapsedMs_) / 1000.0 / done_ * left));
}

QString TWalkMeter::FiguresText() const {
  const QString mb = QString::number(static_cast<double>(bytes_) / (1024.0 * 1024.0), 'f', 1);
  // A negative value means unknown, and only the megabytes are shown; 0 seconds left still reads
  // as 1 minute.
  const long long left = SecondsLeft();
  if (left < 0) return Msg(QStringLiteral("WalkFiguresMB"), QStringLiteral("%1 MB")).arg(mb);
  return Msg(QStringLiteral("WalkFiguresLeft"), QStringLiteral("%1 MB, pozostało ok. %2 min"))
      .arg(mb)
      .arg(EstimateMinutes(static_cast<double>(left)));
}

QString WalkStoppedText(long long done, long long total, bool reuse) {
  QString text =
      total >= 0 ? Msg(QStringLiteral("WalkStoppedOf"), QStringLiteral("Gotowe rastry: %1 z %2.")).arg(done).arg(total)
                 : Msg(QStringLiteral("WalkStopped"), QStringLiteral("Gotowe rastry: %1.")).arg(done);
  text += u'\r';
  text += reuse ? Msg(QStringLiteral("WalkContinue"),
                      QStringLiteral("Wskaż ten sam obszar ponownie, aby dokończyć: pobrane już pliki zostaną użyte."))
                : Msg(QStringLiteral("WalkContinueReuse"),
                      QStringLiteral("Wskaż ten sam obszar ponownie, aby dokończyć; zaznacz „Nie pobieraj rastrów "
                                     "jeśli są już pobrane”, a pobrane już pliki zostaną użyte."));
  return text;
}

}  // namespace rastrel

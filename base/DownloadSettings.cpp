/*
 * Reads the download settings with range checks and words the reason of a failed download for the
 * user. Each number from the settings file passes through ReadBounded. ReadDownloadSettings starts
 * from the defaults built into DownloadOptions and replaces them field by field;
 * ApplyDownloadSettings passes the result on as the default. ReadParallelDownloads returns its
 * number separately, outside DownloadOptions.
 */
#include "base/DownloadSettings.h"

#include "base/Messages.h"
#include "base/Settings.h"

namespace rastrel {
namespace {

// A value out of range gives the default, not the nearest bound: "Retries" set to 50 yields the
// built-in count, not 10. Both bounds themselves are accepted.
int ReadBounded(const QString& key, int def, int low, int high) {
  const int v = ReadSettingInt(QStringLiteral("Download"), key, def);
  return v < low || v > high ? def : v;
}

}  // namespace

DownloadOptions ReadDownloadSettings() {
  DownloadOptions options;
  // A day is far beyond any map request; 0 means no limit.
  options.timeoutSeconds = ReadBounded(QStringLiteral("Timeout"), options.timeoutSeconds, 0, 86400);
  options.connectTimeoutSeconds =
      ReadBounded(QStringLiteral("ConnectTimeout"), options.connectTimeoutSeconds, 0, 86400);
  options.lowSpeedBytes = ReadBounded(QStringLiteral("LowSpeedLimit"), options.lowSpeedBytes, 0, 1 << 30);
  options.lowSpeedSeconds = ReadBounded(QStringLiteral("LowSpeedTime"), options.lowSpeedSeconds, 0, 86400);
  options.retries = ReadBounded(QStringLiteral("Retries"), options.retries, 0, 10);
  // The setting counts units of 2^20 bytes while the field holds bytes, so the default is shifted
  // down to serve as the fallback. A default that is no whole number of units is rounded down
  // here.
  const int limitMb =
      ReadBounded(QStringLiteral("ImageLimitMB"), static_cast<int>(options.imageLimitBytes >> 20), 1, 1 << 20);
  // Widened before the shift: the upper bound of 2^20 units makes 2^40 bytes, more than a 32-bit
  // int holds.
  options.imageLimitBytes = static_cast<qint64>(limitMb) << 20;
  return options;
}

void ApplyDownloadSettings() { SetDefaultDownloadOptions(ReadDownloadSettings()); }

int ReadParallelDownloads() { return ReadBounded(QStringLiteral("Parallel"), 4, 0, 16); }

QString DownloadFailureReason(const DownloadResult& result) {
  switch (result.failure) {
    case DownloadFailure::None:
    case DownloadFailure::Cancelled: return {};
    case DownloadFailure::HttpStatus: {
      // Builds, for example, "Serwer odpowiedział: HTTP 404 Not Found (reply text)"; the last two
      // parts are left out when empty.
      QString text = Msg(QStringLiteral("DownloadHttpStatus"), QStringLiteral("Serwer odpowiedział: HTTP")) + u' ' +
                     QString::number(result.httpStatus);
      if (!result.statusText.isEmpty()) text += u' ' + result.statusText;
      if (!result.serverText.isEmpty()) text += QStringLiteral(" (") + result.serverText + u')';
      return text;
    }
    case DownloadFailure::TimedOut:
      return Msg(QStringLiteral("DownloadTimedOut"), QStringLiteral("przekroczony czas oczekiwania na serwer"));
    case DownloadFailure::TooSlow:
      return Msg(QStringLiteral("DownloadTooSlow"), QStringLiteral("serwer przestał przysyłać dane"));
    case DownloadFailure::Refused:
      return Msg(QStringLiteral("DownloadRefused"), QStringLiteral("serwer odmówił połączenia"));
    case DownloadFailure::HostUnknown:
      return Msg(QStringLiteral("DownloadHostUnknown"), QStringLiteral("nie znaleziono serwera o tej nazwie"));
    case DownloadFailure::Certificate:
      return Msg(QStringLiteral("DownloadCertificate"), QStringLiteral("certyfikat serwera nie jest zaufany"));
    case DownloadFailure::TooLarge:
      return Msg(QStringLiteral("DownloadTooLarge"), QStringLiteral("odpowiedź serwera przekracza dozwoloną wielkość"));
    case DownloadFailure::Write: return Msg(QStringLiteral("DownloadWrite"), QStringLiteral("nie można zapisać pliku"));
    case DownloadFailure::Other: break;
  }
  // Reached for Other and for a value without a case above. The result's own error text is added
  // because the general sentence names no cause.
  return Msg(QStringLiteral("DownloadOther"), QStringLiteral("połączenie z serwerem nie powiodło się")) +
         QStringLiteral(" (") + result.error + u')';
}

}  // namespace rastrel

/*
 * Turns the "Download" section of the settings file into download options, and the result of a
 * download into a reason for the user. ReadDownloadSettings starts from the built-in options and
 * replaces them value by value through ReadBounded. ApplyDownloadSettings hands them on as the
 * default, so a changed file needs another call of it. DownloadFailureReason adds the host and
 * advice of NetworkReason where the connection itself may be at fault.
 */
#include "base/DownloadSettings.h"

#include "base/Messages.h"
#include "base/Settings.h"

namespace rastrel {
namespace {

// A value out of range gives the default, not the nearer limit: "Retries" of 50 becomes the
// built-in number, not 10. Both limits are themselves allowed.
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
  // The setting counts in units of 2^20 bytes, the option in bytes. With 1 as the lower limit, 0
  // gives the default here instead of "no limit".
  const int limitMb =
      ReadBounded(QStringLiteral("ImageLimitMB"), static_cast<int>(options.imageLimitBytes >> 20), 1, 1 << 20);
  // Widened before the shift, since 2048 << 20 is already 2^31, one more than a 32-bit int holds.
  options.imageLimitBytes = static_cast<qint64>(limitMb) << 20;
  return options;
}

void ApplyDownloadSettings() { SetDefaultDownloadOptions(ReadDownloadSettings()); }

int ReadParallelDownloads() { return ReadBounded(QStringLiteral("Parallel"), 4, 0, 16); }

namespace {

// A failure of the way to the server: which server, and what to look at.
QString NetworkReason(const QString& reason, const DownloadResult& result) {
  // The host, when known, ends the first line; the advice follows the carriage return.
  QString text = reason;
  if (!result.host.isEmpty()) text += QStringLiteral(": ") + result.host;
  return text + u'\r' +
         Msg(QStringLiteral("DownloadCheckNetwork"),
             QStringLiteral("Sprawdź połączenie z siecią, ustawienia proxy (zmienne http_proxy, https_proxy, "
                            "no_proxy) i adres serwera w definicji serwisu."));
}

}  // namespace

QString DownloadFailureReason(const DownloadResult& result) {
  switch (result.failure) {
    case DownloadFailure::None:
    case DownloadFailure::Cancelled: return {};
    case DownloadFailure::HttpStatus: {
      QString text = Msg(QStringLiteral("DownloadHttpStatus"), QStringLiteral("Serwer odpowiedział: HTTP")) + u' ' +
                     QString::number(result.httpStatus);
      // HTTP/2 sends no status text, so it may be missing. With both parts the reason ends like
      // "HTTP 404 Not Found (no such layer)".
      if (!result.statusText.isEmpty()) text += u' ' + result.statusText;
      if (!result.serverText.isEmpty()) text += QStringLiteral(" (") + result.serverText + u')';
      return text;
    }
    case DownloadFailure::TimedOut:
      return NetworkReason(
          Msg(QStringLiteral("DownloadTimedOut"), QStringLiteral("przekroczony czas oczekiwania na serwer")), result);
    case DownloadFailure::TooSlow:
      return NetworkReason(Msg(QStringLiteral("DownloadTooSlow"), QStringLiteral("serwer przestał przysyłać dane")),
                           result);
    case DownloadFailure::Refused:
      return NetworkReason(Msg(QStringLiteral("DownloadRefused"), QStringLiteral("serwer odmówił połączenia")), result);
    case DownloadFailure::HostUnknown:
      return NetworkReason(
          Msg(QStringLiteral("DownloadHostUnknown"), QStringLiteral("nie znaleziono serwera o tej nazwie")), result);
    // The server did answer, so it is named without the advice on network and proxy.
    case DownloadFailure::Certificate: {
      QString text = Msg(QStringLiteral("DownloadCertificate"), QStringLiteral("certyfikat serwera nie jest zaufany"));
      if (!result.host.isEmpty()) text += QStringLiteral(": ") + result.host;
      return text;
    }
    case DownloadFailure::TooLarge:
      return Msg(QStringLiteral("DownloadTooLarge"), QStringLiteral("odpowiedź serwera przekracza dozwoloną wielkość"));
    case DownloadFailure::CutShort:
      return Msg(QStringLiteral("DownloadCutShort"), QStringLiteral("odpowiedź serwera urwała się przed końcem"));
    case DownloadFailure::HeaderTooLarge:
      return Msg(QStringLiteral("DownloadHeaderTooLarge"),
                 QStringLiteral("serwer przysłał wiersz nagłówka dłuższy niż dopuszczalny"));
    case DownloadFailure::Write: {
      // The file and the system's own reason ("No space left on device").
      QString text = Msg(QStringLiteral("DownloadWrite"), QStringLiteral("nie można zapisać pliku"));
      if (!result.writeError.isEmpty()) text += QStringLiteral(": ") + result.writeError;
      return text;
    }
    // Without a default label the compiler can warn of a failure kind that has no case; such a
    // kind would get the general text below.
    case DownloadFailure::Other: break;
  }
  return NetworkReason(Msg(QStringLiteral("DownloadOther"), QStringLiteral("połączenie z serwerem nie powiodło się")) +
                           QStringLiteral(" (") + result.error + u')',
                       result);
}

}  // namespace rastrel

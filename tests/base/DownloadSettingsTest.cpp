// The download time-outs come from the settings file.
#include <gtest/gtest.h>

#include <QFile>

#include "base/DownloadSettings.h"
#include "base/Settings.h"

using namespace rastrel;

// Covers how the Download settings become DownloadOptions and how a failed download is put into
// words. ReadDownloadSettings returns what the file gives, while ApplyDownloadSettings makes it
// what DefaultDownloadOptions hands out to the process. The file and those defaults are shared
// state, so the two settings tests remove the file before and after, and the first also puts the
// defaults back. A default-constructed DownloadOptions is the yardstick for fallbacks.
TEST(DownloadSettings, TimeOutsAreReadFromTheSettingsFileWithSaneFallbacks) {
  QFile::remove(ProgramIniPath());
  const DownloadOptions defaults;
  EXPECT_EQ(ReadDownloadSettings().timeoutSeconds, defaults.timeoutSeconds);
  WriteSetting("Download", "Timeout", "15");
  WriteSetting("Download", "ConnectTimeout", "3");
  ApplyDownloadSettings();
  EXPECT_EQ(DefaultDownloadOptions().timeoutSeconds, 15);
  EXPECT_EQ(DefaultDownloadOptions().connectTimeoutSeconds, 3);
  WriteSetting("Download", "Timeout", "-4");
  WriteSetting("Download", "ConnectTimeout", "soon");
  // A negative and a non-numeric value both fall back to the built-in defaults, not to the 15 and
  // 3 applied above, which are still in force.
  EXPECT_EQ(ReadDownloadSettings().timeoutSeconds, defaults.timeoutSeconds);
  EXPECT_EQ(ReadDownloadSettings().connectTimeoutSeconds, defaults.connectTimeoutSeconds);
  SetDefaultDownloadOptions(defaults);
  QFile::remove(ProgramIniPath());
}

TEST(DownloadSettings, LimitsRetriesAndParallelDownloadsAreReadInOnePlace) {
  QFile::remove(ProgramIniPath());
  const DownloadOptions defaults;
  EXPECT_EQ(defaults.retries, 3);
  EXPECT_EQ(defaults.imageLimitBytes, 256LL << 20);
  EXPECT_EQ(ReadParallelDownloads(), 4);
  WriteSetting("Download", "LowSpeedLimit", "500");
  WriteSetting("Download", "LowSpeedTime", "10");
  // Zero is a valid number of retries and must not be taken for unset; for ImageLimitMB further
  // down it is out of range.
  WriteSetting("Download", "Retries", "0");
  WriteSetting("Download", "ImageLimitMB", "16");
  WriteSetting("Download", "Parallel", "2");
  DownloadOptions o = ReadDownloadSettings();
  EXPECT_EQ(o.lowSpeedBytes, 500);
  EXPECT_EQ(o.lowSpeedSeconds, 10);
  EXPECT_EQ(o.retries, 0);
  // The option is in bytes, the setting in megabytes: 16 gives 16 << 20 = 16777216.
  EXPECT_EQ(o.imageLimitBytes, 16LL << 20);
  EXPECT_EQ(ReadParallelDownloads(), 2);
  // Out of range: the defaults.
  WriteSetting("Download", "Retries", "1000");
  WriteSetting("Download", "ImageLimitMB", "0");
  WriteSetting("Download", "Parallel", "99");
  o = ReadDownloadSettings();
  EXPECT_EQ(o.retries, defaults.retries);
  EXPECT_EQ(o.imageLimitBytes, defaults.imageLimitBytes);
  EXPECT_EQ(ReadParallelDownloads(), 4);
  QFile::remove(ProgramIniPath());
}

// Each failure reads as its reason in the program's language; a failure on
// the way to the server names it and says what to check.
#define CHECK                                                                                                        \
  "Sprawdź połączenie z siecią, ustawienia proxy (zmienne http_proxy, https_proxy, no_proxy) i adres serwera w " \
  "definicji serwisu."
TEST(DownloadSettings, FailureReasonsAreWordsUsersKnow) {
  const struct {
    DownloadFailure failure;
    long status;
    const char* expected;
  } cases[] = {
      {DownloadFailure::HttpStatus, 404, "Serwer odpowiedział: HTTP 404 Not Found (no such tile)"},
      {DownloadFailure::TimedOut, 0, "przekroczony czas oczekiwania na serwer: mapy.example.pl\r" CHECK},
      {DownloadFailure::Refused, 0, "serwer odmówił połączenia: mapy.example.pl\r" CHECK},
      {DownloadFailure::HostUnknown, 0, "nie znaleziono serwera o tej nazwie: mapy.example.pl\r" CHECK},
      {DownloadFailure::Other, 0, "połączenie z serwerem nie powiodło się (Recv failure): mapy.example.pl\r" CHECK},
      {DownloadFailure::Certificate, 0, "certyfikat serwera nie jest zaufany: mapy.example.pl"},
      {DownloadFailure::TooLarge, 0, "odpowiedź serwera przekracza dozwoloną wielkość"},
      {DownloadFailure::CutShort, 0, "odpowiedź serwera urwała się przed końcem"},
      {DownloadFailure::HeaderTooLarge, 0, "serwer przysłał wiersz nagłówka dłuższy niż dopuszczalny"},
      {DownloadFailure::Write, 0, "nie można zapisać pliku: /out/P_1.png: No space left on device"},
      {DownloadFailure::Cancelled, 0, ""},
  };
  // One result carries all the texts at once, so the table shows which of them a failure uses: a
  // time-out names the host and adds the advice, a certificate failure names the host alone,
  // TooLarge uses none and Cancelled gives an empty reason. r.error appears only in the Other row.
  for (const auto& c : cases) {
    DownloadResult r;
    r.failure = c.failure;
    r.httpStatus = c.status;
    r.statusText = QStringLiteral("Not Found");
    r.serverText = QStringLiteral("no such tile");
    r.host = QStringLiteral("mapy.example.pl");
    r.error = QStringLiteral("Recv failure");
    r.writeError = QStringLiteral("/out/P_1.png: No space left on device");
    EXPECT_EQ(DownloadFailureReason(r), QString::fromUtf8(c.expected));
  }
}
#undef CHECK

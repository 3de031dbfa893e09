/*
 * Fetches a small text file from the support server, reads a version, a page address and a message
 * from it, and tells the user how that version compares with the running one. CheckForUpdates
 * drives the rest: download, parsing, verdict, then one message box. Versions stay digit strings
 * throughout and are compared component by component, so their length has no limit. The verdict
 * decides the text, and the page address decides whether a question is asked.
 */
#include "app/UpdateCheck.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include "app/ProgramInfo.h"
#include "base/DownloadSettings.h"
#include "base/Messages.h"
#include "base/WebAddress.h"
#include "platform/Codepage.h"
#include "platform/UrlDownload.h"
#include "services/OnlineDefinitions.h"

namespace rastrel {

namespace {
// Update files are a few lines; anything larger is no update file.
constexpr qint64 kMaxUpdateFileBytes = 64 * 1024;

// Stops before the last character, so "000" gives "0" and "007" gives "7".
QString WithoutLeadingZeros(const QString& digits) {
  qsizetype i = 0;
  while (i + 1 < digits.size() && digits[i] == u'0') ++i;
  return digits.mid(i);
}

// Compares digit strings of any length as numbers.
int CompareComponent(const QString& a, const QString& b) {
  const QString x = WithoutLeadingZeros(a), y = WithoutLeadingZeros(b);
  // With leading zeros gone, the longer string is the larger number: "10" beats "9", which plain
  // text order would reverse. At equal length, text order and numeric order agree.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Downloads the file into memory; false when it could not be had.
bool FetchUpdateFile(const QString& url, QByteArray* bytes, QString* reason) {
  // Returns with the reason untouched, as an unreadable or oversized file does below; only a
  // failed download sets it.
  if (url.isEmpty()) return false;
  const DownloadResult got = DownloadToCacheFile(url, DownloadKind::List);
  if (!got.ok) {
    *reason = DownloadFailureReason(got);
    return false;
  }
  QFile f(got.cacheFile);
  const bool read = f.open(QIODevice::ReadOnly) && f.size() <= kMaxUpdateFileBytes;
  if (read) *bytes = f.readAll();
  f.close();
  // Runs after the close and also when the file was rejected, so no path past a successful
  // download keeps the entry.
  DeleteUrlCacheEntry(url);
  return read;
}
}  // namespace

TUpdateFile ParseUpdateFile(const QByteArray& bytes) {
  QByteArray data = bytes;
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  QStringList lines;
  for (QByteArray line : data.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    lines << FromAnsi(line);
    if (lines.size() == 3) break;
  }
  TUpdateFile f;
  // value() yields an empty string past the end of the list, so a short file needs no length
  // check.
  f.version = lines.value(0).trimmed();
  f.infoUrl = lines.value(1).trimmed();
  f.message = lines.value(2);
  f.message.replace(QLatin1String("#13"), QStringLiteral("\r"));
  return f;
}

QStringList VersionComponents(const QString& text) {
  static const QRegularExpression version(QStringLiteral("^\\d+([.,]\\d+)*$"));
  const QString t = text.trimmed();
  if (!version.match(t).hasMatch()) return {};
  return t.split(QRegularExpression(QStringLiteral("[.,]")));
}

int CompareVersions(const QString& a, const QString& b) {
  const QStringList x = VersionComponents(a), y = VersionComponents(b);
  for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
    // The shorter version is padded with zeros: for 1.2 against 1.2.0 the third pair is 0 and 0,
    // so they are equal.
    const int c = CompareComponent(x.value(i, QStringLiteral("0")), y.value(i, QStringLiteral("0")));
    if (c != 0) return c;
  }
  return 0;
}

QString OwnVersion() { return ProgramTitleBase().mid(9) + ProgramReleaseSuffix(); }

UpdateVerdict JudgeUpdate(const QString& published, const QString& own) {
  const QStringList p = VersionComponents(published), v = VersionComponents(own);
  // Must come before the comparison: text that is no version has no components and would be padded
  // to count as version 0.
  if (p.isEmpty() || v.isEmpty()) return UpdateVerdict::Failed;
  const int c = CompareVersions(published, own);
  if (c == 0) return UpdateVerdict::Current;
  if (c < 0) return UpdateVerdict::Unpublished;
  // Reached only when the published version is newer. From 1.2.6, 1.3 is free and 2.0 is paid.
  return CompareComponent(p.first(), v.first()) == 0 ? UpdateVerdict::FreeUpdate : UpdateVerdict::PaidUpdate;
}

QString UpdateFileUrl(const QString& languageName) {
  return SupportServerUrl(QStringLiteral("/download/upd/") + ProgramIdentifier() + u'.' +
                          QString::fromLatin1(QUrl::toPercentEncoding(languageName)) + QStringLiteral(".upd"));
}

void CheckForUpdates(const QString& languageName) {
  // The failure with its reason on the second line, as under "msg2".
  QString reason;
  // Captures the reason by reference, so it shows whatever was stored last before the call.
  const auto failed = [&reason] {
    QString text = Msg(QStringLiteral("updmsg6"), QStringLiteral("Nie mogę połączyć się z serwerem"));
    if (!reason.isEmpty()) text += u'\r' + reason;
    ShowError(text);
  };
  if (UpdateFileUrl(languageName).isEmpty()) return ShowNoSupportServer();
  QByteArray bytes;
  // The English file is tried only when the language's own file cannot be fetched; one that
  // arrives without a valid version ends the check as failed.
  if (!FetchUpdateFile(UpdateFileUrl(languageName), &bytes, &reason) &&
      !FetchUpdateFile(UpdateFileUrl(QStringLiteral("English")), &bytes, &reason))
    return failed();
  const TUpdateFile file = ParseUpdateFile(bytes);
  switch (JudgeUpdate(file.version, OwnVersion())) {
    case UpdateVerdict::Failed:
      reason = Msg(QStringLiteral("UpdateFileNoVersion"), QStringLiteral("plik aktualizacji nie podaje wersji"));
      return failed();
    case UpdateVerdict::Current:
      ShowInfo(Msg(QStringLiteral("updmsg1"), QStringLiteral("Masz zainstalowaną najnowszą wersję programu.")));
      return;
    case UpdateVerdict::Unpublished:
      ShowInfo(Msg(QStringLiteral("updmsg2"), QStringLiteral("Używasz najnowszej, jeszcze niepublikowanej wersji!")));
      return;
    case UpdateVerdict::FreeUpdate:
    case UpdateVerdict::PaidUpdate:
      break;
  }
  const bool free = JudgeUpdate(file.version, OwnVersion()) == UpdateVerdict::FreeUpdate;
  QString text = free ? Msg(QStringLiteral("updmsg3"),
                            QStringLiteral("Jest dostępna bezpłatna aktualizacja programu do wersji %s"))
                      : Msg(QStringLiteral("updmsg4"), QStringLiteral("Jest dostępna płatna aktualizacja programu do wersji %s"));
  // Filled in before the message is appended, so a "%s" within the message stays as written.
  text.replace(QLatin1String("%s"), file.version);
  if (!file.message.isEmpty()) text += QStringLiteral("\r\r") + file.message;
  MessageRequest box;
  box.kind = MessageKind::Info;
  box.caption = QStringLiteral("Info");
  if (file.infoUrl.isEmpty()) {
    // No page to offer: the news alone.
    box.text = text;
    ShowMessage(box);
    return;
  }
  box.text = text + QStringLiteral("\r\r") + Msg(QStringLiteral("updmsg5"), QStringLiteral("Czy chcesz dowiedzieć się więcej?"));
  box.buttons = MessageButtons::YesNo;
  if (ShowMessage(box) == MessageAnswer::Yes) OpenWebAddress(file.infoUrl);
}

}  // namespace rastrel

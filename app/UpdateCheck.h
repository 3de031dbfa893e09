#pragma once
// "Sprawdź aktualizacje...": the support server publishes the newest
// version in "/download/upd/rastrel1.<language>.upd" (fallback
// "rastrel1.English.upd"), three lines: the version, the address of a page
// about it, an optional message ("#13" a line break).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace rastrel {

struct TUpdateFile {
  QString version;   // line 1 as written (trimmed)
  QString infoUrl;   // line 2
  QString message;   // line 3, "#13" turned into line breaks
};

// Missing lines are empty.
TUpdateFile ParseUpdateFile(const QByteArray& bytes);

// The components of a version ("1.2.10" -> 1, 2, 10; a comma separates as
// a point does); empty when the text is no version.
QStringList VersionComponents(const QString& text);
// Component by component, missing components counting as 0: 1.2.10 > 1.2.6
// > 1.2 = 1.2.0. Negative, 0 or positive. Both must be versions.
int CompareVersions(const QString& a, const QString& b);

// The program's own version: the title without "Rastrel v", then the
// release suffix ("1.2.6").
QString OwnVersion();

enum class UpdateVerdict {
  Failed,       // no version on line 1: the check failed ("updmsg6")
  Current,      // "updmsg1"
  Unpublished,  // "updmsg2"
  FreeUpdate,   // "updmsg3": the same first component
  PaidUpdate,   // "updmsg4"
};
UpdateVerdict JudgeUpdate(const QString& published, const QString& own);

// The update file's address for a language on the support server (empty
// when no server is configured).
QString UpdateFileUrl(const QString& languageName);

// The whole check with its messages; on "Yes" the page of line 2 is opened
// (web addresses only, see base/WebAddress.h).
void CheckForUpdates(const QString& languageName);

}  // namespace rastrel

#include "services/ProviderTerms.h"

#include <QStringList>

#include "base/Settings.h"

namespace rastrel {

namespace {
const QString kSection = QStringLiteral("Setup");
const QString kKey = QStringLiteral("AcceptedLicenses");

// The separator cannot stand inside an entry: an address holding "|" is
// stored with it escaped as a URL would write it.
QString AsEntry(const QString& address) {
  QString e = address;
  return e.replace(u'|', QStringLiteral("%7C"));
}
}  // namespace

bool IsTermsAccepted(const QString& stored, const QString& address) {
  if (address.isEmpty()) return true;
  return stored.split(u'|').contains(AsEntry(address));
}

QString WithAcceptedTerms(const QString& stored, const QString& address) {
  QString text = stored.isEmpty() ? QStringLiteral("|") : stored;
  if (!text.endsWith(u'|')) text += u'|';
  return text + AsEntry(address) + u'|';
}

bool ConfirmProviderTerms(const QString& licenseUrl, const TermsQuestion& ask) {
  if (licenseUrl.isEmpty()) return true;
  const QString stored = ReadSetting(kSection, kKey);
  if (IsTermsAccepted(stored, licenseUrl)) return true;
  if (!ask || !ask(licenseUrl)) return false;
  // Read again: another window may have accepted other terms meanwhile.
  WriteSetting(kSection, kKey, WithAcceptedTerms(ReadSetting(kSection, kKey), licenseUrl));
  return true;
}

}  // namespace rastrel

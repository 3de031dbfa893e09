/*
 * Asks the current CAD family for its version and turns MicroStation version texts into numbers
 * that can be compared.
 */
#include "cadlink/CadVersion.h"

#include <QFile>
#include <cmath>

#include "base/TextHelpers.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkState.h"
#include "cadlink/ScriptEscape.h"
#include "cadlink/family/CadFamily.h"

namespace rastrel {

double ParseUstnVersion(const QString& text) {
  if (text.size() < 2) return 0;
  QString t = text;
  const int dot = t.indexOf(u'.');
  if (dot >= 0) {
    t = t.left(dot + 1) + t.mid(dot + 1).remove(u'.');
  }
  t.remove(QStringLiteral("x86")).remove(QStringLiteral("x64"));
  t.replace(QStringLiteral("Wersja"), QStringLiteral("Version"));
  const int v = t.indexOf(QStringLiteral("Version"));
  if (v >= 0) t = t.mid(v + 7);
  // Done after the search for "Version", a word that contains an e itself. An e left between
  // digits could be read as an exponent.
  t.remove(u'-').remove(u'e').remove(u'E');
  return ParseLenientNumber(t.trimmed());
}

double ztGetCadVersion() {
  ZtLinkScope scope;
  const std::optional<double> version = CurrentFamily().Version();
  // No query exists here, so Zt().cadVersion keeps its former value; a number that does come back
  // is stored, also when it is 0.
  if (!version) return -100;
  Zt().cadVersion = *version;
  return *version;
}

}  // namespace rastrel

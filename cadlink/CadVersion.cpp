#include "cadlink/CadVersion.h"

#include <QFile>
#include <cmath>

#include "base/TextHelpers.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkState.h"
#include "cadlink/ScriptEscape.h"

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
  t.remove(u'-').remove(u'e').remove(u'E');
  return ParseLenientNumber(t.trimmed());
}

namespace {

// The number a version text starts with, truncated.
double Truncated(const QString& text) {
  const double v = ParseLenientNumber(text.trimmed());
  return std::isfinite(v) ? std::trunc(v) : 0;
}

double UstnVersion() {
  ZtState& z = Zt();
  if (z.platform == cad::kUstn8 && ztUsesAutomation())
    return ParseUstnVersion(ztGetText(z.objects.app, QStringLiteral("Version")).value_or(QString()));
  const QString base = ztUniqueTempName();
  const auto file = BasicString(base + QStringLiteral(".tmp"));
  if (base.isEmpty() || !file) return 0;
  z.IMacro = {QStringLiteral("Sub main"),
              QStringLiteral("Dim version as String"),
              QStringLiteral("Dim product as Integer"),
              QStringLiteral("version = MbeSession.msVersion"),
              QStringLiteral("product = MbeSession.msProduct"),
              QStringLiteral("Open %1 For Output As #1").arg(*file),
              QStringLiteral("Print #1,version"),
              QStringLiteral("Print #1,product"),
              QStringLiteral("Close #1"),
              QStringLiteral("End Sub")};
  const int ran = ztRunBasicMacro(z.IMacro, true, ztCommunicationInfo(), z.notResponding, 12, 1);
  const QString path = base + QStringLiteral(".tmp");
  QString text;
  if (ran > 0) text = ReadExchangeFirstLine(path).value_or(QString());
  QFile::remove(path);
  return ParseUstnVersion(text.trimmed());
}

}  // namespace

double ztGetCadVersion() {
  ZtLinkScope scope;
  ZtState& z = Zt();
  double version = -100;
  switch (z.platform) {
    case cad::kUstn7:
    case cad::kUstn8: version = UstnVersion(); break;
    case cad::kAcad:
    case cad::kIcad:
      if (!ztUsesAutomation()) return -100;
      version = Truncated(ztGetText(z.objects.app, QStringLiteral("Version")).value_or(QString()).left(2));
      break;
    case cad::kTcad:
      version = Truncated(ztGetText(z.objects.app, QStringLiteral("Version")).value_or(QString()));
      break;
    case cad::kDcad:
      version = Truncated(ztGetText(z.objects.app, QStringLiteral("ProgramVersion")).value_or(QString()));
      break;
    default: return -100;
  }
  z.cadVersion = version;
  return version;
}

}  // namespace rastrel

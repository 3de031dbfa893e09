/*
 * Converts numbers between the decimal sign shown to the user, a comma or a point chosen through
 * the messages, and the comma form kept in files.
 */
#include "base/ShownNumbers.h"

#include "base/Messages.h"
#include "base/TextHelpers.h"

namespace rastrel {

QString DecimalSign() {
  const QString sign = Msg(QStringLiteral("DecimalSign"), QStringLiteral(","));
  // Only a comma or a point reads back as a number.
  return sign == QLatin1String(".") ? sign : QStringLiteral(",");
}

QString ShownNumber(QString pointText) {
  const qsizetype point = pointText.indexOf(u'.');
  if (point >= 0) pointText.replace(point, 1, DecimalSign());
  return pointText;
}

QString ShownFixed(double value, int decimals) { return ShownNumber(FormatFixed(value, decimals)); }

// With a point as the sign, "12,5" becomes "12.5"; a text that already has a point stays as it is.
// FileFromShown mirrors this.
QString ShownFromFile(QString fileText) {
  if (DecimalSign() == QLatin1String(",")) return fileText;
  const qsizetype comma = fileText.indexOf(u',');
  if (comma >= 0 && !fileText.contains(u'.')) fileText[comma] = u'.';
  return fileText;
}

QString FileFromShown(QString shownText) {
  if (DecimalSign() == QLatin1String(",")) return shownText;
  const qsizetype point = shownText.indexOf(u'.');
  if (point >= 0 && !shownText.contains(u',')) shownText[point] = u',';
  return shownText;
}

}  // namespace rastrel

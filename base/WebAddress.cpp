/*
 * Decides which texts count as web or mail addresses and hands those to an installed opener. Every
 * decision is made in OpenableWebAddress, which returns the text to open or an empty one for a
 * refusal, so asking and opening follow the same rules. The opener is the one piece of changeable
 * shared state.
 */
#include "base/WebAddress.h"

#include <QRegularExpression>
#include <QUrl>
#include <mutex>

#include "base/ControlCharacters.h"
#include "base/Messages.h"

namespace rastrel {
namespace {
std::mutex g_mutex;
WebAddressOpener g_opener;

// "host.name" or "host.name:port/..." at the start of a scheme-less text.
bool StartsWithHostName(const QString& text) {
  static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9-]+)*(:\\d+)?([/?#].*)?$"));
  return host.match(text).hasMatch();
}
}  // namespace

QString OpenableWebAddress(const QString& address) {
  const QString text = address.trimmed();
  if (text.isEmpty() || HasControlCharacter(text)) return {};
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
  const auto m = scheme.match(text);
  // "host:8080/x" reads as a scheme "host"; a port after a host name is no scheme.
  if (m.hasMatch() && !StartsWithHostName(text)) {
    const QString s = m.captured(1).toLower();
    const QString rest = text.mid(m.capturedLength());
    if (s == QLatin1String("mailto")) return rest.isEmpty() ? QString() : text;
    if (s != QLatin1String("http") && s != QLatin1String("https") && s != QLatin1String("ftp")) return {};
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? text : QString();
  }
  if (!StartsWithHostName(text)) return {};
  const QString withScheme = QStringLiteral("http://") + text;
  const QUrl url(withScheme, QUrl::StrictMode);
  return url.isValid() && !url.host().isEmpty() ? withScheme : QString();
}

bool IsOpenableWebAddress(const QString& address) { return !OpenableWebAddress(address).isEmpty(); }

WebAddressOpener SetWebAddressOpener(WebAddressOpener opener) {
  std::lock_guard lock(g_mutex);
  // After the swap the parameter holds the previous opener, ready to be returned.
  std::swap(g_opener, opener);
  return opener;
}

bool OpenWebAddress(const QString& address) {
  const QString target = OpenableWebAddress(address);
  if (target.isEmpty()) {
    ShowMessage({MessageKind::Error,
                 Msg(QStringLiteral("WebAddressMsg1"),
                     QStringLiteral("Ten adres nie zostanie otwarty: %s#13Otwierane są tylko adresy http, https, ftp "
                                    "i mailto."))
                     .replace(QLatin1String("%s"), address)});
    return false;
  }
  // The copy is called after the lock is released, because an opener that itself calls
  // SetWebAddressOpener would otherwise block on the mutex.
  WebAddressOpener opener;
  {
    std::lock_guard lock(g_mutex);
    opener = g_opener;
  }
  return opener && opener(target);
}

}  // namespace rastrel

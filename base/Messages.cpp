/*
 * Routes message texts and boxes through a replaceable translator and presenter, with plain
 * fallbacks while none is set. One mutex guards both.
 */
#include "base/Messages.h"

#include <cstdio>
#include <mutex>

namespace rastrel {
namespace {
std::mutex g_mutex;
MessageTranslator g_translator;
MessagePresenter g_presenter;
}  // namespace

QString ExpandLineBreaks(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("#13"), QStringLiteral("\r"));
  t.replace(QLatin1String("#10"), QStringLiteral("\n"));
  return t;
}

void SetMessageTranslator(MessageTranslator translator) {
  std::lock_guard lock(g_mutex);
  g_translator = std::move(translator);
}

QString Msg(const QString& key, const QString& defaultText) {
  MessageTranslator t;
  {
    // Only the copy is made under the lock. The mutex is not recursive, so a translator that
    // itself called Msg would deadlock if it ran with the lock held.
    std::lock_guard lock(g_mutex);
    t = g_translator;
  }
  // A translator receives the default text with "#13" and "#10" still in it; they are expanded
  // here only when none is installed.
  const QString text = t ? t(key, defaultText) : ExpandLineBreaks(defaultText);
  return text.isEmpty() ? QStringLiteral("???") : text;
}

MessagePresenter SetMessagePresenter(MessagePresenter presenter) {
  std::lock_guard lock(g_mutex);
  // After the swap the parameter holds the previous presenter, so the caller can put it back
  // later.
  std::swap(g_presenter, presenter);
  return presenter;
}

QString MessageCaption(const MessageRequest& request) {
  if (!request.caption.isEmpty()) return request.caption;
  return request.kind == MessageKind::Error ? QStringLiteral("Error") : QStringLiteral("Info");
}

MessageAnswer ShowMessage(const MessageRequest& request) {
  MessagePresenter p;
  {
    std::lock_guard lock(g_mutex);
    p = g_presenter;
  }
  if (p) return p(request);
  std::fprintf(stderr, "%s: %s\n", MessageCaption(request).toLocal8Bit().constData(),
               request.text.toLocal8Bit().constData());
  return request.buttons == MessageButtons::YesNo || request.buttons == MessageButtons::YesNoCancel ||
                 request.buttons == MessageButtons::YesCancel
             ? MessageAnswer::Yes
             : MessageAnswer::Ok;
}

}  // namespace rastrel

/*
 * Builds a link from the public fields URL, UrlType and CustomUrlType, and opens it on a left
 * click. The fields are read afresh at each click, so they may change at any time. Target
 * assembles the address and Open filters it before the desktop sees it.
 */
#include "widgets/RUrllabel.h"

#include <QMouseEvent>

#include "base/Messages.h"
#include "base/WebAddress.h"
#include "platform/Shell.h"

namespace rastrel {

TRUrllabel::TRUrllabel(QWidget* parent) : QLabel(parent) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  SetFontColor(Qt::blue);
  setCursor(Qt::PointingHandCursor);
}

TRUrllabel::TRUrllabel(const QString& caption, QWidget* parent) : TRUrllabel(parent) { setText(caption); }

void TRUrllabel::SetFontColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

void TRUrllabel::SetMailSubject(const QString& subject) {
  if (UrlType != TUrlType::Mail) {
    ShowError(Msg(QStringLiteral("RUrllabelMsg1"), QStringLiteral("Must be only on MAIL type")));
    return;
  }
  mailSubject_ = subject;
}

QString TRUrllabel::Target() const {
  const auto withScheme = [this](const QString& scheme, const QStringList& accepted) {
    for (const QString& s : accepted)
      if (URL.startsWith(s, Qt::CaseInsensitive)) return URL;
    return scheme + URL;
  };
  switch (UrlType) {
    case TUrlType::Http: return withScheme(QStringLiteral("http://"), {QStringLiteral("http://"), QStringLiteral("https://")});
    case TUrlType::Mail:
      return withScheme(QStringLiteral("mailto:"), {QStringLiteral("mailto:")}) + QStringLiteral("?Subject=") +
             mailSubject_;
    case TUrlType::Ftp: return withScheme(QStringLiteral("ftp://"), {QStringLiteral("ftp://")});
    case TUrlType::Custom: break;
  }
  return CustomUrlType + URL;
}

bool TRUrllabel::Open() {
  const QString target = Target();
  if (URL.isEmpty()) return false;
  // The same rule as every other address read from a file.
  const QString openable = OpenableWebAddress(target);
  // Any difference beyond outer whitespace counts as a refusal, so what opens is the address the
  // label built.
  if (openable.isEmpty() || openable != target.trimmed()) {
    ShowError(Msg(QStringLiteral("RUrllabelMsg2"),
                  QStringLiteral("Ten adres nie zostanie otwarty:#13%s#13Otwierane są tylko adresy http, https, ftp i mailto."))
                  .replace(QStringLiteral("%s"), target));
    return false;
  }
  return OpenDocument(openable);
}

void TRUrllabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Dragging off the label before releasing cancels the click.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // Emitted before Open, so it also fires when the address is refused.
  emit clicked();
  Open();
}

void TRUrllabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  if (DetectMouse) SetFontColor(ActiveColor);
  if (OnMouseEnter) OnMouseEnter(*this);
}

void TRUrllabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  // Must match the constructor's colour, as the earlier one is not remembered.
  if (DetectMouse) SetFontColor(Qt::blue);
  if (OnMouseLeave) OnMouseLeave(*this);
}

}  // namespace rastrel

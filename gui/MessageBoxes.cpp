/*
 * Turns message requests into modal Qt message boxes and maps the clicked button back to an
 * answer. InstallMessageBoxPresenter registers Present as the message presenter; Present then
 * picks icon and buttons through IconOf and ButtonsOf, and blocks in exec() until the box closes.
 */
#include "gui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

#include "base/Messages.h"

namespace rastrel {
namespace {

QMessageBox::StandardButtons ButtonsOf(MessageButtons b) {
  switch (b) {
    case MessageButtons::Ok: return QMessageBox::Ok;
    case MessageButtons::OkHelp: return QMessageBox::Ok | QMessageBox::Help;
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::YesCancel: return QMessageBox::Yes | QMessageBox::Cancel;
  }
  // Reached only for a value outside the listed enumerators, so the box still has a button to
  // close it.
  return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(MessageKind k) {
  switch (k) {
    case MessageKind::Info: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Question: return QMessageBox::Question;
  }
  return QMessageBox::Information;
}

MessageAnswer Present(const MessageRequest& r) {
  // Message texts break lines with CR (from "#13"); Qt breaks at LF.
  QString text = r.text;
  // CRLF must be replaced first: replacing lone CRs first would turn "a\r\nb" into "a\n\nb", with
  // an empty line between.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
  QMessageBox box(IconOf(r.kind), MessageCaption(r), text, ButtonsOf(r.buttons), QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setProperty("HelpContext", r.helpContext);
  switch (box.exec()) {
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    // Help ends the box like the other buttons; no help is opened here.
    case QMessageBox::Help: return MessageAnswer::Help;
    default: return MessageAnswer::Ok;
  }
}

}  // namespace

void InstallMessageBoxPresenter() { SetMessagePresenter(Present); }

}  // namespace rastrel

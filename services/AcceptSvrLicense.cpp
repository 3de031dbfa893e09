/*
 * Shows the provider's terms notice with a link and a check box, and reports whether the user
 * agreed. ConfirmProviderTerms hands the dialog as a callback to the overload that takes an
 * address function, and AskToAcceptTerms builds and runs it. The final text and size are set only
 * when the dialog is shown, because the height depends on the translated notice.
 */
#include "services/AcceptSvrLicense.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "base/Messages.h"
#include "gui/Lang.h"
#include "services/ProviderTerms.h"
#include "widgets/RUrllabel.h"
#include "widgets/WrapCheckBox.h"

namespace rastrel {
namespace {
constexpr int kMinWidth = 478;
}  // namespace

TAcceptSvrLicenseFrm::TAcceptSvrLicenseFrm(const QString& termsAddress, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("AcceptSvrLicenseFrm"));
  setWindowTitle(QStringLiteral("Akceptacja regulaminu dostawcy"));
  setMinimumWidth(kMinWidth);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  // Without frame, background or focus the text box reads like a label on the dialog, while still
  // wrapping its text.
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->viewport()->setAutoFillBackground(false);
  Memo1->setFocusPolicy(Qt::NoFocus);
  RUrllabel1 = new TRUrllabel(termsAddress, this);
  RUrllabel1->setObjectName(QStringLiteral("RUrllabel1"));
  RUrllabel1->URL = termsAddress;
  CheckBoxAcceptLicense = new TWrapCheckBox(
      QStringLiteral("Akceptuję warunki regulaminu / licencji dostawcy usługi i chcę połączyć się z serwisem."), this);
  CheckBoxAcceptLicense->setObjectName(QStringLiteral("CheckBoxAcceptLicense"));
  ButtonOK = new QPushButton(QStringLiteral("Pobierz dane"), this);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  ButtonOK->setDefault(true);
  // Enabled by the check box's clicked signal, which a setChecked call from code does not send.
  ButtonOK->setEnabled(false);
  ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  // Once clicked, "Pobierz dane" stays enabled.
  connect(CheckBoxAcceptLicense, &QCheckBox::clicked, this, [this] { ButtonOK->setEnabled(true); });
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  auto* main = new QVBoxLayout(this);
  main->addWidget(Memo1, 1);
  main->addWidget(RUrllabel1);
  main->addWidget(CheckBoxAcceptLicense);
  main->addLayout(buttons);
}

void TAcceptSvrLicenseFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Translation comes before measuring, since the length of the texts decides the height.
  ProgramLanguage().Translate();
  Memo1->setPlainText(Msg(QStringLiteral("msg9"),
                          QStringLiteral("UWAGA !#13Dane, które chcesz pobrać z internetu, mogą być objęte prawami "
                                         "autorskimi.#13Zapoznaj się z regulaminem / licencją dostawcy usługi "
                                         "WMS/TMS, klikając poniższy link:"))
                          .replace(u'\r', u'\n'));
  // The whole text in view: the box's caption wraps, the notice's box is
  // as tall as its lines, the dialog grows to fit.
  const int width = qMax(kMinWidth, this->width());
  const QMargins m = layout()->contentsMargins();
  // Width left for the text after the layout margins, the document margins and 8 spare pixels.
  // With a width of 478, layout margins of 11 and a document margin of 4 this is 478 - 22 - 8 - 8
  // = 440.
  const int textWidth = width - m.left() - m.right() - 2 * int(Memo1->document()->documentMargin()) - 8;
  // The very tall rectangle puts no limit on the height, so only the width makes the text wrap.
  const QRect needed =
      Memo1->fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, Memo1->toPlainText());
  Memo1->setMinimumHeight(needed.height() + 2 * int(Memo1->document()->documentMargin()) + 6);
  // Makes the layout take in the new minimum height before it is asked for its size in the next
  // step.
  layout()->activate();
  resize(width, qMax(layout()->totalHeightForWidth(width), layout()->totalMinimumSize().height()));
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

bool AskToAcceptTerms(const QString& address, bool stayOnTop, QWidget* owner) {
  TAcceptSvrLicenseFrm dialog(address, owner);
  // Set before exec, because changing window flags hides a window that is already on screen.
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTop);
  // Blocks until the user answers; Esc or closing the window counts as a refusal.
  return dialog.exec() == QDialog::Accepted;
}

// The callback captures the arguments by reference, so it may be used only while this call lasts.
bool ConfirmProviderTerms(const QString& licenseUrl, bool stayOnTop, QWidget* owner) {
  return ConfirmProviderTerms(licenseUrl,
                              [&](const QString& address) { return AskToAcceptTerms(address, stayOnTop, owner); });
}

}  // namespace rastrel

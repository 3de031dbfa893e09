/*
 * Builds a modal dialog for long texts and plugs it into the fetch pipeline. Once
 * InstallMemoInfoPresenter has run, ShowFetchFailure hands error texts of 70 characters or more to
 * ShowMemoInfo, which fills a new dialog and returns when the user closes it.
 */
#include "acquisition/MemoInfo.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "acquisition/FetchRaster.h"

namespace rastrel {

TMemoInfoFrm::TMemoInfoFrm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("MemoInfoFrm"));
  setWindowTitle(QStringLiteral("Info"));
  auto* layout = new QVBoxLayout(this);
  LabelMessage = new QLabel(this);
  LabelMessage->setObjectName(QStringLiteral("LabelMessage"));
  LabelMessage->setWordWrap(true);
  layout->addWidget(LabelMessage);
  MemoText = new QPlainTextEdit(this);
  MemoText->setObjectName(QStringLiteral("MemoText"));
  MemoText->setReadOnly(true);
  MemoText->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Stretch 1 gives the box the extra height when the window grows.
  layout->addWidget(MemoText, 1);
  ButtonOK = new QPushButton(QStringLiteral("OK"), this);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  ButtonOK->setDefault(true);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ButtonOK, 0, Qt::AlignHCenter);
  resize(406, 270);
}

void TMemoInfoFrm::SetTexts(const QString& message, const QString& text) {
  LabelMessage->setText(message);
  QString lines = text;
  // Pairs go first: "a\r\nb" becomes "a\nb", whereas replacing single carriage returns first would
  // leave an empty line between a and b.
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(u'\r', u'\n');
  MemoText->setPlainText(lines);
}

void ShowMemoInfo(const QString& message, const QString& text) {
  // Without an active window the owner is null and the dialog stands alone.
  TMemoInfoFrm dialog(QApplication::activeWindow());
  dialog.SetTexts(message, text);
  dialog.exec();
}

void InstallMemoInfoPresenter() { SetLongTextPresenter(ShowMemoInfo); }

}  // namespace rastrel

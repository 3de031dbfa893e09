/*
 * Builds a search dialog that does no searching itself. A press of the default button goes through
 * FindNext, which hands the text and the direction to the OnFind callback set by the dialog's
 * user. Searching does not close the dialog, so pressing again asks for the next match; only the
 * Cancel button is wired to close it.
 */
#include "services/FindText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/Lang.h"

namespace rastrel {

TFindFrm::TFindFrm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FindFrm"));
  setWindowTitle(QStringLiteral("Znajdź"));
  LabelFindText = new QLabel(QStringLiteral("Znajdź:"), this);
  LabelFindText->setObjectName(QStringLiteral("LabelFindText"));
  EditFindText = new QLineEdit(this);
  EditFindText->setObjectName(QStringLiteral("EditFindText"));
  auto* direction = new QGroupBox(QStringLiteral("Kierunek"), this);
  direction->setObjectName(QStringLiteral("GroupBoxDirection"));
  RadioButtonUp = new QRadioButton(QStringLiteral("W &górę"), direction);
  RadioButtonUp->setObjectName(QStringLiteral("RadioButtonUp"));
  RadioButtonDown = new QRadioButton(QStringLiteral("W &dół"), direction);
  RadioButtonDown->setObjectName(QStringLiteral("RadioButtonDown"));
  // FindNext reads this button alone and takes unchecked as upwards, so the preset here is what
  // makes downwards the default.
  RadioButtonDown->setChecked(true);
  auto* radios = new QHBoxLayout(direction);
  radios->addWidget(RadioButtonUp);
  radios->addWidget(RadioButtonDown);
  ButtonFindNext = new QPushButton(QStringLiteral("Znajdź &następny"), this);
  ButtonFindNext->setObjectName(QStringLiteral("ButtonFindNext"));
  ButtonFindNext->setDefault(true);
  ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  connect(ButtonFindNext, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* text = new QHBoxLayout;
  text->addWidget(LabelFindText);
  text->addWidget(EditFindText, 1);
  auto* left = new QVBoxLayout;
  left->addLayout(text);
  left->addWidget(direction);
  auto* right = new QVBoxLayout;
  right->addWidget(ButtonFindNext);
  right->addWidget(ButtonCancel);
  right->addStretch();
  auto* main = new QHBoxLayout(this);
  main->addLayout(left, 1);
  main->addLayout(right);
  ProgramLanguage().Translate();
}

// The tests run left to right: a missing callback must be caught before the call, since an empty
// std::function throws, and an empty text is not searched. Both give false, just like a text that
// is not found.
bool TFindFrm::FindNext() {
  return OnFind && !EditFindText->text().isEmpty() && OnFind(EditFindText->text(), RadioButtonDown->isChecked());
}

}  // namespace rastrel

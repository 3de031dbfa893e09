#include "cadlink/gui/LinkDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Messages.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/SettingsModel.h"
#include "cadlink/WaitModel.h"
#include "gui/Lang.h"

namespace rastrel {

namespace {
constexpr Qt::WindowFlags kOnTop = Qt::Dialog | Qt::WindowStaysOnTopHint;

void Translate() { ProgramLanguage().Translate(); }

// Message texts break lines with CR (from "#13"); a label breaks at LF.
QString QLabelText(QString text) {
  return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

QMessageBox::Icon IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Info: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Question: return QMessageBox::Question;
  }
  return QMessageBox::Information;
}

// A message box of the link at a place of the screen.
MessageAnswer MessageAt(const MessageRequest& request, int left, int top) {
  const bool yesNo = request.buttons == MessageButtons::YesNo;
  QMessageBox box(IconOf(request.kind), MessageCaption(request), QLabelText(request.text),
                  yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageBox"));
  box.move(left, top);
  const int answer = box.exec();
  if (!yesNo) return MessageAnswer::Ok;
  return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}
}  // namespace

TWaitFrm::TWaitFrm(TWaitModel& model, QWidget* parent) : QDialog(parent, kOnTop), model_(model) {
  setObjectName(QStringLiteral("WaitFrm"));
  auto* layout = new QVBoxLayout(this);
  Label = new QLabel(this);
  Label->setObjectName(QStringLiteral("Label1"));
  Label->setWordWrap(true);
  ButtonAbort = new QPushButton(QStringLiteral("Przerwij"), this);
  ButtonAbort->setObjectName(QStringLiteral("BitBtnAbort"));
  layout->addWidget(Label);
  layout->addWidget(ButtonAbort);
  Timer = new QTimer(this);
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, &TWaitFrm::TimerTick);
  connect(ButtonAbort, &QPushButton::clicked, this, [this] {
    model_.Abort();
    done(0);
  });
  Translate();
  Refresh();
  // Kind 1 stays out of view until the limit.
  if (model_.OutOfView()) move(-5000, y());
  Timer->start();
}

void TWaitFrm::Refresh() {
  setWindowTitle(model_.Caption());
  const QString text = QLabelText(model_.Label());
  if (Label->text() == text) return;
  Label->setText(text);
  // The limit text is longer than the first one: the window grows with it.
  adjustSize();
}

void TWaitFrm::TimerTick() {
  const bool before = model_.OutOfView();
  model_.Tick();
  Refresh();
  if (before && !model_.OutOfView()) {
    // Back into view from its minimised start, to show the limit text.
    showNormal();
    move(100, 100);
  }
  if (model_.Finished()) done(model_.Result());
}

TZentriodetectFrm::TZentriodetectFrm(TZentriodetectModel& model, QWidget* parent)
    : QDialog(parent, kOnTop), model_(model) {
  setObjectName(QStringLiteral("ZentriodetectFrm"));
  setWindowTitle(ztApplicationTitle());
  auto* layout = new QVBoxLayout(this);
  Label = new QLabel(model.Label(), this);
  Label->setObjectName(QStringLiteral("Label1"));
  ProgressBar = new QProgressBar(this);
  ProgressBar->setRange(0, 100);
  ButtonSelect = new QPushButton(QStringLiteral("Przerwij, samodzielnie wybiorę platformę CAD..."), this);
  ButtonSelect->setObjectName(QStringLiteral("Button1"));
  layout->addWidget(Label);
  layout->addWidget(ProgressBar);
  layout->addWidget(ButtonSelect);
  Timer = new QTimer(this);
  Timer->setInterval(100);
  connect(Timer, &QTimer::timeout, this, &TZentriodetectFrm::TimerTick);
  connect(ButtonSelect, &QPushButton::clicked, this, [this] {
    Timer->stop();
    model_.ChooseByHand();
    accept();
  });
  Translate();
  Timer->start();
}

void TZentriodetectFrm::TimerTick() {
  // While the link asks a question the window leaves the top band.
  const bool onTop = !model_.Paused();
  if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != onTop) {
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    show();
  }
  model_.Tick();
  Label->setText(model_.Label());
  ProgressBar->setValue(model_.Progress());
  if (model_.Closed()) {
    Timer->stop();
    accept();
  }
}

TZentrioselectFrm::TZentrioselectFrm(const QStringList& titles, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("ZentrioselectFrm"));
  setWindowTitle(QStringLiteral("Wybierz platformę CAD"));
  auto* layout = new QVBoxLayout(this);
  ListBox = new QListWidget(this);
  ListBox->setObjectName(QStringLiteral("ListBox1"));
  ListBox->addItems(titles);
  ButtonOK = new QPushButton(QStringLiteral("OK"), this);
  ButtonOK->setObjectName(QStringLiteral("BitBtnOK"));
  ButtonOK->setEnabled(false);
  ButtonCancel = new QPushButton(Msg(QStringLiteral("Cancel"), QStringLiteral("Anuluj")), this);
  ButtonCancel->setObjectName(QStringLiteral("BitBtnCancel"));
  auto* row = new QHBoxLayout;
  row->addWidget(ButtonOK);
  row->addWidget(ButtonCancel);
  layout->addWidget(ListBox);
  layout->addLayout(row);
  connect(ListBox, &QListWidget::itemClicked, this, [this] { ButtonOK->setEnabled(true); });
  connect(ListBox, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  Translate();
}

TZentriorunerrFrm::TZentriorunerrFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ZentriorunerrFrm"));
  setWindowTitle(ztApplicationTitle());
  auto* layout = new QVBoxLayout(this);
  Label = new QLabel(QLabelText(ztConnectErrorText()), this);
  Label->setObjectName(QStringLiteral("Label1"));
  Label->setWordWrap(true);
  LinkSupport = new QLabel(QStringLiteral("<a href=\"support\">Pomoc techniczna...</a>"), this);
  LinkSupport->setObjectName(QStringLiteral("LinkSupport"));
  ButtonQuit = new QPushButton(Msg(QStringLiteral("Quit"), QStringLiteral("Zakończ")), this);
  ButtonQuit->setObjectName(QStringLiteral("ButtonQuit"));
  ButtonSetup = new QPushButton(Msg(QStringLiteral("Zentriocadsetup"), QStringLiteral("Ustawienia CAD...")), this);
  ButtonSetup->setObjectName(QStringLiteral("ButtonSetup"));
  auto* row = new QHBoxLayout;
  row->addWidget(ButtonSetup);
  row->addWidget(ButtonQuit);
  layout->addWidget(Label);
  layout->addWidget(LinkSupport);
  layout->addLayout(row);
  connect(LinkSupport, &QLabel::linkActivated, this,
          [] { ztUi().openSupportPage(QStringLiteral("/support")); });
  connect(ButtonQuit, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonSetup, &QPushButton::clicked, this, [this] {
    SetupChosen = true;
    accept();
  });
  Translate();
}

TZentriocplFrm::TZentriocplFrm(TZentriocplModel& model, QWidget* parent) : QDialog(parent, kOnTop), model_(model) {
  setObjectName(QStringLiteral("ZentriocplFrm"));
  setWindowTitle(QStringLiteral("Ustawienia platform CAD"));
  setProperty("HelpContext", 2011);
  auto* layout = new QVBoxLayout(this);
  LabelModeInfo = new QLabel(model.ModeInfo(), this);
  LabelModeInfo->setObjectName(QStringLiteral("LabelModeInfo"));
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("PageControl1"));
  auto changed = [this] {
    model_.MarkChanged();
    Refresh();
  };
  auto check = [&](QWidget* page, QVBoxLayout* box, const char* name, const QString& caption, bool* value) {
    auto* c = new QCheckBox(caption, page);
    c->setObjectName(QLatin1String(name));
    c->setChecked(*value);
    connect(c, &QCheckBox::toggled, this, [value, changed](bool on) {
      *value = on;
      changed();
    });
    box->addWidget(c);
  };
  for (CplTab tab : model.Tabs()) {
    auto* page = new QWidget(tabs);
    auto* box = new QVBoxLayout(page);
    if (tab == CplTab::General) {
      page->setObjectName(QStringLiteral("TabSheetGeneral"));
      auto* group = new QGroupBox(QStringLiteral("Jeżeli nie określono platformy CAD:"), page);
      auto* g = new QVBoxLayout(group);
      auto* detect = new QRadioButton(QStringLiteral("Rozpoznaj automatycznie uruchomioną platformę CAD"), group);
      detect->setObjectName(QStringLiteral("RadioButtonAutoDetect"));
      auto* select = new QRadioButton(QStringLiteral("Wyświetl okno wyboru platformy CAD"), group);
      select->setObjectName(QStringLiteral("RadioButtonSelect"));
      (model.autoDetect ? detect : select)->setChecked(true);
      connect(detect, &QRadioButton::toggled, this, [this, changed](bool on) {
        model_.autoDetect = on;
        changed();
      });
      g->addWidget(detect);
      g->addWidget(select);
      box->addWidget(group);
      box->addWidget(new QLabel(QStringLiteral("Preferowane platformy CAD:"), page));
      ListOrder = new QListWidget(page);
      ListOrder->setObjectName(QStringLiteral("ListBoxOrder"));
      ButtonUp = new QPushButton(QStringLiteral("Przesuń w górę"), page);
      ButtonUp->setObjectName(QStringLiteral("ButtonUp"));
      ButtonDown = new QPushButton(QStringLiteral("Przesuń w dół"), page);
      ButtonDown->setObjectName(QStringLiteral("ButtonDown"));
      box->addWidget(ListOrder);
      box->addWidget(ButtonUp);
      box->addWidget(ButtonDown);
      connect(ListOrder, &QListWidget::currentRowChanged, this, [this](int row) {
        model_.Select(row);
        Refresh();
      });
      connect(ButtonUp, &QPushButton::clicked, this, [this] {
        model_.MoveUp();
        Refresh();
      });
      connect(ButtonDown, &QPushButton::clicked, this, [this] {
        model_.MoveDown();
        Refresh();
      });
    } else {
      CplValues& v = model.Values(tab);
      const bool ustn = tab == CplTab::Ustn7 || tab == CplTab::Ustn8;
      if (ustn || tab == CplTab::Acad) {
        auto* group = new QGroupBox(QStringLiteral("Technologia komunikacji"), page);
        auto* g = new QVBoxLayout(group);
        auto* dde = new QRadioButton(QStringLiteral("użyj DDE (większa kompatybilność)"), group);
        dde->setObjectName(QStringLiteral("RadioButtonDde"));
        auto* ole = new QRadioButton(QStringLiteral("użyj OLE Automation (większa wydajność)"), group);
        ole->setObjectName(QStringLiteral("RadioButtonOle"));
        (v.useOle ? ole : dde)->setChecked(true);
        connect(ole, &QRadioButton::toggled, this, [&v, changed](bool on) {
          v.useOle = on;
          changed();
        });
        g->addWidget(dde);
        g->addWidget(ole);
        box->addWidget(group);
      }
      check(page, box, "CheckBoxLock", QStringLiteral("Utrzymuj stałe połączenie"), &v.lock);
      if (tab == CplTab::Ustn8 || tab == CplTab::UstnXm || tab == CplTab::Acad) {
        check(page, box, "CheckBoxUseVba", QStringLiteral("Zezwalaj na wykonywanie makr VBA"), &v.useVba);
        check(page, box, "CheckBoxPreferVba", QStringLiteral("Preferuj realizację funkcji przy pomocy makr VBA"),
              &v.preferVba);
      }
      if (ustn || tab == CplTab::UstnXm)
        check(page, box, "CheckBoxCreateOle", QStringLiteral("Zezwalaj na wywołania CreateOleObject"), &v.createOle);
      if (tab == CplTab::Icad) {
        check(page, box, "CheckBoxIcadDxf", QStringLiteral("Wstawiaj rastry jako blok DXF"), &v.icadDxf);
        check(page, box, "CheckBoxOnlyTfw",
              QStringLiteral("używaj georeferencji tylko z rozszerzeniem TFW (zalecane dla starszych wersji)"),
              &v.onlyTfw);
        box->addWidget(new QLabel(QStringLiteral("Ciąg klasy obiektu:"), page));
        auto* edit = new QLineEdit(v.classString, page);
        edit->setObjectName(QStringLiteral("EditClassString"));
        connect(edit, &QLineEdit::textEdited, this, [&v, changed](const QString& t) {
          v.classString = t;
          changed();
        });
        box->addWidget(edit);
      }
      if (tab == CplTab::Dcad)
        check(page, box, "CheckBoxDcadMacros", QStringLiteral("Nie używaj makr w wersji Express v17"), &v.dcadNoMacros);
    }
    box->addStretch();
    tabs->addTab(page, TZentriocplModel::TabCaption(tab));
    if (tab == model.FirstTab()) tabs->setCurrentWidget(page);
  }
  auto* autoSettings = new QCheckBox(QStringLiteral("użyj ustawień automatycznych"), this);
  autoSettings->setObjectName(QStringLiteral("CheckBoxAutoSettings"));
  autoSettings->setChecked(model.autoSettings);
  connect(autoSettings, &QCheckBox::toggled, this, [this, changed](bool on) {
    model_.autoSettings = on;
    changed();
  });
  ButtonOK = new QPushButton(QStringLiteral("OK"), this);
  ButtonOK->setObjectName(QStringLiteral("BitBtnOK"));
  ButtonCancel = new QPushButton(Msg(QStringLiteral("Cancel"), QStringLiteral("Anuluj")), this);
  ButtonCancel->setObjectName(QStringLiteral("BitBtnCancel"));
  auto* row = new QHBoxLayout;
  row->addWidget(ButtonOK);
  row->addWidget(ButtonCancel);
  layout->addWidget(LabelModeInfo);
  layout->addWidget(tabs);
  layout->addWidget(autoSettings);
  layout->addLayout(row);
  connect(ButtonOK, &QPushButton::clicked, this, [this] {
    model_.Accept();
    accept();
  });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  Translate();
  Refresh();
}

void TZentriocplFrm::Refresh() {
  if (ListOrder) {
    const QSignalBlocker block(ListOrder);
    if (ListOrder->count() != model_.OrderTitles.size()) {
      ListOrder->clear();
      ListOrder->addItems(model_.OrderTitles);
    } else {
      for (int i = 0; i < ListOrder->count(); ++i) ListOrder->item(i)->setText(model_.OrderTitles[i]);
    }
    ListOrder->setCurrentRow(model_.Selected());
    ButtonUp->setEnabled(model_.CanMoveUp());
    ButtonDown->setEnabled(model_.CanMoveDown());
  }
  ButtonOK->setEnabled(model_.OkEnabled());
}

void InstallLinkDialogs() {
  ZtUi& ui = ztUi();
  ui.wait = [](TWaitModel& model) {
    TWaitFrm dialog(model, QApplication::activeWindow());
    if (model.OutOfView()) dialog.showMinimized();
    dialog.exec();
    return model.Result();
  };
  ui.detect = [](TZentriodetectModel& model) {
    TZentriodetectFrm dialog(model, QApplication::activeWindow());
    dialog.exec();
  };
  ui.select = [](const QStringList& titles) {
    TZentrioselectFrm dialog(titles, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return -1;
    return dialog.ListBox->currentRow();
  };
  ui.showError = [] {
    TZentriorunerrFrm dialog(QApplication::activeWindow());
    dialog.exec();
    // Every platform's tab while none is set, else the current one's.
    if (dialog.SetupChosen) ztSettingsDialog(Zt().platform == 0);
  };
  ui.settings = [](TZentriocplModel& model) {
    TZentriocplFrm dialog(model, QApplication::activeWindow());
    dialog.exec();
  };
  ui.messageAt = MessageAt;
  ui.askCreationRetry = [] {
    return ShowMessage({MessageKind::Error, ztCreationGuardQuestion(), MessageButtons::YesNo}) == MessageAnswer::Yes;
  };
}

}  // namespace rastrel

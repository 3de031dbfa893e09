/*
 * Puts the link's models on screen and carries the user's input back to them. InstallLinkDialogs
 * fills the shared hooks of ztUi(); a hook that opens a dialog builds it on the stack, runs it
 * modally and passes the outcome back as a return value or through the model. The wait and
 * detection windows poll their models from a timer: tick, redraw, close once the model reports the
 * end. The settings window writes each edit into its model at once and redraws from it.
 * Constructors first create and name their controls and then translate, since the language file
 * finds controls by object name.
 */
#include "cadlink/gui/LinkDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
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
// Shared by the wait, detection and settings windows. The platform choice spells out its own
// flags, and the error dialog takes none.
constexpr Qt::WindowFlags kOnTop = Qt::Dialog | Qt::WindowStaysOnTopHint;

// Takes no form as argument, so a constructor calls it after its controls exist and carry their
// object names. Texts a model supplies must be set again afterwards, as the wait window does with
// Refresh().
void Translate() { ProgramLanguage().Translate(); }

// A control repeated on several pages has one key in the language file,
// which reaches the first of them: the others take its text.
QString CaptionOf(QWidget* w) {
  // QAbstractButton covers push buttons, check boxes and radio buttons alike. A widget of another
  // kind gives an empty text.
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

void SetCaption(QWidget* w, const QString& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
  if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
}

// Takes the captions as built, before translation, so that ShareRepeatedTexts can tell which ones
// the language file changed. Controls without an object name are left out, as nothing could pair
// them. The keys are bare widget pointers, so the table is good only while the form lives.
QHash<QWidget*, QString> Captions(QWidget* form) {
  QHash<QWidget*, QString> texts;
  for (QWidget* w : form->findChildren<QWidget*>())
    if (!w->objectName().isEmpty() &&
        (qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w)))
      texts.insert(w, CaptionOf(w));
  return texts;
}

// Compares the present captions with those taken before translation. Example: "CheckBoxLock"
// stands on several pages; the one that was translated differs from its old text and is recorded
// under that name, and those still unchanged then take the recorded text. A name with no changed
// caption keeps its built-in text everywhere.
void ShareRepeatedTexts(const QHash<QWidget*, QString>& before) {
  QHash<QString, QString> translated;  // by object name
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    if (CaptionOf(it.key()) != it.value()) translated.insert(it.key()->objectName(), CaptionOf(it.key()));
  // Needs a second pass: a QHash has no fixed order, so the translated control may come after its
  // namesakes.
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    if (CaptionOf(it.key()) == it.value() && translated.contains(it.key()->objectName()))
      SetCaption(it.key(), translated.value(it.key()->objectName()));
}

// The pages' names, which the language file reaches their tabs by.
QString TabSheetName(CplTab tab) {
  switch (tab) {
    case CplTab::General: return QStringLiteral("TabSheetGeneral");
    case CplTab::Ustn7: return QStringLiteral("TabSheetUstn7");
    case CplTab::Ustn8: return QStringLiteral("TabSheetUstn8");
    case CplTab::UstnXm: return QStringLiteral("TabSheetUstnXm");
    case CplTab::Acad: return QStringLiteral("TabSheetAcad");
    case CplTab::Icad: return QStringLiteral("TabSheetIcad");
    case CplTab::Dcad: return QStringLiteral("TabSheetDcad");
    case CplTab::TcadCorel: return QStringLiteral("TabSheetTcadCorel");
    case CplTab::Freecad: return QStringLiteral("TabSheetFreecad");
  }
  return {};
}

// The program the settings dialog opens for, in words; the numbers of its
// link mode (code, sub-version, OLE, registration object, VBA, prefer VBA,
// DXF) stay in the hint for the support desk.
QString ConnectionLine() {
  // Platform 0 means that none is set; the connection type is then left out of the line.
  const ZtState& z = Zt();
  if (z.platform == 0) return Msg(QStringLiteral("ZentriocplMsgNoCad"), QStringLiteral("Program CAD: nie wybrano"));
  return Msg(QStringLiteral("ZentriocplMsgCad"), QStringLiteral("Program CAD: %1 (połączenie: %2)"))
      .arg(ztPlatformTitle(z.platform),
           z.settings.useAxAuto ? QStringLiteral("OLE Automation") : QStringLiteral("DDE"));
}

// Message texts break lines with CR (from "#13"); a label breaks at LF.
QString QLabelText(QString text) {
  // The pair goes first: replacing single CRs first would turn "a", CR, LF, "b" into two line
  // breaks instead of one.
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
  // Shows the box with its top left corner at the given screen position and blocks until it is
  // answered. A box without Yes and No reports Ok however it was closed; with them, anything other
  // than Yes counts as No.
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

// The timer is started here, but its ticks arrive only once an event loop runs, which Run()
// provides. Refresh() follows Translate() so that the model's caption and label have the last
// word. The window is not shown here, because the model may want it hidden.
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
    // The model is told first, because Run() returns the model's result and not the 0 given to
    // done(). That call serves to emit finished, which ends the loop in Run().
    model_.Abort();
    done(0);
  });
  Translate();
  Refresh();
  Timer->start();
}

void TWaitFrm::Refresh() {
  // The label is compared in its converted form, with LF line breaks, as that is what the control
  // holds. An unchanged text returns early, so the window is not resized at every tick.
  setWindowTitle(model_.Caption());
  const QString text = QLabelText(model_.Label());
  if (Label->text() == text) return;
  Label->setText(text);
  // The limit text is longer than the first one: the window grows with it.
  adjustSize();
}

void TWaitFrm::TimerTick() {
  // The view state is read before Tick(), which may change it, so the step from hidden to visible
  // is noticed exactly when it happens. Refresh() comes before ComeIntoView() so that the window
  // is sized for the new text. A wait that ends in this same tick returns early and does not flash
  // up a hidden window.
  const bool before = model_.OutOfView();
  model_.Tick();
  Refresh();
  if (model_.Finished()) {
    done(model_.Result());
    return;
  }
  if (before && !model_.OutOfView()) ComeIntoView();
}

// Stands in for QDialog::exec(), which would show the window at once. A local event loop runs
// instead and quits on finished, a signal that done() emits for a hidden window too. The modality
// is set before the first show, since it takes no effect on a window already visible.
int TWaitFrm::Run() {
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  // Kind 1 stays hidden until the limit.
  if (model_.OutOfView()) {
    // A filter on the application object sees the events of every widget in the program, which a
    // hidden modal window could not hold back by itself.
    holdingInput_ = true;
    qApp->installEventFilter(this);
  } else {
    ComeIntoView();
  }
  // A model that has already finished is not waited for; its result is returned straight away.
  if (!model_.Finished()) loop.exec(QEventLoop::DialogExec);
  // The filter is still in place here only if the wait ended while hidden; otherwise
  // ComeIntoView() has removed it.
  if (holdingInput_) qApp->removeEventFilter(this);
  holdingInput_ = false;
  hide();
  return model_.Result();
}

// Swallows mouse, wheel, key and shortcut events sent to widgets while the wait is hidden.
// Painting, timers and the rest pass through, so the program's windows keep redrawing and the wait
// keeps ticking.
bool TWaitFrm::eventFilter(QObject* watched, QEvent* event) {
  if (holdingInput_ && watched->isWidgetType()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride: return true;  // the wait is modal even while hidden
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TWaitFrm::ComeIntoView() {
  // The filter goes before the window appears, as it does not spare this window: the abort button
  // would get no clicks.
  if (holdingInput_) qApp->removeEventFilter(this);
  holdingInput_ = false;
  // Wide enough for the caption beside the title bar's buttons.
  adjustSize();
  // The layout knows nothing of the title bar, so the caption is measured separately. A caption
  // 260 pixels wide asks for a window at least 400 wide; a wider layout is kept.
  const int captionWidth = fontMetrics().horizontalAdvance(windowTitle()) + 140;
  resize(qMax(width(), captionWidth), height());
  // Centred over the window it waits for, wholly on that screen.
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    // Centres on the parent if it is visible, else on the screen's free area, then pushes the
    // window back inside. Example: in an area from 0 to 1919, a window 400 wide centred at 1900
    // would start near 1700 and is moved to 1519. The inner qMax keeps the upper bound from
    // falling below the lower one, so a window larger than the screen starts at the area's left
    // edge, and 30 pixels below its top.
    QRect r(QPoint(0, 0), size());
    r.moveCenter(parentWidget() && parentWidget()->isVisible() ? parentWidget()->frameGeometry().center()
                                                               : area.center());
    r.moveLeft(qBound(area.left(), r.left(), qMax(area.left(), area.right() - r.width())));
    r.moveTop(qBound(area.top() + 30, r.top(), qMax(area.top() + 30, area.bottom() - r.height())));
    move(r.topLeft());
  }
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
  raise();
  activateWindow();
}

// Shows the progress of a detection that the model carries out step by step, one step per timer
// tick. Both ways out, the button and the model's own end, call accept(), so the dialog code tells
// nothing; the outcome is in the model.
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
    // Stopped before the model is told, so that no further tick drives a detection the user has
    // broken off.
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
  // Changing the flags of a visible window hides it, hence the show(). The comparison keeps this
  // to real changes; without it the window would be hidden and shown again ten times a second.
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

// Works without a model: the caller reads the current row of ListBox after an accepted run. The
// custom flags ask for a title but no close button, leaving OK, Cancel, a double click or the
// Escape key as ways out.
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
  // Nothing has been picked yet, so OK waits for a click on an entry. A double click accepts
  // directly, without passing through OK.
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

// Shows the connection error with a way into the settings. The dialog does not open them itself:
// it sets SetupChosen and closes, and the showError hook acts on the flag once exec() has
// returned.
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
  // The label is not told to open external links, so a click arrives here as a signal. The href
  // merely makes the text clickable; the page is named in the handler.
  connect(LinkSupport, &QLabel::linkActivated, this,
          [] { ztUi().openSupportPage(QStringLiteral("/support")); });
  connect(ButtonQuit, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonSetup, &QPushButton::clicked, this, [this] {
    SetupChosen = true;
    accept();
  });
  Translate();
}

// Builds one page per tab the model lists, with the controls that tab calls for. Controls keep
// pointers or references into the model, so the model must outlive the dialog and must not move
// its values meanwhile.
TZentriocplFrm::TZentriocplFrm(TZentriocplModel& model, QWidget* parent) : QDialog(parent, kOnTop), model_(model) {
  setObjectName(QStringLiteral("ZentriocplFrm"));
  setWindowTitle(QStringLiteral("Ustawienia platform CAD"));
  setProperty("HelpContext", 2011);
  auto* layout = new QVBoxLayout(this);
  LabelModeInfo = new QLabel(ConnectionLine(), this);
  LabelModeInfo->setObjectName(QStringLiteral("LabelModeInfo"));
  LabelModeInfo->setToolTip(model.ModeInfo());
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("PageControl1"));
  // Run after an edit to mark the model changed and bring the buttons up to date. Refresh() uses
  // ButtonOK, which is created after the pages, so no edit signal may fire during construction;
  // that is why initial states are set before the signals are connected. Handlers copy this lambda
  // because they outlive the constructor.
  auto changed = [this] {
    model_.MarkChanged();
    Refresh();
  };
  // Adds a check box bound to one bool of the model. It may capture by reference, as it is called
  // only within this constructor; the connected handler holds copies of the pointer and of
  // `changed`.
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
  // The model decides which tabs appear. Without the General tab, ListOrder, ButtonUp and
  // ButtonDown stay null, which Refresh() allows for.
  for (CplTab tab : model.Tabs()) {
    auto* page = new QWidget(tabs);
    page->setObjectName(TabSheetName(tab));
    auto* box = new QVBoxLayout(page);
    if (tab == CplTab::General) {
      auto* group = new QGroupBox(QStringLiteral("Jeżeli nie określono platformy CAD:"), page);
      group->setObjectName(QStringLiteral("GroupBoxNoPlatform"));
      auto* g = new QVBoxLayout(group);
      auto* detect = new QRadioButton(QStringLiteral("Rozpoznaj automatycznie uruchomioną platformę CAD"), group);
      detect->setObjectName(QStringLiteral("RadioButtonAutoDetect"));
      auto* select = new QRadioButton(QStringLiteral("Wyświetl okno wyboru platformy CAD"), group);
      select->setObjectName(QStringLiteral("RadioButtonSelect"));
      (model.autoDetect ? detect : select)->setChecked(true);
      // One connection serves both choices: the radio buttons share a parent and exclude each
      // other, so picking `select` switches `detect` off and arrives here as false.
      connect(detect, &QRadioButton::toggled, this, [this, changed](bool on) {
        model_.autoDetect = on;
        changed();
      });
      g->addWidget(detect);
      g->addWidget(select);
      box->addWidget(group);
      auto* preferred = new QLabel(QStringLiteral("Preferowane platformy CAD:"), page);
      preferred->setObjectName(QStringLiteral("LabelPreferred"));
      box->addWidget(preferred);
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
      // The list is never reordered directly. The model moves the entry and its selection, and
      // Refresh() copies both back to the list.
      connect(ButtonUp, &QPushButton::clicked, this, [this] {
        model_.MoveUp();
        Refresh();
      });
      connect(ButtonDown, &QPushButton::clicked, this, [this] {
        model_.MoveDown();
        Refresh();
      });
    } else {
      // Refers to the model's own values for this tab, not to a copy. The handlers that capture it
      // by reference are bound to that object, so they stay valid after this block ends.
      CplValues& v = model.Values(tab);
      // Leaves out UstnXm, which gets no choice between DDE and OLE but shares the CreateOleObject
      // option below. Example: Ustn7 gets the technology group, the lock and CreateOleObject;
      // UstnXm gets the lock, both VBA options and CreateOleObject; TcadCorel gets the lock alone.
      const bool ustn = tab == CplTab::Ustn7 || tab == CplTab::Ustn8;
      if (ustn || tab == CplTab::Acad) {
        auto* group = new QGroupBox(QStringLiteral("Technologia komunikacji"), page);
        group->setObjectName(QStringLiteral("GroupBoxTechnology"));
        auto* g = new QVBoxLayout(group);
        auto* dde = new QRadioButton(QStringLiteral("użyj DDE (większa kompatybilność)"), group);
        dde->setObjectName(QStringLiteral("RadioButtonDde"));
        auto* ole = new QRadioButton(QStringLiteral("użyj OLE Automation (większa wydajność)"), group);
        ole->setObjectName(QStringLiteral("RadioButtonOle"));
        (v.useOle ? ole : dde)->setChecked(true);
        // As on the General page, the state of one button tells both: false means that DDE was
        // picked.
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
        auto* classLabel = new QLabel(QStringLiteral("Ciąg klasy obiektu:"), page);
        classLabel->setObjectName(QStringLiteral("LabelClassString"));
        box->addWidget(classLabel);
        auto* edit = new QLineEdit(v.classString, page);
        edit->setObjectName(QStringLiteral("EditClassString"));
        // textEdited reports the user's typing and not texts set by code, so filling the field
        // does not mark the model changed.
        connect(edit, &QLineEdit::textEdited, this, [&v, changed](const QString& t) {
          v.classString = t;
          changed();
        });
        box->addWidget(edit);
      }
      if (tab == CplTab::Dcad)
        check(page, box, "CheckBoxDcadMacros", QStringLiteral("Nie używaj makr w wersji Express v17"), &v.dcadNoMacros);
      if (tab == CplTab::Freecad)
        check(page, box, "CheckBoxFreecadMm", QStringLiteral("Jednostki rysunku: milimetry (bez zaznaczenia: metry)"),
              &v.freecadMm);
    }
    box->addStretch();
    tabs->addTab(page, TZentriocplModel::TabCaption(tab));
    // Comes after addTab(), as a tab widget can only switch to a page it already holds.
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
  // Accept() tells the model that its values are to be taken over. Cancel closes without that
  // call, although the edits have already been written into the model object.
  connect(ButtonOK, &QPushButton::clicked, this, [this] {
    model_.Accept();
    accept();
  });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The order matters: captions are recorded as built, then translated, then shared among controls
  // of the same name. Recorded after Translate(), they would show no difference and the repeated
  // controls would keep their built-in texts.
  const QHash<QWidget*, QString> built = Captions(this);
  Translate();
  ShareRepeatedTexts(built);
  Refresh();
}

// Brings the order list and the buttons in line with the model; it is run once at the end of
// construction and after each edit.
void TZentriocplFrm::Refresh() {
  if (ListOrder) {
    // Without the blocker, setting the current row would emit currentRowChanged, whose handler
    // selects in the model and calls Refresh() again.
    const QSignalBlocker block(ListOrder);
    // A move changes the order but not the count, so the items are kept and only their texts
    // rewritten. The first call finds an empty list and fills it.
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

// To be called before the link needs a dialog. Dialogs take the active window as parent, which may
// be null; they then stand alone.
void InstallLinkDialogs() {
  ZtUi& ui = ztUi();
  ui.wait = [](TWaitModel& model) {
    TWaitFrm dialog(model, QApplication::activeWindow());
    return dialog.Run();
  };
  ui.detect = [](TZentriodetectModel& model) {
    TZentriodetectFrm dialog(model, QApplication::activeWindow());
    dialog.exec();
  };
  ui.select = [](const QStringList& titles) {
    TZentrioselectFrm dialog(titles, QApplication::activeWindow());
    // -1 stands for no choice. Otherwise the row is an index into `titles`, as the list is filled
    // in that order and not sorted.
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
    // The dialog code is not needed: the model has learned of OK through Accept().
    dialog.exec();
  };
  ui.messageAt = MessageAt;
  // Brings every visible main window to the front in turn; dialogs and other top-level widgets are
  // passed over.
  ui.raiseOwnWindow = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<QMainWindow*>(top) && top->isVisible()) {
        top->raise();
        top->activateWindow();
      }
  };
  // True asks for another attempt; any answer other than Yes gives false.
  ui.askCreationRetry = [] {
    return ShowMessage({MessageKind::Error, ztCreationGuardQuestion(), MessageButtons::YesNo}) == MessageAnswer::Yes;
  };
}

}  // namespace rastrel

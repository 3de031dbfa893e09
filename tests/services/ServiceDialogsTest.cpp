// The catalogue's windows under the offscreen platform: the service list,
// the property dialogs, RunWmsWizard, the online definitions and the
// provider terms window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

#include "base/Messages.h"
#include "base/Settings.h"
#include "platform/Codepage.h"
#include "platform/IniFile.h"
#include "services/AcceptSvrLicense.h"
#include "services/FindText.h"
#include "services/OnlineDefinitionsDlg.h"
#include "services/ServerList.h"
#include "services/ServiceProps.h"
#include "tests/services/ServiceTestSupport.h"
#include "tests/support/TestEnv.h"
#include "widgets/RUrllabel.h"
#include "widgets/ValEdit.h"

using namespace rastrel;

namespace {

// Runs `action` on the modal dialog of type T once it is up.
template <typename T>
void WhenShown(std::function<void(T&)> action) {
  // The zero timer fires from the next event loop that runs, which is the one the modal dialog
  // starts for itself. So WhenShown must be called before the line that opens the dialog, because
  // that line blocks until the dialog closes. The action is copied into the timer, but whatever it
  // captures by reference has to outlive the dialog. The action must also close the dialog, or the
  // blocked call does not return.
  QTimer::singleShot(0, [action] {
    for (int i = 0; i < 200; ++i) {
      // The cast gives null both when no modal widget is up and when the one on top is of another
      // type. In either case the loop pumps events and looks again, so the 200 is a count of
      // rounds and not a time limit.
      if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
        action(*d);
        return;
      }
      QApplication::processEvents();
    }
    ADD_FAILURE() << "the dialog did not come up";
  });
}

// Gives each test its own service folder and stands in for the message boxes: a message is
// recorded in messages_ and answered at once, so no test waits for a person. The tests read back
// three traces of what a dialog did: the ini files in folder_, the callbacks' active_ and loaded_,
// and messages_.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings an earlier test stored in this file would otherwise carry over, such as the
    // accepted terms or the active service.
    QFile::remove(ProgramIniPath());
    folder_ = test::MakeTempFolder("services") + "/";
    // A box with just an OK button gets Ok, and a box with a choice gets answer_, which a test may
    // change before the question comes up. The presenter captures this, so it may not stay
    // installed after the fixture is gone.
    previous_ = SetMessagePresenter([this](const MessageRequest& r) {
      messages_.push_back(r);
      return r.buttons == MessageButtons::Ok ? MessageAnswer::Ok : answer_;
    });
  }
  // Puts back the presenter that SetUp replaced, since the installed one points at this fixture
  // object.
  void TearDown() override { SetMessagePresenter(previous_); }
  QString Key(const QString& name, const QString& key) const {
    return IniReadString(folder_ + name + ".ini", "setup", key, "<none>");
  }
  // Builds a context whose callbacks write into the fixture, so it must not outlive the test. The
  // wizard and property dialog hooks keep their defaults here, and the tests that need a canned
  // result set them on the returned copy.
  TServiceCatalogueContext Context() {
    TServiceCatalogueContext c;
    c.servicesFolder = folder_;
    c.setActiveName = [this](const QString& n) { active_ = n; };
    c.loadService = [this](const QString& p) {
      loaded_ << p;
      return true;
    };
    // One fixed template whatever the argument, so a dialog showing this text must have got it
    // through the context.
    c.defaultWmsTemplate = [](const QString&) { return QStringLiteral("T_$wy_$wx_$wy2_$wx2"); };
    return c;
  }

  QString folder_, active_;
  QStringList loaded_;
  std::vector<MessageRequest> messages_;
  // Yes lets a question pass by default; a test that wants a refusal sets this before the dialog
  // asks.
  MessageAnswer answer_ = MessageAnswer::Yes;
  MessagePresenter previous_;
};

TEST_F(Dialogs, ListChoosesTheSelectedServiceAndClosesEitherWay) {
  // Of the two definitions just OSM is given an Attribution line, so moving the selection between
  // them shows the credit label both filled and hidden.
  test::WriteFileBytes(folder_ + "Orto.ini", test::WmsDefinition());
  test::WriteFileBytes(folder_ + "OSM.ini",
                       test::TmsDefinition(ToAnsi("Attribution=© OpenStreetMap contributors\r\n")));
  auto c = Context();
  c.activeServiceName = "OSM";
  TServerListFrm list(c);
  EXPECT_EQ(list.windowTitle(), "Lista serwisów map");
  EXPECT_EQ(list.property("HelpContext").toInt(), 1002);
  EXPECT_EQ(list.ListBox1->currentItem()->text(), "OSM");
  EXPECT_TRUE(list.BitBtnOK->isEnabled());
  // The selected service's credit line below the list, and in its tip.
  EXPECT_EQ(list.StatusAttribution->text(), "© OpenStreetMap contributors");
  // The list is not shown in this test, so isVisible() would be false for every child. isHidden()
  // reports whether the label itself was hidden, which is what the selection controls.
  EXPECT_FALSE(list.StatusAttribution->isHidden());
  EXPECT_EQ(list.ListBox1->currentItem()->toolTip(), "TMS\n© OpenStreetMap contributors");
  list.ListBox1->setCurrentRow(list.ListBox1->row(list.ListBox1->findItems("Orto", Qt::MatchExactly).first()));
  EXPECT_TRUE(list.StatusAttribution->isHidden());
  list.BitBtnOK->click();
  EXPECT_EQ(list.result(), QDialog::Accepted);
  // The two callbacks get different forms of the same choice: the bare name "Orto" here, and the
  // full path ending in "Orto.ini" for loading.
  EXPECT_EQ(active_, "Orto");
  EXPECT_EQ(loaded_, QStringList({folder_ + "Orto.ini"}));
  EXPECT_EQ(ReadSetting("Setup", "ActiveSvrCfgFile"), "Orto");

  // Nothing selected: "Wybierz" is disabled; the dialog still closes on it.
  TServerListFrm none(Context());
  EXPECT_FALSE(none.BitBtnOK->isEnabled());
  // Called directly because click() does nothing on a disabled button. The count stays at 1 from
  // the first dialog, which shows that nothing was loaded this time.
  none.BitBtnOKClick();
  EXPECT_EQ(loaded_.size(), 1);
}

TEST_F(Dialogs, AddMenuHoldsItsItems) {
  TServerListFrm list(Context());
  EXPECT_EQ(list.BtnAdd->popupMode(), QToolButton::InstantPopup);
  QStringList captions;
  for (QAction* a : list.PopupMenuAdd->actions())
    if (!a->isSeparator()) captions << a->text();
  EXPECT_EQ(captions, QStringList({"Dodaj WMS", "Dodaj WMS (z kreatorem)", "Dodaj TMS", "Dodaj WMTS",
                                   "Dodaj WMTS (z kreatorem)", "Pobierz definicje serwisów..."}));
}

TEST_F(Dialogs, EditRenamesInPlaceThroughTheRealWmsDialog) {
  test::WriteFileBytes(folder_ + "A.ini", test::WmsDefinition());
  auto c = Context();
  c.activeServiceName = "A";
  TServerListFrm list(c);
  // Set up ahead of the click on BtnEdit, which does not return until the property dialog is
  // closed.
  WhenShown<TWmsPropsFrm>([](TWmsPropsFrm& d) {
    EXPECT_EQ(d.windowTitle(), "Właściwości serwisu WMS");
    EXPECT_EQ(d.EditURL->text(), "http://wms.example/wms");
    // The comma is the decimal separator and three decimals are shown: this is five hundred, not
    // half a million.
    EXPECT_EQ(d.ValEditSizeX->text(), "500,000");
    EXPECT_EQ(d.RUrllabelCRS->URL, SpatialReferenceUrl("EPSG:2180"));
    d.EditName->setText("B");
    d.ValEditBlockSizeX->setText("512.4");
    d.BitBtnOK->click();
  });
  list.BtnEdit->click();
  EXPECT_EQ(list.ListBox1->currentItem()->text(), "B");
  // A rename moves the definition: the old file goes away and the values turn up under the new
  // name.
  EXPECT_FALSE(QFileInfo::exists(folder_ + "A.ini"));
  EXPECT_EQ(Key("B", "BlockSizeX"), "512.4");  // the field's text as it stands
  EXPECT_EQ(Key("B", "Service_name"), "WMS");
}

TEST_F(Dialogs, TmsDialogWritesTheOriginOfTheRadioButtons) {
  // The empty name opens the dialog for a new definition, which Result() later reports as NewFile.
  TTmsPropsFrm d(folder_, "");
  EXPECT_TRUE(d.RadioButtonTop->isChecked());
  EXPECT_EQ(d.ValEditUpperLeftX->text(), "0,000");
  d.EditName->setText("Kafle");
  d.EditURL->setText("http://t/$z/$x/$y.png");
  d.EditCRS->setText("EPSG:3857");
  d.ValEditTileCountX->setText("1");
  // Top is the starting choice, so the test picks the other one; a dialog that ignored the buttons
  // would not write "bottom".
  d.RadioButtonBottom->setChecked(true);
  d.BitBtnOKClick();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(d.Result().NewFile);
  EXPECT_EQ(Key("Kafle", "YOrigin"), "bottom");
  EXPECT_EQ(Key("Kafle", "Service_name"), "TMS");
  IniFile ini(folder_ + "Kafle.ini");
  ASSERT_TRUE(ini.Load());
  // The lists are compared in order, so this pins the sequence in which the keys are written as
  // well as their names. Fields left untouched in the dialog, such as LicenseUrl, are expected in
  // the file too.
  EXPECT_EQ(ini.Keys("setup"), QStringList({"Service_name", "ServerUrl", "LicenseUrl", "UpperLeftX", "UpperLeftY",
                                            "LowerRightX", "LowerRightY", "YOrigin", "TileCountX", "TileCountY",
                                            "Projection", "Level", "BlockSizeX", "BlockSizeY", "Extension",
                                            "FileNameTemplate"}));
}

TEST_F(Dialogs, InvalidNameKeepsTheDialogOpen) {
  TWmsPropsFrm d(folder_, "");
  // With the slash accepted, the name would lead out of the service folder. The dialog has to
  // refuse it before writing, hence the check for an empty folder below.
  d.EditName->setText("../outside");
  d.BitBtnOKClick();
  EXPECT_NE(d.result(), QDialog::Accepted);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Nieprawidłowa nazwa. Nazwa nie może zawierać znaku \"/\".");
  EXPECT_TRUE(QDir(folder_).entryList(QDir::Files).isEmpty());
}

// Every kind can be added from the list: its "Dodaj" item (named for the
// language files) and its property dialog.
TEST_F(Dialogs, EveryKindHasItsAddItemAndDialog) {
  TServerListFrm list(Context());
  // Walks the registered kinds instead of a fixed list, so a kind added without a dialog or a menu
  // item fails here, with its name in the trace.
  for (const TServiceKind& kind : ServiceKinds()) {
    SCOPED_TRACE(kind.Name.toStdString());
    ASSERT_NE(FindServiceKindDialogs(kind), nullptr);
    EXPECT_NE(list.PopupMenuAdd->findChild<QAction*>("MenuItemAdd" + kind.Name), nullptr);
  }
  QStringList names;
  for (QAction* a : list.PopupMenuAdd->actions())
    if (!a->isSeparator()) names << a->objectName();
  // Pins the order as well as the names. A new kind therefore needs its item added here besides
  // passing the loop above.
  EXPECT_EQ(names, QStringList({"MenuItemAddWMS", "MenuItemAddWMS2", "MenuItemAddTMS", "MenuItemAddWMTS",
                                "MenuItemAddWMTS2", "MenuItemDownloadDefinitions"}));
}

TEST_F(Dialogs, UnknownKindShowsMsg14AndOpensNothing) {
  test::WriteFileBytes(folder_ + "W.ini", "[Setup]\r\nService_name=WCS\r\n");
  auto c = Context();
  c.activeServiceName = "W";
  int opened = 0;
  // Replaces the real property dialog with a counter, so an attempt to open one is noticed without
  // a modal window blocking the test.
  c.propsDialog = [&](const TServiceKind&, const QString&, QWidget*) {
    ++opened;
    return TServicePropsResult{};
  };
  TServerListFrm list(c);
  list.BtnEdit->click();
  EXPECT_EQ(opened, 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Nieobsługiwany typ serwisu map: WCS. Zaktualizuj program.");
}

// "Dodaj WMTS (z kreatorem)": the wizard's definition in the WMTS property
// dialog, written by its OK; the list shows the new service and its kind,
// and "Edytuj" opens the WMTS dialog on it.
TEST_F(Dialogs, WmtsWizardPrefillsTheWmtsDialogAndTheListShowsTheKind) {
  test::InstallTestCatalogue();
  test::WriteFileBytes(folder_ + "OSM.ini", test::TmsDefinition());
  auto c = Context();
  // Stands in for the wizard with a fixed answer, so the test covers the way from its entries
  // through the property dialog to the file.
  c.runWmtsWizard = [](QWidget*, const QString&) {
    TWmtsWizardResult r;
    r.Accepted = true;
    r.ServiceTitle = "Orto - WMTS";
    r.Entries = {{"Service_name", "WMTS"},
                 {"ServerUrl", "http://h/wmts?"},
                 {"RequestEncoding", "KVP"},
                 {"Projection", "EPSG:2180"},
                 {"Layer", "ORTO"},
                 {"Style", "default"},
                 {"Format", "image/jpeg"},
                 {"TileMatrixSet", "EPSG:2180"},
                 {"TileMatrix", "EPSG:2180:14"},
                 {"Level", "14"},
                 {"ScaleDenominator", "944.9423660714286"},
                 {"TopLeftCorner", "850000 100000"},
                 {"BlockSizeX", "512"},
                 {"BlockSizeY", "512"},
                 {"MatrixWidth", "5906"},
                 {"MatrixHeight", "5537"},
                 {"Extension", "jpg"}};
    return r;
  };
  TServerListFrm list(c);
  WhenShown<TWmtsPropsFrm>([](TWmtsPropsFrm& p) {
    EXPECT_EQ(p.windowTitle(), QString::fromUtf8("Właściwości serwisu WMTS"));
    EXPECT_EQ(p.EditName->text(), "Orto - WMTS");
    EXPECT_EQ(p.FieldOf("TileMatrix")->text(), "EPSG:2180:14");
    // The long fraction has to come through digit for digit. The field holds it as text, and the
    // file is checked for the same string after OK.
    EXPECT_EQ(p.FieldOf("ScaleDenominator")->text(), "944.9423660714286");
    // The wizard's entries carry no template, and this is not the one Context() supplies for WMS
    // either.
    EXPECT_EQ(p.EditFileNameTemplate->text(), "T_$z_$x_$y");
    p.BitBtnOK->click();
  });
  // Blocks until the handler above has pressed OK, so the file and the list can be checked
  // straight afterwards.
  list.PopupMenuAdd->findChild<QAction*>("MenuItemAddWMTS2")->trigger();
  EXPECT_EQ(Key("Orto - WMTS", "Service_name"), "WMTS");
  EXPECT_EQ(Key("Orto - WMTS", "ScaleDenominator"), "944.9423660714286");
  EXPECT_EQ(Key("Orto - WMTS", "TopLeftCorner"), "850000 100000");
  EXPECT_EQ(list.ListBox1->currentItem()->text(), "Orto - WMTS");
  EXPECT_EQ(list.StatusKind->text(), "Rodzaj: WMTS");
  // With no attribution in the definition the tip is the kind alone, without a second line.
  EXPECT_EQ(list.ListBox1->findItems("OSM", Qt::MatchExactly).first()->toolTip(), "TMS");

  // "Edytuj" opens the WMTS dialog with the file's values; a new level is written.
  WhenShown<TWmtsPropsFrm>([](TWmtsPropsFrm& p) {
    EXPECT_EQ(p.FieldOf("Layer")->text(), "ORTO");
    p.FieldOf("TileMatrix")->setText("EPSG:2180:13");
    p.BitBtnOK->click();
  });
  list.BtnEdit->click();
  EXPECT_EQ(Key("Orto - WMTS", "TileMatrix"), "EPSG:2180:13");
  // Saving under the unchanged name raises no question about replacing the file, although it
  // exists.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Dialogs, WizardButtonRunsTheWizardWithTheFieldsAddressAndPrefillsANewDialog) {
  test::WriteFileBytes(folder_ + "A.ini", test::WmsDefinition());
  auto c = Context();
  c.activeServiceName = "A";
  QString wizardAddress;
  // Keeps the address it was given, to prove that the text typed in the dialog reached the wizard,
  // not the one stored in A.ini. The result is built on that address with a request query added,
  // which the next dialog must not show in its address field.
  c.runWizard = [&](QWidget*, const QString& address) {
    wizardAddress = address;
    TWmsWizardResult r;
    r.Accepted = true;
    r.ServiceTitle = "Serwer - Warstwa";
    r.Url = address + "?service=WMS&REQUEST=GetCapabilities";
    r.GetMapQuery = "SERVICE=WMS&REQUEST=GetMap&VERSION=1.1.1&SRS=EPSG:2180&LAYERS=l&STYLES=&FORMAT=image/jpeg";
    r.Crs = "EPSG:2180";
    r.Format = "image/jpeg";
    r.TileWidthPx = r.TileHeightPx = 512;
    r.TileExtentX = r.TileExtentY = 1000;
    return r;
  };
  TServerListFrm list(c);
  // The edit dialog's "Kreator...": closes without writing, then the wizard.
  WhenShown<TWmsPropsFrm>([](TWmsPropsFrm& d) {
    d.EditURL->setText("http://other.example/wms");
    d.BtnWizard->click();
    // The prefilled dialog of the wizard's result comes next.
    WhenShown<TWmsPropsFrm>([](TWmsPropsFrm& p) {
      EXPECT_FALSE(p.BtnWizard->isEnabled());
      EXPECT_EQ(p.EditName->text(), "Serwer - Warstwa");
      // The typed address as the wizard's hand-over stores it.
      EXPECT_TRUE(p.EditURL->text().startsWith("http://other.example/wms"));
      EXPECT_FALSE(p.EditURL->text().contains("service=WMS"));
      // Derived from the result's format: image/jpeg gives the extension jpg.
      EXPECT_EQ(p.EditExtension->text(), "jpg");
      EXPECT_EQ(p.ValEditBlockSizeX->text(), "512");
      // The extent of 1000 is shown with three decimals, while the pixel size above stays a plain
      // "512".
      EXPECT_EQ(p.ValEditSizeX->text(), "1000,000");
      EXPECT_EQ(p.EditFileNameTemplate->text(), "T_$wy_$wx_$wy2_$wx2");
      p.BitBtnOK->click();
    });
  });
  list.BtnEdit->click();
  EXPECT_EQ(wizardAddress, "http://other.example/wms");
  EXPECT_EQ(Key("A", "ServerUrl"), "http://wms.example/wms");  // the edited file untouched
  EXPECT_EQ(Key("Serwer - Warstwa", "Extension"), "jpg");
  EXPECT_EQ(list.ListBox1->currentItem()->text(), "Serwer - Warstwa");
}

TEST_F(Dialogs, WizardOverAnExistingDefinitionAsksBeforeReplacingIt) {
  test::WriteFileBytes(folder_ + "Orto.ini", test::WmsDefinition());
  auto c = Context();
  c.runWizard = [](QWidget*, const QString&) {
    TWmsWizardResult r;
    r.Accepted = true;
    r.ServiceTitle = "Orto";
    r.Url = "http://new.example/wms";
    r.Crs = "EPSG:2180";
    r.Format = "image/png";
    return r;
  };
  // Must be set before the dialog opens, since the replace question is answered from inside its OK
  // click.
  answer_ = MessageAnswer::Cancel;
  WhenShown<TWmsPropsFrm>([](TWmsPropsFrm& p) {
    EXPECT_EQ(p.EditURL->text(), "http://new.example/wms");  // the wizard's values, not the file's
    p.BitBtnOK->click();   // asks; Cancel keeps it open
    EXPECT_TRUE(p.isVisible());
    // The refused OK leaves the dialog open, so it has to be closed here or RunWmsWizard would not
    // return.
    p.BitBtnCancel->click();
  });
  RunWmsWizard(c, QString(), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Serwis o nazwie Orto istnieje. Czy chcesz go zastąpić?");
  EXPECT_EQ(Key("Orto", "ServerUrl"), "http://wms.example/wms");
}

TEST_F(Dialogs, FindSearchesDownThenUp) {
  // Each name contains an "a", so the search below has a match wherever it starts.
  for (const char* n : {"Alfa", "Beta", "Gamma"}) test::WriteFileBytes(folder_ + n + ".ini", test::WmsDefinition());
  TServerListFrm list(Context());
  list.BtnFindClick();
  ASSERT_NE(list.FindDialog, nullptr);
  EXPECT_TRUE(list.FindDialog->RadioButtonDown->isChecked());
  list.FindDialog->EditFindText->setText("a");
  ASSERT_TRUE(list.FindDialog->FindNext());
  // Remembered rather than compared with a fixed name: the point is that the failed upward search
  // leaves the selection where it was.
  const QString first = list.ListBox1->currentItem()->text();
  list.FindDialog->RadioButtonUp->setChecked(true);
  list.FindDialog->EditFindText->setText("zzz");
  EXPECT_FALSE(list.FindDialog->FindNext());
  EXPECT_EQ(list.ListBox1->currentItem()->text(), first);
}

TEST_F(Dialogs, OnlineListGraysPresentNamesAndAClickChecksThem) {
  test::WriteFileBytes(folder_ + "orto.ini", test::WmsDefinition());
  // The first two lines are the category lists and the rest are entries of name, a middle field
  // and the two categories. "Orto" differs in case from the present name "orto", so the graying
  // below shows that names are matched without regard to case.
  TInetServerListFrm d(ParseOnlineList(ToAnsi("Mazowieckie\r\nortofotomapa\r\nOrto x Mazowieckie ortofotomapa\r\n"
                                              "Topo x Małopolskie topo\r\n")),
                       {"orto"});
  EXPECT_EQ(d.windowTitle(), "Lista definicji serwisów map do pobrania");
  EXPECT_EQ(d.ComboBoxCategory1->itemText(0), "(wszystkie miejsca)");
  ASSERT_EQ(d.CheckListBox1->count(), 2);
  EXPECT_EQ(d.CheckListBox1->item(0)->checkState(), Qt::PartiallyChecked);
  // Index 1 is the first place, Mazowieckie, because index 0 holds the entry for all places. Topo
  // belongs to another place, so one of the two rows is left.
  d.ComboBoxCategory1->setCurrentIndex(1);
  ASSERT_EQ(d.CheckListBox1->count(), 1);
  d.ComboBoxCategory1->setCurrentIndex(0);
  // A click on the grayed box: Qt would make it unchecked; it becomes checked.
  d.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(d.CheckListBox1->item(0)->checkState(), Qt::Checked);
  d.BitBtnOK->click();
  // Gives the list's spelling, "Orto", not that of the local file. Topo stays out because its box
  // was not checked.
  EXPECT_EQ(d.ChosenNames, QStringList({"Orto"}));
}

TEST_F(Dialogs, TermsCannotBeConfirmedBeforeTheBoxIsClicked) {
  TAcceptSvrLicenseFrm d("https://host/terms");
  // The dialog has to be shown before the checks on sizes below, as the layout gives the widgets
  // their real width and height then.
  d.show();
  EXPECT_EQ(d.windowTitle(), "Akceptacja regulaminu dostawcy");
  EXPECT_GE(d.width(), 478);
  EXPECT_TRUE(d.Memo1->toPlainText().startsWith("UWAGA !\nDane"));
  // The whole text the user accepts is in view: the caption wraps, the
  // notice needs no scrolling.
  QCheckBox* box = d.CheckBoxAcceptLicense;
  EXPECT_EQ(box->text(), "Akceptuję warunki regulaminu / licencji dostawcy usługi i chcę połączyć się z serwisem.");
  EXPECT_GT(box->heightForWidth(box->width()), box->fontMetrics().height());  // more than one line
  EXPECT_LE(box->heightForWidth(box->width()), box->height());
  // A scroll range of zero means that the whole text fits in the view.
  EXPECT_EQ(d.Memo1->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(d.RUrllabel1->text(), "https://host/terms");
  EXPECT_EQ(d.RUrllabel1->Target(), "https://host/terms");
  EXPECT_FALSE(d.ButtonOK->isEnabled());
  d.CheckBoxAcceptLicense->click();
  EXPECT_TRUE(d.ButtonOK->isEnabled());
  d.CheckBoxAcceptLicense->click();  // unticked again: stays enabled
  EXPECT_TRUE(d.ButtonOK->isEnabled());
  // A click on the caption's second line ticks the box.
  QTest::mouseClick(d.CheckBoxAcceptLicense, Qt::LeftButton, {},
                    QPoint(d.CheckBoxAcceptLicense->width() / 2, d.CheckBoxAcceptLicense->height() - 3));
  EXPECT_TRUE(d.CheckBoxAcceptLicense->isChecked());
}

TEST_F(Dialogs, TermsAcceptedOnceServeTheSecondServiceOfTheSameAddress) {
  int shown = 0;
  // Arms a handler for one terms window, which it counts, ticks and confirms. It has to be called
  // before each ConfirmProviderTerms call that is expected to ask.
  const auto accept = [&] {
    WhenShown<TAcceptSvrLicenseFrm>([&](TAcceptSvrLicenseFrm& d) {
      ++shown;
      EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      d.CheckBoxAcceptLicense->click();
      d.ButtonOK->click();
    });
  };
  accept();
  EXPECT_TRUE(ConfirmProviderTerms("https://host/terms/a", true));
  // No handler is armed for this call: the address was accepted just before, so no window may come
  // up, and the count stays at 1.
  EXPECT_TRUE(ConfirmProviderTerms("https://host/terms/a", true));
  EXPECT_EQ(shown, 1);
  WhenShown<TAcceptSvrLicenseFrm>([&](TAcceptSvrLicenseFrm& d) {
    ++shown;
    d.ButtonCancel->click();
  });
  // The accepted address begins with this one, yet the window is shown again, so acceptance holds
  // for the whole address and not for the host.
  EXPECT_FALSE(ConfirmProviderTerms("https://host/", false));
  EXPECT_EQ(shown, 2);
  // Addresses are stored between bars, and the one that was cancelled is not added.
  EXPECT_EQ(ReadSetting("Setup", "AcceptedLicenses"), "|https://host/terms/a|");
}

// ---- the support server of the peers kit

class OnlineDefinitions : public Dialogs {
 protected:
  void SetUp() override {
    // Comes first because it removes the program's ini file, which would also drop a SupportServer
    // setting written earlier.
    Dialogs::SetUp();
    const QString support = test::PeerValue("SUPPORT_URL");
    const QString run = test::PeerValue("PEERS_RUN_DIR");
    if (support.isEmpty() || run.isEmpty()) GTEST_SKIP() << "the support server is not running";
    // A fresh folder for each test keeps its lists and definitions apart from those of other tests
    // on the same server.
    const QString sub = "defs-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    static_ = run + "/static/" + sub;
    WriteSetting("Setup", "SupportServer", support + "/static/" + sub);
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, with static_ still empty. An empty QDir path means
    // the current directory, so without this check the recursive removal would be aimed there.
    if (!static_.isEmpty()) QDir(static_).removeRecursively();
    Dialogs::TearDown();
  }
  // Paths are relative to the place below the configured server address where the list and
  // definitions are looked up.
  void Put(const QString& path, const QByteArray& bytes) { test::WriteFileBytes(static_ + "/support/rastrel/" + path, bytes); }
  QString static_;
};

TEST_F(OnlineDefinitions, CheckedDefinitionsAreFetchedAndOddLinesSkipped) {
  // Covers the odd lines in one list: a quoted name with a space is kept whole, the name with a
  // path in it and the blank line are dropped, and "garbage|||" is listed as "garbage". Missing is
  // listed but no definition is put on the server for it, so its fetch fails.
  Put("WmsList1.lst", ToAnsi("Mazowieckie,Małopolskie\r\northofoto,topo\r\n"
                             "\"Orto Mazowsze\" 1 Mazowieckie orthofoto\r\nTopo 1 Małopolskie topo\r\n"
                             "\"../escape\" 1 Mazowieckie orthofoto\r\n\r\ngarbage|||\r\nMissing 1\r\n"));
  Put("WmsList1/Orto Mazowsze.in_", test::WmsDefinition());
  Put("WmsList1/Topo.in_", test::TmsDefinition());
  QDir().mkpath(folder_);
  // The local file makes Missing appear grayed as already present, and its content shows later
  // whether the failed download touched it.
  test::WriteFileBytes(folder_ + "Missing.ini", "kept");
  WhenShown<TInetServerListFrm>([](TInetServerListFrm& d) {
    QStringList names;
    for (int i = 0; i < d.CheckListBox1->count(); ++i) names << d.CheckListBox1->item(i)->text();
    EXPECT_EQ(names, QStringList({"Orto Mazowsze", "Topo", "garbage", "Missing"}));
    EXPECT_EQ(d.CheckListBox1->item(3)->checkState(), Qt::PartiallyChecked);
    // Rows 0 and 3 are Orto Mazowsze and Missing: one fetch that works and one that fails. Topo is
    // on the server but left unchecked, so no Topo.ini may appear.
    for (int i : {0, 3}) d.CheckListBox1->item(i)->setCheckState(Qt::Checked);
    d.BitBtnOK->click();
  });
  // The result is true although one of the two downloads failed; the failure is reported through
  // the message instead.
  EXPECT_TRUE(ShowOnlineDefinitions(folder_, nullptr));
  EXPECT_EQ(test::ReadFileBytes(folder_ + "Orto Mazowsze.ini"), test::WmsDefinition());
  EXPECT_FALSE(QFileInfo::exists(folder_ + "Topo.ini"));
  EXPECT_EQ(test::ReadFileBytes(folder_ + "Missing.ini"), "kept");  // failed fetch keeps the local file
  // and says why, as an error.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, MessageKind::Error);
  EXPECT_TRUE(messages_[0].text.startsWith("Nie pobrano definicji:\rMissing: Serwer odpowiedział: HTTP 404"))
      << messages_[0].text.toStdString();
}

TEST_F(OnlineDefinitions, NoListGivesMsg10AndNoDialog) {
  const QString support = test::PeerValue("SUPPORT_URL");
  // Each with its reason on the second line.
  const std::pair<QString, QString> cases[] = {
      {support + "/static/none", "Serwer odpowiedział: HTTP 404"},
      {support + "/fault/status-500", "Serwer odpowiedział: HTTP 500"},
      {support + "/fault/reset", "połączenie z serwerem nie powiodło się"},
      {support + "/fault/status-302+endlessbody", "odpowiedź serwera przekracza dozwoloną wielkość"},
      {QString("127.0.0.1:9"), "serwer odmówił połączenia: 127.0.0.1"},
  };
  for (const auto& [server, reason] : cases) {
    // Cleared on each round so that the count of one below applies to this server alone.
    messages_.clear();
    WriteSetting("Setup", "SupportServer", server);
    // No handler is armed, so the call must return by itself, without opening the list window.
    EXPECT_FALSE(ShowOnlineDefinitions(folder_, nullptr));
    ASSERT_EQ(messages_.size(), 1u) << server.toStdString();
    EXPECT_TRUE(messages_[0].text.startsWith("Nie mogę połączyć się z Vorn\r" + reason))
        << messages_[0].text.toStdString();
    EXPECT_EQ(messages_[0].kind, MessageKind::Error);
  }
  EXPECT_TRUE(QDir(folder_).entryList(QDir::Files).isEmpty());
}

}  // namespace

// The WMS wizard's window under the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "base/Messages.h"
#include "base/Settings.h"
#include "services/AddServiceDlg1.h"
#include "services/AddWmtsServiceDlg.h"
#include "tests/services/WizardFixtures.h"
#include "widgets/ColorPicker.h"
#include "widgets/RUrllabel.h"

namespace rastrel {
namespace {

// Drives the windows of the WMS and WMTS wizards through their public controls, with a fake server
// answering the downloads. Clicking the accept button makes the window's model fetch and read the
// reply, the controls fill from it, and OK leaves the outcome in Result(). Message boxes and the
// reply window are replaced by hooks that record their text, so no test waits for a user. The
// hooks and the server must be in place before the first click. ReplyWindow() is shared by both
// wizards, so the WMTS test at the end sets its own hook and puts back the one it found.
class WizardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseShippedCatalogue();
    // The recorder answers Ok at once, so an error message doesn't block the click that caused it.
    previous_ = SetMessagePresenter([this](const MessageRequest& r) {
      messages_ << r;
      return MessageAnswer::Ok;
    });
    // Message and reply are joined with "|", so a test can check the start for the message and the
    // end for the reply.
    TAddServiceDlgFrm1::ReplyWindow() = [this](QWidget*, const QString& message, const QString& reply) {
      replies_ << message + "|" + reply;
    };
    server_.Attach(w_.Model());
    w_.EditURL->setText("http://wms.example/wms");
    w_.show();
  }
  // The recorder holds a pointer to this fixture, so the former presenter must be back before the
  // fixture is destroyed.
  void TearDown() override { SetMessagePresenter(previous_); }

  TAddServiceDlgFrm1 w_;
  test::FakeServer server_;
  MessagePresenter previous_;
  QList<MessageRequest> messages_;
  QStringList replies_;
};

TEST_F(WizardWindow, StartState) {
  EXPECT_EQ(w_.windowTitle(), "Dodawanie nowego serwisu map");
  EXPECT_EQ(w_.LabelURL->text(), "URL serwisu map:");
  EXPECT_EQ(w_.BitBtnAcceptURL->text(), "Zatwierdź adres");
  EXPECT_TRUE(w_.BitBtnAcceptURL->isDefault());
  EXPECT_TRUE(w_.CheckBoxWmsVer111->isChecked());
  EXPECT_EQ(w_.CheckBoxWmsVer111->text(), "Wersja 1.1.1");
  EXPECT_EQ(w_.MenuItemLayersAllOn->text(), "Włącz wszystkie");
  EXPECT_EQ(w_.MenuItemLayersAllOff->text(), "Wyłącz wszystkie");
  EXPECT_EQ(w_.CheckBoxTransparent->text(), "Przezroczystość");
  EXPECT_EQ(w_.LabelBackgroundColor->text(), "Kolor tła:");
  EXPECT_EQ(w_.ColorBtnBackground->ActiveColor(), kWhite);
  EXPECT_EQ(w_.RUrllabelCRS->text(), "Info");
  EXPECT_EQ(w_.BitBtnCancel->text(), "Anuluj");
  EXPECT_FALSE(w_.ComboBoxCRS->isEditable());
  // Before an address is confirmed, the user can edit it, choose the version, confirm or cancel.
  for (QWidget* on : std::initializer_list<QWidget*>{w_.EditURL, w_.BitBtnAcceptURL, w_.CheckBoxWmsVer111, w_.BitBtnCancel})
    EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
  // These depend on a service that has been read, so they stay disabled until a reply lists
  // layers.
  for (QWidget* off : std::initializer_list<QWidget*>{w_.BitBtnOK, w_.EditTitle, w_.CheckListBoxLayers, w_.ComboBoxCRS,
                                                      w_.ComboBoxFormat, w_.ComboBoxLayerStyle, w_.CheckBoxTransparent,
                                                      w_.ColorBtnBackground, w_.RUrllabelCRS})
    EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
}

TEST_F(WizardWindow, ConfirmShowsTheServiceAndOkAccepts) {
  // A nameless root with two named children. The children inherit both coordinate systems from the
  // root, and only layer a has a style.
  server_.reply = test::CapsDoc("<Abstract>Opis serwisu</Abstract>",
                                "<Layer><Title>Root</Title><SRS>EPSG:2180 EPSG:4326</SRS>"
                                "<Layer><Name>a</Name><Title>A</Title><Style><Name>s</Name><Title>S</Title></Style></Layer>"
                                "<Layer><Name>b</Name><Title>B</Title></Layer></Layer>");
  w_.BitBtnAcceptURL->click();
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_EQ(w_.EditTitle->text(), "Serwis");
  EXPECT_EQ(w_.MemoAbstract->toPlainText(), "Opis serwisu");
  // The root gets a row too, though it has no name to request. The first tick therefore falls on
  // row 1, and the two spaces before "A" show its depth.
  ASSERT_EQ(w_.CheckListBoxLayers->count(), 3);
  EXPECT_EQ(w_.CheckListBoxLayers->item(1)->text(), "  A");
  EXPECT_EQ(w_.CheckListBoxLayers->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(w_.CheckListBoxLayers->currentRow(), 1);
  EXPECT_TRUE(w_.BitBtnOK->isEnabled());
  EXPECT_TRUE(w_.ComboBoxLayerStyle->isEnabled());
  EXPECT_EQ(w_.ComboBoxLayerStyle->currentText(), "S");
  EXPECT_EQ(w_.ComboBoxCRS->count(), 2);
  EXPECT_EQ(w_.ComboBoxCRS->currentText(), QString::fromUtf8("EPSG:2180 — ETRF2000-PL / CS92"));  // with PROJ's name
  EXPECT_TRUE(w_.RUrllabelCRS->isEnabled());
  EXPECT_EQ(w_.RUrllabelCRS->URL, "https://spatialreference.org/ref/epsg/2180/");
  EXPECT_EQ(w_.ComboBoxFormat->currentText(), "image/png");

  // Ticking b by its check box selects it; b has no style.
  w_.CheckListBoxLayers->item(2)->setCheckState(Qt::Checked);
  EXPECT_EQ(w_.CheckListBoxLayers->currentRow(), 2);
  EXPECT_FALSE(w_.ComboBoxLayerStyle->isEnabled());
  w_.ComboBoxCRS->setCurrentIndex(1);
  // setCurrentIndex() doesn't emit activated(), which Qt sends for a user's choice, so the test
  // emits it to have the Info link follow the selection.
  emit w_.ComboBoxCRS->activated(1);
  EXPECT_EQ(w_.RUrllabelCRS->URL, "https://spatialreference.org/ref/epsg/4326/");

  w_.BitBtnOK->click();
  EXPECT_EQ(w_.result(), QDialog::Accepted);
  EXPECT_FALSE(w_.isVisible());
  const TWmsWizardResult& r = w_.Result();
  EXPECT_TRUE(r.Accepted);
  // The proposed title is the service's own title followed by the titles of the ticked layers.
  EXPECT_EQ(r.ServiceTitle, "Serwis - A, B");
  EXPECT_EQ(r.Crs, "EPSG:4326");
  // Styles go by position, one for each layer: a takes s, and b's empty entry leaves the trailing
  // comma. Without it the list would be shorter than the layers.
  EXPECT_EQ(r.GetMapQuery,
            "service=WMS&request=GetMap&version=1.1.1&SRS=EPSG:4326&layers=a,b&format=image/png&styles=s,");
}

// A failure, shown as an error with the download's reason under it.
TEST_F(WizardWindow, DownloadFailureIsAnErrorWithItsReason) {
  server_.ok = false;
  w_.BitBtnAcceptURL->click();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0].kind, MessageKind::Error);
  EXPECT_TRUE(messages_[0].text.startsWith("Nie mogę połączyć się z serwisem.\rserwer odmówił połączenia"))
      << messages_[0].text.toStdString();
  // With nothing read there is nothing to accept, so OK stays disabled.
  EXPECT_FALSE(w_.BitBtnOK->isEnabled());
}

TEST_F(WizardWindow, AReplyWithoutLayersIsShown) {
  server_.reply = "<ServiceExceptionReport><ServiceException>bad</ServiceException></ServiceExceptionReport>";
  w_.BitBtnAcceptURL->click();
  ASSERT_EQ(replies_.size(), 1);
  EXPECT_TRUE(replies_[0].startsWith("Wystąpił błąd podczas odczytu danych serwisu.\rOdpowiedź serwera:|"));
  // The exception's text, not the XML around it.
  EXPECT_TRUE(replies_[0].endsWith("|bad")) << replies_[0].toStdString();
}

// The capabilities advertise GetMap at another address: OK takes it unless
// "Użyj wpisanego adresu, nie ogłaszanego przez serwer" is ticked (off at
// first).
TEST_F(WizardWindow, TheTypedAddressBoxDecidesWhereGetMapGoes) {
  EXPECT_EQ(w_.CheckBoxTypedAddress->text(), QString::fromUtf8("Użyj wpisanego adresu, nie ogłaszanego przez serwer"));
  EXPECT_FALSE(w_.CheckBoxTypedAddress->isChecked());
  // The address is inserted right after the last image format, which puts it inside the GetMap
  // element, where the reader looks for it.
  server_.reply = test::CapsDoc("", "<Layer><Name>a</Name><SRS>EPSG:2180</SRS></Layer>")
                      .replace("<Format>image/jpeg</Format>",
                               "<Format>image/jpeg</Format><DCPType><HTTP><Get><OnlineResource "
                               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                               "xlink:href=\"http://maps.example/ows?\"/></Get></HTTP></DCPType>");
  // The second round uses the window that the first OK closed: click() needs an enabled button,
  // not a visible one. The address is confirmed again, so each setting of the box meets a newly
  // read reply.
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed);
    w_.CheckBoxTypedAddress->setChecked(typed);
    w_.BitBtnAcceptURL->click();
    w_.BitBtnOK->click();
    ASSERT_TRUE(w_.Result().Accepted);
    EXPECT_EQ(w_.Result().GetMapUrl, typed ? "http://wms.example/wms" : "http://maps.example/ows?");
  }
}

// A WMTS address given to the WMS wizard: the user is sent to the WMTS one.
TEST_F(WizardWindow, AWmtsReplyPointsToTheWmtsWizard) {
  server_.reply = test::ReadFileBytes(test::SourceDir() + "/tests/services/fixtures/geoportal_orto_2180.xml");
  w_.BitBtnAcceptURL->click();
  // This reply is recognised as another kind of service, so it leads to a plain message and not to
  // the window that shows a server's reply.
  EXPECT_TRUE(replies_.isEmpty());
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].text.contains("Dodaj WMTS (z kreatorem)")) << messages_[0].text.toStdString();
}

TEST_F(WizardWindow, OkWithNothingNamedStaysOpen) {
  server_.reply = test::CapsDoc("", "<Layer><Title>A</Title><SRS>EPSG:2180</SRS></Layer>");
  w_.BitBtnAcceptURL->click();
  // Switching all on ticks the nameless layer as well; it is OK that sorts such layers out.
  w_.MenuItemLayersAllOn->trigger();
  EXPECT_EQ(w_.CheckListBoxLayers->item(0)->checkState(), Qt::Checked);
  w_.BitBtnOK->click();
  EXPECT_TRUE(w_.isVisible());
  EXPECT_FALSE(w_.Result().Accepted);
  // OK unticked the layer that can't be requested and, with none left, kept the window open
  // without a result.
  EXPECT_EQ(w_.CheckListBoxLayers->item(0)->checkState(), Qt::Unchecked);
  w_.BitBtnCancel->click();
  EXPECT_FALSE(w_.isVisible());
  EXPECT_FALSE(w_.Result().Accepted);
}

TEST_F(WizardWindow, TransparencyAndBackgroundColour) {
  server_.reply = test::CapsDoc("", "<Layer><Name>a</Name><Title>A</Title><SRS>EPSG:2180</SRS></Layer>", "1.1.1",
                                "<Format>image/jpeg</Format><Format>image/png</Format>");
  w_.BitBtnAcceptURL->click();
  // The first listed format is chosen at the start; asking for transparency moves the choice to
  // PNG, since JPEG can't carry it.
  EXPECT_EQ(w_.ComboBoxFormat->currentText(), "image/jpeg");
  w_.CheckBoxTransparent->setChecked(true);
  EXPECT_EQ(w_.ComboBoxFormat->currentText(), "image/png");
  // The picker's colour has red in its lowest byte, while BGCOLOR has it in the highest: 0x0000FF
  // here becomes 0xFF0000 in the query.
  w_.ColorBtnBackground->ColorAccepted(0x0000FF, false, LoadCustomColors("Vorn"));  // red
  w_.BitBtnOK->click();
  EXPECT_TRUE(w_.Result().GetMapQuery.endsWith("format=image/png&styles=&TRANSPARENT=TRUE&BGCOLOR=0xFF0000"))
      << w_.Result().GetMapQuery.toStdString();
}

}  // namespace
}  // namespace rastrel

namespace rastrel {
namespace {

// The WMTS wizard's window: the model's lists in its controls, the level
// with its resolution, OK with the chosen level; a broken document shows
// the reply window with the reason and leaves OK disabled.
TEST(WmtsWizardWindow, LevelsWithTheirResolutionAndOk) {
  QStringList replies;
  // Plain auto makes a copy of the hook, not a reference to it, so the assignment below doesn't
  // change the saved one.
  const auto previous = TAddServiceDlgFrm1::ReplyWindow();
  TAddServiceDlgFrm1::ReplyWindow() = [&](QWidget*, const QString& message, const QString&) { replies << message; };
  TAddWmtsServiceDlgFrm w;
  test::FakeServer server;
  server.Attach(w.Model());
  w.EditURL->setText("http://h/wmts");
  w.show();
  EXPECT_EQ(w.windowTitle(), "Dodawanie serwisu WMTS");
  EXPECT_FALSE(w.BitBtnOK->isEnabled());

  // A valid WMTS document without a single layer: the reason must speak of layers, not of broken
  // XML.
  server.reply = "<Capabilities xmlns=\"http://www.opengis.net/wmts/1.0\"><Contents/></Capabilities>";
  w.BitBtnAcceptURL->click();
  ASSERT_EQ(replies.size(), 1);
  EXPECT_TRUE(replies[0].contains(QString::fromUtf8("warstwy"))) << replies[0].toStdString();
  EXPECT_FALSE(w.BitBtnOK->isEnabled());

  // The same window recovers from the failed attempt when a good document arrives.
  server.reply = test::ReadFileBytes(test::SourceDir() + "/tests/services/fixtures/geoportal_orto_2180.xml");
  w.BitBtnAcceptURL->click();
  EXPECT_TRUE(w.BitBtnOK->isEnabled());
  ASSERT_EQ(w.ListBoxLayers->count(), 1);
  EXPECT_EQ(w.ComboBoxMatrixSet->currentText(), QString::fromUtf8("EPSG:2180 — EPSG:2180 ETRF2000-PL / CS92"));
  EXPECT_EQ(w.ComboBoxLevel->count(), 17);
  EXPECT_EQ(w.ComboBoxLevel->currentText(), QString::fromUtf8("EPSG:2180:14 — 0,265 m/px"));  // near 0.25 m/px
  EXPECT_EQ(w.ComboBoxLevel->itemText(14), QString::fromUtf8("EPSG:2180:14 — 0,265 m/px"));
  EXPECT_EQ(w.ComboBoxEncoding->currentText(), "KVP");
  // Setting the index it already has emits no change signal. Going to 16 and back to 14 makes the
  // window handle a real choice, so the result doesn't rest on the default level.
  w.ComboBoxLevel->setCurrentIndex(16);
  w.ComboBoxLevel->setCurrentIndex(14);
  w.EditTitle->setText("Orto");
  w.BitBtnOK->click();
  ASSERT_TRUE(w.Result().Accepted);
  EXPECT_EQ(w.Result().ServiceTitle, "Orto");
  // Starts as false, so a result without a TileMatrix entry fails as well as one with another
  // level.
  bool level = false;
  for (const TDefinitionEntry& e : w.Result().Entries)
    if (e.Key == "TileMatrix") level = e.Value == "EPSG:2180:14";
  EXPECT_TRUE(level);
  // The hook refers to the local list replies, so it must be gone before this function returns.
  TAddServiceDlgFrm1::ReplyWindow() = previous;
}

}  // namespace
}  // namespace rastrel

/*
 * Checks how language files change the texts of live widgets and of program messages, and which
 * Polish texts stand in for Qt's own. A typical case writes a small language file, builds a
 * dialog, calls Translate and reads the widgets back. The dialog is never passed in: the
 * translator finds it by the object names that the keys spell out. Message cases use the
 * [Messages] section and need no widget. Cases that touch program-wide state, such as the message
 * translator or the program path, put it back at their end.
 */
#include "gui/Lang.h"

#include <gtest/gtest.h>

#include <QDir>

#include <QAbstractButton>

#include <QLabel>

#include <QTabWidget>

#include <QFileDialog>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Messages.h"
#include "platform/Codepage.h"
#include "platform/SpecialFolders.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {

// A stand-in for the service list dialog: controls inside a layout and a
// nested panel, as real dialogs have them.
struct ServerListFrm {
  // Owns every widget below through Qt's parent links, so the raw pointers are good for as long as
  // this struct lives.
  QDialog dialog;
  QPushButton* ok;
  QPlainTextEdit* memo;
  QListWidget* list;
  QComboBox* combo;
  QLineEdit* edit;
  ServerListFrm() {
    dialog.setObjectName("ServerListFrm");
    dialog.setWindowTitle("Lista serwisów");
    auto* layout = new QVBoxLayout(&dialog);
    // The button sits one level deeper than the other controls, so a search of the dialog's direct
    // children alone would miss it.
    auto* panel = new QWidget(&dialog);
    panel->setObjectName("PanelBottom");
    auto* inner = new QVBoxLayout(panel);
    ok = new QPushButton("Wybierz", panel);
    ok->setObjectName("BitBtnOK");
    inner->addWidget(ok);
    memo = new QPlainTextEdit(&dialog);
    memo->setObjectName("MemoInfo");
    list = new QListWidget(&dialog);
    list->setObjectName("CheckListBoxLayers");
    list->addItems({"a", "b"});
    // One item starts checked so that a test can tell whether replacing the item texts keeps the
    // check marks.
    list->item(1)->setFlags(list->item(1)->flags() | Qt::ItemIsUserCheckable);
    list->item(1)->setCheckState(Qt::Checked);
    combo = new QComboBox(&dialog);
    combo->setObjectName("ComboBoxCRS");
    edit = new QLineEdit(&dialog);
    edit->setObjectName("EditURL");
    for (QWidget* w : {static_cast<QWidget*>(panel), static_cast<QWidget*>(memo), static_cast<QWidget*>(list),
                       static_cast<QWidget*>(combo), static_cast<QWidget*>(edit)})
      layout->addWidget(w);
  }
};

class Translation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the path is set here; the file appears when a test calls WriteLng. A test that skips
    // WriteLng works with a path to no file.
    file_ = test::MakeTempFolder("lng") + "/English.lng";
    language_.LanguageFile = file_;
  }
  void WriteLng(const QString& text) { test::WriteFileBytes(file_, ToAnsi(text)); }
  QString file_;
  TLanguage language_;
};

// A key may name the form itself, a control directly under the form, or the control with its panel
// in between. Caption and Text both reach the button's text, so the first and last lines compete
// for it, and "Choose!" wins over "Choose". The lower-case key must still set the hint.
TEST_F(Translation, ComponentKeysReachControlsAtAnyDepthIgnoringCase) {
  WriteLng(
      "[Translations]\r\n"
      "ServerListFrm.BitBtnOK.Caption=Choose\r\n"
      "serverlistfrm.bitbtnok.Hint=Use the marked service\r\n"
      "ServerListFrm.Caption=Service list\r\n"
      "ServerListFrm.PanelBottom.BitBtnOK.Text=Choose!\r\n");
  ServerListFrm f;
  language_.Translate();
  EXPECT_EQ(f.ok->text(), "Choose!");  // the later key wins
  EXPECT_EQ(f.ok->toolTip(), "Use the marked service");
  EXPECT_EQ(f.dialog.windowTitle(), "Service list");
}

// Parts are trimmed and the empty one after a closing separator is dropped: " first ; second ;"
// gives two items, not three. A value without a separator is a list of one. The list's second item
// must still be checked after its text has changed.
TEST_F(Translation, ListValuesAreSplitAtTheSeparator) {
  WriteLng(
      "[Translations]\r\n"
      "ServerListFrm.MemoInfo.Lines=one;two;three\r\n"
      "ServerListFrm.CheckListBoxLayers.Items= first ; second ;\r\n"
      "ServerListFrm.ComboBoxCRS.Items=single\r\n");
  ServerListFrm f;
  language_.Translate();
  EXPECT_EQ(f.memo->toPlainText().split('\n'), QStringList({"one", "two", "three"}));
  ASSERT_EQ(f.list->count(), 2);
  EXPECT_EQ(f.list->item(0)->text(), "first");
  EXPECT_EQ(f.list->item(1)->text(), "second");
  EXPECT_EQ(f.list->item(1)->checkState(), Qt::Checked);
  ASSERT_EQ(f.combo->count(), 1);
  EXPECT_EQ(f.combo->itemText(0), "single");
}

// The same value splits differently by separator: "a,b|c" gives "a,b" and "c" with "|", but "a"
// and "b|c" with the comma that a blank separator falls back to. The second Translate must replace
// the memo's lines, not add to them.
TEST_F(Translation, OtherSeparatorAndBlankSeparatorMeansComma) {
  WriteLng("[Translations]\r\nServerListFrm.MemoInfo.Lines=a,b|c\r\n");
  ServerListFrm f;
  language_.SetSeparator("|");
  language_.Translate();
  EXPECT_EQ(f.memo->toPlainText(), "a,b\nc");
  language_.SetSeparator(" ");
  EXPECT_EQ(language_.Separator(), ",");
  language_.Translate();
  EXPECT_EQ(f.memo->toPlainText(), "a\nb|c");
}

// MaxLength shows that a value reaches a numeric property as a number. In a property #13 arrives
// as \n, unlike in messages, where it becomes \r.
TEST_F(Translation, WholeNumberTextAndLineBreakValues) {
  WriteLng(
      "[Translations]\r\n"
      "ServerListFrm.EditURL.MaxLength=12\r\n"
      "ServerListFrm.EditURL.PlaceholderText=http://#13server\r\n"
      "ServerListFrm.EditURL.Text=\r\n");
  ServerListFrm f;
  // Set beforehand so that a skipped empty value can be told from one that clears the field.
  f.edit->setText("kept");
  language_.Translate();
  EXPECT_EQ(f.edit->maxLength(), 12);
  EXPECT_EQ(f.edit->placeholderText(), "http://\nserver");
  EXPECT_EQ(f.edit->text(), "kept");  // empty values are skipped
}

// Covers an unknown control, an unknown property, a form that is not open, a key without dots and
// a blank key. The WmsPropsFrm line matters most: this dialog has an EditURL too, and it must stay
// empty because the form name differs.
TEST_F(Translation, MissingFormsComponentsAndPropertiesChangeNothing) {
  WriteLng(
      "[Translations]\r\n"
      "ServerListFrm.NoSuchButton.Caption=x\r\n"
      "ServerListFrm.BitBtnOK.NoSuchProperty=x\r\n"
      "WmsPropsFrm.EditURL.Text=x\r\n"
      "JustOneName=x\r\n"
      "  =x\r\n");
  ServerListFrm f;
  language_.Translate();
  EXPECT_EQ(f.ok->text(), "Wybierz");
  EXPECT_EQ(f.edit->text(), "");
}

// The handler runs before the new text is set: it gets the control's current text as old and the
// file's text by reference, so "Choose" leaves it as "Choose (EN)". The property comes as the key
// spells it, Caption, not as Qt's text. The outer two handlers run once for the whole Translate
// call.
TEST_F(Translation, OnTranslateSeesTheOldTextAndMayChangeTheNewOne) {
  WriteLng("[Translations]\r\nServerListFrm.BitBtnOK.Caption=Choose\r\n");
  ServerListFrm f;
  QString seenOld, seenProperty;
  int before = 0, after = 0;
  language_.OnBeforeTranslation = [&](TLanguage&) { ++before; };
  language_.OnAfterTranslation = [&](TLanguage&) { ++after; };
  language_.OnTranslate = [&](TLanguage&, QObject*, const QString& property, const QString& old, QString& value) {
    seenProperty = property;
    seenOld = old;
    value += " (EN)";
  };
  language_.Translate();
  EXPECT_EQ(seenProperty, "Caption");
  EXPECT_EQ(seenOld, "Wybierz");
  EXPECT_EQ(f.ok->text(), "Choose (EN)");
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
}

// With UseProperties on, Properties is a list of keys to apply: both lines are in the file, yet
// the button keeps "Wybierz".
TEST_F(Translation, UsePropertiesKeepsTheGivenKeys) {
  WriteLng("[Translations]\r\nServerListFrm.BitBtnOK.Caption=Choose\r\nServerListFrm.EditURL.Text=x\r\n");
  ServerListFrm f;
  language_.UseProperties = true;
  language_.Properties = {"ServerListFrm.EditURL.Text"};
  language_.Translate();
  EXPECT_EQ(f.ok->text(), "Wybierz");
  EXPECT_EQ(f.edit->text(), "x");
}

// A Translate call that found no dialog must not count the file as done, or the second call would
// change nothing.
TEST_F(Translation, DialogOpenedLaterIsTranslatedWhenItTranslates) {
  WriteLng("[Translations]\r\nServerListFrm.BitBtnOK.Caption=Choose\r\n");
  language_.Translate();  // the dialog does not exist yet: harmless
  ServerListFrm f;
  language_.Translate();
  EXPECT_EQ(f.ok->text(), "Choose");
}

// Keys ignore case. An empty value (msg5) counts as missing, just like an absent key (msg6), and
// the default is used. #13 and #10 become \r and \n in defaults as well as in file texts, while %s
// passes through untouched.
TEST_F(Translation, MessagesFromTheFileOrTheirDefaults) {
  WriteLng("[Messages]\r\nmsg4=Unknown system#13of the drawing#10!\r\nmsg5=\r\n");
  EXPECT_EQ(language_.TranslateUserMessage2("MSG4", "x"), "Unknown system\rof the drawing\n!");
  EXPECT_EQ(language_.TranslateUserMessage2("msg5", "Pusty#13tekst"), "Pusty\rtekst");
  EXPECT_EQ(language_.TranslateUserMessage2("msg6", "Brak#13klucza"), "Brak\rklucza");
  TLanguage none;
  EXPECT_EQ(none.TranslateUserMessage2("msg4", "Polski %s#13tekst"), "Polski %s\rtekst");
}

// The default goes into the file as given, with #13 still spelled out, although the caller gets it
// as \r. The key is in the file as soon as the call returns. A language file that does not exist
// is not created.
TEST_F(Translation, MissingMessageKeysAreAddedOnlyWhenAskedAndTheFileExists) {
  WriteLng("[Messages]\r\nmsg1=one\r\n");
  language_.TranslateUserMessage2("msg2", "dwa");
  EXPECT_FALSE(test::ReadFileBytes(file_).contains("msg2"));
  language_.CreateEmptyMessagesKeys = true;
  EXPECT_EQ(language_.TranslateUserMessage2("msg2", "dwa#13"), "dwa\r");
  EXPECT_TRUE(test::ReadFileBytes(file_).contains("msg2=dwa#13\r\n"));

  TLanguage missing;
  missing.LanguageFile = file_ + ".none";
  missing.CreateEmptyMessagesKeys = true;
  missing.TranslateUserMessage2("msg2", "dwa");
  EXPECT_FALSE(QFile::exists(file_ + ".none"));
}

TEST_F(Translation, ProgramMessageFunctionGoesThroughTheProgramTranslator) {
  WriteLng("[Messages]\r\nmsg7=Where to save?\r\n");
  InstallProgramMessageTranslator();
  ProgramLanguage().LanguageFile = file_;
  EXPECT_EQ(Msg("msg7", "Gdzie zapisywać rastry?"), "Where to save?");
  EXPECT_EQ(Msg("msg99", ""), "???");
  ProgramLanguage().LanguageFile.clear();
  EXPECT_EQ(Msg("msg7", "Gdzie zapisywać rastry?"), "Gdzie zapisywać rastry?");
  // The translator is program-wide; left installed, it would also serve the tests that run after
  // this one.
  SetMessageTranslator({});
}

// Each value has its own default: an ini file that gives only the name still yields "Rastrel.chm".
// Language files are looked for beside the program, as the chosen name plus ".lng".
TEST(LanguageChoice, DefaultsWithoutLanguagesIniAndValuesFromIt) {
  const QString folder = test::MakeTempFolder("prog");
  SetProgramPathForTesting(folder + "/rastrel");
  LanguageChoice c = ReadLanguageChoice();
  EXPECT_EQ(c.name, "Polski");
  EXPECT_EQ(c.helpFile, "Rastrel.chm");
  test::WriteFileBytes(folder + "/Languages.ini", "[language]\r\nname=English\r\n");
  c = ReadLanguageChoice();
  EXPECT_EQ(c.name, "English");
  EXPECT_EQ(c.helpFile, "Rastrel.chm");
  EXPECT_EQ(LanguageFilePath(c.name), folder + "/English.lng");
  SetProgramPathForTesting({});
}

// Texts without a Polish form come back unchanged. The ampersand is part of the label, as it marks
// the shortcut letter, so "Powtó&rz" answers to R.
TEST(PolishDialogs, StandardButtonsGetPolishLabels) {
  EXPECT_EQ(PolishDialogText("&Yes"), "&Tak");
  EXPECT_EQ(PolishDialogText("N&o to All"), "N&ie wszyst.");
  EXPECT_EQ(PolishDialogText("Something else"), "Something else");
  PolishDialogTexts();
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok |
                         QMessageBox::Help | QMessageBox::Retry | QMessageBox::YesToAll);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Tak");
  EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Nie");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "&Anuluj");
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "&OK");
  EXPECT_EQ(box.button(QMessageBox::Help)->text(), "&Pomoc");
  EXPECT_EQ(box.button(QMessageBox::Retry)->text(), "Powtó&rz");
  EXPECT_EQ(box.button(QMessageBox::YesToAll)->text(), "&Tak wszyst.");
  // Qt's own windows speak Polish too: the folder browser's labels.
  QFileDialog browser(nullptr, "x", QDir::homePath());
  // A native dialog has no Qt labels to search, so the checks below would pass without testing
  // anything.
  browser.setOption(QFileDialog::DontUseNativeDialog);
  // Directory mode is what makes Qt label the name field "Directory:", one of the two texts looked
  // for below.
  browser.setFileMode(QFileDialog::Directory);
  QStringList texts;
  for (QLabel* l : browser.findChildren<QLabel*>()) texts << l->text();
  for (QAbstractButton* b : browser.findChildren<QAbstractButton*>()) texts << b->text();
  EXPECT_FALSE(texts.contains("Look in:")) << texts.join(" | ").toStdString();
  EXPECT_FALSE(texts.contains("Directory:")) << texts.join(" | ").toStdString();
}

// A page's caption is its tab's text.
TEST(TabTranslation, PageCaptionIsTheTabText) {
  // A page has no caption of its own on screen; the QTabWidget holds the tab's text. The key names
  // the form and the page, not the tab widget, so the translator must get from the page to its
  // tab, both when setting the text and when reading it back.
  const QString folder = test::MakeTempFolder("tabs");
  QDialog form;
  form.setObjectName("TabsFrm");
  auto* tabs = new QTabWidget(&form);
  auto* page = new QWidget;
  page->setObjectName("TabSheetGeneral");
  tabs->addTab(page, QString::fromUtf8("Ogólne"));
  form.show();
  test::WriteFileBytes(folder + "/t.lng", "[Translations]\r\nTabsFrm.TabSheetGeneral.Caption=General\r\n");
  TLanguage language;
  language.LanguageFile = folder + "/t.lng";
  language.Translate();
  EXPECT_EQ(tabs->tabText(0), "General");
  EXPECT_EQ(TranslatedPropertyText(page, "Caption"), "General");
}

}  // namespace

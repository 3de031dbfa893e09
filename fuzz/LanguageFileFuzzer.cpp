// Language files (*.lng, INI): messages looked up and "Translations"
// applied to a small window with the kinds of controls the program has.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "fuzz/FuzzSupport.h"
#include "gui/Lang.h"

namespace {
// The application and the form are built on the first input and reused for later ones, so texts
// set by one input are still there for the next. argc and argv are static because QApplication
// keeps using them after its constructor returns.
QWidget* Window() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  static QWidget* window = [] {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("RastrelFrm"));
    auto* button = new QPushButton(w);
    button->setObjectName(QStringLiteral("ButtonGetByPoint"));
    auto* label = new QLabel(w);
    label->setObjectName(QStringLiteral("Label1"));
    auto* combo = new QComboBox(w);
    combo->setObjectName(QStringLiteral("ComboBoxCRS"));
    // With two items, a key such as RastrelFrm.ComboBoxCRS.Items=x;y renames them in place, while
    // x;y;z rebuilds the list.
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    auto* list = new QListWidget(w);
    list->setObjectName(QStringLiteral("ListBox1"));
    auto* memo = new QPlainTextEdit(w);
    memo->setObjectName(QStringLiteral("Memo1"));
    w->show();
    return w;
  }();
  (void)app;
  return window;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Window();
  rastrel::TLanguage lang;
  // Must be set before the lookups: an empty LanguageFile skips the file and gives the default
  // text.
  lang.LanguageFile = rastrel::fuzz::WriteInput(QStringLiteral("English.lng"), data, size);
  (void)lang.TranslateUserMessage2(QStringLiteral("msg4"), QStringLiteral("Nieznany układ#13współrzędnych"));
  (void)lang.TranslateUserMessage2(QStringLiteral("ProjectionsMsg2"), QString());
  lang.Translate();
  return 0;
}

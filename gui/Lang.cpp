/*
 * Puts interface texts from a language file onto the open windows and remembers the replaced ones
 * on the widgets themselves. Translate resolves each key from window to component to property,
 * stores the current text through RememberDesignText, then writes the new one through
 * ApplyTranslatedProperty; RestoreDesignTexts feeds the stored texts back through that same
 * function. Messages take a separate path: the translator installed for Msg() asks the single
 * ProgramLanguage() object, which looks the key up in its LanguageFile. The rest reads and stores
 * the language choice, finds the guide that goes with it, and gives the standard dialog buttons
 * Polish labels through Qt translators.
 */
#include "gui/Lang.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTranslator>
#include <QWidget>

#include "base/FileHelpers.h"
#include "base/Messages.h"
#include "platform/IniFile.h"
#include "platform/SpecialFolders.h"

namespace rastrel {
namespace {

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

// ASCII case only: other letters in names are compared exactly.
bool SameName(const QString& a, const QString& b) {
  // Equal lengths are needed before the loop, which indexes both strings with the same i.
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode())) return false;
  return true;
}

// The tab widget a page sits in (its caption is the tab's text), or null.
QTabWidget* TabsOfPage(QWidget* widget) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
  // grandparent, not its parent. The indexOf test rejects a widget that sits in such a stack
  // without being a page of the tabs.
  if (!widget || !qobject_cast<QStackedWidget*>(widget->parentWidget())) return nullptr;
  auto* tabs = qobject_cast<QTabWidget*>(widget->parentWidget()->parentWidget());
  return tabs && tabs->indexOf(widget) >= 0 ? tabs : nullptr;
}

QObject* FindForm(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (SameName(w->objectName(), name)) return w;
  return nullptr;
}

// The first object of that name below `owner`, nearest first.
QObject* FindComponent(QObject* owner, const QString& name) {
  // Searches breadth first: all direct children are compared before any grandchild, so a shallow
  // match wins over a deeper one of the same name. The owner itself is not compared.
  QList<QObject*> level = owner->children();
  while (!level.isEmpty()) {
    QList<QObject*> next;
    for (QObject* o : level) {
      if (SameName(o->objectName(), name)) return o;
      next += o->children();
    }
    level = next;
  }
  return nullptr;
}

// Items at every separator, trimmed; a trailing empty item is dropped.
QStringList SplitItems(const QString& value, const QString& separator) {
  // With ";" the value "a; b;" splits into "a", " b" and "", and comes out as "a" and "b". Just
  // one empty item is dropped at the end, so "a;;" keeps one, and empty items in the middle stay,
  // which keeps later items at their positions.
  QStringList items = value.split(separator);
  for (QString& s : items) s = s.trimmed();
  if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
  return items;
}

void SetListItems(QListWidget* list, const QStringList& items) {
  // With an unchanged count the existing items are only renamed, so whatever hangs on them, such
  // as check states and the current row, survives. Clearing and refilling would lose it.
  if (list->count() == items.size()) {
    for (int i = 0; i < items.size(); ++i) list->item(i)->setText(items[i]);
    return;
  }
  list->clear();
  list->addItems(items);
}

void SetComboItems(QComboBox* combo, const QStringList& items) {
  // Renaming in place keeps the current index and the items' user data; clear() drops both.
  if (combo->count() == items.size()) {
    for (int i = 0; i < items.size(); ++i) combo->setItemText(i, items[i]);
    return;
  }
  combo->clear();
  combo->addItems(items);
}

// A value with the separator is a list; one without it is a single item.
QStringList AsItems(const QString& value, const QString& separator) {
  // The single item is not trimmed, unlike the items of a split value, and an empty value gives
  // one empty item rather than an empty list.
  return value.contains(separator) ? SplitItems(value, separator) : QStringList{value};
}

// Finds the property through the meta-object, inherited ones included, and lets its type decide
// how the text is converted. The first writable match settles the result; false means no such
// property or a value that could not be converted.
bool SetQtProperty(QObject* o, const QString& name, const QString& value, const QString& separator) {
  const QMetaObject* mo = o->metaObject();
  for (int i = 0; i < mo->propertyCount(); ++i) {
    QMetaProperty p = mo->property(i);
    if (!SameName(QString::fromLatin1(p.name()), name) || !p.isWritable()) continue;
    switch (p.metaType().id()) {
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong: {
        bool ok = false;
        // The whole trimmed text must be a decimal number: " 12 " is written as 12, while "12px"
        // leaves the property untouched and returns false. Parsing is signed 64-bit, also for the
        // unsigned types.
        const qlonglong n = value.trimmed().toLongLong(&ok, 10);
        return ok && p.write(o, n);
      }
      case QMetaType::QString:
        return p.write(o, value);
      case QMetaType::QStringList:
        return p.write(o, AsItems(value, separator));
      default:
        // Other types rely on QMetaProperty::write converting the string, which returns false when
        // it cannot.
        return p.write(o, value);
    }
  }
  return false;
}

}  // namespace

bool ApplyTranslatedProperty(QObject* o, const QString& propertyName, const QString& value,
                             const QString& separator) {
  // The branches below run from special classes to general ones, and TranslatedPropertyText has to
  // follow the same order, or the text remembered for a component would not be the one replaced
  // here. In "return call, true" the comma operator runs the void setter and then returns true.
  const QString prop = propertyName.toLower();
  auto* widget = qobject_cast<QWidget*>(o);
  if (prop == QLatin1String("caption") || prop == QLatin1String("title")) {
    // A menu is tested before isWindow() because a QMenu is itself a popup window; the later test
    // would set its window title instead of the title shown in the menu bar.
    if (auto* menu = qobject_cast<QMenu*>(o)) return menu->setTitle(value), true;
    if (auto* group = qobject_cast<QGroupBox*>(o)) return group->setTitle(value), true;
    if (QTabWidget* tabs = TabsOfPage(widget)) return tabs->setTabText(tabs->indexOf(widget), value), true;
    if (widget && widget->isWindow()) return widget->setWindowTitle(value), true;
    if (auto* action = qobject_cast<QAction*>(o)) return action->setText(value), true;
    if (auto* button = qobject_cast<QAbstractButton*>(o)) return button->setText(value), true;
    if (auto* label = qobject_cast<QLabel*>(o)) return label->setText(value), true;
    // "Caption" is no Qt property name, so for other classes it stands for "text": on a QLineEdit
    // it sets the content. "Title" keeps its own name.
    return SetQtProperty(o, prop == QLatin1String("caption") ? QStringLiteral("text") : propertyName, value,
                         separator);
  }
  if (prop == QLatin1String("hint")) {
    if (auto* action = qobject_cast<QAction*>(o)) return action->setToolTip(value), true;
    if (widget) return widget->setToolTip(value), true;
    return false;
  }
  if (prop == QLatin1String("lines") || prop == QLatin1String("items")) {
    // The split list serves the four classes below; the fallback gets the raw value, since
    // SetQtProperty splits it only for a string list property.
    const QStringList items = AsItems(value, separator);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(o)) return edit->setPlainText(items.join(u'\n')), true;
    if (auto* edit = qobject_cast<QTextEdit*>(o)) return edit->setPlainText(items.join(u'\n')), true;
    if (auto* list = qobject_cast<QListWidget*>(o)) return SetListItems(list, items), true;
    if (auto* combo = qobject_cast<QComboBox*>(o)) return SetComboItems(combo, items), true;
    return SetQtProperty(o, propertyName, value, separator);
  }
  if (prop == QLatin1String("text")) {
    // These two editors have no property called "text", so the general lookup would fail on them.
    // The value is set whole, without splitting at the separator.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(o)) return edit->setPlainText(value), true;
    if (auto* edit = qobject_cast<QTextEdit*>(o)) return edit->setPlainText(value), true;
  }
  return SetQtProperty(o, propertyName, value, separator);
}

QString TranslatedPropertyText(QObject* o, const QString& propertyName) {
  const QString prop = propertyName.toLower();
  auto* widget = qobject_cast<QWidget*>(o);
  if (prop == QLatin1String("caption") || prop == QLatin1String("title")) {
    if (auto* menu = qobject_cast<QMenu*>(o)) return menu->title();
    if (auto* group = qobject_cast<QGroupBox*>(o)) return group->title();
    if (QTabWidget* tabs = TabsOfPage(widget)) return tabs->tabText(tabs->indexOf(widget));
    if (widget && widget->isWindow()) return widget->windowTitle();
    if (auto* action = qobject_cast<QAction*>(o)) return action->text();
    // Buttons and labels are read by property name; a component without "text" gives an invalid
    // QVariant and so an empty string.
    return o->property("text").toString();
  }
  if (prop == QLatin1String("hint")) return o->property("toolTip").toString();
  if (prop == QLatin1String("lines") || prop == QLatin1String("items") || prop == QLatin1String("text")) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(o)) return edit->toPlainText();
    if (auto* edit = qobject_cast<QTextEdit*>(o)) return edit->toPlainText();
    QStringList items;
    if (auto* list = qobject_cast<QListWidget*>(o))
      for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    else if (auto* combo = qobject_cast<QComboBox*>(o))
      for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    else
      return o->property("text").toString();
    // Items are joined with LF here, not with the separator; RememberDesignText converts them
    // before storing.
    return items.join(u'\n');
  }
  const QMetaObject* mo = o->metaObject();
  for (int i = 0; i < mo->propertyCount(); ++i)
    if (SameName(QString::fromLatin1(mo->property(i).name()), propertyName))
      return mo->property(i).read(o).toString();
  return {};
}

namespace {

// The text a window was designed with, kept on the component the first time
// a language file changes it, so that another language can start again
// from the Polish texts.
constexpr char kDesignTextPrefix[] = "rastrelDesignText.";

// Has to run before ApplyTranslatedProperty, while the old text is still on the component. The
// name is lowercased, so "Caption" and "caption" share one entry, "rastrelDesignText.caption".
void RememberDesignText(QObject* o, const QString& propertyName, const QString& separator) {
  const QByteArray name = kDesignTextPrefix + propertyName.toLower().toLatin1();
  // A second translation must not overwrite the design text with the first translation. An empty
  // design text is stored as a valid QVariant too, so it also counts as remembered.
  if (o->property(name.constData()).isValid()) return;
  QString text = TranslatedPropertyText(o, propertyName);
  const QString prop = propertyName.toLower();
  // ApplyTranslatedProperty splits lists at the separator, so "a\nb" is stored as "a;b" when that
  // is ";". RestoreDesignTexts splits with the separator set at that time, so it must not change
  // in between.
  if (prop == QLatin1String("items") || prop == QLatin1String("lines")) text.replace(u'\n', separator);
  o->setProperty(name.constData(), text);
}

}  // namespace

void TLanguage::RestoreDesignTexts() {
  const QByteArray prefix(kDesignTextPrefix);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    QList<QObject*> objects = top->findChildren<QObject*>();
    // findChildren leaves out the window itself, whose own caption may have been translated.
    objects.prepend(top);
    for (QObject* o : std::as_const(objects))
      for (const QByteArray& name : o->dynamicPropertyNames()) {
        if (!name.startsWith(prefix)) continue;
        const QString text = o->property(name.constData()).toString();
        ApplyTranslatedProperty(o, QString::fromLatin1(name.mid(prefix.size())), text, separator_);
        // Setting an invalid QVariant removes the dynamic property, so the next translation
        // records the text afresh. It also makes a second visit harmless, as when a dialog is met
        // both as a child of its parent and as a top-level window. The loop runs over a copy of
        // the names, so removal does not disturb it.
        o->setProperty(name.constData(), QVariant());
      }
  }
}

void TLanguage::SetSeparator(const QString& separator) {
  // An empty separator is contained in any string and would split values into single characters.
  // Other separators are kept untrimmed, spaces included.
  separator_ = separator.trimmed().isEmpty() ? QStringLiteral(",") : separator;
}

void TLanguage::Translate() {
  // Called before the file is read, so the handler can still change LanguageFile, Properties or
  // the separator for this run.
  if (OnBeforeTranslation) OnBeforeTranslation(*this);
  IniFile ini(LanguageFile);
  if (!LanguageFile.isEmpty()) ini.Load();
  const QString section = QStringLiteral("Translations");
  // Without UseProperties the list is replaced on each run, and with no language file it becomes
  // empty, so the loop does nothing.
  if (!UseProperties) Properties = LanguageFile.isEmpty() ? QStringList{} : ini.Keys(section);
  for (const QString& rawKey : std::as_const(Properties)) {
    const QString key = rawKey.trimmed();
    if (key.isEmpty()) continue;
    // Qt breaks lines of widget texts at LF.
    QString value = ini.ReadString(section, key);
    value.replace(QLatin1String("#13"), QStringLiteral("\n"));

    // "RastrelFrm.Panel.Caption" gives the property "Caption", the window "RastrelFrm" and one
    // step down to "Panel". "RastrelFrm.Caption" leaves no steps, so the window itself is the
    // component. A key without a dot names no window and is skipped.
    QStringList parts = key.split(u'.');
    const QString propertyName = parts.takeLast().trimmed();
    if (parts.isEmpty()) continue;
    QObject* component = FindForm(parts.takeFirst().trimmed());
    for (const QString& part : std::as_const(parts)) {
      if (!component) break;
      component = FindComponent(component, part.trimmed());
    }
    // An empty value counts as not translated and leaves the present text alone.
    if (!component || value.isEmpty()) continue;
    // The handler gets value by reference, and what it leaves there is what is applied, even an
    // empty text, since the test for empty comes earlier.
    if (OnTranslate) OnTranslate(*this, component, propertyName, TranslatedPropertyText(component, propertyName), value);
    RememberDesignText(component, propertyName, separator_);
    ApplyTranslatedProperty(component, propertyName, value, separator_);
  }
  if (OnAfterTranslation) OnAfterTranslation(*this);
}

QString TLanguage::TranslateUserMessage2(const QString& key, const QString& defaultText) {
  QString text;
  if (!LanguageFile.isEmpty()) {
    IniFile ini(LanguageFile);
    ini.Load();
    // A missing key and an empty one differ: only a missing key is added to the file, while both
    // fall back to the default text below. The file must already exist, so a wrong path does not
    // create a new one.
    const std::optional<QString> found = ini.Value(QStringLiteral("Messages"), key);
    if (found) {
      text = *found;
    } else if (CreateEmptyMessagesKeys && QFileInfo::exists(LanguageFile)) {
      ini.WriteString(QStringLiteral("Messages"), key, defaultText);
      ini.Save();
    }
  }
  if (text.isEmpty()) text = defaultText;
  // Line breaks are expanded last, for the default text as well; the file receives the default
  // with its markers unexpanded.
  return ExpandLineBreaks(text);
}

TLanguage& ProgramLanguage() {
  static TLanguage language;
  return language;
}

void InstallProgramMessageTranslator() {
  // The lambda holds no state and asks ProgramLanguage() for each message, so a later change of
  // LanguageFile takes effect without installing it again.
  SetMessageTranslator([](const QString& key, const QString& defaultText) {
    return ProgramLanguage().TranslateUserMessage2(key, defaultText);
  });
}

LanguageChoice ReadLanguageChoice() {
  LanguageChoice choice;
  IniFile ini(LanguagesIniPath());
  ini.Load();
  // The struct's initial values serve as the fallbacks, "Polski" and "Rastrel.chm".
  choice.name = ini.ReadString(QStringLiteral("Language"), QStringLiteral("Name"), choice.name);
  choice.helpFile = ini.ReadString(QStringLiteral("Language"), QStringLiteral("HelpFile"), choice.helpFile);
  return choice;
}

QString LanguageFilePath(const QString& languageName) {
  return JoinPath(ProgramFolder(), languageName + QStringLiteral(".lng"));
}

// The comparison is exact, case included: "polski" counts as another language.
bool IsPolish(const QString& languageName) { return languageName == QLatin1String("Polski"); }

QStringList InstalledLanguages() {
  // Polish needs no file, as it is the design language, so it is listed first; a "Polski.lng" is
  // skipped below to avoid a duplicate. completeBaseName cuts only the last suffix, so "a.b.lng"
  // gives "a.b", which LanguageFilePath turns back into the same file name.
  QStringList names{QStringLiteral("Polski")};
  const QFileInfoList files =
      QDir(ProgramFolder()).entryInfoList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable, QDir::Name);
  for (const QFileInfo& f : files)
    if (!IsPolish(f.completeBaseName()) && !f.completeBaseName().isEmpty()) names << f.completeBaseName();
  return names;
}

bool StoreLanguageName(const QString& languageName, QString* error) {
  IniFile ini(LanguagesIniPath());
  // Loading first is what keeps the other keys, since Save writes the file from this object. Save
  // is not reached when WriteString fails.
  ini.Load();
  return ini.WriteString(QStringLiteral("Language"), QStringLiteral("Name"), languageName, error) && ini.Save(error);
}

QString LanguagesIniPath() { return JoinPath(ProgramFolder(), QStringLiteral("Languages.ini")); }

QString HelpGuidePath(const LanguageChoice& choice) {
  // On this system the guide is HTML: a "Rastrel.chm" of older files stands
  // for "Rastrel.html"; in another language "Rastrel-<language>.html" is
  // taken when it ships. Empty when there is no guide.
  const QString named = JoinPath(ProgramFolder(), choice.helpFile);
  // With the help file "Rastrel.chm" and the language "English" the order tried is
  // "Rastrel-English.html", "Rastrel.chm", "Rastrel.html". For Polish the first step is left out.
  const QString base = PathWithoutExt(named);
  const QString translated = base + u'-' + choice.name + QStringLiteral(".html");
  if (!IsPolish(choice.name) && QFileInfo::exists(translated)) return translated;
  if (QFileInfo::exists(named)) return named;
  const QString html = base + QStringLiteral(".html");
  return QFileInfo::exists(html) ? html : QString();
}

namespace {

// Lookups are exact, ampersand included, so a label that occurs both as "Cancel" and "&Cancel"
// needs two entries.
const QHash<QString, QString>& PolishTexts() {
  // Standard captions and button labels, with the spellings Qt's own
  // dialogs use next to the classic ones.
  static const QHash<QString, QString> table = {
      {QStringLiteral("Warning"), QStringLiteral("Ostrzeżenie")},
      {QStringLiteral("Error"), QStringLiteral("Błąd")},
      {QStringLiteral("Information"), QStringLiteral("Informacja")},
      {QStringLiteral("Confirm"), QStringLiteral("Pytanie")},
      {QStringLiteral("&Yes"), QStringLiteral("&Tak")},
      {QStringLiteral("&No"), QStringLiteral("&Nie")},
      {QStringLiteral("OK"), QStringLiteral("&OK")},
      {QStringLiteral("&OK"), QStringLiteral("&OK")},
      {QStringLiteral("Cancel"), QStringLiteral("&Anuluj")},
      {QStringLiteral("&Cancel"), QStringLiteral("&Anuluj")},
      {QStringLiteral("&Help"), QStringLiteral("&Pomoc")},
      {QStringLiteral("No help available"), QStringLiteral("Pomoc niedostępna")},
      {QStringLiteral("Help"), QStringLiteral("Pomoc")},
      {QStringLiteral("&Abort"), QStringLiteral("Pr&zerwij")},
      {QStringLiteral("Abort"), QStringLiteral("Pr&zerwij")},
      {QStringLiteral("&Retry"), QStringLiteral("Powtó&rz")},
      {QStringLiteral("Retry"), QStringLiteral("Powtó&rz")},
      {QStringLiteral("&Ignore"), QStringLiteral("&Ignoruj")},
      {QStringLiteral("Ignore"), QStringLiteral("&Ignoruj")},
      {QStringLiteral("&All"), QStringLiteral("&Wszystko")},
      {QStringLiteral("N&o to All"), QStringLiteral("N&ie wszyst.")},
      {QStringLiteral("Yes to &All"), QStringLiteral("&Tak wszyst.")},
  };
  return table;
}

// Qt fetches the labels of standard buttons through the application's
// translators; this one answers them in Polish.
class PolishDialogTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // No translation file is loaded, so the base class would report this translator as empty, and
  // installTranslator returns false for an empty one without sending the LanguageChange event.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    const QByteArray ctx(context ? context : "");
    // Only the contexts of standard dialogs and buttons are answered. A null string, returned here
    // and for labels not in the table, makes Qt go on to the next translator, so the qtbase texts
    // still get their turn.
    if (ctx != "QPlatformTheme" && ctx != "QGnomeTheme" && ctx != "QMessageBox" &&
        ctx != "QDialogButtonBox")
      return {};
    const QString source = QString::fromUtf8(sourceText);
    // On a button "Help" is the label, not the caption.
    if (source == QLatin1String("Help")) return QStringLiteral("&Pomoc");
    return PolishTexts().value(source);
  }
};

}  // namespace

QString PolishDialogText(const QString& standardText) {
  // Falls back to the text itself, where the translator above returns null for an unknown one.
  return PolishTexts().value(standardText, standardText);
}

namespace {
// Each pointer is non-null only while its translator is installed; g_polishQt stays null when Qt's
// Polish file could not be loaded.
QTranslator* g_polishDialogs = nullptr;
QTranslator* g_polishQt = nullptr;
}  // namespace

void StandardDialogTextsAsPlatform() {
  // Iterates over the addresses of the globals so that they can be reset to null, which lets
  // PolishDialogTexts install again later.
  for (QTranslator** t : {&g_polishDialogs, &g_polishQt}) {
    if (!*t) continue;
    QCoreApplication::removeTranslator(*t);
    delete *t;
    *t = nullptr;
  }
}

void PolishDialogTexts() {
  QTranslator*& installed = g_polishDialogs;
  // A repeated call changes nothing. Without an application object nothing is recorded either, so
  // a later call can still succeed.
  if (installed || !QCoreApplication::instance()) return;
  // Qt's own texts (the folder browser, the standard dialogs) from Qt's
  // Polish translations as the system ships them; ours, installed after,
  // take precedence for the standard buttons.
  auto* qt = new QTranslator(QCoreApplication::instance());
  if (qt->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt);
    g_polishQt = qt;
  } else {
    // A missing qtbase file is no obstacle: the standard buttons still become Polish through the
    // table.
    delete qt;
  }
  installed = new PolishDialogTranslator(QCoreApplication::instance());
  QCoreApplication::installTranslator(installed);
}

}  // namespace rastrel

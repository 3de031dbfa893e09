#pragma once
// Translation of the user interface. The forms are designed in Polish and
// every message has a key and a Polish default; a language file replaces
// both. One translator serves the whole program (ProgramLanguage()).
//
// Language file: an INI file with
//   [Translations]  Form.Component[.Component...].Property=value
//   [Messages]      key=text
// Names are compared without regard to ASCII case; "#13" is a line break.
//
// Forms are the program's windows, found by object name ("RastrelFrm",
// "ServerListFrm"); components are found by object name anywhere below the
// previous one (in Qt, controls sit in layouts and central widgets rather
// than directly under the form). Property names of the language files are
// mapped onto Qt as follows:
//   Caption  window -> windowTitle; button, label, action -> text;
//            group box, menu -> title; a page of a tab widget -> its tab
//   Hint     toolTip
//   Text     text (plainText of a plain-text edit)
//   Lines    the lines of a text edit (value split at the separator)
//   Items    the items of a list or combo box (value split at the separator;
//            check states and the current item are kept when the count is
//            unchanged)
//   Title    windowTitle of a window, title of a group box or menu
//   any other name: the Qt property of that name (ASCII case ignored);
//            whole-number properties take the value in decimal, text
//            properties take it unchanged, list properties take it split
//            at the separator.
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace rastrel {

class TLanguage {
 public:
  // File read by every operation; empty means the Polish texts stay.
  QString LanguageFile;
  // Separator of list values; a blank or empty value means ",".
  void SetSeparator(const QString& separator);
  const QString& Separator() const { return separator_; }
  // The keys to translate; reloaded from "Translations" at every
  // translation unless UseProperties is set.
  QStringList Properties;
  bool UseProperties = false;
  // A missing message key is added to an existing language file with its
  // default text.
  bool CreateEmptyMessagesKeys = false;

  std::function<void(TLanguage& sender)> OnBeforeTranslation;
  std::function<void(TLanguage& sender)> OnAfterTranslation;
  // May change each value before it is set.
  std::function<void(TLanguage& sender, QObject* component, const QString& propertyName,
                     const QString& oldValue, QString& newValue)>
      OnTranslate;

  // Applies "Translations" to the windows open now; keys of windows that
  // are not open are skipped, so translating again is harmless.
  void Translate();
  // The text of a message key: the file's text, or the default when the
  // key is missing or empty; "#13" -> CR, "#10" -> LF.
  QString TranslateUserMessage2(const QString& key, const QString& defaultText);
  // Puts back the texts the open windows had before any language file
  // changed them (the Polish texts they are designed with).
  void RestoreDesignTexts();

 private:
  QString separator_ = QStringLiteral(";");
};

// The program's translator; created on first use with no language file.
TLanguage& ProgramLanguage();
// Makes Msg() fetch every message through ProgramLanguage().
void InstallProgramMessageTranslator();

// "Languages.ini" in the program's folder, section "Language".
struct LanguageChoice {
  QString name = QStringLiteral("Polski");
  QString helpFile = QStringLiteral("Rastrel.chm");
};
LanguageChoice ReadLanguageChoice();
// The program's folder + language name + ".lng".
QString LanguageFilePath(const QString& languageName);
bool IsPolish(const QString& languageName);
// "Languages.ini" in the program's folder.
QString LanguagesIniPath();
// "Polski" and the name of every language file beside the program.
QStringList InstalledLanguages();
// Writes the language name into "Languages.ini", keeping its other keys.
bool StoreLanguageName(const QString& languageName, QString* error = nullptr);
// The user guide for the choice: "<help file base>-<language>.html" when
// that ships for a language other than Polish, else the help file, else its
// ".html" namesake; empty when none exists.
QString HelpGuidePath(const LanguageChoice& choice);

// Sets one translated property on a component as described above. False
// when the component has no such property or the value does not fit.
bool ApplyTranslatedProperty(QObject* component, const QString& propertyName, const QString& value,
                             const QString& separator);
// The current text of a property (as OnTranslate receives it).
QString TranslatedPropertyText(QObject* component, const QString& propertyName);

// The Polish text of a standard dialog caption or button label ("&Yes" ->
// "&Tak"), or the text itself when it has none.
QString PolishDialogText(const QString& standardText);
// Switches the standard dialog buttons (message boxes, button boxes) to
// their Polish labels for the rest of the program's run. Needs the
// application object.
void PolishDialogTexts();
// Undoes PolishDialogTexts: the platform's own texts again.
void StandardDialogTextsAsPlatform();

}  // namespace rastrel

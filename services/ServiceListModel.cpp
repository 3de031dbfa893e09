/*
 * Holds the names of the definition files in one folder and the index of the selected one, and
 * works on both for a service list. Fill reads the folder and resets the two together; the other
 * methods turn the selected name back into a path through PathOf whenever they need the file. Kind
 * and credit line are read from disk on each call, so nothing but names is cached. An index of -1
 * stands for no selection.
 */
#include "services/ServiceListModel.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

#include <QFile>
#include <QFileInfo>

#include "base/FileHelpers.h"
#include "base/Messages.h"
#include "base/PrintableText.h"
#include "base/Settings.h"
#include "base/TextHelpers.h"
#include "platform/IniFile.h"
#include "platform/SpecialFolders.h"
#include "services/ServiceDefinition.h"

namespace rastrel {

// Starts beside the selection and does not wrap, so repeating a search moves on. With 5 items and
// index 2 selected, down tests 3 and 4, up tests 1 and 0. Empty text matches the first item
// tested.
int FindListItem(const QStringList& items, int selected, const QString& text, bool down) {
  const QString needle = AsciiUpper(text);
  const int count = static_cast<int>(items.size());
  if (down) {
    for (int i = selected < 0 ? 0 : selected + 1; i < count; ++i)
      if (AsciiUpper(items[i]).contains(needle)) return i;
  } else {
    // The min keeps a selection past the end inside the list: 9 of 3 items starts at 2.
    for (int i = selected < 0 ? count - 1 : std::min(selected, count) - 1; i >= 0; --i)
      if (AsciiUpper(items[i]).contains(needle)) return i;
  }
  return -1;
}

TServerListModel::TServerListModel(QString servicesFolder) : folder_(std::move(servicesFolder)) {}

QString TServerListModel::SelectedName() const { return selected_ >= 0 ? names_[selected_] : QString(); }

// An index outside the list becomes -1, which lets SelectedName test only the sign.
void TServerListModel::Select(int index) {
  selected_ = index >= 0 && index < static_cast<int>(names_.size()) ? index : -1;
}

QString TServerListModel::PathOf(const QString& name) const { return ServiceDefinitionPath(folder_, name); }

void TServerListModel::Fill(const QString& selectName) {
  names_.clear();
  selected_ = -1;
  if (folder_.isEmpty()) return;
  for (const QString& path : ListFiles(JoinPath(folder_, QStringLiteral("*.ini")), ListMode::FullPaths)) {
    // Folders named "*.ini" are no definitions.
    if (!QFileInfo(path).isFile()) continue;
    // Strips only the last suffix, so "a.b.ini" is listed as "a.b" and PathOf can append ".ini"
    // again.
    names_ << QFileInfo(path).completeBaseName();
  }
  // By name as a Polish reader orders them: letter case aside, "Ł" after "L".
  QCollator collator(QLocale(QLocale::Polish, QLocale::Poland));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Digits compare as numbers: "Mapa 2" comes before "Mapa 10".
  collator.setNumericMode(true);
  std::sort(names_.begin(), names_.end(), [&collator](const QString& a, const QString& b) {
    const int c = collator.compare(a, b);
    // Names the collator holds equal, such as those differing only in case, still get a fixed
    // order.
    return c != 0 ? c < 0 : a < b;
  });
  // The match is exact; a name not listed gives -1, no selection.
  if (!selectName.isEmpty()) selected_ = static_cast<int>(names_.indexOf(selectName));
}

QString TServerListModel::Choose() {
  const QString name = SelectedName();
  if (name.isEmpty()) return {};
  WriteSetting(QStringLiteral("Setup"), QStringLiteral("ActiveSvrCfgFile"), name);
  return name;
}

bool TServerListModel::RemoveSelected() {
  const QString name = SelectedName();
  if (name.isEmpty()) return false;
  MessageRequest ask;
  ask.kind = MessageKind::Warning;
  ask.caption = QStringLiteral("?");
  ask.buttons = MessageButtons::YesNo;
  ask.text = Msg(QStringLiteral("msg15"), QStringLiteral("Czy na pewno chcesz usunąć \"%s\" ?")).replace(QLatin1String("%s"), name);
  if (ShowMessage(ask) != MessageAnswer::Yes) return false;
  const bool removed = QFile::remove(PathOf(name));
  // Runs after a failed removal too, so the list shows what the folder holds; the selection is
  // cleared either way.
  Fill({});
  return removed;
}

// Null means nothing is selected or its file is gone; an unrecognised kind gives a message and the
// unknown record instead. Both records are static, so the pointer stays valid.
const TServiceKind* TServerListModel::KindOfSelected() {
  const QString name = SelectedName();
  if (name.isEmpty() || !QFileInfo(PathOf(name)).isFile()) return nullptr;
  IniFile ini(PathOf(name));
  ini.Load();
  const QString kind = AsciiUpper(ini.ReadString(QStringLiteral("setup"), QStringLiteral("Service_name"), QString()));
  for (const TServiceKind& known : ServiceKinds())
    if (AsciiUpper(known.Name) == kind) return &known;
  MessageRequest m;
  m.kind = MessageKind::Warning;
  m.caption = QStringLiteral("Info");
  m.text = Msg(QStringLiteral("msg14"), QStringLiteral("Nieobsługiwany typ serwisu map: %s. Zaktualizuj program."))
               .replace(QLatin1String("%s"), kind);
  ShowMessage(m);
  return &UnknownServiceKind();
}

QString TServerListModel::KindOf(const QString& name) const {
  IniFile ini(PathOf(name));
  if (!ini.Load()) return {};
  // Without the key the kind is TMS, the default ReadServiceDefinition also uses.
  return AsciiUpper(ini.ReadString(QStringLiteral("setup"), QStringLiteral("Service_name"), QStringLiteral("TMS")));
}

QString TServerListModel::AttributionOf(const QString& name) const {
  IniFile ini(PathOf(name));
  if (!ini.Load()) return {};
  // A definition may come from a support server: its text is shown, never obeyed.
  QString text = PrintableServerText(ini.ReadString(QStringLiteral("setup"), QStringLiteral("Attribution")));
  text.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
  return text.simplified();
}

// A new file needs its sorted place, so the folder is read again.
void TServerListModel::AfterPropsDialog(const TServicePropsResult& result, bool editing) {
  if (result.NewFile) {
    Fill(result.name);
    return;
  }
  // An added service that made no new file changed nothing listed; an
  // edited one keeps or takes its name in place.
  if (editing && selected_ >= 0 && !result.name.isEmpty()) names_[selected_] = result.name;
}

// When nothing matches, the selection stays where it was.
bool TServerListModel::Find(const QString& text, bool down) {
  const int found = FindListItem(names_, selected_, text, down);
  if (found < 0) return false;
  selected_ = found;
  return true;
}

}  // namespace rastrel

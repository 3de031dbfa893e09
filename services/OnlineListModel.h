#pragma once
// The list of ready-made definitions on the support server and what the
// online definitions dialog does with it, without the window: the two
// category lists, the filtered check list with present services grayed,
// and the names to fetch.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace rastrel {

struct TOnlineDefinition {
  QString name;    // field 1: the definition's file name without extension
  QString second;  // field 2: read and not used
  QString place;   // field 3
  QString kind;    // field 4
};

struct TOnlineList {
  QStringList places;  // line 1, comma-separated
  QStringList kinds;   // line 2
  std::vector<TOnlineDefinition> definitions;  // further lines, in file order
  int skippedLines = 0;  // lines whose name cannot be a file name
  int cutLines = 0;      // definitions beyond kMaxOnlineDefinitions, not read
};

// Reads the full list (ANSI code page, CR LF or LF). Blank lines hold no
// definition; lines whose first field is no valid service name are skipped
// and counted; definitions past the first kMaxOnlineDefinitions
// (OnlineDefinitions.h) are counted and not read.
TOnlineList ParseOnlineList(const QByteArray& bytes);

enum class CheckState { Unchecked, Checked, Grayed };

struct TOnlineEntry {
  int definition = 0;  // index into the list's definitions
  QString name;
  CheckState state = CheckState::Unchecked;
};

class TInetServerListModel {
 public:
  TInetServerListModel() = default;
  TInetServerListModel(TOnlineList list, QStringList presentNames);

  const TOnlineList& List() const { return list_; }
  // Drop-down items: "(" + "msg19"/"msg20" + ")" and the categories.
  QStringList PlaceItems() const;
  QStringList KindItems() const;
  int PlaceIndex() const { return place_; }
  int KindIndex() const { return kind_; }
  void SetPlaceIndex(int index);
  void SetKindIndex(int index);

  // The check list as filtered now.
  const std::vector<TOnlineEntry>& Entries() const { return entries_; }
  // A click on a box: unchecked or grayed becomes checked, checked unchecked.
  void Toggle(int entry);
  void SetState(int entry, CheckState state);
  int Selected() const { return selected_; }
  void Select(int entry);
  bool Find(const QString& text, bool down);

  // Names of the entries in the checked state (grayed ones are not fetched).
  QStringList CheckedNames() const;

 private:
  void FillEntries();

  TOnlineList list_;
  QStringList present_;
  int place_ = 0;
  int kind_ = 0;
  std::vector<TOnlineEntry> entries_;
  int selected_ = -1;
};

}  // namespace rastrel

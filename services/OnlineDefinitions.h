#pragma once
// Ready-made service definitions on the support server:
//   /support/rastrel/WmsList1.lst                 full list with categories
//   /support/rastrel/WmsList1Init.<language>.lst  initial list of a language
//   /support/rastrel/WmsList1/<name>.in_          one definition
// The server is a setting, "Setup"/"SupportServer": a host name (plain
// HTTP, as the server has always been reached) or a full base address with
// its scheme. With none set every download fails.
#include <QString>
#include <QStringList>

namespace rastrel {

// The address of a path on the support server, or an empty text when no
// server is configured.
QString SupportServerUrl(const QString& path);
// Tells the user plainly that no support server is set (and where it is
// set), rather than letting a download report a network failure.
void ShowNoSupportServer();

// The most definitions one list offers and one download fetches; a longer
// list is cut there (the first ones stay).
inline constexpr int kMaxOnlineDefinitions = 1000;

// What a download of definitions did, name by name, in the order asked.
struct TDefinitionsFetched {
  QStringList Written;  // files written: new ones, and copies of ours replaced
  QStringList Beside;   // files written beside a definition the user made or changed
  QStringList Failed;   // "name: reason" of the definitions not written
};

// Fetches the named definitions (at most kMaxOnlineDefinitions, on one
// download engine, several at a time) into the services folder. A reply is
// written only when it is a definition: an INI text within the size limit
// of lists with a [Setup] section and a "Service_name" the program knows.
// It goes to "<name>.ini", replacing a present file of that name (in any
// letter case) only when that file is a definition this program fetched or
// shipped, unchanged; a definition the user made or changed stays, and the
// fetched one is written beside it as "<name> (2).ini" (or the next free
// number). Names that are not plain file names fail, as do failed downloads.
TDefinitionsFetched DownloadServiceDefinitions(const QString& servicesFolder, const QStringList& names);

// The message for the user about what did not go as asked (failures, files
// written beside the user's own), empty when everything was written; `error`
// tells that something failed.
QString FetchedDefinitionsMessage(const TDefinitionsFetched& fetched, bool* error = nullptr);

// Whether the file is a definition fit to be written (as above); false
// with the reason users read.
bool CheckFetchedDefinition(const QString& file, QString* why);

// The first field of every line of a definition list file (ANSI, split as
// list lines are).
QStringList ReadInitialListNames(const QString& listFile);

// The first run's download: the initial list of the language; on success
// the services folder is created and the listed definitions fetched. On
// failure nothing is created, so the next start tries again.
bool DownloadInitialDefinitions(const QString& servicesFolder, const QString& languageName);

// The definitions shipped with the program ("samples/services" beside it).
QString ShippedDefinitionsFolder();
// Copies the shipped definitions into the services folder when it has no
// definition yet (creating it); a folder holding definitions is left alone.
// True when the folder holds the shipped definitions afterwards.
bool InstallShippedDefinitions(const QString& servicesFolder);
// The first run: the support server's initial list when a server is
// configured, else the shipped definitions.
bool InstallInitialDefinitions(const QString& servicesFolder, const QString& languageName);

}  // namespace rastrel

namespace rastrel {
struct TOnlineList;
// Downloads the full list of definitions and reads it; the cached copy is
// removed afterwards. On failure shows "msg10" and returns false.
bool FetchOnlineList(TOnlineList* list);
}  // namespace rastrel

#include "base/Settings.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ctime>
#include <memory>

#include "platform/IniFile.h"
#include "platform/SpecialFolders.h"

namespace rastrel {
namespace {

std::unique_ptr<IniFile> g_open;  // the settings file while a session holds it
QString g_programBaseName;        // whose settings file; empty: the running program's

// What tells one state of a file from another without reading it.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileStamp Of(const QString& path) {
    FileStamp s;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    s.changed = st.st_ctim;
    return s;
  }
  bool operator==(const FileStamp& o) const {
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           same(modified, o.modified) && same(changed, o.changed);
  }
};

// Outside a session the last reading is kept and answers again while the
// file's stamp is unchanged, so a read costs a stat instead of reading and
// decoding the whole file. A file changed within the last seconds before
// the reading is read again every time: the file system's clock is coarse,
// and a second change within one tick could keep the stamp.
struct CachedReading {
  QString path;
  FileStamp stamp;
  bool settled = false;
  std::unique_ptr<IniFile> ini;
};
CachedReading g_cache;

bool SettledAt(const FileStamp& stamp, const timespec& readAt) {
  constexpr time_t kMarginSeconds = 2;
  return !stamp.exists || (stamp.modified.tv_sec + kMarginSeconds < readAt.tv_sec &&
                           stamp.changed.tv_sec + kMarginSeconds < readAt.tv_sec);
}

IniFile* CachedSettings(const QString& path) {
  const FileStamp now = FileStamp::Of(path);
  if (g_cache.ini && g_cache.settled && g_cache.path == path && g_cache.stamp == now) return g_cache.ini.get();
  timespec readAt{};
  clock_gettime(CLOCK_REALTIME, &readAt);
  g_cache.path = path;
  g_cache.stamp = now;
  g_cache.ini = std::make_unique<IniFile>(path);
  g_cache.ini->Load();
  // A file replaced while it was read is read again next time.
  g_cache.settled = SettledAt(now, readAt) && FileStamp::Of(path) == now;
  return g_cache.ini.get();
}

// The file for one access: the held one, or the current reading.
struct Access {
  Access() : ini(g_open ? g_open.get() : CachedSettings(ProgramIniPath())) {}
  IniFile* ini = nullptr;
};

// A change that is refused (a value with a line break) is not saved.
template <typename Change>
bool Modify(Change change, QString* error = nullptr) {
  Access a;
  IniFile before = *a.ini;
  const bool done = change(*a.ini) && a.ini->Save(error);
  if (!done) *a.ini = before;  // unchanged in memory when the file cannot be written
  // After a write of ours the next access outside a session reads anew.
  g_cache.settled = false;
  return done;
}

}  // namespace

void UseSettingsOfProgram(const QString& programBaseName) { g_programBaseName = programBaseName; }

QString ProgramIniPath() {
  const QString base =
      (g_programBaseName.isEmpty() ? ProgramFileBaseName() : g_programBaseName) + QStringLiteral(".ini");
  const QString beside = JoinPath(ProgramFolder(), base);
  if (QFileInfo::exists(beside)) return beside;
  const QString local = SpecialFolderPath(SpecialFolder::LocalAppData);
  if (!local.isEmpty()) {
    const QString vorn = JoinPath(local, QStringLiteral("Vorn"));
    if (QDir().mkpath(vorn)) return JoinPath(vorn, base);
  }
  return beside;
}

QString ReadSetting(const QString& section, const QString& key, const QString& def) {
  return Access().ini->ReadString(section, key, def);
}

int ReadSettingInt(const QString& section, const QString& key, int def) {
  return Access().ini->ReadInteger(section, key, def);
}

bool ReadSettingBool(const QString& section, const QString& key, bool def) {
  return Access().ini->ReadBool(section, key, def);
}

bool WriteSetting(const QString& section, const QString& key, const QString& value, QString* error) {
  return Modify([&](IniFile& ini) { return ini.WriteString(section, key, value, error); }, error);
}

bool WriteSettingInt(const QString& section, const QString& key, int value) {
  return Modify([&](IniFile& ini) { return ini.WriteInteger(section, key, value); });
}

bool WriteSettingBool(const QString& section, const QString& key, bool value) {
  return Modify([&](IniFile& ini) { return ini.WriteBool(section, key, value); });
}

bool DeleteSettingKey(const QString& section, const QString& key) {
  return Modify([&](IniFile& ini) {
    ini.DeleteKey(section, key);
    return true;
  });
}

bool EraseSettingSection(const QString& section) {
  return Modify([&](IniFile& ini) {
    ini.EraseSection(section);
    return true;
  });
}

QStringList SettingKeys(const QString& section) { return Access().ini->Keys(section); }

SettingsSession::SettingsSession() {
  if (!g_open) {
    g_open = std::make_unique<IniFile>(ProgramIniPath());
    g_open->Load();
    opened_ = true;
  }
}

SettingsSession::~SettingsSession() {
  if (opened_) g_open.reset();
}

}  // namespace rastrel

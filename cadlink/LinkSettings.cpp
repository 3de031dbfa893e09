/*
 * Loads the link's settings from the registry into Zt() and writes them back. Reading lays down
 * defaults, overlays the two stores and then gives the current family the last word. Both
 * directions use the platform and sub-version held in Zt(), so these must be set before the call.
 * The platform group and the global group have separate GroupReader objects, so a bad number in
 * one does not stop the other.
 */
#include "cadlink/LinkSettings.h"

#include "cadlink/LinkState.h"
#include "cadlink/family/CadFamily.h"
#include "platform/Registry.h"

namespace rastrel {

namespace {

const QString kVorn = QStringLiteral("SOFTWARE\\Vorn\\");

// One root's values; false when a value is present but unreadable, which
// ends the group.
class GroupReader {
 public:
  GroupReader(RegistryRoot root, QString key) : root_(root), key_(std::move(key)) {}
  // A missing value leaves *v as it was, which lets one store overlay another. A value whose text
  // is not exactly "1" gives false.
  bool Bool(const char* name, bool* v) {
    if (!ok_) return false;
    if (const auto r = RegistryRead(root_, key_, QLatin1String(name))) *v = r->text == QLatin1String("1");
    return true;
  }
  bool Text(const char* name, QString* v) {
    if (!ok_) return false;
    if (const auto r = RegistryRead(root_, key_, QLatin1String(name))) *v = r->text;
    return true;
  }
  // Absent: untouched, or `absent` when given.
  bool Int(const QString& name, int* v, const int* absent = nullptr) {
    if (!ok_) return false;
    const auto r = RegistryRead(root_, key_, name);
    if (!r) {
      if (absent) *v = *absent;
      return true;
    }
    bool good = false;
    // Text reports through toInt whether it was a number; a DWORD needs no parsing, so the next
    // line marks it good.
    const int n = r->kind == RegistryValue::Kind::DWord ? int(r->number) : r->text.toInt(&good);
    if (r->kind == RegistryValue::Kind::DWord) good = true;
    // After this the reader's other calls return at once, while values read before the bad one
    // stay in the settings.
    if (!good) return ok_ = false;
    *v = n;
    return true;
  }
  bool ok() const { return ok_; }

 private:
  RegistryRoot root_;
  QString key_;
  bool ok_ = true;
};

bool ReadPlatformGroup(RegistryRoot root, const QString& key, ZtSettings* s) {
  // The results of the single reads can be ignored because the reader remembers a failure. Order
  // counts: a bad ztGetComObjMode keeps useaxauto but skips the values after it.
  GroupReader g(root, key);
  g.Bool("useaxauto", &s->useAxAuto);
  g.Int(QStringLiteral("ztGetComObjMode"), &s->getComObjMode);
  g.Bool("ztUseVbaMacro", &s->useVbaMacro);
  g.Bool("ztPreferVbaMacro", &s->preferVbaMacro);
  g.Bool("ztlock", &s->lock);
  g.Bool("icadUseDXF", &s->icadUseDxf);
  g.Bool("icadTestRasterObjBug", &s->icadTestRasterObjBug);
  g.Bool("icadOnlyTFW", &s->icadOnlyTfw);
  g.Text("ztIcadClassString", &s->icadClassString);
  g.Bool("ztDcadEx17DisableMacros", &s->dcadEx17DisableMacros);
  g.Bool("ztFreecadMillimetres", &s->freecadMillimetres);
  return g.ok();
}

bool ReadGlobalGroup(RegistryRoot root, const QString& key, ZtSettings* s) {
  GroupReader g(root, key);
  g.Bool("ztUseAutoSettings", &s->useAutoSettings);
  g.Bool("ztAutoDetectPlatform", &s->autoDetectPlatform);
  // The list needs its full length before the loop takes the address of a place; place 0 is stored
  // as "ztPlatform1".
  s->order.resize(PlatformOrderLength());
  for (int i = 0; i < PlatformOrderLength(); ++i) {
    const int def = DefaultPlatformOrder().at(i);
    g.Int(QStringLiteral("ztPlatform%1").arg(i + 1), &s->order[i], &def);
  }
  return g.ok();
}

QString One(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

void ztReadSettings(const QString& keyName) {
  ZtState& z = Zt();
  ZtSettings& s = z.settings;
  const ZtSettings defaults;
  // The family goes first, so the assignments below override what it sets in those fields.
  // useAxAuto is not among them and starts from what this call leaves in it.
  CurrentFamily().DefaultSettings(&s);
  s.getComObjMode = defaults.getComObjMode;
  s.useVbaMacro = defaults.useVbaMacro;
  s.preferVbaMacro = defaults.preferVbaMacro;
  s.lock = defaults.lock;
  s.icadUseDxf = defaults.icadUseDxf;
  s.icadTestRasterObjBug = defaults.icadTestRasterObjBug;
  s.icadOnlyTfw = defaults.icadOnlyTfw;
  s.icadClassString = defaults.icadClassString;
  s.useAutoSettings = defaults.useAutoSettings;

  const QString key = kVorn + keyName;
  const QString platformKey = ztPlatformKey(z.platform, z.subVersion);
  // Code 0 has an empty key, so no platform group is read for it.
  bool platformGroup = !platformKey.isEmpty();
  bool globalGroup = true;
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    const bool machine = root == RegistryRoot::LocalMachine;
    // Only a failure in the machine store switches the group off; the user store comes last, so
    // its failure has nothing left to skip.
    if (platformGroup && !ReadPlatformGroup(root, key + QLatin1Char('\\') + platformKey, &s) && machine)
      platformGroup = false;
    if (globalGroup && !ReadGlobalGroup(root, key, &s) && machine) globalGroup = false;
  }
  // Must stay after both stores, so that what the family sets here wins over the stored values.
  CurrentFamily().ForcedSettings(&s);
}

void ztWriteSettings(const QString& keyName) {
  const ZtState& z = Zt();
  const ZtSettings& s = z.settings;
  const QString key = kVorn + keyName;
  const QString p = ztPlatformKey(z.platform, z.subVersion);
  // Compares the registry key, not the code: MicroStation V8 with sub-version 201 is "USTNXM" and
  // gets the VBA values below but not useaxauto.
  auto in = [&p](std::initializer_list<const char*> keys) {
    for (const char* k : keys)
      if (p == QLatin1String(k)) return true;
    return false;
  };
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    bool ok = true;
    auto put = [&](const QString& k, const char* name, const QString& value) {
      // The first failed write turns the remaining puts for this store into no-ops; ok starts
      // afresh for the next store.
      if (ok) ok = RegistryWriteString(root, k, QLatin1String(name), value);
    };
    if (!p.isEmpty()) {
      const QString pk = key + QLatin1Char('\\') + p;
      put(pk, "ztlock", One(s.lock));
      if (in({"USTN", "USTN7", "ACAD"})) put(pk, "useaxauto", One(s.useAxAuto));
      if (in({"USTN", "ACAD", "USTNXM"})) {
        put(pk, "ztUseVbaMacro", One(s.useVbaMacro));
        put(pk, "ztPreferVbaMacro", One(s.preferVbaMacro));
      }
      if (in({"USTN", "USTN7", "USTNXM"})) put(pk, "ztGetComObjMode", QString::number(s.getComObjMode));
      if (in({"ICAD"})) {
        put(pk, "icadUseDXF", One(s.icadUseDxf));
        put(pk, "icadTestRasterObjBug", One(s.icadTestRasterObjBug));
        put(pk, "icadOnlyTFW", One(s.icadOnlyTfw));
        put(pk, "ztIcadClassString", s.icadClassString);
      }
      if (in({"DCAD"})) put(pk, "ztDcadEx17DisableMacros", One(s.dcadEx17DisableMacros));
      if (in({"FREECAD"})) put(pk, "ztFreecadMillimetres", One(s.freecadMillimetres));
    }
    put(key, "ztUseAutoSettings", One(s.useAutoSettings));
    put(key, "ztAutoDetectPlatform", One(s.autoDetectPlatform));
    // Stops at the shorter length, since the order in the state may have fewer places than the
    // default one.
    for (int i = 0; i < PlatformOrderLength() && i < s.order.size() && ok; ++i)
      ok = RegistryWriteString(root, key, QStringLiteral("ztPlatform%1").arg(i + 1), QString::number(s.order[i]));
  }
}

}  // namespace rastrel

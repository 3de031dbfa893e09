#pragma once
// One CAD program family presented by rastrel-cadhost. Each identity lives
// in its own Identity<Family>.cpp and is listed in Identities.cpp; it fills
// the defaults of its knobs, builds its bus objects on the shared core and
// takes the text that reaches the host's window.
#include <QString>
#include <QStringList>
#include <memory>

#include "tools/cadhost/HostOptions.h"

namespace rastrel::cadhost {

class HostCore;

class Identity {
 public:
  virtual ~Identity() = default;
  // Fills in what the command line left empty.
  virtual void ApplyDefaults(HostOptions& options) = 0;
  // Builds the identity's objects; the core then claims the names.
  virtual bool Build(HostCore& core, QString* error) = 0;
  // Keystrokes posted to the window (ztSendKeys encoding already decoded
  // into characters) and WM_COPYDATA texts.
  virtual void Keys(const QString& text) { Q_UNUSED(text); }
  virtual void CopyData(quint32 data, const QString& text) { Q_UNUSED(data); Q_UNUSED(text); }
  // Esc pressed in the window.
  virtual void Escape() {}
};

// A knob the command line left empty takes the identity's default.
inline void Fill(QString& value, const QString& fallback) {
  if (value.isEmpty()) value = fallback;
}

using IdentityFactory = std::unique_ptr<Identity> (*)();

struct IdentityEntry {
  const char* platform;
  IdentityFactory make;
};

// All identities; nullptr for an unknown platform name.
std::unique_ptr<Identity> MakeIdentity(const QString& platform);
QStringList IdentityNames();

}  // namespace rastrel::cadhost

#pragma once
// The link's settings in the registry store: per-platform values under
// "SOFTWARE\Vorn\<keyName>\<platform key>", the global values and the
// preferred order under "SOFTWARE\Vorn\<keyName>". Each read goes over the
// machine store first and the user store second, so the user's values win.
#include <QString>
#include <QStringList>

#include "cadlink/Platforms.h"
#include "platform/hostbus/HostValue.h"

namespace rastrel {

inline const QString kZtKeyName = QStringLiteral("Zentrio");

// Resets the per-platform settings (and auto settings) to their defaults for
// the current code, then reads the stores. Odd values never raise: text
// where a number belongs ends that group of values for that store (and,
// found in the machine store, skips the group in the user store).
void ztReadSettings(const QString& keyName = kZtKeyName);
// Writes the current platform's values and the global values to both
// stores; a store that cannot be written is skipped.
void ztWriteSettings(const QString& keyName = kZtKeyName);

// The command-line options "/cad:N", "/cadddde", "/cadnoprefervba",
// "/cadnousevba", "/ztsvr:I". Junk is ignored.
void ztParseCommandLine(const QStringList& arguments);

// Creates an automation object with the guard against programs that crash
// while their object is created (the "coLog" values); a null reference when
// the creation failed or was refused.
hostbus::ObjectRef ztCreateAppObject(const QString& progId);

// The registry key of the creation guard.
inline const QString kCoLogKey = QStringLiteral("SOFTWARE\\Vorn\\Zentrio\\coLog");

}  // namespace rastrel

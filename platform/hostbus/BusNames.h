#pragma once
// Names on the session bus that stand for the Windows registries of running
// things: the running object table (ProgIDs), DDE services and top-level
// windows. Everything lives under the reverse domain "org.rastrel.hostbus".
//
// ProgIDs and DDE service names are case-insensitive on Windows and may hold
// characters a bus name cannot ('+', ' ', an element starting with a digit),
// so each dot-separated element is escaped: lower-cased, every byte outside
// [a-z0-9] (and a leading digit) written as "_" + two hex digits of its UTF-8
// byte, an empty element as "_". The rule is reversible.
//   "ZwCAD+.Application"     -> org.rastrel.hostbus.rot.zwcad_2b.application
//   "AutoCAD.Application.25" -> org.rastrel.hostbus.rot.autocad.application._325
//   "AutoCAD LT.DDE"         -> org.rastrel.hostbus.dde.autocad_20lt.dde
#include <QString>
#include <QStringList>

namespace rastrel::hostbus {

inline constexpr char kDomain[] = "org.rastrel.hostbus";
inline constexpr char kDispatchInterface[] = "org.rastrel.hostbus.Dispatch1";
inline constexpr char kRotPrefix[] = "org.rastrel.hostbus.rot.";
inline constexpr char kDdePrefix[] = "org.rastrel.hostbus.dde.";
inline constexpr char kWindowPrefix[] = "org.rastrel.hostbus.win.";
inline constexpr char kErrorPrefix[] = "org.rastrel.hostbus.Error.";

// Well-known object paths inside a host.
inline constexpr char kApplicationPath[] = "/app";
inline constexpr char kWindowPath[] = "/window";

QString EscapeNameElement(const QString& element);
QString UnescapeNameElement(const QString& element);
QString EscapeDottedName(const QString& dotted);
QString UnescapeDottedName(const QString& escaped);

QString ProgIdBusName(const QString& progId);
QString DdeServiceBusName(const QString& service);
// Object path of a DDE topic inside its service: "/dde/<escaped topic>".
QString DdeTopicPath(const QString& topic);
// "org.rastrel.hostbus.win.<escaped class>.p<pid>"
QString WindowBusName(const QString& windowClass, qint64 pid);

// The ProgID of a running-object-table name, or an empty text for other names.
QString ProgIdOfBusName(const QString& busName);

}  // namespace rastrel::hostbus

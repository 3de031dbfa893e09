#pragma once
// The "--garble-exchange" knob: exchange files the host writes (LISP print,
// BASIC Print/Write, the VBA stand-ins) come out broken, so tests can show
// what the link makes of a half-written line or of garbage.
//   half:    only the first half of the bytes of each write
//   garbage: every digit becomes '#'
#include <QByteArray>
#include <QString>

namespace rastrel::cadhost {

void SetExchangeGarble(const QString& mode);
QByteArray GarbleExchange(const QByteArray& bytes);

}  // namespace rastrel::cadhost

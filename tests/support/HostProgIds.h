#pragma once
// The ProgIDs the reference host's identities register, as the link looks
// for them.
#include <QString>

namespace rastrel::test {

inline const QString kAcadId = QStringLiteral("AutoCAD.Application");
inline const QString kIcadId = QStringLiteral("ICAD.Application");
inline const QString kUstn8Id = QStringLiteral("MicroStationDGN.Application");
inline const QString kUstn7Id = QStringLiteral("MicroStation.Application");
inline const QString kTcadId = QStringLiteral("TurboCAD.Application");
inline const QString kDcadId = QStringLiteral("DesignCAD.Application");
inline const QString kCorelId = QStringLiteral("CorelDRAW.Application.15");

}  // namespace rastrel::test

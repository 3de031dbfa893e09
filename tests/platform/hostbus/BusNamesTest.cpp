/*
 * Turns program identifiers, DDE names and window names into D-Bus names and compares them with
 * fixed strings. A table drives the main test: each row is encoded, checked against the characters
 * allowed in its elements, and decoded again. Encoding lowers the case, so decoding gives back the
 * lower-case form and not the original spelling.
 */
#include <gtest/gtest.h>

#include "platform/hostbus/BusNames.h"

namespace rastrel::hostbus {
namespace {

struct NameCase {
  const char* text;
  const char* busName;
};

class ProgIdNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProgIdNames, EscapeToValidBusNameAndBack) {
  const QString progId = QString::fromUtf8(GetParam().text);
  const QString name = ProgIdBusName(progId);
  EXPECT_EQ(name, QString::fromUtf8(GetParam().busName));
  // Only [a-z0-9_] in elements, none starting with a digit: a valid bus name.
  for (const QString& element : name.split(QLatin1Char('.'))) {
    ASSERT_FALSE(element.isEmpty());
    EXPECT_FALSE(element[0].isDigit()) << name.toStdString();
    for (QChar c : element) EXPECT_TRUE((c >= u'a' && c <= u'z') || c.isDigit() || c == u'_') << name.toStdString();
  }
  EXPECT_EQ(ProgIdOfBusName(name), progId.toLower());
}

// A character other than a letter a-z or a digit becomes an underscore and two hex digits for each
// UTF-8 byte: "+" is _2b, "_" itself _5f, and "ż" _c5_bc. A leading digit is escaped too, so "25"
// becomes _32 followed by 5. An empty element becomes a lone underscore.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgIdNames,
    ::testing::Values(
        NameCase{"AutoCad.Application", "org.rastrel.hostbus.rot.autocad.application"},
        NameCase{"AutoCAD.Application.25", "org.rastrel.hostbus.rot.autocad.application._325"},
        NameCase{"ZwCAD+.Application", "org.rastrel.hostbus.rot.zwcad_2b.application"},
        NameCase{"BricscadApp.AcadApplication.2.6", "org.rastrel.hostbus.rot.bricscadapp.acadapplication._32._36"},
        NameCase{"PCAD_AC_X.AcadApplication", "org.rastrel.hostbus.rot.pcad_5fac_5fx.acadapplication"},
        NameCase{"ZWCAD.Application.2017", "org.rastrel.hostbus.rot.zwcad.application._32017"},
        NameCase{"ZentrioSvrConnector.ZtConApplication", "org.rastrel.hostbus.rot.zentriosvrconnector.ztconapplication"},
        NameCase{"Odd..Name", "org.rastrel.hostbus.rot.odd._.name"},
        NameCase{"Zażółć.App", "org.rastrel.hostbus.rot.za_c5_bc_c3_b3_c5_82_c4_87.app"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return "Case" + std::to_string(info.index); });

TEST(BusNames, ProgIdsDifferingOnlyInCaseShareOneName) {
  EXPECT_EQ(ProgIdBusName(QStringLiteral("AutoCad.Application")),
            ProgIdBusName(QStringLiteral("AUTOCAD.APPLICATION")));
}

TEST(BusNames, DdeServicesTopicsAndWindows) {
  EXPECT_EQ(DdeServiceBusName(QStringLiteral("AutoCAD LT.DDE")), QStringLiteral("org.rastrel.hostbus.dde.autocad_20lt.dde"));
  EXPECT_EQ(DdeServiceBusName(QStringLiteral("AutoCAD.R14.DDE")), QStringLiteral("org.rastrel.hostbus.dde.autocad.r14.dde"));
  EXPECT_EQ(DdeTopicPath(QStringLiteral("SYSTEM")), QStringLiteral("/dde/system"));
  // The p in front of the number keeps the element from starting with a digit.
  EXPECT_EQ(WindowBusName(QStringLiteral("MstnTop"), 1234), QStringLiteral("org.rastrel.hostbus.win.mstntop.p1234"));
  EXPECT_EQ(WindowBusName(QStringLiteral("IntelliCADApplicationWindow"), 7),
            QStringLiteral("org.rastrel.hostbus.win.intellicadapplicationwindow.p7"));
  // A name from another branch than rot is no program identifier and gives an empty string.
  EXPECT_TRUE(ProgIdOfBusName(QStringLiteral("org.rastrel.hostbus.dde.autocad.dde")).isEmpty());
}

TEST(BusNames, UnescapeLeavesMalformedEscapesAlone) {
  // "zz" is not hex and a single "2" is one digit short, so both stay as text; a lone underscore
  // stands for the empty element.
  EXPECT_EQ(UnescapeNameElement(QStringLiteral("a_zz")), QStringLiteral("a_zz"));
  EXPECT_EQ(UnescapeNameElement(QStringLiteral("a_2")), QStringLiteral("a_2"));
  EXPECT_EQ(UnescapeNameElement(QStringLiteral("_")), QString());
}

}  // namespace
}  // namespace rastrel::hostbus

// The word before a big walk, the provider's cap, the running walk's
// figures and what is said when a walk stops early.
#include <gtest/gtest.h>

#include "acquisition/WalkEstimate.h"
#include "base/Settings.h"
#include "tests/acquisition/AcquisitionTestSupport.h"

namespace rastrel {
namespace {

TEST(WalkEstimate, BytesFromTheTileSizeAndFormatTimeFromTheConnections) {
  TMapService s = test::WmsService();
  s.BlockSizeX = s.BlockSizeY = 512;
  s.Extension = QStringLiteral("jpg");
  const TWalkEstimate one = EstimateWalk(s, 1600, 1);
  EXPECT_EQ(one.Cells, 1600);
  EXPECT_DOUBLE_EQ(one.Bytes, 1600 * 512 * 512 * 0.25);
  // A definition's format beats its extension; PNG costs more than JPEG.
  s.Format = QStringLiteral("image/png");
  EXPECT_GT(EstimateWalk(s, 1600, 1).Bytes, one.Bytes);
  // Four connections take a quarter of the time; the provider's limit
  // holds them back.
  EXPECT_DOUBLE_EQ(EstimateWalk(s, 1600, 4).Seconds * 4, EstimateWalk(s, 1600, 1).Seconds);
  EXPECT_EQ(WalkConnections(s, 4), 4);
  s.HostConnections = 2;
  EXPECT_EQ(WalkConnections(s, 4), 2);
  EXPECT_EQ(WalkConnections(s, 0), 1);
}

TEST(WalkEstimate, TheQuestionNamesRastersMegabytesAndMinutes) {
  TWalkEstimate e;
  e.Cells = 1681;
  e.Bytes = 110.4 * 1024 * 1024;
  e.Seconds = 601;
  EXPECT_EQ(WalkQuestion(e), QStringLiteral("Pobrać 1681 rastrów (ok. 110 MB, ok. 11 min)?"));
  // Never "0 MB" or "0 min".
  EXPECT_EQ(EstimateMegabytes(1000), 1);
  EXPECT_EQ(EstimateMinutes(2), 1);
}

TEST(WalkEstimate, AskAboveTilesFromTheSettingsFile) {
  struct Case {
    const char* value;
    int threshold;
  };
  for (const Case& c : {Case{nullptr, 500}, Case{"0", 0}, Case{"20", 20}, Case{"-3", 500}, Case{"many", 500}}) {
    SCOPED_TRACE(c.value ? c.value : "missing");
    if (c.value) {
      ASSERT_TRUE(
          WriteSetting(QStringLiteral("Download"), QStringLiteral("AskAboveTiles"), QString::fromLatin1(c.value)));
    }
    EXPECT_EQ(ReadAskAboveTiles(), c.threshold);
  }
  EXPECT_FALSE(WalkNeedsConfirmation(500, 500));
  EXPECT_TRUE(WalkNeedsConfirmation(501, 500));
  EXPECT_FALSE(WalkNeedsConfirmation(1000000, 0));  // 0 never asks
}

TEST(WalkEstimate, MaxTilesRefusesAndNamesTheProvidersTerms) {
  TMapService s = test::TmsService();
  EXPECT_TRUE(MaxTilesRefusal(s, 100000).isEmpty());  // no cap
  s.MaxTiles = 1000;
  EXPECT_TRUE(MaxTilesRefusal(s, 1000).isEmpty());
  const QString plain = MaxTilesRefusal(s, 1001);
  EXPECT_TRUE(plain.contains(QStringLiteral("1001"))) << plain.toStdString();
  EXPECT_TRUE(plain.contains(QStringLiteral("1000")));
  s.LicenseUrl = QStringLiteral("https://www.openstreetmap.org/copyright");
  EXPECT_TRUE(MaxTilesRefusal(s, 1001).endsWith(QStringLiteral("https://www.openstreetmap.org/copyright")));
}

TEST(WalkMeter, MegabytesAtOnceTimeLeftAfterAFewCells) {
  TWalkMeter meter(10);
  meter.CellDone(512 * 1024, 1000);
  EXPECT_EQ(meter.SecondsLeft(), -1);
  EXPECT_EQ(meter.FiguresText(), QStringLiteral("0.5 MB"));
  meter.CellDone(0, 2000);  // reused: no bytes
  meter.CellDone(1024 * 1024, 3000);
  // 3 cells in 3 s: 7 left take 7 s.
  EXPECT_EQ(meter.SecondsLeft(), 7);
  EXPECT_EQ(meter.FiguresText(), QStringLiteral("1.5 MB, pozostało ok. 1 min"));
  TWalkMeter uncounted(-1);
  for (int i = 0; i < 5; ++i) uncounted.CellDone(10, 100 * i);
  EXPECT_EQ(uncounted.SecondsLeft(), -1);
}

TEST(WalkStoppedText, CellsDoneAndHowToGoOn) {
  const QString counted = WalkStoppedText(3, 9, true);
  EXPECT_TRUE(counted.startsWith(QStringLiteral("Gotowe rastry: 3 z 9."))) << counted.toStdString();
  EXPECT_TRUE(counted.contains(QStringLiteral("ten sam obszar ponownie")));
  EXPECT_TRUE(WalkStoppedText(3, -1, true).startsWith(QStringLiteral("Gotowe rastry: 3.")));
  // Without reuse the way on names the option.
  EXPECT_TRUE(WalkStoppedText(3, 9, false).contains(QStringLiteral("Nie pobieraj rastrów jeśli są już pobrane")));
}

}  // namespace
}  // namespace rastrel

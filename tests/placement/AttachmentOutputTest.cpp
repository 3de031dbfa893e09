#include "placement/AttachmentOutput.h"

#include <gtest/gtest.h>

namespace rastrel::placement {
namespace {

TOutputRaster Raster(const QString& name) {
  TOutputRaster r;
  r.FileName = name;
  r.X = 100;
  r.Y = 200;
  r.Width = 50;
  r.Height = 40;
  r.PixelWidth = 256;
  r.PixelHeight = 200;
  r.ServiceTitle = QStringLiteral("Ortofotomapa");
  return r;
}

// A raster already in the drawing is neither attached nor listed again; any
// other is listed whatever the CAD program answered, with its placement.
TEST(AttachmentOutput, AttachesWhatIsNotListedAndListsItWhateverTheAnswer) {
  struct Case {
    const char* name;
    bool listed;
    bool answer;
    int calls;
    size_t records;
    bool took;
  } cases[] = {
      {"new raster taken", false, true, 1, 1, true},
      {"new raster refused", false, false, 1, 1, false},
      {"raster listed already", true, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TRas> attached;
    int calls = 0;
    TRas seen;
    AttachmentOutput output(
        [&](TRas& ras) {
          ++calls;
          seen = ras;
          return c.answer;
        },
        attached, [&](const QString&) { return c.listed; });
    QString error;
    ASSERT_TRUE(output.Begin(&error));
    EXPECT_TRUE(output.Accept(Raster(QStringLiteral("/maps/T_1_2.png")), &error));
    EXPECT_TRUE(output.End(&error));
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(attached.size(), c.records);
    EXPECT_EQ(output.Took(), c.took);
    if (c.calls) {
      EXPECT_EQ(seen.FileName, QStringLiteral("/maps/T_1_2.png"));
      EXPECT_EQ(seen.X, 100);
      EXPECT_EQ(seen.Height, 40);
      EXPECT_EQ(seen.PixelWidth, 256);
      EXPECT_EQ(seen.ServiceTitle, QStringLiteral("Ortofotomapa"));
    }
  }
}

// Without a look-up every raster is attached; without a CAD side none is
// taken but each is still listed.
TEST(AttachmentOutput, WithoutLookUpOrCadSide) {
  std::vector<TRas> attached;
  AttachmentOutput output({}, attached, {});
  QString error;
  EXPECT_FALSE(output.Listed(QStringLiteral("/maps/a.png")));
  EXPECT_TRUE(output.Accept(Raster(QStringLiteral("/maps/a.png")), &error));
  EXPECT_TRUE(output.Accept(Raster(QStringLiteral("/maps/a.png")), &error));
  EXPECT_FALSE(output.Took());
  EXPECT_EQ(attached.size(), 2u);
}

}  // namespace
}  // namespace rastrel::placement

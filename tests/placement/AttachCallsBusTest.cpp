// Bus calls the reference host serves for each raster of a walk, for every
// identity: the link is held open and batch mode is on, as during a
// rectangle walk, so what is counted is what each further raster costs.
#include <cstdio>

#include "cadlink/ZtInput.h"
#include "placement/RasterAttach.h"
#include "platform/hostbus/HostClient.h"
#include "tests/placement/HostIdentities.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {
namespace {

// Rasters counted after the first (which may fetch what the link keeps).
constexpr int kCounted = 4;

// The most calls a raster may cost on each route.
int CallLimit(const QString& name) {
  struct Limit {
    const char* identity;
    int calls;
  };
  // The automation routes: add, scale, update, handle; IntelliCAD's point
  // objects cost one more call (the insertion point), MicroStation writes
  // four placement values one by one, CorelDRAW fills an import structure.
  static const Limit limits[] = {
      {"acad automation", 4},
      {"icad object model", 5},
      {"ustn-v8 automation", 9},
      {"tcad", 6},
      {"corel", 11},
      {"dcad macro", 5},
      {"dcad symbol", 8},
      {"acad DDE, VBA command file", 4},
      {"acad DDE, LISP", 2},
      {"ustn-v8 VBA", 4},
      {"ustn-v7 BASIC", 2},
      {"icad point objects, DXF import", 12},
      {"icad without point objects, DXF block", 20},
  };
  for (const Limit& l : limits)
    if (name == QLatin1String(l.identity)) return l.calls;
  return -1;  // not bounded here: the figure is printed
}

class AttachCalls : public IdentityBusTest, public ::testing::WithParamInterface<int> {
 protected:
  TRas Raster(int n) { return CellRaster(folder_ + QStringLiteral("/orto_%1.png").arg(n), 500 * n); }
  QStringList CallLog(const QString& ready) {
    return hostbus::Invoke(hostbus::ObjectRef{BusNameOf(ready), QStringLiteral("/test")}, QStringLiteral("CallLog"))
        .value.toStringList();
  }
  void ClearCallLog(const QString& ready) {
    hostbus::Invoke(hostbus::ObjectRef{BusNameOf(ready), QStringLiteral("/test")}, QStringLiteral("ClearCallLog"));
  }
  QString folder_;
};

TEST_P(AttachCalls, EachFurtherRasterOfAWalkCostsFewCalls) {
  const Identity& id = Identities()[GetParam()];
  if (id.freecad) GTEST_SKIP() << "counted by the bridge's own tests";
  ASSERT_TRUE(Open(id)) << id.name;
  folder_ = MakeTempFolder(QStringLiteral("calls"));
  const bool opened = ztConnect();
  ASSERT_TRUE(opened);
  ztSetBatchMode(true);
  TRas first = Raster(0);
  ASSERT_EQ(placement::AttachToOpenDrawing(first), 1) << History(id.ready).join('\n').toStdString();
  ClearCallLog(id.ready);
  for (int i = 1; i <= kCounted; ++i) {
    TRas ras = Raster(i);
    ASSERT_EQ(placement::AttachToOpenDrawing(ras), 1) << History(id.ready).join('\n').toStdString();
  }
  const QStringList log = CallLog(id.ready);
  ztSetBatchMode(false);
  ztDisconnect();
  const double perRaster = double(log.size()) / kCounted;
  std::printf("[calls] %-40s %5.2f bus calls per raster\n", id.name, perRaster);
  const int limit = CallLimit(QString::fromLatin1(id.name));
  if (limit >= 0) EXPECT_LE(perRaster, limit) << log.join('\n').toStdString();
  EXPECT_EQ(int(HostImages(id.ready).size()), kCounted + 1);
}

INSTANTIATE_TEST_SUITE_P(Placement, AttachCalls, ::testing::Range(0, int(Identities().size())),
                         [](const ::testing::TestParamInfo<int>& info) { return IdentityTestName(info.param); });

}  // namespace
}  // namespace rastrel::test

#include <gtest/gtest.h>

#include <vector>

#include "acquisition/AttachedIndex.h"
#include "acquisition/FetchRaster.h"

namespace rastrel {
namespace {

TRas Named(const QString& fileName) {
  TRas r;
  r.FileName = fileName;
  return r;
}

// The index answers as the scan of the list does, while the list grows,
// after it was replaced and after it shrank.
TEST(AttachedIndex, AnswersAsTheScanOfTheList) {
  std::vector<TRas> list{Named("/maps/OP_1_2.png"), Named("/maps/op_3_4.png")};
  TAttachedIndex index;
  const QStringList asked = {"/other/op_1_2.PNG", "OP_3_4.png",       "/maps/OP_5_6.png",
                             "/maps/ÓP_1_2.png",  "/maps/óp_1_2.png", "/maps/OP_1_2.png.pgw"};
  const auto agree = [&](const char* when) {
    for (const QString& name : asked)
      EXPECT_EQ(index.Contains(list, name), IsRasterAttached(list, name)) << when << " " << name.toStdString();
  };
  agree("at first");
  EXPECT_TRUE(index.Contains(list, "/x/OP_3_4.PNG"));
  list.push_back(Named("/maps/op_5_6.png"));
  list.push_back(Named("/maps/óp_1_2.png"));
  agree("after two were added");
  EXPECT_TRUE(index.Contains(list, "OP_5_6.png"));
  list = {Named("/maps/A.png"), Named("/maps/B.png"), Named("/maps/C.png"), Named("/maps/OP_9_9.png")};
  agree("replaced by a list as long");
  EXPECT_FALSE(index.Contains(list, "/maps/OP_1_2.png"));
  list.resize(1);
  agree("shrunk");
  EXPECT_FALSE(index.Contains(list, "B.png"));
  // Grown again from other records: read again from the start.
  list = {Named("/maps/N.png"), Named("/maps/A.png")};
  agree("replaced by a longer list");
  EXPECT_FALSE(index.Contains(list, "B.png"));
  index.Forget();
  list = {Named("/maps/op_1_2.png")};
  agree("after Forget");
}

}  // namespace
}  // namespace rastrel

// Rasters attached to the reference host's drawing by every identity, and
// listed again by the inventory, over the test's private bus.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cctype>
#include <cmath>

#include "base/ControlCharacters.h"
#include "placement/AttachScripts.h"
#include "placement/RasterAttach.h"
#include "placement/RasterInventory.h"
#include "platform/hostbus/HostClient.h"
#include "raster/WorldFile.h"
#include "tests/cadlink/LinkBusSupport.h"
#include "tests/placement/HostIdentities.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {
namespace {

using placement::AttachToOpenDrawing;
using placement::ListDrawingRasters;

class Placement : public IdentityBusTest {
 protected:
  void SetUp() override {
    IdentityBusTest::SetUp();
    folder_ = MakeTempFolder(QStringLiteral("rasters"));
  }

  // A 64 × 64 PNG at the place a 1992 cell of 500 m takes in a 2000/6 drawing.
  TRas Raster(const QString& name = QStringLiteral("orto_763_995.png")) {
    return CellRaster(folder_ + QLatin1Char('/') + name);
  }

  QList<HostImage> Images(const QString& ready) { return HostImages(ready); }

  QString Trace(const QString& ready) { return History(ready).join('\n'); }

  QString folder_;
};


// The parameter is an index into Identities(), so a new entry in that table is tested here without
// further changes.
class EachIdentity : public Placement, public ::testing::WithParamInterface<int> {};

// Each identity: the raster lands where its record says, the inventory finds
// it again so that it is not attached twice, the link ends closed.
TEST_P(EachIdentity, PlacesTheRasterWhereItsRecordSaysAndFindsItAgain) {
  {
    const Identity& id = Identities()[GetParam()];
    ASSERT_TRUE(Open(id)) << id.name;
    TRas ras = Raster();
    // Counted beforehand so that images already in the drawing do not disturb the comparison.
    const int before = int(Images(id.ready).size());
    const int code = AttachToOpenDrawing(ras);
    EXPECT_EQ(code, 1) << Trace(id.ready).toStdString();
    EXPECT_FALSE(Zt().linkOpen);
    // The host may still be drawing when the attachment returns, so the image gets up to five
    // seconds to appear.
    ASSERT_TRUE(WaitUntilTrue([&] { return Images(id.ready).size() == before + 1; }, 5000))
        << Trace(id.ready).toStdString();
    const HostImage im = Images(id.ready).last();
    EXPECT_EQ(im.file, ras.FileName);
    if (id.rotates) {
      EXPECT_NEAR(im.x, double(ras.X), 1e-3);
      EXPECT_NEAR(im.y, double(ras.Y), 1e-3);
      EXPECT_NEAR(im.width(), double(ras.Width), 1e-3);
      EXPECT_NEAR(im.height(), double(ras.Height), 1e-3);
      EXPECT_NEAR(im.rotation(), double(ras.Rotation), 1e-6);
    } else {
      // Unrotated, from the raster's lower-left to its upper-right corner:
      // the same centre as the turned raster.
      const placement::DiagonalBox b = placement::DiagonalOf(ras);
      // An identity that cannot rotate is judged by two opposite corners, since its width and
      // height differ from those in the record.
      EXPECT_NEAR(im.x, b.x1, 1e-3);
      EXPECT_NEAR(im.y, b.y1, 1e-3);
      EXPECT_NEAR(im.x2(), b.x2, 1e-3);
      EXPECT_NEAR(im.y2(), b.y2, 1e-3);
    }
    if ((id.code == 12 || id.code == 21) && ztUsesAutomation()) {
      EXPECT_EQ(ras.CadHandle, im.handle);
    }
    if (id.code == 31) {
      // The host reports the handle as hexadecimal text while the record keeps a number, so "1F"
      // has to compare equal to 31.
      EXPECT_EQ(ras.TcadGraphicId, im.handle.toInt(nullptr, 16));
    }

    // The list starts with the raster just attached, so the inventory has to recognise it and not
    // append a second record.
    std::vector<TRas> attached{ras};
    const int listed = ListDrawingRasters(attached);
    if (id.inventory == Identity::kBlind) {
      // -100 means that no inventory was possible. It is distinct from 0, and the record must stay
      // as it was, still not marked as being in the drawing.
      EXPECT_EQ(listed, -100);
      EXPECT_EQ(attached.size(), 1u);
      EXPECT_FALSE(attached[0].InDrawing);
    } else if (id.inventory == Identity::kLists) {
      // 1 is a result code and not a count: a drawing with two rasters also gives 1.
      EXPECT_EQ(listed, 1) << Trace(id.ready).toStdString();
      ASSERT_EQ(attached.size(), 1u) << "the attached raster was listed as a new one";
      EXPECT_TRUE(attached[0].InDrawing);
      EXPECT_FALSE(attached[0].CadHandle.isEmpty());
      // Starting from an empty list shows what the drawing alone can tell about the raster, with
      // no record to match against.
      std::vector<TRas> fresh;
      EXPECT_EQ(ListDrawingRasters(fresh), 1);
      ASSERT_EQ(fresh.size(), 1u);
      EXPECT_EQ(fresh[0].FileName, ras.FileName);
      // The VBA list carries no pixel counts.
      if (fresh[0].PixelWidth == 0) fresh[0].PixelWidth = fresh[0].PixelHeight = 64;
      EXPECT_TRUE(SamePlacement(fresh[0], ras))
          << double(fresh[0].X) << " " << double(fresh[0].Y) << " " << double(fresh[0].Width) << " "
          << double(fresh[0].Rotation);
    } else {
      EXPECT_EQ(listed, -100);
      EXPECT_EQ(attached.size(), 1u);
    }
    EXPECT_FALSE(Zt().linkOpen);
  }
}

// A path the route cannot carry is refused before anything reaches the CAD
// program, with a message naming it: a line break or a tab on every route,
// letters outside the ANSI code page where the path travels inside a
// script, a macro, a command file or a DXF file. Automation calls carry
// those letters.
TEST_P(EachIdentity, PathsTheRouteCannotCarryAreRefusedWithAMessage) {
  const Identity& id = Identities()[GetParam()];
  ASSERT_TRUE(Open(id)) << id.name;
  const QString name = QString::fromLatin1(id.name);
  // Routes are recognised by their exact name in Identities(). After renaming an entry there, this
  // test would expect a refusal from it, so both places must change together.
  const bool automation = name == QLatin1String("acad automation") || name == QLatin1String("icad object model") ||
                          name == QLatin1String("ustn-v8 automation") || name == QLatin1String("corel") ||
                          id.freecad;
  struct Case {
    QString folder;
    bool carried;
  };
  const Case cases[] = {{QStringLiteral("Карты"), automation},
                        {QStringLiteral("mapy\nnowe"), false},
                        {QStringLiteral("mapy\tnowe"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    // Saving a picture does not create folders, so the subfolder has to exist before Raster()
    // writes into it.
    ASSERT_TRUE(QDir().mkpath(folder_ + u'/' + c.folder));
    TRas ras = Raster(c.folder + QStringLiteral("/orto.png"));
    // Each case uses the same file name, so the history and messages of the case before must go.
    // Otherwise a path that was carried would be found again in the checks of one that was
    // refused.
    ClearHistory(id.ready);
    messages_.clear();
    const qsizetype before = Images(id.ready).size();
    const int code = AttachToOpenDrawing(ras);
    if (c.carried) {
      EXPECT_EQ(code, 1) << Trace(id.ready).toStdString();
      EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
      ASSERT_TRUE(WaitUntilTrue([&] { return Images(id.ready).size() == before + 1; }, 5000));
      EXPECT_EQ(Images(id.ready).last().file, ras.FileName);
    } else {
      EXPECT_EQ(code, 0);
      ASSERT_EQ(messages_.size(), 1);
      // The message shows control characters in a visible form, so the path is converted the same
      // way before the comparison.
      EXPECT_TRUE(messages_[0].contains(ControlCharactersShown(ras.FileName))) << messages_[0].toStdString();
      EXPECT_EQ(Images(id.ready).size(), before);
      // The count alone would miss a request that the host received and rejected; the history
      // shows that the file name never got there.
      EXPECT_FALSE(Trace(id.ready).contains(QLatin1String("orto.png"))) << Trace(id.ready).toStdString();
    }
    EXPECT_FALSE(Zt().linkOpen);
  }
}

INSTANTIATE_TEST_SUITE_P(Placement, EachIdentity, ::testing::Range(0, int(Identities().size())),
                         [](const ::testing::TestParamInfo<int>& info) { return IdentityTestName(info.param); });

// Has to return a reference even when the name is unknown, so it records a failure and falls back
// to the first entry. The test then continues but is already marked as failed.
const Identity& IdentityNamed(const char* name) {
  for (const Identity& id : Identities())
    if (qstrcmp(id.name, name) == 0) return id;
  ADD_FAILURE() << "no identity " << name;
  return Identities().first();
}

class HostRefuses : public Placement, public ::testing::WithParamInterface<const char*> {};

// The routes that get no answer from the attachment itself learn it from
// the drawing: an image file the CAD program cannot find leaves the drawing
// as it was and the attachment fails; a file that is there attaches.
TEST_P(HostRefuses, AFileTheCadProgramCannotFindIsAFailure) {
  const Identity& id = IdentityNamed(GetParam());
  ASSERT_TRUE(Open(id)) << id.name;
  // The file is created and then removed, which leaves a complete record whose only flaw is the
  // missing image.
  TRas gone = Raster(QStringLiteral("gone.png"));
  ASSERT_TRUE(QFile::remove(gone.FileName));
  EXPECT_EQ(AttachToOpenDrawing(gone), 0) << Trace(id.ready).toStdString();
  EXPECT_TRUE(Images(id.ready).isEmpty());
  // An error in the host's history proves that the request arrived and was turned down there, not
  // dropped on the way.
  EXPECT_FALSE(HistoryOf(id.ready, QStringLiteral("error")).isEmpty()) << Trace(id.ready).toStdString();
  TRas there = Raster();
  EXPECT_EQ(AttachToOpenDrawing(there), 1) << Trace(id.ready).toStdString();
  // This is the total for the drawing, so it also confirms that the failed attempt left nothing
  // behind.
  EXPECT_EQ(Images(id.ready).size(), 1);
  EXPECT_FALSE(Zt().linkOpen);
}

INSTANTIATE_TEST_SUITE_P(Placement, HostRefuses, ::testing::Values("acad DDE, LISP", "ustn-v8 VBA"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           // The names contain spaces, commas and hyphens, which test names may
                           // not have. The cast matters because isalnum is undefined for negative
                           // char values.
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// TurboCAD answers errors also for files it inserted; an error after which
// no graphic came is a failure, though the drawing's last graphic is an
// image from before.
TEST_F(Placement, TurboCadInsertionThatAddedNothingIsAFailure) {
  const Identity& id = IdentityNamed("tcad");
  ASSERT_TRUE(Open(id));
  TRas first = Raster();
  ASSERT_EQ(AttachToOpenDrawing(first), 1) << Trace(id.ready).toStdString();
  // From here on the host answers InsertFile with an error, while the image attached before stays
  // in the drawing.
  ASSERT_TRUE(hostbus::Invoke(hostbus::ObjectRef{BusNameOf(id.ready), QStringLiteral("/test")},
                              QStringLiteral("SetFail"), {QStringLiteral("InsertFile"), true})
                  .Ok());
  TRas second = Raster(QStringLiteral("second.png"));
  EXPECT_EQ(AttachToOpenDrawing(second), 0) << Trace(id.ready).toStdString();
  EXPECT_EQ(Images(id.ready).size(), 1);
}

TEST_F(Placement, AutoCadR14HasNoAttachmentAndNoInventory) {
  ASSERT_TRUE(StartHost({"--platform", "acad-r14"}, "dde:AutoCAD.R14.DDE"));
  // There is no table entry for this platform, so the steps of Open() are done by hand: set the
  // platform, try the link once and close it.
  Zt().platform = 11;
  if (ztInitLink()) ztDisconnect();
  // Clearing after the link set-up removes its own DDE traffic, so the final check can demand that
  // attaching and listing sent nothing at all.
  ClearHistory("dde:AutoCAD.R14.DDE");
  TRas ras = Raster();
  EXPECT_EQ(AttachToOpenDrawing(ras), 0);
  std::vector<TRas> list{ras};
  EXPECT_EQ(ListDrawingRasters(list), -100);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_TRUE(Images("dde:AutoCAD.R14.DDE").isEmpty());
  EXPECT_TRUE(HistoryOf("dde:AutoCAD.R14.DDE", "dde").isEmpty()) << Trace("dde:AutoCAD.R14.DDE").toStdString();
}

TEST_F(Placement, ImageMovedBesideTheDrawingAndImageWhoseFileVanished) {
  const QString drawingFolder = MakeTempFolder(QStringLiteral("drawing"));
  // The identity is built here and not taken from the table because its arguments include the
  // temporary folder of the drawing.
  ASSERT_TRUE(Open({"acad", 12, {"--platform", "acad", "--drawing-name", drawingFolder + "/plan.dwg"}, kAcadId, nullptr,
                    true, Identity::kLists}));
  TRas moved = Raster(QStringLiteral("moved.png"));
  TRas gone = Raster(QStringLiteral("gone.png"));
  // Twice the height of a raster, so the two images do not overlap.
  gone.Y += 1000;
  ASSERT_EQ(AttachToOpenDrawing(moved), 1);
  ASSERT_EQ(AttachToOpenDrawing(gone), 1);
  // Moved only after attaching, so the drawing still stores the old path and the listing has to
  // look beside the drawing file.
  ASSERT_TRUE(QFile::rename(moved.FileName, drawingFolder + "/moved.png"));
  ASSERT_TRUE(QFile::remove(gone.FileName));
  std::vector<TRas> list;
  ASSERT_EQ(ListDrawingRasters(list), 1) << Trace(kAcadId).toStdString();
  ASSERT_EQ(list.size(), 2u);
  // FileName says where the image was found, while AttachName keeps the path stored in the
  // drawing. The two differ only for an image that was moved.
  EXPECT_EQ(list[0].FileName, drawingFolder + "/moved.png");
  EXPECT_EQ(list[0].AttachName, moved.FileName);
  // The vanished file keeps its reported name, so the raster is not attached again.
  EXPECT_EQ(list[1].FileName, gone.FileName);
  EXPECT_TRUE(list[1].InDrawing);
}

TEST_F(Placement, AnEmptyModelSpaceListsNothingAndLeavesTheListAlone) {
  ASSERT_TRUE(Open({"acad", 12, {"--platform", "acad"}, kAcadId, nullptr, true, Identity::kLists}));
  std::vector<TRas> list{Raster()};
  // Set by hand to show that listing an empty drawing does not reset the flag.
  list[0].InDrawing = true;
  EXPECT_EQ(ListDrawingRasters(list), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].InDrawing);
  // An empty drawing must be noticed before any LISP is sent to the host.
  EXPECT_TRUE(HistoryOf(kAcadId, "lisp").isEmpty());
}

TEST_F(Placement, VbaCommandFileAnswersRasterAlreadyThereWithAnInfoBox) {
  ASSERT_TRUE(Open({"acad", 12, {"--platform", "acad", "--no-automation"}, "dde:AutoCAD.R24.DDE", [](ZtState& z) {
                      z.settings.useAxAuto = false;
                      z.settings.useVbaMacro = true;
                    }, true, Identity::kLists}));
  TRas ras = Raster();
  ASSERT_EQ(AttachToOpenDrawing(ras), 1) << Trace("dde:AutoCAD.R24.DDE").toStdString();
  // Drops whatever the first attachment reported, so the single message counted below belongs to
  // the second one.
  messages_.clear();
  EXPECT_EQ(AttachToOpenDrawing(ras), 0);
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].contains("już jest wstawiony")) << messages_[0].toStdString();
  // Both exchange files must be gone even though the attachment was refused.
  EXPECT_FALSE(QFile::exists(exchange_ + "/Zentrio_in.tmp"));
  EXPECT_FALSE(QFile::exists(exchange_ + "/Zentrio_end.tmp"));
}

TEST_F(Placement, MicroStationAutomationUnreadableFileGivesTheWarningCode) {
  ASSERT_TRUE(Open({"ustn-v8", 2, {"--platform", "ustn-v8"}, kUstn8Id, [](ZtState& z) { z.settings.useAxAuto = true; },
                    true, Identity::kLists}));
  TRas ras = Raster();
  QFile::remove(ras.FileName);
  // The path exists but its content is no picture. That differs from a missing file, for which the
  // attachment fails with 0.
  test::WriteFileBytes(ras.FileName, "not an image");
  // -2 is a third outcome beside 1 and 0: the raster was attached, but with a warning.
  EXPECT_EQ(AttachToOpenDrawing(ras), -2);
  // The attachment is there at the record's place all the same.
  const QList<HostImage> images = Images(kUstn8Id);
  ASSERT_EQ(images.size(), 1);
  EXPECT_NEAR(images[0].x, double(ras.X), 1e-3);
}

TEST_F(Placement, MicroStationVbaWithoutAListFileKeepsTheList) {
  ASSERT_TRUE(Open({"ustn-v8", 2, {"--platform", "ustn-v8", "--no-automation", "--vba", "blocked"}, "dde:Ustn",
                    [](ZtState& z) {
                      z.settings.useAxAuto = false;
                      z.settings.useVbaMacro = true;
                    },
                    true, Identity::kLists}));
  std::vector<TRas> list{Raster()};
  list[0].InDrawing = true;
  // With no list file to read, the result is 0, the same as for an empty drawing, and the flags of
  // known rasters stay set. Treating it as a real, empty list would mark them as gone.
  EXPECT_EQ(ListDrawingRasters(list), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].InDrawing);
}

TEST_F(Placement, PathsThatWouldRunAsCodeAreNotSent) {
  ASSERT_TRUE(Open({"ustn-v7 BASIC", 1, {"--platform", "ustn-v7"}, kUstn7Id, nullptr, false, Identity::kNone}));
  // In a key-in the semicolon ends one command and starts the next, so a path with one in it
  // cannot be passed on and the attachment must return 0.
  TRas ras = Raster(QStringLiteral("a;VBA RUN evil.png"));
  EXPECT_EQ(AttachToOpenDrawing(ras), 0);
  EXPECT_TRUE(Images(kUstn7Id).isEmpty());
}

}  // namespace
}  // namespace rastrel::test

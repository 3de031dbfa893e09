// Telling images from the error replies of map servers.
#include "acquisition/ReplyCheck.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include "imaging/PcxReader.h"

#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

QByteArray Sample(const char* name) {
  return test::ReadFileBytes(test::SourceDir() + "/tests/peers/samples/" + name);
}

TEST(ReplyCheck, ImagesPassAndErrorRepliesFailWithTheirText) {
  const struct {
    const char* what;
    QByteArray reply;
    bool ok;
    QString text;  // expected error text ("" when ok)
  } cases[] = {
      {"PNG from MapServer", Sample("mapserver_130_ok_2180.png"), true, ""},
      {"JPEG", QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10), true, ""},
      {"GIF", "GIF89a\x01\0\x01\0", true, ""},
      {"TIFF", QByteArray("II*\0\x08\0\0\0", 8), true, ""},
      {"bitmap with its 40-byte info header", QByteArray("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0", 20), true, ""},
      // Two letters are not enough: one random reply in 65536 starts so.
      {"random bytes that start with BM", QByteArray("BM\x9a\x13\0\xff\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 18),
       false, "\rSerwer nie przysłał obrazu."},
      {"exception report, CR LF",
       "<?xml version='1.0' encoding=\"UTF-8\"?>\r\n<ServiceExceptionReport>\r\n<ServiceException>bad</ServiceException>"
       "\r\n</ServiceExceptionReport>\r\n",
       false,
       "\r<?xml version='1.0' encoding=\"UTF-8\"?>\r<ServiceExceptionReport>\r<ServiceException>bad</ServiceException>"
       "\r</ServiceExceptionReport>"},
      {"HTML page opened by a document-type declaration", "<!DOCTYPE html>\n<html><body>Bad Gateway</body></html>",
       false, "\r<!DOCTYPE html>\r<html><body>Bad Gateway</body></html>"},
      {"byte-order mark before the XML", "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<x/>", false,
       "\r<?xml version=\"1.0\"?>\r<x/>"},
      // A first line of 10 characters or fewer is not taken for a document,
      // yet text is still no image.
      {"short tag", "<x>\n", false, "\r<x>"},
      {"plain text", "The requested tile is outside the bounding box of the tile map.", false,
       "\rThe requested tile is outside the bounding box of the tile map."},
      {"empty reply", "", false, "\rSerwer przysłał pustą odpowiedź."},
      {"random bytes", QByteArray("\x01\x02\0\xfe\x80\x81garbage", 12), false, "\rSerwer nie przysłał obrazu."},
  };
  for (const auto& c : cases) {
    const TReplyCheck r = CheckReplyBytes(c.reply, c.reply.size());
    EXPECT_EQ(r.Ok, c.ok) << c.what;
    EXPECT_EQ(r.ErrorText.toStdString(), c.text.toStdString()) << c.what;
  }
}

TEST(ReplyCheck, RealExceptionDocumentsOfBothServersAreRecognised) {
  for (const char* name : {"mapserver_exc_111_bad_layer.xml", "mapserver_exc_130_bad_crs.xml",
                           "mapproxy_exc_130_bad_layer.xml", "mapproxy_exc_111_bad_layer.xml"}) {
    const QByteArray reply = Sample(name);
    ASSERT_FALSE(reply.isEmpty()) << name;
    const TReplyCheck r = CheckReplyBytes(reply, reply.size());
    EXPECT_FALSE(r.Ok) << name;
    EXPECT_TRUE(r.ErrorText.contains("ServiceException")) << name;
  }
}

TEST(ReplyCheck, OnlyTheHeadOfALongDocumentIsShown) {
  QByteArray page = "<!DOCTYPE html>\n";
  while (page.size() < 3 * kReplyHeadBytes) page += "<p>error</p>\n";
  const TReplyCheck r = CheckReplyBytes(page.left(kReplyHeadBytes), page.size());
  EXPECT_FALSE(r.Ok);
  EXPECT_LE(r.ErrorText.size(), kReplyHeadBytes + 8);
  EXPECT_TRUE(r.ErrorText.endsWith("\r...")) << r.ErrorText.right(20).toStdString();
}

TEST(ReplyCheck, AFileThatCannotBeReadFails) {
  const TReplyCheck r = CheckReplyFile(test::MakeTempFolder("nofile") + "/none.png");
  EXPECT_FALSE(r.Ok);
  EXPECT_FALSE(r.ErrorText.isEmpty());
}

// Services may send any format the program reads and writes world files
// for: a PCX and a TGA that the program's readers decode pass the check;
// random bytes that start with the PCX marker byte do not.
TEST(ReplyCheck, PcxAndTgaRepliesThatTheReadersDecodePass) {
  QByteArray pcx(128, '\0');
  pcx[0] = 10;  // manufacturer
  pcx[1] = 5;   // version
  pcx[2] = 1;   // run-length encoding
  pcx[3] = 8;   // bits per pixel
  pcx[8] = 1;   // last column 1, last row 0: 2 × 1 pixels
  pcx[65] = 1;  // one plane
  pcx[66] = 2;  // bytes per line
  pcx += QByteArray("\xc1\x01\xc1\x02", 4) + '\x0c' + QByteArray(768, '\x40');
  QByteArray tga(18, '\0');
  tga[2] = 2;    // uncompressed true colour
  tga[12] = 2;   // width 2
  tga[14] = 1;   // height 1
  tga[16] = 24;  // bits per pixel
  tga += QByteArray("\x10\x20\x30\x40\x50\x60", 6);
  tga += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);  // the footer, its NUL included
  const QString folder = test::MakeTempFolder("formats");
  test::WriteFileBytes(folder + "/a.pcx", pcx);
  test::WriteFileBytes(folder + "/a.tga", tga);
  QImage image;
  ASSERT_TRUE(ReadPcx(folder + "/a.pcx", &image));
  ASSERT_TRUE(QImage(folder + "/a.tga").size() == QSize(2, 1));
  EXPECT_TRUE(CheckReplyFile(folder + "/a.pcx").Ok);
  EXPECT_TRUE(CheckReplyFile(folder + "/a.tga").Ok);
  QByteArray noise = QByteArray("\x0a\x07\x09\x03", 4) + QByteArray(200, '\x9c');
  EXPECT_FALSE(CheckReplyBytes(noise, noise.size()).Ok);
}

// Every format a server sends, written whole by Qt or GDAL, passes; the same
// file cut anywhere after its signature fails with the check's reason, as a
// file and through ImageIsWhole.
TEST(ReplyCheck, AnImageCutShortAnywhereFails) {
  const QString folder = test::MakeTempFolder("cut");
  QImage picture(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 0xff));
  ASSERT_TRUE(picture.save(folder + "/a.png"));
  ASSERT_TRUE(picture.save(folder + "/a.jpg"));
  ASSERT_TRUE(picture.save(folder + "/a.bmp"));
  QStringList files{"a.png", "a.jpg", "a.bmp"};
  // GDAL, an independent writer, for the formats Qt may not write here.
  for (const auto& [format, name] :
       {std::pair{"GTiff", "a.tif"}, std::pair{"GTiff", "tiled.tif"}, std::pair{"GIF", "a.gif"},
        std::pair{"WEBP", "a.webp"}, std::pair{"JP2OpenJPEG", "a.jp2"}}) {
    QStringList args{"-q", "-of", format, folder + "/a.png", folder + "/" + name};
    if (QString(name) == "tiled.tif")
      args << "-co"
           << "TILED=YES"
           << "-co"
           << "BLOCKXSIZE=16"
           << "-co"
           << "BLOCKYSIZE=16";
    if (QString(format) == "WEBP")
      args << "-co"
           << "LOSSLESS=True";
    if (QString(format) == "GIF")
      args << "-b"
           << "1";  // one band, a palette
    ASSERT_EQ(QProcess::execute("gdal_translate", args), 0) << name;
    files << name;
  }
  test::WriteFileBytes(folder + "/mapserver.png", Sample("mapserver_130_ok_2180.png"));
  files << "mapserver.png";
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray whole = test::ReadFileBytes(folder + "/" + name);
    ASSERT_GT(whole.size(), 64);
    const auto* bytes = reinterpret_cast<const uchar*>(whole.constData());
    EXPECT_TRUE(ImageIsWhole(bytes, whole.size()));
    EXPECT_TRUE(CheckReplyFile(folder + "/" + name).Ok);
    for (const qint64 cut : {qint64(32), whole.size() / 4, whole.size() / 2, whole.size() * 7 / 8, whole.size() - 1}) {
      QString why;
      EXPECT_FALSE(ImageIsWhole(bytes, cut, &why)) << "cut at " << cut << " of " << whole.size();
      EXPECT_FALSE(why.isEmpty());
      test::WriteFileBytes(folder + "/cut", whole.left(cut));
      const TReplyCheck r = CheckReplyFile(folder + "/cut");
      EXPECT_FALSE(r.Ok) << "cut at " << cut;
      EXPECT_EQ(r.ErrorText, "\rObraz od serwera jest niepełny: odpowiedź urwała się przed jego końcem.");
      EXPECT_EQ(r.Reason, why);
    }
  }
}

}  // namespace
}  // namespace rastrel

/*
 * Runs DecodeImage on files written to a new temporary folder and checks the result code, the size
 * and, where it matters, the pixel format. The CIT tests reuse the same fixture and steer the
 * converter in two ways: a setting names the library to load, and an environment variable tells
 * the stub how to behave. Both outlive a single test, so TearDown removes them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "base/Settings.h"
#include "imaging/ImageDecoder.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

using test::MakeTempFolder;
using test::WriteFileBytes;

// Returns the path even when saving fails, because EXPECT_TRUE records the failure and goes on.
// The default size has unequal sides, so swapped width and height would show.
QString SaveImage(const QString& folder, const QString& name, const char* format, QSize size = {37, 23}) {
  QImage image(size, QImage::Format_RGB888);
  image.fill(Qt::blue);
  const QString path = folder + u'/' + name;
  EXPECT_TRUE(image.save(path, format)) << name.toStdString();
  return path;
}

class DecodeImageTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeTempFolder(QStringLiteral("decode")); }
  QString folder_;
};

TEST_F(DecodeImageTest, DecodesEveryFormatOfTheChain) {
  // The upper-case extension of b.JPG checks that letter case does not affect which decoder is
  // chosen.
  const struct {
    const char* name;
    const char* format;
  } cases[] = {{"a.bmp", "BMP"}, {"b.JPG", "JPEG"}, {"c.jpeg", "JPEG"}, {"d.png", "PNG"}, {"e.tif", "TIFF"}};
  for (const auto& c : cases) {
    const QString path = SaveImage(folder_, QLatin1String(c.name), c.format);
    QImage bitmap;
    EXPECT_EQ(DecodeImage(&bitmap, path), kImageDecoded) << c.name;
    EXPECT_EQ(bitmap.size(), QSize(37, 23)) << c.name;
  }
}

TEST_F(DecodeImageTest, GreyJpegBecomesEightBitWithGreyPalette) {
  QImage grey(8, 4, QImage::Format_Grayscale8);
  grey.fill(100);
  const QString path = folder_ + QStringLiteral("/g.jpg");
  ASSERT_TRUE(grey.save(path, "JPEG"));
  QImage bitmap;
  ASSERT_EQ(DecodeImage(&bitmap, path), kImageDecoded);
  EXPECT_EQ(bitmap.format(), QImage::Format_Indexed8);
  // Looks at the palette and not at a pixel: entry 100 must be grey level 100 whatever JPEG
  // compression did to the pixel values.
  EXPECT_EQ(bitmap.color(100), qRgb(100, 100, 100));
}

TEST_F(DecodeImageTest, ErrorCodes) {
  WriteFileBytes(folder_ + QStringLiteral("/x.xyz"), "data");
  WriteFileBytes(folder_ + QStringLiteral("/broken.png"), "\x89PNG\r\n\x1A\n broken");
  WriteFileBytes(folder_ + QStringLiteral("/broken.jpg"), "\xFF\xD8\xFF\xE0 not really");
  WriteFileBytes(folder_ + QStringLiteral("/broken.pcx"), "not a pcx");
  WriteFileBytes(folder_ + QStringLiteral("/empty.bmp"), "BM");
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"missing.png", kImageFileMissing},
      {"x.xyz", kImageNoDecoder},
      {"broken.png", kImageReaderLoadFailed},
      // Rejected by libjpeg, then by the readers too.
      {"broken.jpg", kImageReaderLoadFailed},
      {"broken.pcx", kImagePcxFailed},
      {"empty.bmp", kImageReaderLoadFailed},
  };
  for (const auto& c : cases) {
    // The 3 × 3 bitmap is a mark that differs from an empty image, so clearing it on failure would
    // be noticed.
    QImage bitmap(3, 3, QImage::Format_RGB32);
    EXPECT_EQ(DecodeImage(&bitmap, folder_ + u'/' + QLatin1String(c.name)), c.code) << c.name;
    EXPECT_EQ(bitmap.size(), QSize(3, 3)) << "a failed decode leaves the caller's bitmap";
  }
}

TEST_F(DecodeImageTest, PcxInAnyLetterCaseGoesToThePcxReader) {
  QByteArray pcx(128, '\0');
  pcx[0] = 10;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  pcx[8] = 3;  // xmax 3 -> width 4
  pcx[65] = 3;
  pcx[66] = 4;
  // One line of 3 planes with 4 bytes each makes 12 bytes. The value 1 is below 0xC0, so each byte
  // stands for itself and not for a run.
  pcx += QByteArray(12, '\x01');
  WriteFileBytes(folder_ + QStringLiteral("/p.PcX"), pcx);
  int shown = 0, hidden = 0;
  // The callback refers to local counters, so it has to be taken out again before the test
  // returns.
  SetImageWaitIndicator([&](bool show) { (show ? shown : hidden)++; });
  QImage bitmap;
  EXPECT_EQ(DecodeImage(&bitmap, folder_ + QStringLiteral("/p.PcX")), kImageDecoded);
  SetImageWaitIndicator({});
  EXPECT_EQ(bitmap.size(), QSize(4, 1));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(hidden, 1);
}

TEST_F(DecodeImageTest, NullBitmapOnlyReportsTheOutcome) {
  EXPECT_EQ(DecodeImage(nullptr, SaveImage(folder_, QStringLiteral("n.png"), "PNG")), kImageDecoded);
}

class CitDecodeTest : public DecodeImageTest {
 protected:
  void TearDown() override {
    DeleteSettingKey(QStringLiteral("image_converter"), QStringLiteral("cit2bmp"));
    qunsetenv("RASTREL_CIT_STUB_MODE");
  }
  QString CitFile() {
    WriteFileBytes(folder_ + QStringLiteral("/m.cit"), "CIT data");
    return folder_ + QStringLiteral("/m.cit");
  }
};

TEST_F(CitDecodeTest, WithoutConverterLibraryGives80) {
  // Holds only while no converter is configured, so it depends on the other CIT tests deleting
  // their setting.
  EXPECT_TRUE(FindCitConverterLibrary().isEmpty());
  EXPECT_EQ(DecodeImage(nullptr, CitFile()), kImageCitLibraryMissing);
}

TEST_F(CitDecodeTest, ConfiguredLibraryConverts) {
  // Checked first so that a stub that was not built shows up as such and not as a decoding error.
  ASSERT_TRUE(QFileInfo::exists(QStringLiteral(RASTREL_CIT_STUB)));
  WriteSetting(QStringLiteral("image_converter"), QStringLiteral("cit2bmp"), QStringLiteral(RASTREL_CIT_STUB));
  QImage bitmap;
  EXPECT_EQ(DecodeImage(&bitmap, CitFile()), kImageDecoded);
  // 17 × 9 is the size the stub paints; it does not read the CIT file at all.
  EXPECT_EQ(bitmap.size(), QSize(17, 9));
  // The converted temporary bitmap is removed again.
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("*.bmp")}, QDir::Files).isEmpty());

  // The stub reads the variable on each call, so its behaviour can change between two decodes in
  // one process. "nothing" reports success but writes no file, while "fail" returns an error code.
  qputenv("RASTREL_CIT_STUB_MODE", "nothing");
  EXPECT_EQ(DecodeImage(&bitmap, CitFile()), kImageCitNoOutput);
  qputenv("RASTREL_CIT_STUB_MODE", "fail");
  EXPECT_EQ(DecodeImage(&bitmap, CitFile()), kImageCitFailed);
}

// A configured file that exists but cannot be loaded gives the same code as no library at all.
TEST_F(CitDecodeTest, ConfiguredPathThatIsNoLibraryGives80) {
  WriteFileBytes(folder_ + QStringLiteral("/fake.so"), "not a library");
  WriteSetting(QStringLiteral("image_converter"), QStringLiteral("cit2bmp"), folder_ + QStringLiteral("/fake.so"));
  EXPECT_EQ(DecodeImage(nullptr, CitFile()), kImageCitLibraryMissing);
}

}  // namespace
}  // namespace rastrel

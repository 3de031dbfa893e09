/*
 * Decodes an image file by trying decoders in a fixed order and reporting the outcome as a code.
 * DecodeImage starts from kImageNoDecoder, lets the decoder matching the extension set the code,
 * and hands what is still undecoded to Qt's readers if the extension is on their list. Decoders
 * store into the caller's bitmap only on success, so a failed attempt leaves it for the next one.
 * The wait indicator is shared state set from outside, and WaitText brackets the PCX and Qt reader
 * steps with it.
 */
#include "imaging/ImageDecoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLibrary>
#include <QThread>
#include <cstdint>

#include "base/FileHelpers.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "imaging/JpegDecoder.h"
#include "imaging/PcxReader.h"

namespace rastrel {
namespace {

// Empty until SetImageWaitIndicator is called, and an empty std::function tests false, so WaitText
// then does nothing.
ImageWaitIndicator& WaitIndicator() {
  static ImageWaitIndicator indicator;
  return indicator;
}

// Shows the wait text for its lifetime, only on the GUI thread.
class WaitText {
 public:
  WaitText() {
    auto* app = QCoreApplication::instance();
    // The application is tested before its thread is asked for. The result is kept so that the
    // destructor hides only what this object showed.
    shown_ = WaitIndicator() && app && QThread::currentThread() == app->thread();
    if (shown_) WaitIndicator()(true);
  }
  ~WaitText() {
    if (shown_) WaitIndicator()(false);
  }

 private:
  bool shown_ = false;
};

// A missing reader is told to the user at most six times over the
// program's life; the count is kept in the settings file.
void TellReaderMissing() {
  const int shown = ReadSettingInt(QStringLiteral("image_converter"), QStringLiteral("wiaerrmsgcount"), 0);
  // The count is raised after each message: a stored 5 still shows one and becomes 6, which stops
  // here from then on.
  if (shown > 5) return;
  QString text = Msg(QStringLiteral("VnImgCvtMsg4"),
                     QStringLiteral("Nie znaleziono modułu odczytu obrazów, co może powodować problemy z "
                                    "niektórymi formatami plików graficznych. Ponowne zainstalowanie programu "
                                    "%s może rozwiązać ten problem."));
  const QString title = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Rastrel")
                                                                      : QCoreApplication::applicationName();
  text.replace(QStringLiteral("%s"), title);
  ShowError(text);
  WriteSettingInt(QStringLiteral("image_converter"), QStringLiteral("wiaerrmsgcount"), shown + 1);
}

// Has the external library write a temporary BMP, loads that and deletes it. A missing or
// unloadable library, a failed conversion and a conversion that leaves no file give different
// codes.
int DecodeCit(const QString& path, QImage* bitmap) {
  const QString libraryPath = FindCitConverterLibrary();
  if (libraryPath.isEmpty()) return kImageCitLibraryMissing;
  QLibrary library(libraryPath);
  if (!library.load()) return kImageCitLibraryMissing;
  using ConvertFn = int32_t (*)(const char16_t*, const char16_t*);
  auto convert = reinterpret_cast<ConvertFn>(library.resolve("C2BConvert"));
  if (!convert) {
    library.unload();
    return kImageCitFailed;
  }
  const QString target = UniqueTempName() + QStringLiteral(".bmp");
  const int32_t result = convert(reinterpret_cast<const char16_t*>(path.utf16()),
                                 reinterpret_cast<const char16_t*>(target.utf16()));
  // The convert pointer is invalid from here on; the result is already in a local.
  library.unload();
  if (result < 0) {
    // A failed conversion may have left a partial file behind.
    QFile::remove(target);
    return kImageCitFailed;
  }
  if (!QFileInfo::exists(target)) return kImageCitNoOutput;
  QImage image;
  const bool loaded = image.load(target, "BMP");
  // The pixels are in memory once load() returns, so the file can go whether or not loading
  // worked.
  QFile::remove(target);
  if (!loaded || image.isNull()) return kImageCitFailed;
  *bitmap = std::move(image);
  return kImageDecoded;
}

}  // namespace

void SetImageWaitIndicator(ImageWaitIndicator indicator) { WaitIndicator() = std::move(indicator); }

QString FindCitConverterLibrary() {
  QStringList candidates;
  // applicationDirPath() needs an application object; without one only the configured path is
  // considered.
  if (QCoreApplication::instance())
    candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/libcit2bmp.so");
  const QString configured = ReadSetting(QStringLiteral("image_converter"), QStringLiteral("cit2bmp"));
  if (!configured.isEmpty()) candidates << configured;
  QString found;
  for (const QString& c : candidates)
    if (QFileInfo(c).isFile()) found = c;
  return found;
}

int ConvertWithImageReaders(const QString& source, QImage* bitmap) {
  QImageReader reader(source);
  // The content decides, not the name, so a PNG named .jpg is still read. The suffix matters only
  // below, for choosing the error code.
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead()) {
    // Tell a format without an installed reader from an unreadable file.
    const QByteArray suffix = QFileInfo(source).suffix().toLower().toLatin1();
    if (!QImageReader::supportedImageFormats().contains(suffix == "tif" ? QByteArray("tiff") : suffix)) {
      TellReaderMissing();
      return kImageReaderMissing;
    }
    return kImageReaderLoadFailed;
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) return kImageReaderLoadFailed;
  *bitmap = std::move(image);
  return kImageDecoded;
}

int DecodeImage(QImage* bitmap, const QString& path) {
  QImage local;
  // Gives the decoders a place to write when the caller passes null.
  QImage* target = bitmap ? bitmap : &local;
  int code = kImageNoDecoder;
  if (!QFileInfo::exists(path)) return kImageFileMissing;
  const QString ext = QFileInfo(path).suffix().toUpper();

  if (ext == u"BMP") {
    QImage image;
    if (image.load(path, "BMP") && image.width() > 0 && image.height() > 0) {
      *target = std::move(image);
      code = kImageDecoded;
    } else {
      code = kImageBmpFailed;
    }
  }
  if (code != kImageDecoded && (ext == u"JPG" || ext == u"JPEG"))
    code = DecodeJpegFile(path, target) ? kImageDecoded : kImageJpegFailed;
  if (code != kImageDecoded && ext == u"CIT") code = DecodeCit(path, target);
  if (code != kImageDecoded && ext == u"PCX") {
    WaitText wait;
    // ReadPcx may leave its bitmap in any state on failure, so it works on a local one.
    QImage image;
    if (ReadPcx(path, &image)) {
      *target = std::move(image);
      code = kImageDecoded;
    } else {
      code = kImagePcxFailed;
    }
  }
  // The platform's readers take every file of these formats that no own
  // decoder read, so a damaged BMP or JPEG is tried once more.
  static const QStringList kReaderFormats = {QStringLiteral("BMP"), QStringLiteral("PNG"), QStringLiteral("GIF"),
                                             QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("TIF"),
                                             QStringLiteral("TIFF")};
  // BMP and JPEG are on this list, so their codes 12 and 32 are replaced by the result of this
  // second try. PCX and CIT are not, and keep their own codes.
  if (code != kImageDecoded && kReaderFormats.contains(ext)) {
    WaitText wait;
    code = ConvertWithImageReaders(path, target);
  }
  return code;
}

}  // namespace rastrel

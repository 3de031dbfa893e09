#pragma once
// A small catalogue of coordinate systems in the user's folder, so that
// definitions naming EPSG 2180 and 3857 load.
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include "crs/Catalogue.h"
#include "platform/SpecialFolders.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {

inline void InstallTestCatalogue() {
  const QString folder = SpecialFolderPath(SpecialFolder::AppData) + QStringLiteral("/Vorn/Common/Transf");
  WriteFileBytes(folder + QStringLiteral("/proj.txt"),
                 "1992 100000 100000 850000 900000 2180 \"+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 "
                 "+y_0=-5300000 +ellps=GRS80 +units=m +no_defs\"\r\n"
                 "\"Google Projection\" 6200000 1500000 7450000 2800000 3857 \"+proj=merc +a=6378137 +b=6378137 "
                 "+lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0.0 +k=1.0 +units=m +nadgrids=@null +wktext +no_defs\"\r\n");
  ForgetCatalogueFolder();
}

// The worked examples as definition files (CR LF, decimal commas).
inline QByteArray TmsDefinition(const QByteArray& extra = {}) {
  return "[Setup]\r\nService_name=TMS\r\nServerUrl=http://tiles.example/$z/$x/$y.png\r\n"
         "Projection=EPSG:3857\r\nExtension=png\r\nBlockSizeX=256\r\nBlockSizeY=256\r\n"
         "UpperLeftX=-20037508,342\r\nUpperLeftY=20037508,342\r\n"
         "LowerRightX=20037508,342\r\nLowerRightY=-20037508,342\r\n"
         "TileCountX=1\r\nTileCountY=1\r\nLevel=17\r\nYOrigin=top\r\n" +
         extra;
}

inline QByteArray WmsDefinition(const QByteArray& extra = {}) {
  return "[setup]\r\nService_name=WMS\r\nServerUrl=http://wms.example/wms\r\n"
         "ServerUrlParams=SERVICE=WMS&REQUEST=GetMap&VERSION=1.1.1&SRS=EPSG:2180&LAYERS=orto\r\n"
         "Projection=EPSG:2180\r\nExtension=jpg\r\nSizeX=500,000\r\nSizeY=500,000\r\n"
         "BlockSizeX=1000\r\nBlockSizeY=1000\r\n" +
         extra;
}

// A plain HTTP server on loopback serving a folder (the support server as
// the program meets it). The port is chosen by the system.
class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(const QString& folder) {
    const QString python = QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(python, {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder});
    QString out;
    const QRegularExpression port(QStringLiteral("port (\\d+)"));
    while (process_.waitForReadyRead(10000)) {
      out += QString::fromLocal8Bit(process_.readAll());
      const auto m = port.match(out);
      if (m.hasMatch()) {
        host_ = QStringLiteral("127.0.0.1:") + m.captured(1);
        break;
      }
    }
  }
  ~LoopbackHttpServer() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  // "127.0.0.1:<port>", empty when the server did not come up.
  QString Host() const { return host_; }

 private:
  QProcess process_;
  QString host_;
};

}  // namespace rastrel::test

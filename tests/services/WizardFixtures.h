#pragma once
// Hand-made capabilities documents for the wizard's tests, and a download
// that serves them from memory as the cache would.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

#include "crs/Catalogue.h"
#include "platform/UrlDownload.h"
#include "services/AddServiceModel.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {

inline QByteArray CapsDoc(const QByteArray& service, const QByteArray& layers, const QByteArray& version = "1.1.1",
                          const QByteArray& formats = "<Format>image/png</Format><Format>image/jpeg</Format>") {
  return "<?xml version=\"1.0\"?><WMT_MS_Capabilities version=\"" + version + "\"><Service><Title>Serwis</Title>" +
         service + "</Service><Capability><Request><GetMap>" + formats + "</GetMap></Request>" + layers +
         "</Capability></WMT_MS_Capabilities>";
}

// Serves `reply` for every address (or fails when `ok` is false); records
// the addresses asked for.
struct FakeServer {
  QByteArray reply;
  bool ok = true;
  bool fileVanishes = false;
  QStringList asked;

  // The WMS or the WMTS wizard's model.
  template <typename Model>
  void Attach(Model& m) {
    m.Download = [this](const QString& url) {
      asked << url;
      DownloadResult d;
      if (!ok) {
        d.error = QStringLiteral("connection refused");
        d.failure = DownloadFailure::Refused;
        d.host = QUrl(url).host();
        return d;
      }
      d.ok = true;
      d.cacheFile = UrlCacheFileName(url);
      if (!fileVanishes) WriteFileBytes(d.cacheFile, reply);
      return d;
    };
  }
};

inline void UseShippedCatalogue() { UseCatalogueFile(SourceDir() + QStringLiteral("/data/Transf/proj.txt")); }

}  // namespace rastrel::test

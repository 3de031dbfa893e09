// The coordinate-system catalogue "proj.txt" as a user may edit it: every
// line parsed, recognition and the code and name look-ups run over it.
#include "crs/Catalogue.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = rastrel::fuzz::WriteInput(QStringLiteral("proj.txt"), data, size);
  if (!rastrel::UseCatalogueFile(path)) return 0;
  rastrel::NoteCatalogueChanged();
  QStringList lines;
  if (!rastrel::ReadCatalogueLines(&lines)) return 0;
  for (const QString& line : lines) {
    const rastrel::TCoordSystem s = rastrel::ParseCoordSystemLine(line);
    (void)rastrel::CatalogueOption(s.Options, QStringLiteral("localtrans"));
    (void)rastrel::WindowHolds(s, 5500000, 6500000);
  }
  (void)rastrel::RecogniseSystem(5500000, 6500000);
  (void)rastrel::RecogniseSystem(52.1, 21.0);
  for (const QString& code : rastrel::ListCatalogueCodes()) {
    const QString name = rastrel::SystemNameForCode(code);
    QString definition, options;
    (void)rastrel::FindSystemDefinition(name, &definition, &options);
  }
  return 0;
}

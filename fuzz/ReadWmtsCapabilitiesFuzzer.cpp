// The WMTS capabilities reader on arbitrary bytes: whatever a server sends,
// reading ends with records (possibly none), every choice they offer is
// judged without a crash, and a usable choice gives a definition.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "services/WmtsCapabilities.h"
#include "services/WmtsDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rastrel;
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  (void)LooksLikeWmtsCapabilities(bytes);
  const TWmtsCapabilities caps = ReadWmtsCapabilities(bytes);
  (void)WmtsDocumentProblem(caps);
  if (caps.Layers.size() > size_t(kMaxWmtsItems)) __builtin_trap();
  for (size_t k = 0; k < caps.Layers.size() && k < 8; ++k) {
    const TWmtsLayer& layer = caps.Layers[k];
    for (const TWmtsResourceUrl& r : layer.ResourceUrls) (void)WmtsTemplateProblem(r.Template, {});
    for (const TWmtsSetLink& link : layer.SetLinks) {
      if (!WmtsLayerSetProblem(caps, layer, link.TileMatrixSet).isEmpty()) continue;
      const TWmtsMatrixSet* set = FindMatrixSet(caps, link.TileMatrixSet);
      if (!set) __builtin_trap();  // a usable link names a set of the document
      for (const TWmtsTileMatrix& m : set->Matrices) {
        if (!WmtsMatrixProblem(m).isEmpty()) continue;
        if (m.MatrixWidth < 1 || m.MatrixWidth > kMaxWmtsMatrixTiles || m.TileWidth < 1) __builtin_trap();
        if (!(m.ScaleDenominator >= kMinWmtsScale && m.ScaleDenominator <= kMaxWmtsScale)) __builtin_trap();
        if (const TWmtsMatrixLimits* l = FindLimits(link, m.Identifier); l && WmtsLimitsProblem(m, *l).isEmpty())
          if (l->MinTileRow > l->MaxTileRow || l->MinTileCol > l->MaxTileCol) __builtin_trap();
        for (bool rest : {false, true}) {
          TWmtsChoice choice;
          choice.Layer = int(k);
          choice.TileMatrixSet = set->Identifier;
          choice.TileMatrix = m.Identifier;
          choice.Rest = rest;
          choice.KvpAddress = QStringLiteral("http://h/wmts");
          QString problem;
          const auto entries = WmtsDefinitionEntries(caps, choice, &problem);
          if (entries.empty() == problem.isEmpty()) __builtin_trap();
        }
        break;
      }
    }
  }
  return 0;
}

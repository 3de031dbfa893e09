#include "acquisition/ServiceKindRequest.h"

#include "acquisition/RequestUrl.h"
#include "acquisition/WmtsRequest.h"

namespace rastrel {
namespace {

// A tile address: "$z", "$x", "$y", "$q" filled in.
QString TileAddress(const TMapService& service, const TRasterRequest& request, int, int) {
  return ReplaceUrlPlaceholders(service, request.Column, request.Row);
}

// A GetMap request: the stored query with the box and the size.
QString GetMapAddress(const TMapService& service, const TRasterRequest& request, int widthPx, int heightPx) {
  return AppendWmsQuery(service, ReplaceUrlPlaceholders(service, request.Column, request.Row), request, widthPx,
                        heightPx);
}

// A WMTS tile: the KVP GetTile request or the REST template filled in
// (its own placeholders; "$x" could be part of a value).
QString WmtsAddress(const TMapService& service, const TRasterRequest& request, int, int) {
  return WmtsTileUrl(service, request.Column, request.Row);
}

}  // namespace

const std::vector<TServiceKindRequest>& ServiceKindRequests() {
  static const std::vector<TServiceKindRequest> rows = {
      {QStringLiteral("WMS"), /*CellsAtServerSize=*/false, GetMapAddress},
      {QStringLiteral("TMS"), /*CellsAtServerSize=*/true, TileAddress},
      {QStringLiteral("WMTS"), /*CellsAtServerSize=*/true, WmtsAddress},
  };
  return rows;
}

const TServiceKindRequest& ServiceKindRequestOf(const TMapService& service) {
  static const TServiceKindRequest unknown{QString(), true, TileAddress};
  const QString& name = service.Kind().Name;
  for (const TServiceKindRequest& row : ServiceKindRequests())
    if (row.kindName == name) return row;
  return unknown;
}

}  // namespace rastrel

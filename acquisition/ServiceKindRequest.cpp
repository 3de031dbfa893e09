#include "acquisition/ServiceKindRequest.h"

#include "acquisition/RequestUrl.h"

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

}  // namespace

const std::vector<TServiceKindRequest>& ServiceKindRequests() {
  static const std::vector<TServiceKindRequest> rows = {
      {QStringLiteral("WMS"), /*CellsAtServerSize=*/false, GetMapAddress},
      {QStringLiteral("TMS"), /*CellsAtServerSize=*/true, TileAddress},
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

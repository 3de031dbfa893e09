#pragma once
// The kinds of map service, one record each, in one table (ServiceKinds()).
//
// A kind is what the "Service_name" value of a definition stands for. Its
// record provides:
//   - Name: that value, compared exactly;
//   - DeriveGrid: the cell size (and level counts) from the definition's keys;
//   - SingleRaster: whether "Pobierz jeden duży raster" is offered;
//   - Fields: the property dialog's fields, in the order OK writes them.
// Beside it, keyed by the same Name, in the layers that own them: the
// request address and the image size of a cell (ServiceKindRequests(),
// acquisition/ServiceKindRequest.cpp), and the property dialog, the "Dodaj"
// menu items and the wizard if any (ServiceKindDialogs(), services/ServerList.cpp).
// A new kind is one more row in each of the three tables; its keys are
// fields of TMapService (services/ServiceDefinition.h).
#include <QString>
#include <QStringList>
#include <vector>

namespace rastrel {

struct TMapService;

// One field of a property dialog: the definition key it edits, for the
// numeric boxes its number of decimals (-1 for plain text; they start as 0
// in their format), the text of a new dialog's other fields, and for a
// choice the values it may take (a value read that is none of them keeps
// the initial text; one written that is none of them becomes the last).
struct TPropsField {
  QString key;
  int decimals = -1;
  QString initial = {};
  QStringList choices = {};
};

struct TServiceKind {
  QString Name;
  // Sets the derived grid fields of a definition whose keys are read
  // (TileSizeX/Y, for tiled kinds LevelTilesX/Y); false when the keys do not
  // make a grid the program can use (the load then fails).
  bool (*DeriveGrid)(TMapService* service) = nullptr;
  bool SingleRaster = true;
  std::vector<TPropsField> Fields;

  // False for the record of a "Service_name" the program does not know.
  bool Known() const { return !Name.isEmpty(); }
};

// The kinds the program knows, one row each.
const std::vector<TServiceKind>& ServiceKinds();
// The kind whose Name is exactly `serviceName`, or null.
const TServiceKind* FindServiceKind(const QString& serviceName);
// A "Service_name" the program does not know: cells of "SizeX" × "SizeY",
// the address as written with its placeholders, the single raster offered;
// it cannot be edited.
const TServiceKind& UnknownServiceKind();
// FindServiceKind, or the unknown kind.
const TServiceKind& ServiceKindOf(const QString& serviceName);

}  // namespace rastrel

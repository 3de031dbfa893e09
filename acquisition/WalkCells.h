#pragma once
// The cells of a picked rectangle, taken from the service's grid: the
// rectangle is carried into the service's system as a densified outline and
// every served cell with some of its ground inside it is taken, once, in
// the order of the rectangle walk (rows from the corner picked first, the
// cells of a row from that corner's side). The cost grows with the number
// of cells, whatever the units of the two systems.
#include <QString>
#include <vector>

#include "acquisition/TileGrid.h"

namespace rastrel {

// A cell edge closer than this share of a cell to the rectangle's edge
// counts as lying on it: the cell beyond is not taken.
constexpr double kCellEdgeTolerance = 1e-6;

class TWalkCells {
 public:
  enum Status {
    Ok,
    TransformFailed,  // a point of the outline cannot be carried over
    TooManyCells,     // the cells' indexes do not fit, or too many to list
  };

  // Corners in drawing units, (x1, y1) picked first. `orderStep`, when
  // above 0, is the drawing-unit step between the rows of the walk's
  // sample points: cells of a turned grid are ordered by the first such row
  // that meets them (the finer of it and half a cell is used). With
  // `listCells` false only the count is kept (cheap for any size).
  static TWalkCells Of(const TMapService& service, const QString& drawingCrs, double x1, double y1, double x2,
                       double y2, double orderStep = 0, bool listCells = true);

  Status State() const { return status_; }
  long long Count() const { return count_; }
  // The cell at `index` of the walk's order, 0 <= index < Count().
  TTileIndex At(long long index) const;

 private:
  Status status_ = Ok;
  long long count_ = 0;
  // Both systems the same: a block of cells walked row by row.
  bool block_ = false;
  int firstColumn_ = 0, columnStep_ = 1, columns_ = 0;
  int firstRow_ = 0, rowStep_ = 1;
  // Otherwise the cells as listed.
  std::vector<TTileIndex> cells_;

  friend struct TWalkCellsBuilder;
};

}  // namespace rastrel

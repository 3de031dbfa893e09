#include "acquisition/WalkCells.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/Rounding.h"
#include "crs/TransformEngine.h"

namespace rastrel {
namespace {

// Beyond these the walk would never end anyway; they keep memory bounded.
constexpr double kMaxIndex = 2147483000.0;
constexpr double kMaxOutlineCells = 4e7;  // outline length, in cells
constexpr double kMaxRows = 2e7;
constexpr long long kMaxListedCells = 5000000;
// The outline follows the carried edge to this share of a cell.
constexpr double kOutlineTolerance = 1e-4;
constexpr int kMaxRefinement = 12;

// Grid coordinates: the column and the row of TileOfMapPoint before
// rounding down.
struct TGridPoint {
  double U = 0;
  double V = 0;
};

TGridPoint ToGrid(const TMapService& s, double x, double y) {
  return {(x - s.UpperLeftX) / s.TileSizeX,
          s.RowsFromTop() ? (s.UpperLeftY - y) / s.TileSizeY : (y - s.LowerRightY) / s.TileSizeY};
}

void FromGrid(const TMapService& s, double u, double v, double* x, double* y) {
  *x = s.UpperLeftX + u * s.TileSizeX;
  *y = s.RowsFromTop() ? s.UpperLeftY - v * s.TileSizeY : s.LowerRightY + v * s.TileSizeY;
}

bool Fits(double value) { return std::isfinite(value) && std::fabs(value) < kMaxIndex; }

// The first and last index of cells with some of [lo, hi] inside them; an
// end within the tolerance of a cell edge does not take the cell beyond.
// A span thinner than the tolerance keeps the cell a point would get.
void CellSpan(double lo, double hi, int* first, int* last) {
  double a = std::floor(lo + kCellEdgeTolerance), b = std::ceil(hi - kCellEdgeTolerance) - 1;
  if (b < a) a = b = std::floor(lo);
  *first = static_cast<int>(a);
  *last = static_cast<int>(b);
}

// Column intervals of a row, both ends included.
using TSpans = std::vector<std::pair<int, int>>;

void MergeSpans(TSpans* spans) {
  std::sort(spans->begin(), spans->end());
  TSpans merged;
  for (const auto& s : *spans) {
    if (!merged.empty() && static_cast<long long>(s.first) <= static_cast<long long>(merged.back().second) + 1)
      merged.back().second = std::max(merged.back().second, s.second);
    else merged.push_back(s);
  }
  *spans = std::move(merged);
}

struct TDrawingPoint {
  double X = 0;
  double Y = 0;
};

// Sutherland–Hodgman against one side of the box: keep points with
// sign * (coordinate - bound) >= 0.
std::vector<TDrawingPoint> ClipSide(const std::vector<TDrawingPoint>& in, bool onX, double bound, double sign) {
  std::vector<TDrawingPoint> out;
  const auto inside = [&](const TDrawingPoint& p) { return sign * ((onX ? p.X : p.Y) - bound) >= 0; };
  for (size_t i = 0; i < in.size(); ++i) {
    const TDrawingPoint& p = in[i];
    const TDrawingPoint& q = in[(i + 1) % in.size()];
    const bool pIn = inside(p), qIn = inside(q);
    if (pIn) out.push_back(p);
    if (pIn != qIn) {
      const double pc = onX ? p.X : p.Y, qc = onX ? q.X : q.Y;
      const double t = (bound - pc) / (qc - pc);
      TDrawingPoint m{p.X + t * (q.X - p.X), p.Y + t * (q.Y - p.Y)};
      (onX ? m.X : m.Y) = bound;
      out.push_back(m);
    }
  }
  return out;
}

}  // namespace

struct TWalkCellsBuilder {
  const TMapService& service;
  const QString& drawingCrs;
  double x1, y1, x2, y2;
  double orderStep;
  bool listCells;
  TWalkCells* out;

  TPreparedTransform toService;
  bool carryFailed = false;

  TGridPoint Carry(double x, double y) {
    double north = y, east = x;
    if (!toService.Carry(north, east)) {
      carryFailed = true;
      return {};
    }
    return ToGrid(service, east, north);
  }

  void Block() {
    TWalkCells& w = *out;
    const TGridPoint a = ToGrid(service, x1, y1), b = ToGrid(service, x2, y2);
    if (!Fits(a.U) || !Fits(a.V) || !Fits(b.U) || !Fits(b.V)) {
      w.status_ = TWalkCells::TooManyCells;
      return;
    }
    int c0, c1, r0, r1;
    CellSpan(std::min(a.U, b.U), std::max(a.U, b.U), &c0, &c1);
    CellSpan(std::min(a.V, b.V), std::max(a.V, b.V), &r0, &r1);
    if (service.BoundedCells) {
      c0 = std::max(c0, service.MinTileCol);
      c1 = std::min(c1, service.MaxTileCol);
      r0 = std::max(r0, service.MinTileRow);
      r1 = std::min(r1, service.MaxTileRow);
    }
    w.block_ = true;
    if (c1 < c0 || r1 < r0) return;
    w.columns_ = c1 - c0 + 1;
    w.columnStep_ = b.U >= a.U ? 1 : -1;
    w.firstColumn_ = w.columnStep_ > 0 ? c0 : c1;
    w.rowStep_ = b.V >= a.V ? 1 : -1;
    w.firstRow_ = w.rowStep_ > 0 ? r0 : r1;
    w.count_ = static_cast<long long>(w.columns_) * (static_cast<long long>(r1) - r0 + 1);
  }

  // The carried edge from `p` (at t0) to `q` (at t1) of the drawing segment
  // from `from` to `to`, halved until each chord lies on the edge.
  void Refine(const TDrawingPoint& from, const TDrawingPoint& to, double t0, const TGridPoint& p, double t1,
              const TGridPoint& q, int depth, std::vector<TGridPoint>* outline) {
    if (depth >= kMaxRefinement || carryFailed) return;
    const double t = 0.5 * (t0 + t1);
    const TGridPoint m = Carry(from.X + t * (to.X - from.X), from.Y + t * (to.Y - from.Y));
    if (std::hypot(m.U - 0.5 * (p.U + q.U), m.V - 0.5 * (p.V + q.V)) <= kOutlineTolerance) return;
    Refine(from, to, t0, p, t, m, depth + 1, outline);
    outline->push_back(m);
    Refine(from, to, t, m, t1, q, depth + 1, outline);
  }

  void Carried() {
    TWalkCells& w = *out;
    toService = PrepareTransform(drawingCrs, service.ServiceCrs, true);
    if (!toService.Valid()) {
      w.status_ = TWalkCells::TransformFailed;
      return;
    }
    const TDrawingPoint corner[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    TGridPoint carried[4];
    for (int i = 0; i < 4; ++i) carried[i] = Carry(corner[i].X, corner[i].Y);
    if (carryFailed) {
      w.status_ = TWalkCells::TransformFailed;
      return;
    }
    double length = 0, vMin = carried[0].V, vMax = vMin;
    for (int i = 0; i < 4; ++i) {
      if (!Fits(carried[i].U) || !Fits(carried[i].V)) {
        w.status_ = TWalkCells::TooManyCells;
        return;
      }
      length += std::hypot(carried[(i + 1) % 4].U - carried[i].U, carried[(i + 1) % 4].V - carried[i].V);
      vMin = std::min(vMin, carried[i].V);
      vMax = std::max(vMax, carried[i].V);
    }
    if (length > kMaxOutlineCells || vMax - vMin > kMaxRows) {
      w.status_ = TWalkCells::TooManyCells;
      return;
    }

    // The outline, at most a quarter of a cell between its points.
    std::vector<TGridPoint> outline;
    for (int e = 0; e < 4; ++e) {
      const TDrawingPoint& from = corner[e];
      const TDrawingPoint& to = corner[(e + 1) % 4];
      const TGridPoint& end = carried[(e + 1) % 4];
      const double chord = std::hypot(end.U - carried[e].U, end.V - carried[e].V);
      const int n = std::max(4, static_cast<int>(std::ceil(4 * chord)));
      TGridPoint p = carried[e];
      for (int i = 0; i < n; ++i) {
        const double t0 = static_cast<double>(i) / n, t1 = static_cast<double>(i + 1) / n;
        const TGridPoint q = i + 1 == n ? end : Carry(from.X + t1 * (to.X - from.X), from.Y + t1 * (to.Y - from.Y));
        outline.push_back(p);
        Refine(from, to, t0, p, t1, q, 0, &outline);
        p = q;
      }
    }
    if (carryFailed) {
      w.status_ = TWalkCells::TransformFailed;
      return;
    }
    for (const TGridPoint& p : outline) {
      vMin = std::min(vMin, p.V);
      vMax = std::max(vMax, p.V);
    }

    // Cells the outline crosses, piece by piece between grid lines; a piece
    // along a grid line (within the tolerance) takes no cell: the cell on
    // its inner side is met by the fill below.
    std::map<int, TSpans> rows;
    std::vector<double> cuts;
    for (size_t i = 0; i < outline.size(); ++i) {
      const TGridPoint& a = outline[i];
      const TGridPoint& b = outline[(i + 1) % outline.size()];
      cuts.assign({0.0, 1.0});
      const auto addCuts = [&](double from, double to) {
        if (from == to) return;
        for (double k = std::floor(std::min(from, to)) + 1; k < std::max(from, to); ++k)
          cuts.push_back((k - from) / (to - from));
      };
      addCuts(a.U, b.U);
      addCuts(a.V, b.V);
      std::sort(cuts.begin(), cuts.end());
      for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const TGridPoint p{a.U + cuts[k] * (b.U - a.U), a.V + cuts[k] * (b.V - a.V)};
        const TGridPoint q{a.U + cuts[k + 1] * (b.U - a.U), a.V + cuts[k + 1] * (b.V - a.V)};
        if (std::max(std::fabs(q.U - p.U), std::fabs(q.V - p.V)) < kCellEdgeTolerance) continue;
        const auto alongLine = [](double s, double t) {
          const double line = std::round(s);
          return std::fabs(s - line) < kCellEdgeTolerance && std::fabs(t - line) < kCellEdgeTolerance;
        };
        if (alongLine(p.U, q.U) || alongLine(p.V, q.V)) continue;
        const int column = static_cast<int>(std::floor(0.5 * (p.U + q.U)));
        const int row = static_cast<int>(std::floor(0.5 * (p.V + q.V)));
        rows[row].push_back({column, column});
      }
    }

    // Cells whose centre lies inside: on each row's middle line, the
    // outline's crossings pair up into spans of inner ground.
    std::map<int, std::vector<double>> crossings;
    for (size_t i = 0; i < outline.size(); ++i) {
      const TGridPoint& a = outline[i];
      const TGridPoint& b = outline[(i + 1) % outline.size()];
      if (a.V == b.V) continue;
      const double lo = std::min(a.V, b.V), hi = std::max(a.V, b.V);
      // Middle lines r + 0.5 in [lo, hi): each crossing counted once.
      for (double r = std::ceil(lo - 0.5); r + 0.5 < hi; ++r)
        crossings[static_cast<int>(r)].push_back(a.U + (r + 0.5 - a.V) * (b.U - a.U) / (b.V - a.V));
    }
    for (auto& [row, xs] : crossings) {
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        const double first = std::floor(xs[k] - 0.5) + 1, last = std::ceil(xs[k + 1] - 0.5) - 1;
        if (first <= last) rows[row].push_back({static_cast<int>(first), static_cast<int>(last)});
      }
    }

    // A rectangle without area (two equal corners) has no ground inside:
    // it takes the cell of its first corner, as a picked point would.
    if (rows.empty() && (x1 == x2 || y1 == y2)) {
      const int row = static_cast<int>(std::floor(carried[0].V));
      const int column = static_cast<int>(std::floor(carried[0].U));
      rows[row].push_back({column, column});
    }

    long long count = 0;
    for (auto it = rows.begin(); it != rows.end();) {
      TSpans& spans = it->second;
      MergeSpans(&spans);
      if (service.BoundedCells) {
        const bool rowServed = it->first >= service.MinTileRow && it->first <= service.MaxTileRow;
        TSpans served;
        for (auto [a, b] : spans) {
          a = std::max(a, service.MinTileCol);
          b = std::min(b, service.MaxTileCol);
          if (rowServed && a <= b) served.push_back({a, b});
        }
        spans = std::move(served);
      }
      for (const auto& [a, b] : spans) count += static_cast<long long>(b) - a + 1;
      it = spans.empty() ? rows.erase(it) : std::next(it);
    }
    w.count_ = count;
    if (!listCells) return;
    if (count > kMaxListedCells) {
      w.status_ = TWalkCells::TooManyCells;
      return;
    }
    Order(rows, carried);
  }

  // The walk's order: a cell comes at the first row of sample points (from
  // the first corner, one step apart) that meets its ground inside the
  // rectangle, and within that row where the row first enters it.
  void Order(const std::map<int, TSpans>& rows, const TGridPoint* carried) {
    TWalkCells& w = *out;
    const TPreparedTransform toDrawing = PrepareTransform(service.ServiceCrs, drawingCrs, true);
    const double width = std::fabs(x2 - x1), height = std::fabs(y2 - y1);
    const double signX = x2 >= x1 ? 1 : -1, signY = y2 >= y1 ? 1 : -1;
    // Half a cell along the rectangle's first side, as a walk in the
    // service's units would step.
    const double cellsUp = std::hypot(carried[3].U - carried[0].U, carried[3].V - carried[0].V);
    double step = height / std::max(1.0, RoundHalfEven(cellsUp / 0.5));
    if (orderStep > 0 && orderStep < step) step = orderStep;
    if (!(step > 0)) step = 1;

    // Grid corners are shared by four cells: each is carried once.
    QHash<quint64, TDrawingPoint> corners;
    const auto cornerAt = [&](int column, int row) {
      const quint64 key = (static_cast<quint64>(static_cast<quint32>(column)) << 32) | static_cast<quint32>(row);
      auto it = corners.constFind(key);
      if (it != corners.constEnd()) return *it;
      double x, y;
      FromGrid(service, column, row, &x, &y);
      double north = y, east = x;
      toDrawing.Carry(north, east);
      // In the walk's frame: from the first corner towards the second.
      const TDrawingPoint p{(east - x1) * signX, (north - y1) * signY};
      corners.insert(key, p);
      return p;
    };

    struct Keyed {
      double RowKey, Along;
      TTileIndex Cell;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(w.count_));
    for (const auto& [row, spans] : rows)
      for (const auto& [a, b] : spans)
        for (int column = a;; ++column) {
          const std::vector<TDrawingPoint> quad = {cornerAt(column, row), cornerAt(column + 1, row),
                                                   cornerAt(column + 1, row + 1), cornerAt(column, row + 1)};
          std::vector<TDrawingPoint> piece = ClipSide(quad, true, 0, 1);
          piece = ClipSide(piece, true, width, -1);
          piece = ClipSide(piece, false, 0, 1);
          piece = ClipSide(piece, false, height, -1);
          if (piece.empty()) piece = quad;  // ground only within the tolerance
          const auto lowest = std::min_element(piece.begin(), piece.end(), [](const auto& p, const auto& q) {
            return p.Y < q.Y || (p.Y == q.Y && p.X < q.X);
          });
          const double rowKey = std::max(0.0, std::ceil(lowest->Y / step - 1e-6));
          const double line = rowKey * step;
          // Where the sample row enters the piece; the lowest point when
          // the piece lies between two rows.
          double along = lowest->X;
          bool met = false;
          for (size_t i = 0; i < piece.size(); ++i) {
            const TDrawingPoint& p = piece[i];
            const TDrawingPoint& q = piece[(i + 1) % piece.size()];
            if (std::min(p.Y, q.Y) > line || std::max(p.Y, q.Y) < line) continue;
            const double x = p.Y == q.Y ? std::min(p.X, q.X) : p.X + (line - p.Y) * (q.X - p.X) / (q.Y - p.Y);
            along = met ? std::min(along, x) : x;
            met = true;
          }
          keyed.push_back({rowKey, along, {column, row}});
          if (column == b) break;
        }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& p, const Keyed& q) {
      if (p.RowKey != q.RowKey) return p.RowKey < q.RowKey;
      if (p.Along != q.Along) return p.Along < q.Along;
      return std::pair(p.Cell.Row, p.Cell.Column) < std::pair(q.Cell.Row, q.Cell.Column);
    });
    w.cells_.reserve(keyed.size());
    for (const Keyed& k : keyed) w.cells_.push_back(k.Cell);
  }
};

TWalkCells TWalkCells::Of(const TMapService& service, const QString& drawingCrs, double x1, double y1, double x2,
                          double y2, double orderStep, bool listCells) {
  TWalkCells cells;
  if (!(service.TileSizeX > 0) || !(service.TileSizeY > 0) || !std::isfinite(x1) || !std::isfinite(y1) ||
      !std::isfinite(x2) || !std::isfinite(y2)) {
    cells.status_ = TransformFailed;
    return cells;
  }
  TWalkCellsBuilder builder{service, drawingCrs, x1, y1, x2, y2, orderStep, listCells, &cells, {}, false};
  // The same system on both sides: the grid lies square to the rectangle.
  if (drawingCrs == service.ServiceCrs) builder.Block();
  else builder.Carried();
  if (cells.status_ != Ok) cells.count_ = 0;
  return cells;
}

TTileIndex TWalkCells::At(long long index) const {
  if (!block_) return cells_[static_cast<size_t>(index)];
  const long long r = index / columns_, c = index % columns_;
  return {static_cast<int>(firstColumn_ + columnStep_ * c), static_cast<int>(firstRow_ + rowStep_ * r)};
}

}  // namespace rastrel

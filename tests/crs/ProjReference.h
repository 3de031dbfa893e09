#pragma once
// Reference values computed by PROJ inside the tests.
#include <proj.h>

#include <QString>
#include <cmath>
#include <stdexcept>

namespace rastrel::test {

// A PROJ operation from a pipeline or CRS pair, freed with the object.
class ProjOp {
 public:
  explicit ProjOp(const QString& definition) : pj_(proj_create(nullptr, definition.toLatin1().constData())) {
    if (!pj_) throw std::runtime_error("PROJ rejected: " + definition.toStdString());
  }
  ProjOp(const QString& from, const QString& to) {
    PJ* raw = proj_create_crs_to_crs(nullptr, from.toLatin1().constData(), to.toLatin1().constData(), nullptr);
    if (!raw) throw std::runtime_error("PROJ rejected: " + from.toStdString() + " -> " + to.toStdString());
    pj_ = proj_normalize_for_visualization(nullptr, raw);
    proj_destroy(raw);
  }
  ~ProjOp() { proj_destroy(pj_); }
  ProjOp(const ProjOp&) = delete;
  ProjOp& operator=(const ProjOp&) = delete;

  // x, y in, x, y out (whatever units the operation takes).
  void Fwd(double& x, double& y, double& z) const {
    PJ_COORD c = proj_trans(pj_, PJ_FWD, proj_coord(x, y, z, HUGE_VAL));
    x = c.xyz.x, y = c.xyz.y, z = c.xyz.z;
  }
  void Inv(double& x, double& y, double& z) const {
    PJ_COORD c = proj_trans(pj_, PJ_INV, proj_coord(x, y, z, HUGE_VAL));
    x = c.xyz.x, y = c.xyz.y, z = c.xyz.z;
  }
  // Geographic degrees in (lat, lon) -> projected (north, east).
  void Project(double lat, double lon, double& north, double& east) const {
    double x = lon * M_PI / 180, y = lat * M_PI / 180, z = 0;
    Fwd(x, y, z);
    east = x, north = y;
  }
  void Unproject(double north, double east, double& lat, double& lon) const {
    double x = east, y = north, z = 0;
    Inv(x, y, z);
    lon = x * 180 / M_PI, lat = y * 180 / M_PI;
  }

 private:
  PJ* pj_ = nullptr;
};

}  // namespace rastrel::test

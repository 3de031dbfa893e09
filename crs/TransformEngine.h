#pragma once
// The transformation engine: carries (north, east) points between two
// systems of the catalogue (crs/Catalogue.h).
//
// Usage, as the workflows do it, on the program-wide engine:
//
//   if (PrepareTransformation(drawingSystem, serviceSystem, true)) {
//     double north = y, east = x;          // surveying order, north first
//     TransformPoint(north, east);         // now in the service's system
//   }
//
// Preparing is cheap to repeat: preparations are kept per (source, target,
// correction) and the catalogue is read again only when "proj.txt" changed,
// so callers may prepare before every point. Every preparation replaces the
// current one; prepare again whenever the pair or the direction changes.
//
// Routes: both sides Polish national systems (IsBuiltInSystem) are computed
// by the program's own formulas (crs/NationalSystems.h); both sides other
// systems go through PROJ with the catalogue's definitions; a national side
// meets a PROJ side through the pivot "1992".
//
// Geographic systems: with AutoAngles on (the main window switches it on
// after start-up), a point whose two values are within ±180 is taken as
// degrees on a route involving PROJ, and results within ±π are returned in
// degrees; LastPointAngular tells whether that happened. With AutoAngles off
// geographic values are radians at the PROJ step. Projected local systems
// with both coordinates within ±180 are therefore taken as degrees too.
//
// Single-threaded: call from the user-interface thread only.
#include <QString>
#include <complex>
#include <memory>
#include <vector>

namespace rastrel {

enum TTransformRoute { trNone, trBuiltIn, trProj, trBuiltInToProj, trProjToBuiltIn };
enum class TransformSide { Source, Target };

// One direction of a "localtrans" option: w = Σ c_k·z^k with
// z = (north − x0)·s + i·(east − y0)·s; north = Re w + X0, east = Im w + Y0.
struct TLocalTransform {
  int n = 0;  // number of coefficients; 0 = not applied
  double s = 0, x0 = 0, y0 = 0, X0 = 0, Y0 = 0;
  std::vector<std::complex<double>> c;
};

// Reads one direction (1: applied on the source side, 2: on the target
// side) of a "localtrans" list "L0,n,s,x0,y0,X0,Y0,c...,s,x0,y0,X0,Y0,c...".
// False (and n = 0) when the list is not 4n + 12 items, n > 100 or n < 0.
bool ParseLocalTransform(const QString& list, int direction, TLocalTransform* out);
void ApplyLocalTransform(const TLocalTransform& t, double& north, double& east);
// Reads "kor65": 0 for text that is no integer or a zone outside 0..5.
int ParseKor65Zone(const QString& value);

// National systems computed without PROJ: "1965/1".."1965/5", "GUGiK-80",
// "2000/5".."2000/8", "1992", the 1942 zones; " ETRF89" anywhere in the
// name is ignored by this test.
bool IsBuiltInSystem(const QString& name);

// True when the catalogue system takes and gives degrees (a geographic
// PROJ definition); false for the national and projected systems and for
// names the catalogue does not know.
bool SystemInDegrees(const QString& name);

// The built-in PROJ definitions.
QString GoogleProjectionDefinition();
QString Pivot1992Definition();

class TTransformEngine {
 public:
  TTransformEngine();
  ~TTransformEngine();
  TTransformEngine(const TTransformEngine&) = delete;
  TTransformEngine& operator=(const TTransformEngine&) = delete;

  // Finds the route from source to target; true when there is one. Shows the
  // catalogue's "ProjectionsMsg2" or PROJ's error text where it fails.
  bool PrepareTransformation(const QString& source, const QString& target, bool apply1965Correction);
  // Uses the last preparation. With trNone the values are left untouched and
  // false is returned.
  bool TransformPoint(double& north, double& east);
  // Replaces one side's PROJ object; false (after PROJ's error message)
  // when PROJ rejects the definition.
  bool InitProjObject(TransformSide side, const QString& definition);
  // Frees the PROJ objects and forgets every preparation.
  void Release();

  TTransformRoute Route() const;
  bool AutoAngles() const { return autoAngles_; }
  void SetAutoAngles(bool on) { autoAngles_ = on; }
  bool LastPointAngular() const { return lastPointAngular_; }
  bool Apply1965Correction() const;

  // What the last preparation found (definitions as read from the catalogue).
  QString SourceName() const;
  QString TargetName() const;
  QString SourceDefinition() const;
  QString TargetDefinition() const;
  QString SourceOptions() const;
  QString TargetOptions() const;
  const TLocalTransform& SourceLocalTransform() const;
  const TLocalTransform& TargetLocalTransform() const;
  int SourceKor65Zone() const;
  int TargetKor65Zone() const;

  struct Preparation;

 private:
  bool PrepareFresh(Preparation& p);
  bool BuildOperation(Preparation& p);
  void DropCache();
  // Moves the current preparation out of the cache (it stays current).
  void TakeCurrentOutOfCache();

  std::vector<std::unique_ptr<Preparation>> cache_;  // successful ones, most recent first
  std::unique_ptr<Preparation> uncached_;             // the last one when it failed
  Preparation* current_ = nullptr;
  quint64 catalogueRevision_ = 0;
  bool autoAngles_ = false;
  bool lastPointAngular_ = false;
  bool preparing_ = false;
};

// The program-wide engine and plain functions over it.
TTransformEngine& TransformEngine();
bool PrepareTransformation(const QString& source, const QString& target, bool apply1965Correction);
bool TransformPoint(double& north, double& east);
bool InitProjObject(TransformSide side, const QString& definition);
TTransformRoute CurrentTransformRoute();
bool AutoAngles();
void SetAutoAngles(bool on);
bool LastPointAngular();
// The PROJ definition of the last preparation's source (the WMS wizard
// prepares a pair only to learn it).
QString PreparedSourceDefinition();
void ReleaseTransformation();

}  // namespace rastrel

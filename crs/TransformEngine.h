#pragma once
// The transformation engine: carries (north, east) points between two
// systems of the catalogue (crs/Catalogue.h).
//
// Usage, as the workflows do it, on the program-wide engine:
//
//   const TPreparedTransform toService = PrepareTransform(drawingSystem, serviceSystem, true);
//   double north = y, east = x;             // surveying order, north first
//   if (toService.Carry(north, east)) ...   // now in the service's system
//
// A prepared transformation is an object its caller keeps for as long as it
// carries points between that pair: preparing other pairs does not change
// it. Preparing is cheap to repeat: preparations are kept per (source,
// target, correction) and the catalogue is read again only when "proj.txt"
// changed.
//
// An engine also has a current preparation (PrepareTransformation, then
// TransformPoint and the accessors), for the coordinate-system dialogs and
// the engine's own tests.
//
// Routes: both sides Polish national systems (IsBuiltInSystem) are computed
// by the program's own formulas (crs/NationalSystems.h); both sides other
// systems go through PROJ with the catalogue's definitions; a national side
// meets a PROJ side through the pivot "1992".
//
// Geographic systems: with AutoAngles on (the main window switches it on
// after start-up), a point whose two values are within ±180 is taken as
// degrees on a route involving PROJ, and results within ±π are returned in
// degrees; Carry (and LastPointAngular) tell whether that happened. With AutoAngles off
// geographic values are radians at the PROJ step. Projected local systems
// with both coordinates within ±180 are therefore taken as degrees too.
//
// Single-threaded: call from the user-interface thread only (prepared
// transformations too: PROJ objects are not shared between threads).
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

class TPreparedTransform;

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
  // PrepareTransformation, and the preparation as an object to keep (not
  // prepared when it failed). It carries with AutoAngles as it stands now.
  TPreparedTransform Prepare(const QString& source, const QString& target, bool apply1965Correction);
  // Replaces one side's PROJ object of the current preparation (also for the
  // prepared transformations that hold it); false (after PROJ's error
  // message) when PROJ rejects the definition.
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

  std::vector<std::shared_ptr<Preparation>> cache_;  // successful ones, most recent first
  std::shared_ptr<Preparation> uncached_;            // the last one when it failed
  Preparation* current_ = nullptr;
  quint64 catalogueRevision_ = 0;
  bool autoAngles_ = false;
  bool lastPointAngular_ = false;
  bool preparing_ = false;
};

// A transformation prepared for one pair of systems, kept by its caller.
// Copies share the preparation.
class TPreparedTransform {
 public:
  // Not prepared: Carry fails.
  TPreparedTransform() = default;
  // Between a system and itself: points stay as they are.
  static TPreparedTransform Identity();

  bool Valid() const;
  bool IsIdentity() const { return identity_; }
  // Carries (north, east) in place; false with the values untouched when
  // not prepared. `angular`, when given, tells whether the point was taken
  // or given in degrees (with AutoAngles on, on a route involving PROJ);
  // never for the identity.
  bool Carry(double& north, double& east, bool* angular = nullptr) const;

  // trNone for the identity and when not prepared.
  TTransformRoute Route() const;
  // The PROJ definition of the source side (empty for a national system).
  QString SourceDefinition() const;

 private:
  friend class TTransformEngine;
  std::shared_ptr<const TTransformEngine::Preparation> p_;
  bool autoAngles_ = false;
  bool identity_ = false;
};

// The program-wide engine.
TTransformEngine& TransformEngine();
// A prepared transformation of the program-wide engine; the identity when
// the two names are the same.
TPreparedTransform PrepareTransform(const QString& source, const QString& target, bool apply1965Correction);
bool AutoAngles();
void SetAutoAngles(bool on);
// Frees the program-wide engine's PROJ objects and preparations (those held
// by prepared transformations stay until they go).
void ReleaseTransformation();

}  // namespace rastrel

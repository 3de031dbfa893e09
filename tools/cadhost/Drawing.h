#pragma once
// The one drawing of the reference host, shared by every identity: images
// (IMAGE entities), block references and block definitions, in model-space
// order, with AutoCAD-style hexadecimal handles.
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace rastrel::cadhost {

// An image as an IMAGE entity holds it: the lower-left corner of the
// lower-left pixel and the vectors of one pixel along the image's x and y.
struct ImagePlacement {
  QString file;
  double x = 0, y = 0;
  double ux = 1, uy = 0;
  double vx = 0, vy = 1;
  int pixelWidth = 0, pixelHeight = 0;

  double Width() const;     // drawing units along u
  double Height() const;    // drawing units along v
  double Rotation() const;  // radians of u, counter-clockwise
};

// A 2D affine map x' = a*x + b*y + c, y' = d*x + e*y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
  static Affine Translation(double dx, double dy);
  static Affine Rotation(double baseX, double baseY, double radians);
  static Affine Scale(double sx, double sy);
  Affine Then(const Affine& next) const;  // first this, then next
  void Apply(ImagePlacement* image) const;
};

// An image of pixelWidth × pixelHeight pixels, each unitsX × unitsY drawing
// units, turned by `radians` about its lower-left corner, which lands at (x, y).
ImagePlacement PlaceImage(const QString& file, int pixelWidth, int pixelHeight, double unitsX, double unitsY,
                          double radians, double x, double y);

struct Entity {
  enum class Kind { Image, Insert };
  Kind kind = Kind::Image;
  QString handle;
  ImagePlacement image;  // Kind::Image
  // Kind::Insert
  QString blockName;
  double insertX = 0, insertY = 0, insertZ = 0;
  double scaleX = 1, scaleY = 1;
  double angle = 0;  // radians
  Affine InsertMap() const;
};

struct BlockDefinition {
  QString name;
  QList<ImagePlacement> images;
};

class Drawing {
 public:
  QString fullName;  // the drawing file; empty for a new drawing

  const QList<Entity>& Entities() const { return entities_; }
  Entity* FindByHandle(const QString& handle);
  const Entity* FindByHandle(const QString& handle) const;
  int IndexOf(const QString& handle) const;

  QString AddImage(const ImagePlacement& image);
  QString AddInsert(const QString& blockName, double x, double y, double z, double sx, double sy, double angle);
  bool Remove(const QString& handle);
  // Replaces the last block reference by the images of its block, placed as
  // the reference placed them. False when the last entity is no reference.
  bool ExplodeLast();

  const QList<BlockDefinition>& Blocks() const { return blocks_; }
  const BlockDefinition* FindBlock(const QString& name) const;
  void DefineBlock(const BlockDefinition& block);
  // False when the block is unknown or still referenced.
  bool DeleteBlock(const QString& name);
  bool BlockReferenced(const QString& name) const;

  void Clear();

 private:
  QString NextHandle();
  QList<Entity> entities_;
  QList<BlockDefinition> blocks_;
  int nextHandle_ = 0x100;
};

}  // namespace rastrel::cadhost

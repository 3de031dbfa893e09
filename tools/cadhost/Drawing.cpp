/*
 * Keeps the entities and block definitions of a drawing in two lists and does the 2D geometry for
 * placing images. An image is stored as a corner and two pixel vectors, so moving, turning or
 * scaling it means applying an Affine to these three. Block references store only a name and
 * placement values; InsertMap turns the values into an Affine, and ExplodeLast uses it to put
 * copies of the block's images into the drawing. Handles come from one rising counter.
 */
#include "tools/cadhost/Drawing.h"

#include <cmath>

namespace rastrel::cadhost {

// (ux, uy) spans a single pixel, so its length times the pixel count gives the full width.
double ImagePlacement::Width() const { return std::hypot(ux, uy) * pixelWidth; }
double ImagePlacement::Height() const { return std::hypot(vx, vy) * pixelHeight; }
double ImagePlacement::Rotation() const { return std::atan2(uy, ux); }

Affine Affine::Translation(double dx, double dy) { return Affine{1, 0, dx, 0, 1, dy}; }

Affine Affine::Scale(double sx, double sy) { return Affine{sx, 0, 0, 0, sy, 0}; }

Affine Affine::Rotation(double baseX, double baseY, double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  // Moves the base point to the origin, turns there and moves back, so the base point stays where
  // it is.
  return Translation(-baseX, -baseY).Then(Affine{c, -s, 0, s, c, 0}).Then(Translation(baseX, baseY));
}

Affine Affine::Then(const Affine& n) const {
  // The matrix product with n on the left, since n acts last. Scale(2, 2).Then(Translation(10, 0))
  // has a = 2 and c = 10, so x = 1 maps to 12.
  return Affine{n.a * a + n.b * d,     n.a * b + n.b * e,     n.a * c + n.b * f + n.c,
                n.d * a + n.e * d,     n.d * b + n.e * e,     n.d * c + n.e * f + n.f};
}

void Affine::Apply(ImagePlacement* im) const {
  // Only the corner gets the offsets c and f; the pixel vectors are directions and must not be
  // shifted. All results are computed before the first one is stored, as each needs the old
  // values.
  const double x = a * im->x + b * im->y + c, y = d * im->x + e * im->y + f;
  const double ux = a * im->ux + b * im->uy, uy = d * im->ux + e * im->uy;
  const double vx = a * im->vx + b * im->vy, vy = d * im->vx + e * im->vy;
  im->x = x;
  im->y = y;
  im->ux = ux;
  im->uy = uy;
  im->vx = vx;
  im->vy = vy;
}

Affine Entity::InsertMap() const {
  // The order matters: scaling acts along the block's own axes, before the turn, and the move
  // comes last so that it is neither scaled nor turned.
  return Affine::Scale(scaleX, scaleY).Then(Affine::Rotation(0, 0, angle)).Then(Affine::Translation(insertX, insertY));
}

// The counter only rises, so a removed entity's handle is not given out again.
QString Drawing::NextHandle() { return QString::number(nextHandle_++, 16).toUpper(); }

// The pointer leads into the entity list and is good only until that list changes.
Entity* Drawing::FindByHandle(const QString& handle) {
  const int i = IndexOf(handle);
  return i < 0 ? nullptr : &entities_[i];
}

const Entity* Drawing::FindByHandle(const QString& handle) const {
  const int i = IndexOf(handle);
  return i < 0 ? nullptr : &entities_[i];
}

int Drawing::IndexOf(const QString& handle) const {
  for (int i = 0; i < entities_.size(); ++i)
    if (entities_[i].handle.compare(handle, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString Drawing::AddImage(const ImagePlacement& image) {
  Entity e;
  e.kind = Entity::Kind::Image;
  e.handle = NextHandle();
  e.image = image;
  entities_ << e;
  return e.handle;
}

ImagePlacement PlaceImage(const QString& file, int pixelWidth, int pixelHeight, double unitsX, double unitsY,
                          double radians, double x, double y) {
  ImagePlacement im;
  im.file = file;
  im.pixelWidth = pixelWidth;
  im.pixelHeight = pixelHeight;
  // Starts upright with its corner at the origin, so the turn is about the lower-left corner, and
  // the move then brings that corner to (x, y).
  im.ux = unitsX;
  im.uy = 0;
  im.vx = 0;
  im.vy = unitsY;
  Affine::Rotation(0, 0, radians).Then(Affine::Translation(x, y)).Apply(&im);
  return im;
}

QString Drawing::AddInsert(const QString& blockName, double x, double y, double z, double sx, double sy,
                           double angle) {
  Entity e;
  e.kind = Entity::Kind::Insert;
  e.handle = NextHandle();
  e.blockName = blockName;
  e.insertX = x;
  e.insertY = y;
  e.insertZ = z;
  e.scaleX = sx;
  e.scaleY = sy;
  e.angle = angle;
  entities_ << e;
  return e.handle;
}

bool Drawing::Remove(const QString& handle) {
  const int i = IndexOf(handle);
  if (i < 0) return false;
  entities_.removeAt(i);
  return true;
}

bool Drawing::ExplodeLast() {
  if (entities_.isEmpty() || entities_.last().kind != Entity::Kind::Insert) return false;
  // Taken off the list first, so that the images are appended in its place.
  const Entity insert = entities_.takeLast();
  const BlockDefinition* block = FindBlock(insert.blockName);
  // With an unknown block the reference is still removed and the call counts as done.
  if (!block) return true;
  const Affine map = insert.InsertMap();
  // Iterates by value: the map changes the copy and leaves the definition as it was.
  for (ImagePlacement image : block->images) {
    map.Apply(&image);
    AddImage(image);
  }
  return true;
}

const BlockDefinition* Drawing::FindBlock(const QString& name) const {
  for (const BlockDefinition& b : blocks_)
    if (b.name.compare(name, Qt::CaseInsensitive) == 0) return &b;
  return nullptr;
}

void Drawing::DefineBlock(const BlockDefinition& block) {
  for (BlockDefinition& b : blocks_)
    if (b.name.compare(block.name, Qt::CaseInsensitive) == 0) {
      // Replaces the definition where it stands, which keeps the order of the blocks.
      b = block;
      return;
    }
  blocks_ << block;
}

bool Drawing::BlockReferenced(const QString& name) const {
  for (const Entity& e : entities_)
    if (e.kind == Entity::Kind::Insert && e.blockName.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool Drawing::DeleteBlock(const QString& name) {
  if (BlockReferenced(name)) return false;
  for (int i = 0; i < blocks_.size(); ++i)
    if (blocks_[i].name.compare(name, Qt::CaseInsensitive) == 0) {
      blocks_.removeAt(i);
      return true;
    }
  return false;
}

void Drawing::Clear() {
  // fullName and the handle counter are left alone.
  entities_.clear();
  blocks_.clear();
}

}  // namespace rastrel::cadhost

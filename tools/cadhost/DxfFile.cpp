/*
 * Writes a drawing as DXF text and reads images and block definitions back from such text. The
 * writer first assigns a handle to every object, since the sections refer to each other by handle,
 * then measures the model images and emits the sections. The reader splits the text into pairs of
 * group code and value, collects images while walking through them, and fills in file names at the
 * end, because an image names its IMAGEDEF by handle and that object comes later in the file.
 * ToAnsi and FromAnsi convert between text and bytes at the two ends.
 */
#include "tools/cadhost/DxfFile.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/TextHelpers.h"
#include "platform/Codepage.h"

namespace rastrel::cadhost {
namespace {

class Writer {
 public:
  void Pair(int code, const QString& value) {
    // Each pair takes two lines, the code padded to three places: 5 is written as "  5".
    out_ += QString::number(code).rightJustified(3, QLatin1Char(' ')) + QStringLiteral("\r\n");
    out_ += value + QStringLiteral("\r\n");
  }
  void Pair(int code, const char* value) { Pair(code, QString::fromUtf8(value)); }
  void Num(int code, double value) { Pair(code, FormatFixed(value, 12)); }
  void Int(int code, qint64 value) { Pair(code, QString::number(value)); }
  QString Text() const { return out_; }

 private:
  QString out_;
};

QString Hex(int h) { return QString::number(h, 16).toUpper(); }

// One image to write, together with the handles of its IMAGEDEF and reactor. It points into the
// drawing, which must not change while records are in use. The key is filled in later.
struct ImageRecord {
  const ImagePlacement* image;
  QString handle, owner, defHandle, reactorHandle, key;
};

// Writes one IMAGE entity, for model space and for blocks alike; only the owner in the record
// differs. The order of the pairs matters, since codes after a 100 marker belong to that subclass.
void WriteImage(Writer& w, const ImageRecord& r) {
  const ImagePlacement& im = *r.image;
  w.Pair(0, "IMAGE");
  w.Pair(5, r.handle);
  w.Pair(330, r.owner);
  w.Pair(100, "AcDbEntity");
  w.Pair(8, "0");
  w.Pair(100, "AcDbRasterImage");
  w.Int(90, 0);
  w.Num(10, im.x);
  w.Num(20, im.y);
  w.Num(30, 0);
  w.Num(11, im.ux);
  w.Num(21, im.uy);
  w.Num(31, 0);
  w.Num(12, im.vx);
  w.Num(22, im.vy);
  w.Num(32, 0);
  w.Num(13, im.pixelWidth);
  w.Num(23, im.pixelHeight);
  // The handles written here and under 360 must be those of the IMAGEDEF and IMAGEDEF_REACTOR in
  // the OBJECTS section.
  w.Pair(340, r.defHandle);
  w.Int(70, 7);
  w.Int(280, 0);
  w.Int(281, 50);
  w.Int(282, 50);
  w.Int(283, 0);
  w.Pair(360, r.reactorHandle);
  w.Int(71, 1);
  // Two corner points follow. Pixel centres lie on whole numbers, so the outer edges are half a
  // pixel out: 100 pixels run from -0.5 to 99.5.
  w.Int(91, 2);
  w.Num(14, -0.5);
  w.Num(24, -0.5);
  w.Num(14, im.pixelWidth - 0.5);
  w.Num(24, im.pixelHeight - 0.5);
}

// Opens a table and leaves it open: the caller writes the records, as many as count says, and then
// ENDTAB.
void TableHead(Writer& w, const char* name, const QString& handle, int count) {
  w.Pair(0, "TABLE");
  w.Pair(2, name);
  w.Pair(5, handle);
  w.Pair(330, "0");
  w.Pair(100, "AcDbSymbolTable");
  w.Int(70, count);
}

// Writes what every kind of record here starts with; the caller adds the name and the values of
// the subclass.
void RecordHead(Writer& w, const char* type, const QString& handle, const QString& owner, const char* subclass) {
  w.Pair(0, type);
  w.Pair(5, handle);
  w.Pair(330, owner);
  w.Pair(100, "AcDbSymbolTableRecord");
  w.Pair(100, subclass);
}

}  // namespace

QByteArray WriteDrawingDxf(const Drawing& drawing) {
  // Handles: the drawing's own entity handles stay; everything else is
  // numbered above the highest of them.
  int next = 0x30;
  // The start value 0x30 lies above every fixed handle used below, the highest being "29". If the
  // drawing's highest handle is "102", numbering starts at "103".
  for (const Entity& e : drawing.Entities()) next = std::max(next, e.handle.toInt(nullptr, 16) + 1);
  // Leaves next at the first unused number, which becomes the handle seed at the end.
  auto alloc = [&next] { return Hex(next++); };

  const QString modelRecord = QStringLiteral("1F"), paperRecord = QStringLiteral("1B");
  const QString rootDict = QStringLiteral("C"), imageDict = alloc(), imageVars = alloc(), groupDict = alloc(),
                layoutDict = alloc(), modelLayout = alloc(), paperLayout = alloc();

  // Every image of model space and of the blocks, with its objects.
  QList<ImageRecord> records;
  // Kept in the order of drawing.Blocks(), as is blockHandles, so that one index fits all three
  // further down.
  QList<QPair<QString, QList<ImageRecord>>> blockRecords;  // block record handle -> images
  struct BlockHandles {
    QString record, begin, end;
  };
  QList<BlockHandles> blockHandles;
  // Model images keep their entity handle and get new ones only for the definition and the
  // reactor.
  for (const Entity& e : drawing.Entities())
    if (e.kind == Entity::Kind::Image)
      records << ImageRecord{&e.image, e.handle, modelRecord, alloc(), alloc(), {}};
  for (const BlockDefinition& b : drawing.Blocks()) {
    BlockHandles bh{alloc(), alloc(), alloc()};
    blockHandles << bh;
    QList<ImageRecord> list;
    // Images inside a block definition have no handle of their own, so all three are new.
    for (const ImagePlacement& im : b.images) list << ImageRecord{&im, alloc(), bh.record, alloc(), alloc(), {}};
    blockRecords << qMakePair(bh.record, list);
  }
  // Image keys: the file name without extension, made unique.
  QHash<QString, int> keyUse;
  auto key = [&keyUse](const QString& file) {
    // Backslashes are turned into slashes so that QFileInfo finds the last path part on any
    // platform. Only the last extension goes: "C:\pics\Map.v2.tif" gives "MAP.V2".
    QString k = QFileInfo(QString(file).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName().toUpper();
    if (k.isEmpty()) k = QStringLiteral("IMAGE");
    // Counts the uses of each name: the first image gets "MAP", the second "MAP_1". Two images of
    // the same file also get separate keys.
    const int n = keyUse[k]++;
    return n == 0 ? k : k + QLatin1Char('_') + QString::number(n);
  };
  // Holds pointers into records and blockRecords, so neither list may grow from here on. Keys set
  // through them are seen in both lists.
  QList<ImageRecord*> all;
  for (ImageRecord& r : records) all << &r;
  for (auto& br : blockRecords)
    for (ImageRecord& r : br.second) all << &r;
  for (ImageRecord* r : all) r->key = key(r->image->file);

  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  // Only images placed directly in model space count; block references add nothing to the extents.
  // Without images all four values stay 0.
  for (const ImageRecord& r : records) {
    const ImagePlacement& im = *r.image;
    // All four corners are needed because a turned image reaches beyond its corner and the
    // diagonally opposite one: the corner itself, plus the full width vector, plus the full height
    // vector, plus both.
    const double xs[4] = {im.x, im.x + im.ux * im.pixelWidth, im.x + im.vx * im.pixelHeight,
                          im.x + im.ux * im.pixelWidth + im.vx * im.pixelHeight};
    const double ys[4] = {im.y, im.y + im.uy * im.pixelWidth, im.y + im.vy * im.pixelHeight,
                          im.y + im.uy * im.pixelWidth + im.vy * im.pixelHeight};
    for (int i = 0; i < 4; ++i) {
      // The first corner sets the limits, otherwise the starting zeros would pull the origin into
      // the extents.
      if (!any) {
        minX = maxX = xs[i];
        minY = maxY = ys[i];
        any = true;
      }
      minX = std::min(minX, xs[i]);
      maxX = std::max(maxX, xs[i]);
      minY = std::min(minY, ys[i]);
      maxY = std::max(maxY, ys[i]);
    }
  }

  Writer w;
  w.Pair(0, "SECTION");
  w.Pair(2, "HEADER");
  w.Pair(9, "$ACADVER");
  w.Pair(1, "AC1015");
  w.Pair(9, "$DWGCODEPAGE");
  w.Pair(3, "ANSI_1250");
  w.Pair(9, "$INSBASE");
  w.Num(10, 0);
  w.Num(20, 0);
  w.Num(30, 0);
  w.Pair(9, "$EXTMIN");
  w.Num(10, minX);
  w.Num(20, minY);
  w.Num(30, 0);
  w.Pair(9, "$EXTMAX");
  w.Num(10, maxX);
  w.Num(20, maxY);
  w.Num(30, 0);
  w.Pair(9, "$LIMMIN");
  w.Num(10, 0);
  w.Num(20, 0);
  w.Pair(9, "$LIMMAX");
  w.Num(10, 420);
  w.Num(20, 297);
  w.Pair(9, "$PLIMMIN");
  w.Num(10, 0);
  w.Num(20, 0);
  w.Pair(9, "$PLIMMAX");
  w.Num(10, 420);
  w.Num(20, 297);
  w.Pair(9, "$INSUNITS");
  w.Int(70, 0);
  // Only the variable's name goes out here. Nothing else may be added to w until its value is
  // written at the very end, or the value would belong to something else.
  w.Pair(9, "$HANDSEED");
  // The rest is assembled first: the seed is known once every handle is.
  Writer rest;

  // CLASSES
  rest.Pair(0, "ENDSEC");
  rest.Pair(0, "SECTION");
  rest.Pair(2, "CLASSES");
  struct ClassDef {
    const char *dxf, *cpp;
    int flags, entity;
  };
  // Declares the image-related types this file uses. IMAGE alone is flagged as an entity; the
  // other three appear only in the OBJECTS section.
  for (const ClassDef& c : {ClassDef{"IMAGE", "AcDbRasterImage", 127, 1}, ClassDef{"IMAGEDEF", "AcDbRasterImageDef", 0, 0},
                            ClassDef{"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", 1, 0},
                            ClassDef{"RASTERVARIABLES", "AcDbRasterVariables", 0, 0}}) {
    rest.Pair(0, "CLASS");
    rest.Pair(1, c.dxf);
    rest.Pair(2, c.cpp);
    rest.Pair(3, "ISM");
    rest.Int(90, c.flags);
    rest.Int(280, 0);
    rest.Int(281, c.entity);
  }
  rest.Pair(0, "ENDSEC");

  // TABLES
  rest.Pair(0, "SECTION");
  rest.Pair(2, "TABLES");
  TableHead(rest, "VPORT", QStringLiteral("8"), 1);
  RecordHead(rest, "VPORT", QStringLiteral("29"), QStringLiteral("8"), "AcDbViewportTableRecord");
  rest.Pair(2, "*Active");
  rest.Int(70, 0);
  rest.Num(10, 0);
  rest.Num(20, 0);
  rest.Num(11, 1);
  rest.Num(21, 1);
  // Centres the view on the extents.
  rest.Num(12, (minX + maxX) / 2);
  rest.Num(22, (minY + maxY) / 2);
  // Leaves a margin of a tenth: extents 200 high give a view 220 high. The lower limit of 1 keeps
  // the height above zero for an empty drawing.
  rest.Num(40, std::max(1.0, (maxY - minY) * 1.1));
  rest.Num(41, 1.5);
  rest.Pair(0, "ENDTAB");
  TableHead(rest, "LTYPE", QStringLiteral("5"), 3);
  // The three line types differ only in handle, name and description; with no dash elements and a
  // pattern length of 0 they are all plain lines.
  for (const auto& lt : {std::pair{"14", "ByBlock"}, std::pair{"15", "ByLayer"}, std::pair{"16", "Continuous"}}) {
    RecordHead(rest, "LTYPE", QString::fromLatin1(lt.first), QStringLiteral("5"), "AcDbLinetypeTableRecord");
    rest.Pair(2, lt.second);
    rest.Int(70, 0);
    rest.Pair(3, QString::fromLatin1(lt.second) == QLatin1String("Continuous") ? "Solid line" : "");
    rest.Int(72, 65);
    rest.Int(73, 0);
    rest.Num(40, 0);
  }
  rest.Pair(0, "ENDTAB");
  TableHead(rest, "LAYER", QStringLiteral("2"), 1);
  // Layer "0" is the only one defined, and the images, references and block markers below are all
  // put on it.
  RecordHead(rest, "LAYER", QStringLiteral("10"), QStringLiteral("2"), "AcDbLayerTableRecord");
  rest.Pair(2, "0");
  rest.Int(70, 0);
  rest.Int(62, 7);
  rest.Pair(6, "Continuous");
  rest.Pair(0, "ENDTAB");
  TableHead(rest, "STYLE", QStringLiteral("3"), 1);
  RecordHead(rest, "STYLE", QStringLiteral("11"), QStringLiteral("3"), "AcDbTextStyleTableRecord");
  rest.Pair(2, "Standard");
  rest.Int(70, 0);
  rest.Num(40, 0);
  rest.Num(41, 1);
  rest.Num(50, 0);
  rest.Int(71, 0);
  rest.Num(42, 2.5);
  rest.Pair(3, "txt");
  rest.Pair(4, "");
  rest.Pair(0, "ENDTAB");
  TableHead(rest, "VIEW", QStringLiteral("6"), 0);
  rest.Pair(0, "ENDTAB");
  TableHead(rest, "UCS", QStringLiteral("7"), 0);
  rest.Pair(0, "ENDTAB");
  TableHead(rest, "APPID", QStringLiteral("9"), 1);
  RecordHead(rest, "APPID", QStringLiteral("12"), QStringLiteral("9"), "AcDbRegAppTableRecord");
  rest.Pair(2, "ACAD");
  rest.Int(70, 0);
  rest.Pair(0, "ENDTAB");
  // Written out by hand because this table differs from the others: its head has an additional
  // subclass marker, and its record carries the handle under code 105 instead of 5.
  rest.Pair(0, "TABLE");
  rest.Pair(2, "DIMSTYLE");
  rest.Pair(5, "A");
  rest.Pair(330, "0");
  rest.Pair(100, "AcDbSymbolTable");
  rest.Int(70, 1);
  rest.Pair(100, "AcDbDimStyleTable");
  rest.Int(71, 0);
  rest.Pair(0, "DIMSTYLE");
  rest.Pair(105, "27");
  rest.Pair(330, "A");
  rest.Pair(100, "AcDbSymbolTableRecord");
  rest.Pair(100, "AcDbDimStyleTableRecord");
  rest.Pair(2, "Standard");
  rest.Int(70, 0);
  rest.Pair(0, "ENDTAB");
  // Model space and paper space count as records too, hence the 2. With three blocks the table
  // announces five.
  TableHead(rest, "BLOCK_RECORD", QStringLiteral("1"), 2 + int(blockHandles.size()));
  RecordHead(rest, "BLOCK_RECORD", modelRecord, QStringLiteral("1"), "AcDbBlockTableRecord");
  rest.Pair(2, "*Model_Space");
  // Links the space to its LAYOUT object, which points back to this record with its last 330.
  rest.Pair(340, modelLayout);
  RecordHead(rest, "BLOCK_RECORD", paperRecord, QStringLiteral("1"), "AcDbBlockTableRecord");
  rest.Pair(2, "*Paper_Space");
  rest.Pair(340, paperLayout);
  for (int i = 0; i < blockHandles.size(); ++i) {
    RecordHead(rest, "BLOCK_RECORD", blockHandles[i].record, QStringLiteral("1"), "AcDbBlockTableRecord");
    rest.Pair(2, drawing.Blocks()[i].name);
    // Handle "0" refers to nothing, as an ordinary block has no layout.
    rest.Pair(340, "0");
  }
  rest.Pair(0, "ENDTAB");
  rest.Pair(0, "ENDSEC");

  // BLOCKS
  rest.Pair(0, "SECTION");
  rest.Pair(2, "BLOCKS");
  // Opens a block and leaves it open for its entities until blockEnd. The base point is the
  // origin, so image coordinates inside the block count from the insertion point. The paper flag
  // adds code 67 and has to be the same in both calls.
  auto blockBegin = [&rest](const QString& handle, const QString& record, const QString& name, bool paper) {
    rest.Pair(0, "BLOCK");
    rest.Pair(5, handle);
    rest.Pair(330, record);
    rest.Pair(100, "AcDbEntity");
    if (paper) rest.Int(67, 1);
    rest.Pair(8, "0");
    rest.Pair(100, "AcDbBlockBegin");
    rest.Pair(2, name);
    rest.Int(70, 0);
    rest.Num(10, 0);
    rest.Num(20, 0);
    rest.Num(30, 0);
    rest.Pair(3, name);
    rest.Pair(1, "");
  };
  auto blockEnd = [&rest](const QString& handle, const QString& record, bool paper) {
    rest.Pair(0, "ENDBLK");
    rest.Pair(5, handle);
    rest.Pair(330, record);
    rest.Pair(100, "AcDbEntity");
    if (paper) rest.Int(67, 1);
    rest.Pair(8, "0");
    rest.Pair(100, "AcDbBlockEnd");
  };
  // Both spaces get empty blocks; the contents of model space go into the ENTITIES section
  // instead.
  blockBegin(QStringLiteral("20"), modelRecord, QStringLiteral("*Model_Space"), false);
  blockEnd(QStringLiteral("21"), modelRecord, false);
  blockBegin(QStringLiteral("1C"), paperRecord, QStringLiteral("*Paper_Space"), true);
  blockEnd(QStringLiteral("1D"), paperRecord, true);
  for (int i = 0; i < blockHandles.size(); ++i) {
    blockBegin(blockHandles[i].begin, blockHandles[i].record, drawing.Blocks()[i].name, false);
    // Each block's images stand between its begin and end, owned by its block record.
    for (const ImageRecord& r : blockRecords[i].second) WriteImage(rest, r);
    blockEnd(blockHandles[i].end, blockHandles[i].record, false);
  }
  rest.Pair(0, "ENDSEC");

  // ENTITIES
  rest.Pair(0, "SECTION");
  rest.Pair(2, "ENTITIES");
  // Runs through records, which holds the image entities alone but in the same order as
  // Entities(). A reference therefore must not advance it.
  int imageIndex = 0;
  for (const Entity& e : drawing.Entities()) {
    if (e.kind == Entity::Kind::Image) {
      WriteImage(rest, records[imageIndex++]);
    } else {
      rest.Pair(0, "INSERT");
      rest.Pair(5, e.handle);
      rest.Pair(330, modelRecord);
      rest.Pair(100, "AcDbEntity");
      rest.Pair(8, "0");
      rest.Pair(100, "AcDbBlockReference");
      rest.Pair(2, e.blockName);
      rest.Num(10, e.insertX);
      rest.Num(20, e.insertY);
      rest.Num(30, e.insertZ);
      rest.Num(41, e.scaleX);
      rest.Num(42, e.scaleY);
      rest.Num(43, 1);
      // The drawing keeps radians while DXF wants degrees: half of pi is written as 90.
      rest.Num(50, e.angle * 180.0 / M_PI);
    }
  }
  rest.Pair(0, "ENDSEC");

  // OBJECTS
  rest.Pair(0, "SECTION");
  rest.Pair(2, "OBJECTS");
  // Starts a dictionary; its entries follow as pairs of name (3) and handle (350). One without
  // entries, like the group dictionary, is just this head.
  auto dictHead = [&rest](const QString& handle, const QString& owner) {
    rest.Pair(0, "DICTIONARY");
    rest.Pair(5, handle);
    rest.Pair(330, owner);
    rest.Pair(100, "AcDbDictionary");
    rest.Int(281, 1);
  };
  // The root has no owner, hence "0". The other dictionaries are reached from here by name.
  dictHead(rootDict, QStringLiteral("0"));
  rest.Pair(3, "ACAD_GROUP");
  rest.Pair(350, groupDict);
  rest.Pair(3, "ACAD_IMAGE_DICT");
  rest.Pair(350, imageDict);
  rest.Pair(3, "ACAD_IMAGE_VARS");
  rest.Pair(350, imageVars);
  rest.Pair(3, "ACAD_LAYOUT");
  rest.Pair(350, layoutDict);
  dictHead(groupDict, rootDict);
  dictHead(imageDict, rootDict);
  // Goes over model and block images alike, so each image has an entry leading to its definition.
  for (ImageRecord* r : all) {
    rest.Pair(3, r->key);
    rest.Pair(350, r->defHandle);
  }
  dictHead(layoutDict, rootDict);
  rest.Pair(3, "Model");
  rest.Pair(350, modelLayout);
  rest.Pair(3, "Layout1");
  rest.Pair(350, paperLayout);
  rest.Pair(0, "RASTERVARIABLES");
  rest.Pair(5, imageVars);
  rest.Pair(330, rootDict);
  rest.Pair(100, "AcDbRasterVariables");
  rest.Int(90, 0);
  rest.Int(70, 1);
  rest.Int(71, 1);
  rest.Int(72, 0);
  // Every image gets a definition and a reactor of its own. IMAGE points to both, the definition
  // lists the dictionary and the reactor, and the reactor points back to the image; all of them
  // use the handles assigned at the start.
  for (ImageRecord* r : all) {
    rest.Pair(0, "IMAGEDEF");
    rest.Pair(5, r->defHandle);
    rest.Pair(102, "{ACAD_REACTORS");
    rest.Pair(330, imageDict);
    rest.Pair(330, r->reactorHandle);
    rest.Pair(102, "}");
    rest.Pair(330, imageDict);
    rest.Pair(100, "AcDbRasterImageDef");
    rest.Int(90, 0);
    // The path goes out as stored, with its own slashes; only the dictionary key was shortened.
    rest.Pair(1, r->image->file);
    rest.Num(10, r->image->pixelWidth);
    rest.Num(20, r->image->pixelHeight);
    // The size of one pixel in drawing units: an image 50 units wide with 100 pixels gives 0.5. An
    // image without width or height gets 1 in that direction.
    rest.Num(11, r->image->Width() > 0 ? r->image->Width() / std::max(1, r->image->pixelWidth) : 1);
    rest.Num(21, r->image->Height() > 0 ? r->image->Height() / std::max(1, r->image->pixelHeight) : 1);
    rest.Int(280, 1);
    rest.Int(281, 0);
    rest.Pair(0, "IMAGEDEF_REACTOR");
    rest.Pair(5, r->reactorHandle);
    rest.Pair(330, r->handle);
    rest.Pair(100, "AcDbRasterImageDefReactor");
    rest.Int(90, 2);
    rest.Pair(330, r->handle);
  }
  // Writes one LAYOUT object, made of plot settings followed by the layout itself. The order
  // argument sets the tab position, and record names the space that the layout shows.
  auto layout = [&rest, &layoutDict](const QString& handle, const char* name, int order, const QString& record) {
    rest.Pair(0, "LAYOUT");
    rest.Pair(5, handle);
    rest.Pair(330, layoutDict);
    rest.Pair(100, "AcDbPlotSettings");
    rest.Pair(1, "");
    rest.Pair(4, "");
    rest.Pair(6, "");
    rest.Num(40, 0);
    rest.Num(41, 0);
    rest.Num(42, 0);
    rest.Num(43, 0);
    rest.Num(44, 0);
    rest.Num(45, 0);
    rest.Num(46, 0);
    rest.Num(47, 0);
    rest.Num(48, 0);
    rest.Num(49, 0);
    rest.Num(140, 0);
    rest.Num(141, 0);
    rest.Num(142, 1);
    rest.Num(143, 1);
    rest.Int(70, 688);
    rest.Int(72, 0);
    rest.Int(73, 0);
    rest.Int(74, 5);
    rest.Pair(7, "");
    rest.Int(75, 16);
    rest.Num(147, 1);
    rest.Num(148, 0);
    rest.Num(149, 0);
    // From here codes such as 1 and 70 have new meanings, because they now belong to another
    // subclass. Moving a pair across this marker changes what it sets.
    rest.Pair(100, "AcDbLayout");
    rest.Pair(1, name);
    rest.Int(70, 1);
    rest.Int(71, order);
    rest.Num(10, 0);
    rest.Num(20, 0);
    rest.Num(11, 420);
    rest.Num(21, 297);
    rest.Num(12, 0);
    rest.Num(22, 0);
    rest.Num(32, 0);
    rest.Num(14, 0);
    rest.Num(24, 0);
    rest.Num(34, 0);
    rest.Num(15, 0);
    rest.Num(25, 0);
    rest.Num(35, 0);
    rest.Num(146, 0);
    rest.Num(13, 0);
    rest.Num(23, 0);
    rest.Num(33, 0);
    rest.Num(16, 1);
    rest.Num(26, 0);
    rest.Num(36, 0);
    rest.Num(17, 0);
    rest.Num(27, 1);
    rest.Num(37, 0);
    rest.Int(76, 0);
    rest.Pair(330, record);
  };
  layout(modelLayout, "Model", 0, modelRecord);
  layout(paperLayout, "Layout1", 1, paperRecord);
  rest.Pair(0, "ENDSEC");
  rest.Pair(0, "EOF");

  // Every handle has been assigned by now, so next is the first free one. It becomes the value of
  // $HANDSEED, the last pair in w, and rest then continues with the end of the header.
  w.Pair(5, Hex(next));
  return ToAnsi(w.Text() + rest.Text());
}

namespace {
// An image as read, holding its definition's handle until the file name can be looked up.
struct RawImage {
  ImagePlacement image;
  QString defHandle;
};

double Number(const QString& v) {
  bool ok = false;
  const double d = v.trimmed().toDouble(&ok);
  // Unreadable, infinite and NaN values all count as 0, so the rounding of pixel sizes below is
  // not handed a NaN or an infinity.
  return ok && std::isfinite(d) ? d : 0.0;
}
}  // namespace

bool ReadDxf(const QByteArray& bytes, DxfContent* content, QString* error) {
  // "\r\n" is tried first in the pattern; otherwise each Windows line end would split twice and
  // put codes and values out of step.
  const QStringList lines = FromAnsi(bytes).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  if (lines.size() < 4) {
    if (error) *error = QStringLiteral("not a DXF file");
    return false;
  }
  QList<QPair<int, QString>> pairs;
  // Lines are taken two at a time. A last line without a partner, such as the empty one after the
  // final line break, is dropped.
  for (int i = 0; i + 1 < lines.size(); i += 2) {
    bool ok = false;
    const int code = lines[i].trimmed().toInt(&ok);
    if (!ok) {
      if (error) *error = QStringLiteral("line %1: group code expected").arg(i + 1);
      return false;
    }
    // Values are stored untrimmed, since blanks can belong to a file name; the code below trims
    // where it compares.
    pairs << qMakePair(code, lines[i + 1]);
  }
  QString section, block;
  QHash<QString, QString> defFiles;  // IMAGEDEF handle -> file
  QList<RawImage> model;
  QList<QPair<QString, QList<RawImage>>> blocks;
  bool sawEof = false;
  for (int i = 0; i < pairs.size(); ++i) {
    const int code = pairs[i].first;
    const QString value = pairs[i].second.trimmed();
    // Code 0 starts each object. The branches below read ahead with their own index, and this test
    // then skips the pairs they have already seen.
    if (code != 0) continue;
    if (value == QLatin1String("SECTION") && i + 1 < pairs.size() && pairs[i + 1].first == 2) {
      section = pairs[i + 1].second.trimmed();
      continue;
    }
    if (value == QLatin1String("EOF")) {
      sawEof = true;
      break;
    }
    if (value == QLatin1String("BLOCK")) {
      for (int j = i + 1; j < pairs.size() && pairs[j].first != 0; ++j)
        if (pairs[j].first == 2) {
          block = pairs[j].second.trimmed();
          break;
        }
      // The entry is added as soon as the block opens, so that images found before ENDBLK go to
      // the last entry.
      blocks << qMakePair(block, QList<RawImage>());
      continue;
    }
    if (value == QLatin1String("ENDBLK")) {
      block.clear();
      continue;
    }
    if (value == QLatin1String("IMAGE")) {
      RawImage r;
      // An object's data ends at the next code 0, or at the end of the file.
      for (int j = i + 1; j < pairs.size() && pairs[j].first != 0; ++j) {
        const QString v = pairs[j].second;
        switch (pairs[j].first) {
          case 10: r.image.x = Number(v); break;
          case 20: r.image.y = Number(v); break;
          case 11: r.image.ux = Number(v); break;
          case 21: r.image.uy = Number(v); break;
          case 12: r.image.vx = Number(v); break;
          case 22: r.image.vy = Number(v); break;
          case 13: r.image.pixelWidth = int(std::lround(Number(v))); break;
          case 23: r.image.pixelHeight = int(std::lround(Number(v))); break;
          // Upper-cased here and where definitions are stored, so the lookup does not depend on
          // the case of the hex digits.
          case 340: r.defHandle = v.trimmed().toUpper(); break;
          default: break;
        }
      }
      // Images in any other section are dropped.
      if (section == QLatin1String("ENTITIES")) model << r;
      else if (section == QLatin1String("BLOCKS") && !blocks.isEmpty()) blocks.last().second << r;
      continue;
    }
    if (value == QLatin1String("IMAGEDEF")) {
      QString handle, file;
      for (int j = i + 1; j < pairs.size() && pairs[j].first != 0; ++j) {
        if (pairs[j].first == 5) handle = pairs[j].second.trimmed().toUpper();
        if (pairs[j].first == 1) file = pairs[j].second;
      }
      // Keyed by the definition's own handle, the one an image gives under code 340.
      defFiles.insert(handle, file);
    }
  }
  // A missing EOF alone is tolerated; the text is refused only if it is also shorter than four
  // pairs.
  if (!sawEof && pairs.size() < 4) {
    if (error) *error = QStringLiteral("not a DXF file");
    return false;
  }
  // Cleared only after all checks have passed, so a failed read leaves the caller's content as it
  // was.
  content->modelImages.clear();
  content->blocks.clear();
  for (RawImage& r : model) {
    // Done after the walk, when all definitions are known. A handle without a definition gives an
    // empty file name, and the image is still kept.
    r.image.file = defFiles.value(r.defHandle);
    content->modelImages << r.image;
  }
  for (auto& b : blocks) {
    // Names with "*" belong to model space, paper space and other blocks not named by a user, so
    // they do not become definitions; nor do blocks without a name.
    if (b.first.startsWith(QLatin1Char('*')) || b.first.isEmpty()) continue;
    BlockDefinition def{b.first, {}};
    for (RawImage& r : b.second) {
      r.image.file = defFiles.value(r.defHandle);
      def.images << r.image;
    }
    content->blocks << def;
  }
  return true;
}

}  // namespace rastrel::cadhost

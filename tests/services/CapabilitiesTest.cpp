// The capabilities reader on documents saved from MapServer and MapProxy
// and on small hand-made documents for the cases servers rarely show.
#include <gtest/gtest.h>

#include <cmath>

#include "services/Capabilities.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// The codes a document's systems are checked against, written without the EPSG prefix that the
// documents and the resulting lists carry.
const QStringList kCodes{"2180", "2176", "2177", "2178", "2179", "4326", "3857"};

QByteArray Sample(const char* name) {
  return test::ReadFileBytes(test::SourceDir() + "/tests/peers/samples/" + QString::fromLatin1(name));
}

// Keeps the order of AllLayers and gives a nameless layer as an empty string, so one comparison
// checks the names, their order and the number of layers.
QStringList Names(const TWmsCapabilities& c) {
  QStringList names;
  for (const TWmsLayer& l : c.AllLayers) names << l.Name;
  return names;
}

struct SavedCase {
  const char* file;
  const char* version;
  QStringList names;       // pre-order
  QStringList formats;
  // Compared with both MaxWidth and MaxHeight, as these samples give the same limit for both. 0
  // means that the document sets none.
  int maxWidth;
};

TEST(Capabilities, SavedServerDocuments) {
  // The empty first name is the root layer. Positions in this list are the indexes the next test
  // uses: pattern_scaled is 3, nakladki 7, grid 8 and labels 9.
  const QStringList mapserverNames{"",        "poland", "pattern", "pattern_scaled", "basemap", "basemap_poland",
                                   "basemap_pattern", "nakladki", "grid", "labels"};
  const QStringList mapproxyNames{"", "pattern", "poland", "pattern_direct"};
  const QStringList msFormats{"image/png", "image/png; mode=8bit", "image/jpeg", "image/tiff"};
  const QStringList mpFormats{"image/png", "image/jpeg", "image/gif", "image/tiff"};
  const SavedCase cases[] = {
      {"mapserver_caps_111.xml", "1.1.1", mapserverNames, msFormats, 0},  // 1.1.1 has no size limits
      {"mapserver_caps_130.xml", "1.3.0", mapserverNames, msFormats, 4096},
      {"mapproxy_caps_111.xml", "1.1.1", mapproxyNames, mpFormats, 0},
      {"mapproxy_caps_130.xml", "1.3.0", mapproxyNames, mpFormats, 4000},
  };
  for (const SavedCase& c : cases) {
    SCOPED_TRACE(c.file);
    const TWmsCapabilities caps = ReadCapabilities(Sample(c.file), kCodes);
    EXPECT_EQ(caps.Error, "");
    EXPECT_EQ(caps.ServerVersion, c.version);
    EXPECT_EQ(Names(caps), c.names);
    EXPECT_EQ(caps.Formats, c.formats);
    EXPECT_EQ(caps.MaxWidth, c.maxWidth);
    EXPECT_EQ(caps.MaxHeight, c.maxWidth);
    // TopLayers holds indexes into AllLayers and not layers. The assertion stops the test before
    // layer 0 is read from a list that might be empty.
    ASSERT_EQ(caps.TopLayers, std::vector<int>{0});
    // The nameless root holds the systems; its children inherit them when listed.
    const TWmsLayer& root = caps.AllLayers[0];
    EXPECT_EQ(root.CrsList, (QStringList{"EPSG:2180", "EPSG:2176", "EPSG:2177", "EPSG:2178", "EPSG:2179",
                                         "EPSG:4326", "EPSG:3857"}));
    // One box for each of the seven systems above.
    EXPECT_EQ(root.CrsBoxes.size(), size_t(7));
    // Starts at 1 because the root has no parent. In these documents every other layer lies
    // somewhere below it.
    for (size_t k = 1; k < caps.AllLayers.size(); ++k) EXPECT_GE(caps.AllLayers[k].Parent, 0);
    EXPECT_FALSE(caps.Title.isEmpty());
  }
}

TEST(Capabilities, MapServerDetails) {
  const TWmsCapabilities caps = ReadCapabilities(Sample("mapserver_caps_130.xml"), kCodes);
  // Guards the fixed indexes below, which reach up to 9.
  ASSERT_EQ(caps.AllLayers.size(), size_t(10));
  EXPECT_EQ(caps.Title, QString::fromUtf8("Testowy WMS – wzór siatki (zażółć gęślą jaźń)"));
  const TWmsLayer& scaled = caps.AllLayers[3];
  EXPECT_EQ(scaled.MinScaleDenominator, 500);
  EXPECT_EQ(scaled.MaxScaleDenominator, 25000);
  const TWmsLayer& grid = caps.AllLayers[8];
  // Names and full styles run in parallel, so position 1 is "blue" here and carries the title
  // Niebieskie linie in Styles.
  EXPECT_EQ(grid.StyleNames, (QStringList{"red", "blue"}));
  ASSERT_EQ(grid.Styles.size(), size_t(2));
  EXPECT_EQ(grid.Styles[1].Title, "Niebieskie linie");
  EXPECT_EQ(grid.Parent, 7);
  // Depth counts from 0 at the root: nakladki is at 1 and grid, inside it, at 2.
  EXPECT_EQ(grid.Depth, 2);
  // The links must agree in both directions: grid names layer 7 as its parent, and layer 7 lists 8
  // and 9 as its children.
  EXPECT_EQ(caps.AllLayers[7].Children, (std::vector<int>{8, 9}));
  EXPECT_EQ(caps.AllLayers[9].MaxScaleDenominator, 60000);
}

// Wraps the given pieces in a minimal document. They are inserted as they are, so callers pass
// finished XML, and tests that give no version get 1.3.0.
QByteArray Doc(const QByteArray& service, const QByteArray& layers, const QByteArray& version = "1.3.0",
               const QByteArray& formats = "<Format>image/png</Format>") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><WMS_Capabilities version=\"" + version + "\"><Service>" +
         service + "</Service><Capability><Request><GetMap>" + formats + "</GetMap></Request>" + layers +
         "</Capability></WMS_Capabilities>";
}

// Case is ignored for element names only: the format keeps its capitals as image/PNG. The nested
// layer, written in small letters, must still be found and inherit the scale limit.
TEST(Capabilities, ElementNamesInAnyCase) {
  const QByteArray doc =
      "<WMT_MS_CAPABILITIES version=\"1.1.1\"><SERVICE><TITLE>T</TITLE><LAYERLIMIT>2</LAYERLIMIT></SERVICE>"
      "<CAPABILITY><REQUEST><GETMAP><FORMAT>image/PNG</FORMAT></GETMAP></REQUEST>"
      "<LAYER><NAME>a</NAME><TITLE> A </TITLE><SRS>EPSG:2180</SRS><MINSCALEDENOMINATOR>1000</MINSCALEDENOMINATOR>"
      "<layer><name>b</name></layer></LAYER></CAPABILITY></WMT_MS_CAPABILITIES>";
  const TWmsCapabilities caps = ReadCapabilities(doc, kCodes);
  EXPECT_EQ(caps.Title, "T");
  EXPECT_EQ(caps.LayerLimit, 2);
  EXPECT_EQ(caps.Formats, QStringList{"image/PNG"});
  ASSERT_EQ(caps.AllLayers.size(), size_t(2));
  EXPECT_EQ(caps.AllLayers[0].Title, "A");
  EXPECT_EQ(caps.AllLayers[0].CrsList, QStringList{"EPSG:2180"});
  EXPECT_EQ(caps.AllLayers[1].MinScaleDenominator, 1000);  // inherited
}

// A text value is the first piece of text found inside the element, however deep, and not all of
// it joined: the abstract gives "bold" and drops " rest".
TEST(Capabilities, FirstLeafText) {
  const QByteArray doc = Doc("<Title><![CDATA[Ortofoto]]></Title><Abstract><b>bold</b> rest</Abstract>"
                             "<MaxWidth>800</MaxWidth><MaxHeight>six hundred</MaxHeight>",
                             "<Layer><Name/><Title>null</Title></Layer>"
                             "<Layer><Name>x</Name><Title>null</Title></Layer>");
  const TWmsCapabilities caps = ReadCapabilities(doc, kCodes);
  EXPECT_EQ(caps.Title, "Ortofoto");
  EXPECT_EQ(caps.Abstract, "bold");
  EXPECT_EQ(caps.MaxWidth, 800);
  // Text that is not a number counts as no limit, and the valid width beside it is kept.
  EXPECT_EQ(caps.MaxHeight, 0);
  ASSERT_EQ(caps.AllLayers.size(), size_t(2));
  // A title that reads "null" counts as missing and is replaced by the layer's name. The first
  // layer has no name either, so its title stays empty.
  EXPECT_EQ(caps.AllLayers[0].Title, "");
  EXPECT_EQ(caps.AllLayers[1].Title, "x");
}

TEST(Capabilities, CrsListsKeepOnlyCatalogueCodes) {
  const QByteArray doc =
      Doc("", "<Layer><Name>a</Name><CRS>EPSG:2180 CRS:84 EPSG:9999 epsg:4326 EPSG:3857</CRS><CRS>EPSG:2180</CRS>"
              "<SRS>EPSG:4326</SRS></Layer>");
  const TWmsCapabilities caps = ReadCapabilities(doc, kCodes);
  // One element may list several codes. CRS:84 and 9999 are not in the catalogue, and the repeated
  // 2180 is kept once. The order shows that the lower-case epsg:4326 was dropped: 4326 comes last,
  // from the SRS element, and not ahead of 3857.
  EXPECT_EQ(caps.AllLayers[0].CrsList, (QStringList{"EPSG:2180", "EPSG:3857", "EPSG:4326"}));
}

// The match is looser than a list of exact types: case is ignored, and parameters or longer names
// such as image/png8 and image/geotiff pass. Being an image is not enough, as webp and svg show.
TEST(Capabilities, FormatsTheProgramCanStore) {
  struct Case {
    const char* format;
    bool offered;
  } cases[] = {{"image/png", true},           {"image/jpeg", true},        {"image/png; mode=8bit", true},
               {"image/svg+xml", false},      {"image/vnd.jpeg-png", true}, {"text/xml", false},
               {"application/x-pdf", false},  {"image/webp", false},       {"image/geotiff", true},
               {"IMAGE/GIF", true},           {"image/png8", true},        {"application/vnd.ogc.se_xml", false}};
  for (const Case& c : cases) EXPECT_EQ(IsOfferedImageFormat(c.format), c.offered) << c.format;
}

TEST(Capabilities, AttributesAndStylesWithAnEmptyName) {
  const QByteArray doc = Doc(
      "", "<Layer queryable=\"1\" opaque=\"1\" noSubsets=\"1\" cascaded=\"2\" fixedWidth=\"300\" fixedHeight=\"x\">"
          "<Name>a</Name><Style><Title>bez nazwy</Title><Abstract>o</Abstract></Style>"
          "<Style><Name>s2</Name><Title>S2</Title></Style></Layer>"
          "<Layer QUERYABLE=\"1\" nosubsets=\"1\"><Name>b</Name></Layer>");
  const TWmsCapabilities caps = ReadCapabilities(doc, kCodes);
  const TWmsLayer& a = caps.AllLayers[0];
  EXPECT_TRUE(a.Queryable);
  EXPECT_TRUE(a.Opaque);
  EXPECT_TRUE(a.NoSubsets);
  EXPECT_EQ(a.Cascaded, 2);
  EXPECT_EQ(a.FixedWidth, 300);
  EXPECT_EQ(a.FixedHeight, 0);
  // A style without a name is kept with an empty one and not skipped, so that positions in
  // StyleNames and Styles still correspond.
  EXPECT_EQ(a.StyleNames, (QStringList{"", "s2"}));
  EXPECT_EQ(a.Styles[0].Abstract, "o");
  // Attribute names are taken as written.
  EXPECT_FALSE(caps.AllLayers[1].Queryable);
  EXPECT_FALSE(caps.AllLayers[1].NoSubsets);
}

// WMS 1.1.1 gives ScaleHint: the ground diagonal of a pixel, here that of
// 0.28 mm pixels at 1:1000 and 1:50 000.
TEST(Capabilities, ScaleHintsOfVersion111) {
  // The diagonal in metres of a 0.28 mm pixel at 1:1, about 0.000396. At 1:1000 the hint is 0.396,
  // and dividing it by this value gives back 1000.
  const double d = 0.00028 * std::sqrt(2.0);
  // 17 significant digits let a double survive the trip through text unchanged, so the tolerance
  // below covers only the reader's own arithmetic. The document says version 1.3.0, which must not
  // stop the hints from being read.
  const QByteArray doc = Doc("", "<Layer><Name>a</Name><ScaleHint min=\"" + QByteArray::number(1000 * d, 'g', 17) +
                                     "\" max=\"" + QByteArray::number(50000 * d, 'g', 17) +
                                     "\"/><Layer><Name>b</Name></Layer></Layer><Layer><Name>c</Name>"
                                     "<ScaleHint min=\"0\" max=\"nan\"/></Layer>");
  const TWmsCapabilities caps = ReadCapabilities(doc, kCodes);
  ASSERT_EQ(caps.AllLayers.size(), size_t(3));
  EXPECT_NEAR(caps.AllLayers[0].MinScaleDenominator, 1000, 1e-6);
  EXPECT_NEAR(caps.AllLayers[0].MaxScaleDenominator, 50000, 1e-6);
  EXPECT_NEAR(caps.AllLayers[1].MinScaleDenominator, 1000, 1e-6);  // inherited
  EXPECT_EQ(caps.AllLayers[2].MinScaleDenominator, 0);
  // A hint of "nan" has to end as 0, which means no limit. Kept as a number it would make every
  // later comparison with it false.
  EXPECT_EQ(caps.AllLayers[2].MaxScaleDenominator, 0);
}

TEST(Capabilities, ScaleLimitsInheritedAndOverridden) {
  const QByteArray doc = Doc("", "<Layer><MinScaleDenominator>1000</MinScaleDenominator>"
                                 "<MaxScaleDenominator>50000</MaxScaleDenominator>"
                                 "<Layer><Name>a</Name></Layer>"
                                 "<Layer><Name>b</Name><MaxScaleDenominator>20000,5</MaxScaleDenominator></Layer>"
                                 "</Layer><Layer><Name>c</Name></Layer>");
  const TWmsCapabilities caps = ReadCapabilities(doc, kCodes);
  ASSERT_EQ(caps.AllLayers.size(), size_t(4));
  EXPECT_EQ(caps.AllLayers[1].MinScaleDenominator, 1000);
  EXPECT_EQ(caps.AllLayers[1].MaxScaleDenominator, 50000);
  // A decimal comma is accepted, so "20000,5" reads as 20000.5. This layer replaces only the upper
  // limit it inherits.
  EXPECT_EQ(caps.AllLayers[2].MaxScaleDenominator, 20000.5);
  EXPECT_EQ(caps.AllLayers[3].MinScaleDenominator, 0);
  // Layers are numbered in pre-order: the nameless parent is 0, a and b are 1 and 2, and c is 3.
  // As c lies outside the parent, it inherits none of its limits.
  EXPECT_EQ(caps.TopLayers, (std::vector<int>{0, 3}));
}

TEST(Capabilities, BadInputEndsWithAClearOutcome) {
  const TWmsCapabilities notXml = ReadCapabilities("<html><body>Proxy error</body>", kCodes);
  EXPECT_TRUE(notXml.AllLayers.empty());
  EXPECT_TRUE(notXml.Error.contains("not an XML document")) << notXml.Error.toStdString();

  EXPECT_TRUE(ReadCapabilities({}, kCodes).AllLayers.empty());
  // The length is given because a byte array made from the literal alone would end at the first
  // zero byte and repeat the empty case above.
  EXPECT_TRUE(ReadCapabilities(QByteArray("\0\0\0", 3), kCodes).AllLayers.empty());

  // An exception document is XML without layers.
  const TWmsCapabilities exception = ReadCapabilities(Sample("mapserver_exc_bad_request.xml"), kCodes);
  EXPECT_TRUE(exception.AllLayers.empty());
  // No error is set, so an empty Error does not promise any layers. Callers have to look at
  // AllLayers too.
  EXPECT_EQ(exception.Error, "");

  // A truncated document reads as none.
  const QByteArray whole = Sample("mapserver_caps_130.xml");
  // Layers that were complete before the cut are dropped as well, unlike in the document nested
  // too deeply below, which keeps what was read.
  EXPECT_TRUE(ReadCapabilities(whole.left(whole.size() / 2), kCodes).AllLayers.empty());
}

TEST(Capabilities, HugeDocumentIsNotRead) {
  QByteArray doc = Doc("", "<Layer><Name>a</Name></Layer>");
  // Spaces after the root element are legal XML, so size is the only ground for refusing this
  // document.
  doc.append(QByteArray(kMaxCapabilitiesBytes, ' '));
  const TWmsCapabilities caps = ReadCapabilities(doc, kCodes);
  EXPECT_TRUE(caps.AllLayers.empty());
  EXPECT_TRUE(caps.Error.contains("larger")) << caps.Error.toStdString();
}

// The layers are siblings, so the depth limit does not apply, and their number alone must not cut
// the list short.
TEST(Capabilities, ManyLayersAreRead) {
  QByteArray layers;
  for (int i = 0; i < 20000; ++i) layers += "<Layer><Name>l" + QByteArray::number(i) + "</Name></Layer>";
  const TWmsCapabilities caps = ReadCapabilities(Doc("", layers), kCodes);
  EXPECT_EQ(caps.AllLayers.size(), size_t(20000));
}

TEST(Capabilities, DeeplyNestedLayersKeepWhatWasRead) {
  const int depth = 100000;
  QByteArray layers;
  for (int i = 0; i < depth; ++i) layers += "<Layer><Name>n</Name>";
  for (int i = 0; i < depth; ++i) layers += "</Layer>";
  const TWmsCapabilities caps = ReadCapabilities(Doc("", layers), kCodes);
  // Each level adds one layer, so exactly as many remain as the depth limit allows. Error is set
  // while AllLayers is filled, so an error does not mean that nothing was read.
  EXPECT_EQ(caps.AllLayers.size(), size_t(kMaxLayerDepth));
  EXPECT_TRUE(caps.Error.contains("nested")) << caps.Error.toStdString();
}

TEST(Capabilities, EveryNameMissing) {
  // A missing name stays empty and is not filled from the title, although a missing title is
  // filled from the name.
  const TWmsCapabilities caps =
      ReadCapabilities(Doc("", "<Layer><Title>A</Title><Layer><Title>B</Title></Layer></Layer>"), kCodes);
  ASSERT_EQ(caps.AllLayers.size(), size_t(2));
  EXPECT_EQ(caps.AllLayers[0].Name, "");
  EXPECT_EQ(caps.AllLayers[1].Name, "");
}

TEST(Capabilities, DocumentInAnotherEncoding) {
  // The title's bytes are ISO 8859-2, as the declaration says, and are not valid UTF-8. The letter
  // d is written as \x64 because a plain d after \xf3 would be taken as another hexadecimal digit
  // of that escape.
  QByteArray doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><WMT_MS_Capabilities version=\"1.1.1\">"
                   "<Service><Title>Ortofotomapa \xa3\xf3\x64\xbc</Title></Service></WMT_MS_Capabilities>";
  const TWmsCapabilities caps = ReadCapabilities(doc, kCodes);
  EXPECT_EQ(caps.Title, QString::fromUtf8("Ortofotomapa Łódź"));
}

}  // namespace
}  // namespace rastrel

// The WMTS capabilities reader on MapProxy's saved document, on the
// hand-written geoportal fixture, and on small broken documents: each gives
// a clear message and no usable choice.
#include "services/WmtsCapabilities.h"

#include <gtest/gtest.h>

#include "services/WmtsMatrix.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// The path is joined to the source directory, so the samples are found whatever directory the test
// is started from.
QByteArray File(const QString& relative) { return test::ReadFileBytes(test::SourceDir() + u'/' + relative); }
QByteArray MapProxyCaps() { return File("tests/peers/samples/mapproxy_wmts_caps.xml"); }
QByteArray GeoportalCaps() { return File("tests/services/fixtures/geoportal_orto_2180.xml"); }

// Goes from the raw bytes to a usable choice in the order a caller would: recognise the document,
// read it, check it as a whole, then check a layer, its address template and a matrix set. The
// problem functions return the message itself, and an empty string means nothing is wrong.
TEST(WmtsCapabilities, MapProxyRestDocument) {
  const QByteArray bytes = MapProxyCaps();
  EXPECT_TRUE(LooksLikeWmtsCapabilities(bytes));
  const TWmtsCapabilities caps = ReadWmtsCapabilities(bytes);
  EXPECT_EQ(WmtsDocumentProblem(caps), "");
  EXPECT_EQ(caps.Version, "1.0.0");
  EXPECT_EQ(caps.Title, QString::fromUtf8("MapProxy – kafle testowe"));
  EXPECT_EQ(caps.GetTileKvpUrl, "");  // the RESTful document names no KVP endpoint
  // ASSERT rather than EXPECT, here and at the other size and pointer checks, because the lines
  // after it index or dereference the result. A plain failure would let the test run on past the
  // end of a list.
  ASSERT_EQ(caps.Layers.size(), size_t(2));
  const TWmtsLayer& pattern = caps.Layers[0];
  EXPECT_EQ(pattern.Identifier, "pattern");
  EXPECT_EQ(pattern.Title, "Wzór testowy 1 m/px (via MapProxy)");
  ASSERT_EQ(pattern.Styles.size(), size_t(1));
  EXPECT_EQ(pattern.Styles[0].Identifier, "default");
  EXPECT_EQ(pattern.Formats, QStringList{"image/png"});
  ASSERT_EQ(pattern.SetLinks.size(), size_t(5));
  EXPECT_EQ(pattern.SetLinks[2].TileMatrixSet, "pl1992");
  EXPECT_EQ(TileTemplateOf(pattern, "image/png"),
            "http://127.0.0.1:42069/wmts/pattern/{TileMatrixSet}/{TileMatrix}/{TileCol}/{TileRow}.png");
  // The empty list says that the layer has no dimensions, so the template passes only if its
  // placeholders are all ones the check knows by itself.
  EXPECT_EQ(WmtsTemplateProblem(TileTemplateOf(pattern, "image/png"), {}), "");

  const TWmtsMatrixSet* pl = FindMatrixSet(caps, "pl1992");
  ASSERT_TRUE(pl);
  EXPECT_EQ(pl->SupportedCrs, "EPSG:2180");
  ASSERT_EQ(pl->Matrices.size(), size_t(15));
  const TWmtsTileMatrix& m12 = pl->Matrices[12];
  EXPECT_EQ(m12.Identifier, "12");
  // Ground resolution is the scale denominator times the 0.28 mm pixel of the WMTS standard, so a
  // denominator of about 3487.72 gives 0.9765625 m. The set has 15 levels and this is the one
  // named 12, which also sits at index 12.
  EXPECT_NEAR(WmtsGroundResolution(m12.ScaleDenominator), 0.9765625, 1e-9);
  // Written northing first, as EPSG:2180 orders its axes.
  EXPECT_EQ(m12.TopLeftFirst, 1024000);
  EXPECT_EQ(m12.TopLeftSecond, 0);
  EXPECT_EQ(m12.MatrixWidth, 4096);
  EXPECT_EQ(WmtsMatrixProblem(m12), "");
  EXPECT_EQ(WmtsLayerSetProblem(caps, pattern, "pl1992"), "");
  // "poland" is not cut in the UTM set.
  EXPECT_NE(WmtsLayerSetProblem(caps, caps.Layers[1], "utm34"), "");
}

// The counterpart of the RESTful sample: this document names a KVP address and no tile template.
// The layer and set check must still pass, so a missing template alone does not make a layer
// unusable.
TEST(WmtsCapabilities, GeoportalOrthophotoFixture) {
  const TWmtsCapabilities caps = ReadWmtsCapabilities(GeoportalCaps());
  EXPECT_EQ(WmtsDocumentProblem(caps), "");
  EXPECT_EQ(caps.GetTileKvpUrl, "http://127.0.0.1:9/wss/service/ORTO/WMTS/StandardResolution?");
  ASSERT_EQ(caps.Layers.size(), size_t(1));
  const TWmtsLayer& orto = caps.Layers[0];
  EXPECT_EQ(orto.Identifier, "ORTOFOTOMAPA");
  EXPECT_EQ(orto.Abstract, QString::fromUtf8("Ortofotomapa o rozdzielczości do 0,25 m."));
  EXPECT_TRUE(orto.Styles.at(0).IsDefault);
  EXPECT_EQ(orto.Formats, QStringList{"image/jpeg"});
  EXPECT_EQ(TileTemplateOf(orto, "image/jpeg"), "");  // KVP only
  EXPECT_EQ(WmtsLayerSetProblem(caps, orto, "EPSG:2180"), "");
  const TWmtsMatrixSet& set = caps.MatrixSets.at(0);
  EXPECT_EQ(WmtsCrsCode(set.SupportedCrs), "2180");
  ASSERT_EQ(set.Matrices.size(), size_t(17));
  // The expected value is rounded to six decimals, and the tolerance of 5e-7 is half a unit of the
  // last one. It corresponds to a scale denominator of about 236.2.
  EXPECT_NEAR(WmtsGroundResolution(set.Matrices[16].ScaleDenominator), 0.066146, 5e-7);
  EXPECT_EQ(set.Matrices[16].TileWidth, 512);
  // Scales halve from level to level except at 8, 11 and 13 (2.5).
  for (size_t k = 1; k < set.Matrices.size(); ++k) {
    // Each level is compared with the one before it, hence the start at 1. The matrices must
    // therefore be kept from the coarsest scale to the finest. Thirteen steps of 2 and three of
    // 2.5 make the first denominator 128000 times the last.
    const double ratio = set.Matrices[k - 1].ScaleDenominator / set.Matrices[k].ScaleDenominator;
    EXPECT_NEAR(ratio, (k == 8 || k == 11 || k == 13) ? 2.5 : 2.0, 1e-9) << k;
  }
}

// The code is taken from a plain EPSG name, from a URN with or without a version, and from the URL
// form. CRS84 yields 4326 too, but with easting first, so the flag is what tells the two axis
// orders apart. A name without a code gives an empty string.
TEST(WmtsCapabilities, CrsCodes) {
  struct Case {
    const char* crs;
    const char* code;
    bool eastingFirst;
  } cases[] = {
      {"EPSG:2180", "2180", false},
      {"urn:ogc:def:crs:EPSG::2180", "2180", false},
      {"urn:ogc:def:crs:EPSG:6.18:3:3857", "3857", false},
      {"http://www.opengis.net/def/crs/EPSG/0/4326", "4326", false},
      {"urn:ogc:def:crs:OGC:1.3:CRS84", "4326", true},
      {"urn:ogc:def:crs:OGC::imageCRS", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    // Reset for each row, so that the true left by the CRS84 row cannot leak into the rows after
    // it.
    bool eastingFirst = false;
    EXPECT_EQ(WmtsCrsCode(QString::fromLatin1(c.crs), &eastingFirst), QString::fromLatin1(c.code)) << c.crs;
    EXPECT_EQ(eastingFirst, c.eastingFirst) << c.crs;
  }
}

// A small document around one layer and one set; the parts are replaced per case.
QByteArray Doc(const QByteArray& layer, const QByteArray& sets) {
  // The parts are pasted in as they are, without escaping, so they must be well-formed XML
  // themselves. The ows prefix they use is declared on this root element, and
  // LimitsDimensionsAndKvpEncoding searches for the literal Contents tag to insert its operations
  // before it.
  return "<?xml version=\"1.0\"?><Capabilities xmlns=\"http://www.opengis.net/wmts/1.0\" "
         "xmlns:ows=\"http://www.opengis.net/ows/1.1\" version=\"1.0.0\"><Contents>" +
         layer + sets + "</Contents></Capabilities>";
}

// With no arguments the layer links to "S", the identifier that Set() gives its matrix set, so
// Doc(Layer(), Set()) is a usable document. Another name leaves the link pointing at a set the
// document does not define.
QByteArray Layer(const QByteArray& set = "S", const QByteArray& extra = {}) {
  return "<Layer><ows:Identifier>L</ows:Identifier><Format>image/png</Format><TileMatrixSetLink><TileMatrixSet>" + set +
         "</TileMatrixSet></TileMatrixSetLink>" + extra + "</Layer>";
}

// One set with a single matrix "0". The matrix size and the tile size each serve for both width
// and height. The values are text, not numbers, so a case can pass what no integer holds, such as
// a matrix size of 23 digits.
QByteArray Set(const QByteArray& matrixSize = "4", const QByteArray& tile = "256", const QByteArray& scale = "1000",
               const QByteArray& crs = "EPSG:2180") {
  return "<TileMatrixSet><ows:Identifier>S</ows:Identifier><ows:SupportedCRS>" + crs +
         "</ows:SupportedCRS><TileMatrix><ows:Identifier>0</ows:Identifier><ScaleDenominator>" + scale +
         "</ScaleDenominator><TopLeftCorner>850000 100000</TopLeftCorner><TileWidth>" + tile +
         "</TileWidth><TileHeight>" + tile + "</TileHeight><MatrixWidth>" + matrixSize +
         "</MatrixWidth><MatrixHeight>" + matrixSize + "</MatrixHeight></TileMatrix></TileMatrixSet>";
}

// Each row departs from the usable Doc(Layer(), Set()) in one respect, so the message can be tied
// to that one fault. The expected texts are pieces of the Polish messages shown to the user, and
// rewording a message means changing its row here.
TEST(WmtsCapabilities, BadDocumentsAndChoicesSayWhy) {
  struct Case {
    const char* name;
    QByteArray document;
    const char* expected;  // a part of the message
  } cases[] = {
      {"not XML", "<html><body>Service down", "XML"},
      {"no layer", Doc("", Set()), "warstwy"},
      {"no matrix set", Doc(Layer(), ""), "TileMatrixSet"},
      {"layer without the set", Doc(Layer("Other"), Set()), "nie jest udostępniana"},
      {"matrix of 0 tiles", Doc(Layer(), Set("0")), "0 kafli"},
      {"tiles of 0 pixels", Doc(Layer(), Set("4", "0")), "0 kafli"},
      {"huge matrix", Doc(Layer(), Set("99999999999999999999999")), "za duże"},
      {"matrix just over 2^30", Doc(Layer(), Set("1073741825")), "za duże"},
      {"huge tiles", Doc(Layer(), Set("4", "100000")), "za duże"},
      {"no scale", Doc(Layer(), Set("4", "256", "0")), "ScaleDenominator"},
      {"no EPSG code", Doc(Layer(), Set("4", "256", "1000", "urn:ogc:def:crs:OGC::imageCRS")), "EPSG"},
      // Scales no map has: pixels of 2.8e296 m, of 0.28 nm, or negative.
      {"scale 1e300", Doc(Layer(), Set("4", "256", "1e300")), "niemożliwą skalę"},
      {"scale 1e-6", Doc(Layer(), Set("4", "256", "1e-6")), "niemożliwą skalę"},
      {"negative scale", Doc(Layer(), Set("4", "256", "-5")), "ScaleDenominator"},
      {"infinite scale", Doc(Layer(), Set("4", "256", "INF")), "ScaleDenominator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TWmtsCapabilities caps = ReadWmtsCapabilities(c.document);
    QString problem = WmtsDocumentProblem(caps);
    // The layer is looked at only when the document as a whole has no problem. This order matters
    // for the rows without any layer, where at(0) would have nothing to return.
    if (problem.isEmpty()) problem = WmtsLayerSetProblem(caps, caps.Layers.at(0), "S");
    EXPECT_TRUE(problem.contains(QString::fromUtf8(c.expected))) << problem.toStdString();
  }
  // The matrix of 2^30 tiles a side is the largest taken.
  const TWmtsCapabilities edge = ReadWmtsCapabilities(Doc(Layer(), Set("1073741824")));
  // Together with the row of 1073741825 above, this pins the limit from both sides: 2^30 passes
  // and one more is refused.
  EXPECT_EQ(WmtsLayerSetProblem(edge, edge.Layers.at(0), "S"), "");
}

// Limits that make no sense: the minimum over the maximum, or wholly
// outside the matrix of 4 x 4 tiles.
TEST(WmtsCapabilities, LimitsThatMakeNoSenseAreRefused) {
  // Limits are inclusive and count from 0, so a matrix of 4 x 4 has rows and columns 0 to 3.
  // Limits of 2 to 2 therefore mean one tile, and a first row of 4 already lies outside.
  struct Case {
    const char* name;
    qint64 minRow, maxRow, minCol, maxCol;
    bool usable;
  } cases[] = {
      {"inside", 0, 3, 1, 2, true},
      {"one tile", 2, 2, 2, 2, true},
      {"columns reversed", 0, 3, 3, 1, false},
      {"rows reversed", 3, 0, 0, 3, false},
      {"below the matrix", 4, 9, 0, 3, false},
      {"left of the matrix", 0, 3, -5, -1, false},
  };
  // Only the identifier and the size are filled in, so the verdict has to come from these and the
  // limits, without a scale or a corner.
  TWmtsTileMatrix m;
  m.Identifier = "0";
  m.MatrixWidth = m.MatrixHeight = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The values are matched by position: rows before columns, minimum before maximum. All four
    // are integers of the same type, so a swapped pair would compile and quietly test something
    // else.
    const TWmtsMatrixLimits l{"0", c.minRow, c.maxRow, c.minCol, c.maxCol};
    EXPECT_EQ(WmtsLimitsProblem(m, l).isEmpty(), c.usable) << WmtsLimitsProblem(m, l).toStdString();
  }
}

// A link that names two sets (not as the schema has it, but a real server
// does it) offers both, each with the link's limits.
TEST(WmtsCapabilities, EverySetOfALinkIsKept) {
  const QByteArray layer =
      "<Layer><ows:Identifier>L</ows:Identifier><Format>image/png</Format><TileMatrixSetLink>"
      "<TileMatrixSet>A</TileMatrixSet><TileMatrixSet>S</TileMatrixSet><TileMatrixSetLimits><TileMatrixLimits>"
      "<TileMatrix>0</TileMatrix><MinTileRow>1</MinTileRow><MaxTileRow>2</MaxTileRow><MinTileCol>0</MinTileCol>"
      "<MaxTileCol>3</MaxTileCol></TileMatrixLimits></TileMatrixSetLimits></TileMatrixSetLink></Layer>";
  // The second set is a copy of the first with only its own identifier changed. The matrix inside
  // is still "0", which is the name the link's limits refer to, so the limits fit both sets.
  QByteArray setA = Set();
  setA.replace("<ows:Identifier>S</ows:Identifier>", "<ows:Identifier>A</ows:Identifier>");
  const TWmtsCapabilities caps = ReadWmtsCapabilities(Doc(layer, setA + Set()));
  ASSERT_EQ(caps.Layers.size(), size_t(1));
  ASSERT_EQ(caps.Layers[0].SetLinks.size(), size_t(2));
  for (const char* set : {"A", "S"}) {
    SCOPED_TRACE(set);
    const TWmtsSetLink* link = FindSetLink(caps.Layers[0], set);
    ASSERT_TRUE(link);
    ASSERT_TRUE(FindLimits(*link, "0"));
    EXPECT_EQ(FindLimits(*link, "0")->MaxTileRow, 2);
    EXPECT_EQ(WmtsLayerSetProblem(caps, caps.Layers[0], set), "");
  }
}

// More layers or matrices than the reader keeps: the first ones stay
// usable and the notice says the document was cut.
TEST(WmtsCapabilities, ManyLayersAndMatricesAreCut) {
  // The layers are all copies with the identifier "L". The counts below hold only if the reader
  // keeps repeated identifiers as separate entries instead of merging them.
  QByteArray layers;
  for (int i = 0; i < kMaxWmtsItems + 5; ++i) layers += Layer();
  QByteArray matrices;
  const QByteArray matrix =
      "<TileMatrix><ows:Identifier>0</ows:Identifier><ScaleDenominator>1000</ScaleDenominator><TopLeftCorner>850000 "
      "100000</TopLeftCorner><TileWidth>256</TileWidth><TileHeight>256</TileHeight><MatrixWidth>4</MatrixWidth>"
      "<MatrixHeight>4</MatrixHeight></TileMatrix>";
  for (int i = 0; i < kMaxWmtsItems + 7; ++i) matrices += matrix;
  QByteArray sets = Set();
  // The new matrices go in before the closing tag, after the one Set() already has. That makes
  // kMaxWmtsItems + 8 in all, so 8 are dropped, against 5 of the layers.
  sets.replace("</TileMatrixSet>", matrices + "</TileMatrixSet>");
  const TWmtsCapabilities caps = ReadWmtsCapabilities(Doc(layers, sets));
  EXPECT_EQ(caps.Layers.size(), size_t(kMaxWmtsItems));
  ASSERT_EQ(caps.MatrixSets.size(), size_t(1));
  EXPECT_EQ(caps.MatrixSets[0].Matrices.size(), size_t(kMaxWmtsItems));
  // A cut document is still a usable one: the cut is reported through CutNotice alone and must not
  // show up as a problem.
  EXPECT_EQ(WmtsDocumentProblem(caps), "");
  EXPECT_TRUE(caps.CutNotice.contains(u"obcięty")) << caps.CutNotice.toStdString();
  EXPECT_TRUE(caps.CutNotice.contains(u"5 warstw")) << caps.CutNotice.toStdString();
  EXPECT_TRUE(caps.CutNotice.contains(u"8 poziomów")) << caps.CutNotice.toStdString();  // 7 + the one of Set()
  EXPECT_EQ(ReadWmtsCapabilities(Doc(Layer(), Set())).CutNotice, "");
}

TEST(WmtsCapabilities, DocumentsOverTheLimitAreNotRead) {
  QByteArray big = Doc(Layer(), Set());
  // Spaces after the root element are allowed in XML, so the document stays well formed and only
  // its size can be the reason for refusal. The padding alone equals the limit, and the document
  // in front of it pushes the total over.
  big.append(QByteArray(kMaxWmtsCapabilitiesBytes, ' '));
  const TWmtsCapabilities caps = ReadWmtsCapabilities(big);
  EXPECT_TRUE(caps.Layers.empty());
  EXPECT_TRUE(WmtsDocumentProblem(caps).contains(u"64 MB")) << WmtsDocumentProblem(caps).toStdString();
  EXPECT_FALSE(LooksLikeWmtsCapabilities(big));
}

// Placeholder names match in any case, and a template may leave out the set. The two Time rows use
// the same template and differ only in whether the layer declares that dimension. The message
// names the placeholder that is unknown or, in the last row, absent.
TEST(WmtsCapabilities, RestTemplates) {
  struct Case {
    const char* tmpl;
    QStringList dimensions;
    const char* expected;  // empty: usable
  } cases[] = {
      {"http://h/{TileMatrixSet}/{TileMatrix}/{TileRow}/{TileCol}.png", {}, ""},
      {"http://h/{tilematrix}/{tilerow}/{tilecol}.png?s={style}", {}, ""},
      {"http://h/{Time}/{TileMatrix}/{TileRow}/{TileCol}.png", {"Time"}, ""},
      {"http://h/{Time}/{TileMatrix}/{TileRow}/{TileCol}.png", {}, "{Time}"},
      {"http://h/{z}/{x}/{y}.png", {}, "{z}"},
      {"http://h/{TileMatrix}/{TileRow}.png", {}, "{TileCol}"},
  };
  for (const Case& c : cases) {
    const QString problem = WmtsTemplateProblem(QString::fromLatin1(c.tmpl), c.dimensions);
    // The usable rows need a branch of their own, because every string contains the empty string
    // and the second check would pass with any message at all.
    if (*c.expected == 0) EXPECT_EQ(problem, "") << c.tmpl;
    else EXPECT_TRUE(problem.contains(QLatin1String(c.expected))) << c.tmpl << " -> " << problem.toStdString();
  }
}

TEST(WmtsCapabilities, LimitsDimensionsAndKvpEncoding) {
  QByteArray doc;
  doc =
      Doc("<Layer><ows:Identifier>L</ows:Identifier><TileMatrixSetLink><TileMatrixSet>S</TileMatrixSet>"
          "<TileMatrixSetLimits><TileMatrixLimits><TileMatrix>0</TileMatrix><MinTileRow>1</MinTileRow>"
          "<MaxTileRow>2</MaxTileRow><MinTileCol>0</MinTileCol><MaxTileCol>3</MaxTileCol></TileMatrixLimits>"
          "</TileMatrixSetLimits></TileMatrixSetLink><Dimension><ows:Identifier>Time</ows:Identifier>"
          "<Default>2024</Default><Value>2023</Value><Value>2024</Value></Dimension></Layer>",
          Set());
  const TWmtsCapabilities caps = ReadWmtsCapabilities(doc);
  ASSERT_EQ(caps.Layers.size(), size_t(1));
  const TWmtsSetLink* link = FindSetLink(caps.Layers[0], "S");
  ASSERT_TRUE(link);
  const TWmtsMatrixLimits* limits = FindLimits(*link, "0");
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->MinTileRow, 1);
  EXPECT_EQ(limits->MaxTileRow, 2);
  EXPECT_EQ(limits->MaxTileCol, 3);
  ASSERT_EQ(caps.Layers[0].Dimensions.size(), size_t(1));
  EXPECT_EQ(caps.Layers[0].Dimensions[0].Default, "2024");
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma between the years would otherwise split the macro's arguments.
  EXPECT_EQ(caps.Layers[0].Dimensions[0].Values, (QStringList{"2023", "2024"}));
  EXPECT_EQ(caps.Layers[0].Title, "L");  // no title: the identifier

  // GetTile's KVP address: the Get whose GetEncoding allows KVP.
  const QByteArray ops =
      "<ows:OperationsMetadata><ows:Operation name=\"GetTile\"><ows:DCP><ows:HTTP>"
      "<ows:Get xlink:href=\"http://h/rest/\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><ows:Constraint "
      "name=\"GetEncoding\"><ows:AllowedValues><ows:Value>RESTful</ows:Value></ows:AllowedValues></ows:Constraint>"
      "</ows:Get><ows:Get xlink:href=\"http://h/kvp?\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><ows:Constraint "
      "name=\"GetEncoding\"><ows:AllowedValues><ows:Value>KVP</ows:Value></ows:AllowedValues></ows:Constraint>"
      "</ows:Get></ows:HTTP></ows:DCP></ows:Operation></ows:OperationsMetadata>";
  QByteArray withOps = Doc(Layer(), Set());
  withOps.replace("<Contents>", ops + "<Contents>");
  EXPECT_EQ(ReadWmtsCapabilities(withOps).GetTileKvpUrl, "http://h/kvp?");
  EXPECT_TRUE(ReadWmtsCapabilities(withOps).GetTileDeclared);
  // A server that allows REST only declares GetTile without a KVP address.
  QByteArray restOnly = withOps;
  // Only the allowed value changes, while the operation and both addresses stay. This separates a
  // server that declares GetTile without KVP from one that declares no operations at all, as in
  // the last check.
  restOnly.replace("<ows:Value>KVP</ows:Value>", "<ows:Value>REST</ows:Value>");
  EXPECT_EQ(ReadWmtsCapabilities(restOnly).GetTileKvpUrl, "");
  EXPECT_TRUE(ReadWmtsCapabilities(restOnly).GetTileDeclared);
  EXPECT_FALSE(ReadWmtsCapabilities(Doc(Layer(), Set())).GetTileDeclared);
}

TEST(WmtsCapabilities, WmsDocumentsAreNotWmts) {
  EXPECT_FALSE(LooksLikeWmtsCapabilities(File("tests/peers/samples/mapproxy_caps_130.xml")));
  EXPECT_FALSE(LooksLikeWmtsCapabilities(File("tests/peers/samples/mapserver_caps_111.xml")));
  EXPECT_FALSE(LooksLikeWmtsCapabilities("not xml"));
  // The positive case keeps the refusals above meaningful, since a check that always answered no
  // would pass them.
  EXPECT_TRUE(LooksLikeWmtsCapabilities(GeoportalCaps()));
}

}  // namespace
}  // namespace rastrel

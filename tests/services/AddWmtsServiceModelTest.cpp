// The WMTS wizard without its window: the geoportal fixture (KVP) and
// MapProxy's RESTful document, the choices the user makes, OK's definition
// through the property dialog's model, and broken documents that say why
// and write nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <cmath>

#include "base/Settings.h"
#include "services/AddWmtsServiceModel.h"
#include "services/ServiceDefinition.h"
#include "services/ServicePropsModel.h"
#include "tests/services/ServiceTestSupport.h"
#include "tests/services/WizardFixtures.h"

namespace rastrel {
namespace {

// Takes a path from the root of the source tree, so samples kept under tests/peers can be read as
// well as the wizard's own fixtures.
QByteArray File(const QString& relative) { return test::ReadFileBytes(test::SourceDir() + u'/' + relative); }

// Joins one model to one scripted server. GoogleTest builds a new fixture for each test, so
// choices and problems carry over between Confirm calls inside a test but not from one test to the
// next.
class WmtsWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallTestCatalogue();
    server_.Attach(model_);
  }
  // Plays the user's first page: the reply and the address are in place before Show and
  // ConfirmAddress run. It resets nothing else, so a second call in a test also checks that the
  // model drops what it took from the previous document.
  WmtsConfirmOutcome Confirm(const QString& url, const QByteArray& doc) {
    server_.reply = doc;
    model_.Url = url;
    model_.Show();
    return model_.ConfirmAddress();
  }
  QString Entry(const QString& key) const {
    for (const TDefinitionEntry& e : model_.Result().Entries)
      if (e.Key == key) return e.Value;
    return QStringLiteral("<none>");
  }

  TAddWmtsServiceModel model_;
  test::FakeServer server_;
};

TEST_F(WmtsWizard, GeoportalKvpLevelNearAQuarterMetreThroughThePropertyDialog) {
  ASSERT_EQ(Confirm("https://example.gov.pl/ORTO/WMTS/StandardResolution",
                    File("tests/services/fixtures/geoportal_orto_2180.xml")),
            WmtsConfirmOutcome::Listed);
  // The typed address has no query, so the service and request parameters are appended to it. The
  // address of an XML document in the next test is asked without them.
  EXPECT_EQ(server_.asked,
            QStringList{"https://example.gov.pl/ORTO/WMTS/StandardResolution?SERVICE=WMTS&REQUEST=GetCapabilities"});
  EXPECT_EQ(model_.LayerTitles(), QStringList{"Ortofotomapa"});
  EXPECT_EQ(model_.LayerAbstract(), QString::fromUtf8("Ortofotomapa o rozdzielczości do 0,25 m."));
  EXPECT_EQ(model_.MatrixSets(), QStringList{"EPSG:2180"});
  EXPECT_EQ(model_.Formats(), QStringList{"image/jpeg"});
  EXPECT_EQ(model_.Encodings(), QStringList{"KVP"});
  ASSERT_EQ(model_.LevelIds().size(), 17);
  EXPECT_EQ(model_.LevelTexts()[16], QString::fromUtf8("EPSG:2180:16 — 0,066 m/px"));
  // At first the level nearest to a quarter metre, not the finest.
  EXPECT_EQ(model_.LevelIds()[model_.SelectedLevel()], "EPSG:2180:14");
  // Moves to the finest level first. Otherwise the check after LevelNearest would pass even if the
  // call chose nothing, because level 14 was already selected.
  model_.SelectLevel(16);
  model_.SelectLevel(model_.LevelNearest(0.25));
  EXPECT_EQ(model_.LevelIds()[model_.SelectedLevel()], "EPSG:2180:14");
  // This title is only a proposal. The next line replaces it, and the text the user typed must
  // then reach both the service's name and its file name.
  EXPECT_EQ(model_.Title, QString::fromUtf8("Ortofotomapa (WMTS) - Ortofotomapa"));
  model_.Title = QStringLiteral("Orto WMTS");
  ASSERT_TRUE(model_.Ok()) << model_.Problem().toStdString();
  EXPECT_EQ(Entry("ServerUrl"), "http://127.0.0.1:9/wss/service/ORTO/WMTS/StandardResolution?");
  EXPECT_EQ(Entry("RequestEncoding"), "KVP");
  EXPECT_EQ(Entry("Projection"), "EPSG:2180");
  EXPECT_EQ(Entry("TileMatrix"), "EPSG:2180:14");
  EXPECT_EQ(Entry("Level"), "14");
  // The denominator is compared as text with all its digits, because the pixel size is worked out
  // from it later and a rounded value would shift tiles far from the corner.
  EXPECT_EQ(Entry("ScaleDenominator"), "944.9423660714286");
  // Both numbers share one entry, northing first, which is the axis order of EPSG:2180.
  EXPECT_EQ(Entry("TopLeftCorner"), "850000 100000");
  EXPECT_EQ(Entry("Extension"), "jpg");
  EXPECT_EQ(Entry("MinTileRow"), "<none>");  // no limits: the whole matrix
  EXPECT_EQ(ReadSetting("Setup", "LastWmtsURL"), "https://example.gov.pl/ORTO/WMTS/StandardResolution");

  // OK writes the definition through the WMTS property dialog's model.
  const QString folder = test::MakeTempFolder("svc");
  // The empty last argument opens the dialog for a new service. The same constructor with a name,
  // further down, opens an existing one.
  TServicePropsModel props(*FindServiceKind("WMTS"), folder, QString());
  // The wizard's entries and the file name template must be in the dialog's model before its Ok,
  // which writes them out.
  PrefillFromWmtsWizard(model_.Result(), QStringLiteral("OW_$z_$x_$y"), &props);
  EXPECT_EQ(props.Name, "Orto WMTS");
  ASSERT_TRUE(props.Ok());
  TMapService s;
  ASSERT_TRUE(ReadServiceDefinition(folder + "/Orto WMTS.ini", &s));
  EXPECT_EQ(s.Kind().Name, "WMTS");
  // Ground width of a tile divided by its width in pixels gives the pixel size. WMTS counts a
  // pixel as 0.28 mm, so 944.9423660714286 × 0.00028 = 0.264584 m, within the tolerance.
  EXPECT_NEAR(s.TileSizeX / s.BlockSizeX, 0.26458, 1e-5);
  EXPECT_EQ(s.FileNameTemplate, "OW_$z_$x_$y");
  // Editing loads every key again.
  TServicePropsModel edit(*FindServiceKind("WMTS"), folder, QStringLiteral("Orto WMTS"));
  edit.Load();
  EXPECT_EQ(edit.Field("TileMatrix"), "EPSG:2180:14");
  EXPECT_EQ(edit.Field("ScaleDenominator"), "944.9423660714286");
}

TEST_F(WmtsWizard, MapProxyRestfulDocumentOffersTemplatesAndTheLayersSets) {
  ASSERT_EQ(
      Confirm("http://mp.example/wmts/1.0.0/WMTSCapabilities.xml", File("tests/peers/samples/mapproxy_wmts_caps.xml")),
      WmtsConfirmOutcome::Listed);
  EXPECT_EQ(server_.asked, QStringList{"http://mp.example/wmts/1.0.0/WMTSCapabilities.xml"});  // as typed
  // The typed address is RESTful and the document gives no KVP address, so KVP has nothing to
  // call. The same document reached through a KVP address, in a later test, offers both.
  EXPECT_EQ(model_.Encodings(), QStringList{"REST"});
  EXPECT_EQ(model_.MatrixSets(),
            (QStringList{"GLOBAL_WEBMERCATOR", "GLOBAL_MERCATOR", "pl1992", "pl1992_nw", "utm34"}));
  // Changing the layer rebuilds the list of sets, so positions must be taken after this call:
  // position 1 was GLOBAL_MERCATOR for the first layer and is pl1992 for this one.
  model_.SelectLayer(1);  // "poland" has two sets
  EXPECT_EQ(model_.MatrixSets(), (QStringList{"GLOBAL_WEBMERCATOR", "pl1992"}));
  model_.SelectMatrixSet(1);
  // SelectLevel takes a position in the list and not an identifier, so the level called "12" is
  // looked up first.
  model_.SelectLevel(int(model_.LevelIds().indexOf("12")));
  ASSERT_TRUE(model_.Ok()) << model_.Problem().toStdString();
  // The placeholders stay unfilled in the stored address. The chosen set is kept beside it in its
  // own entry, TileMatrixSet.
  EXPECT_EQ(Entry("ServerUrl"),
            "http://127.0.0.1:42069/wmts/poland/{TileMatrixSet}/{TileMatrix}/{TileCol}/{TileRow}.png");
  EXPECT_EQ(Entry("RequestEncoding"), "REST");
  EXPECT_EQ(Entry("TileMatrixSet"), "pl1992");
  EXPECT_EQ(Entry("TopLeftCorner"), "1024000 0");
  EXPECT_EQ(Entry("Style"), "default");
}

TEST_F(WmtsWizard, BadCapabilitiesSayWhyAndNothingIsWritten) {
  // Leaves Contents and Capabilities open, so each document built from it has to add both closing
  // tags itself.
  const QByteArray ns =
      "<Capabilities xmlns=\"http://www.opengis.net/wmts/1.0\" "
      "xmlns:ows=\"http://www.opengis.net/ows/1.1\"><Contents>";
  // The template is well formed but uses {z}, {x} and {y}, which are not WMTS placeholder names.
  // The cases at the end of the test depend on that.
  const QByteArray layer =
      "<Layer><ows:Identifier>L</ows:Identifier><Format>image/png</Format>"
      "<TileMatrixSetLink><TileMatrixSet>S</TileMatrixSet></TileMatrixSetLink>"
      "<ResourceURL format=\"image/png\" resourceType=\"tile\" template=\"http://h/{z}/{x}/{y}\"/>"
      "</Layer>";
  // Builds a set S with a single level whose width and height are both the given number of tiles.
  // The size is text, so values that do not fit an integer type can be passed too.
  const auto set = [](const QByteArray& size) {
    return "<TileMatrixSet><ows:Identifier>S</ows:Identifier><ows:SupportedCRS>EPSG:2180</ows:SupportedCRS>"
           "<TileMatrix><ows:Identifier>0</ows:Identifier><ScaleDenominator>1000</ScaleDenominator>"
           "<TopLeftCorner>850000 100000</TopLeftCorner><TileWidth>256</TileWidth><TileHeight>256</TileHeight>"
           "<MatrixWidth>" +
           size + "</MatrixWidth><MatrixHeight>" + size +
           "</MatrixHeight></TileMatrix>"
           "</TileMatrixSet>";
  };
  // Each case pairs a document with a fragment of the Polish message it must cause. The third
  // renames the set in a copy of the layer only, so the link asks for T while the document
  // describes S. The last size, 4294967296, is 2^32, one more than an unsigned 32-bit number can
  // hold.
  const struct {
    const char* name;
    QByteArray doc;
    const char* says;
  } cases[] = {
      {"service exception", "<ExceptionReport><Exception>No</Exception></ExceptionReport>", "warstwy"},
      {"no matrix set", ns + layer + "</Contents></Capabilities>", "TileMatrixSet"},
      {"a layer whose set is not there",
       ns + QByteArray(layer).replace(">S<", ">T<") + set("4") + "</Contents></Capabilities>", "nie opisuje"},
      {"a matrix of 0 tiles", ns + layer + set("0") + "</Contents></Capabilities>", "0 kafli"},
      {"a huge matrix", ns + layer + set("4294967296") + "</Contents></Capabilities>", "za duże"},
  };
  // One model serves all the cases, so each failure must replace the message of the one before, or
  // the wrong fragment would be found.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = test::MakeTempFolder("svc");
    EXPECT_EQ(Confirm("http://h/wmts", c.doc), WmtsConfirmOutcome::Unusable);
    EXPECT_TRUE(model_.Problem().contains(QString::fromUtf8(c.says))) << model_.Problem().toStdString();
    EXPECT_FALSE(model_.ControlsEnabled());
    EXPECT_FALSE(model_.Ok());
    EXPECT_FALSE(model_.Result().Accepted);
    EXPECT_TRUE(QDir(folder).isEmpty());
  }
  // A RESTful template with an unknown placeholder: only KVP is offered,
  // and a document without a KVP address and a typed RESTful address has none.
  EXPECT_EQ(Confirm("http://h/wmts", ns + layer + set("4") + "</Contents></Capabilities>"), WmtsConfirmOutcome::Listed);
  EXPECT_EQ(model_.Encodings(), QStringList{"KVP"});
  // With the template refused and an XML document as the address, no encoding is left. The
  // document is still listed, and it is Ok that refuses and names GetTile.
  EXPECT_EQ(Confirm("http://h/WMTSCapabilities.xml", ns + layer + set("4") + "</Contents></Capabilities>"),
            WmtsConfirmOutcome::Listed);
  EXPECT_TRUE(model_.Encodings().isEmpty());
  EXPECT_FALSE(model_.Ok());
  EXPECT_TRUE(model_.Problem().contains(u"GetTile")) << model_.Problem().toStdString();

  // Comes last because nothing sets the flag back: any Confirm after it would fail to download.
  server_.ok = false;
  EXPECT_EQ(Confirm("http://h/wmts", {}), WmtsConfirmOutcome::DownloadFailed);
  EXPECT_FALSE(model_.Problem().isEmpty());
}

// Documents shaped like real servers' (made by hand from the geoportal's
// and MapProxy's): which encoding, set and level the wizard proposes.
QByteArray RestOnlyGeoportal() {
  // The KVP endpoint is typed, but GetTile allows REST only; the layer
  // gives a template.
  QByteArray doc = File("tests/services/fixtures/geoportal_orto_2180.xml");
  // The search for the KVP value starts at GetTile, so a KVP value given for an operation listed
  // earlier, such as GetCapabilities, is not touched.
  const qsizetype getTile = doc.indexOf("<ows:Operation name=\"GetTile\">");
  const qsizetype kvp = doc.indexOf("<ows:Value>KVP</ows:Value>", getTile);
  // 26 is the length of the whole KVP element: 11 for the opening tag, 3 for the text and 12 for
  // the closing tag.
  doc.replace(kvp, 26, "<ows:Value>REST</ows:Value>");
  doc.replace("</TileMatrixSetLink>",
              "</TileMatrixSetLink><ResourceURL format=\"image/jpeg\" resourceType=\"tile\" "
              "template=\"http://127.0.0.1:9/tiles/{TileMatrixSet}/{TileMatrix}/{TileRow}/{TileCol}.jpg\"/>");
  return doc;
}

TEST_F(WmtsWizard, ServersThatOfferOnlyRestAreAskedInRest) {
  const QString kvpAddress = "https://example.gov.pl/ORTO/WMTS/StandardResolution?SERVICE=WMTS&REQUEST=GetCapabilities";
  // GetTile constrained to REST: KVP is not offered at all.
  ASSERT_EQ(Confirm(kvpAddress, RestOnlyGeoportal()), WmtsConfirmOutcome::Listed) << model_.Problem().toStdString();
  EXPECT_EQ(model_.Encodings(), QStringList{"REST"});
  ASSERT_TRUE(model_.Ok()) << model_.Problem().toStdString();
  EXPECT_EQ(Entry("RequestEncoding"), "REST");
  EXPECT_EQ(Entry("ServerUrl"), "http://127.0.0.1:9/tiles/{TileMatrixSet}/{TileMatrix}/{TileRow}/{TileCol}.jpg");

  // MapProxy's document has templates only (no OperationsMetadata): REST
  // first, even for a KVP address; KVP stays a choice.
  ASSERT_EQ(Confirm("http://127.0.0.1:9/service?SERVICE=WMTS&REQUEST=GetCapabilities",
                    File("tests/peers/samples/mapproxy_wmts_caps.xml")),
            WmtsConfirmOutcome::Listed);
  // The order matters as well as the content: REST leads the list and is also the one selected,
  // though the typed address is a KVP one.
  EXPECT_EQ(model_.Encodings(), (QStringList{"REST", "KVP"}));
  EXPECT_EQ(model_.Encodings().value(model_.SelectedEncoding()), "REST");

  // A document that gives a KVP address keeps KVP for a KVP address.
  ASSERT_EQ(Confirm(kvpAddress, File("tests/services/fixtures/geoportal_orto_2180.xml")), WmtsConfirmOutcome::Listed);
  EXPECT_EQ(model_.Encodings().value(model_.SelectedEncoding()), "KVP");
}

TEST_F(WmtsWizard, TheDrawingsSystemChoosesTheSetAndSetsShowTheirSystems) {
  const QByteArray mapproxy = File("tests/peers/samples/mapproxy_wmts_caps.xml");
  // The drawing is in 1992: the first set in EPSG:2180, not the first listed.
  model_.DrawingCrs = QStringLiteral("1992");
  // The drawing's system has to be set before the address is confirmed, since the set is chosen
  // while the document is being listed.
  ASSERT_EQ(Confirm("http://127.0.0.1:9/wmts/1.0.0/WMTSCapabilities.xml", mapproxy), WmtsConfirmOutcome::Listed);
  EXPECT_EQ(model_.MatrixSets().first(), "GLOBAL_WEBMERCATOR");
  EXPECT_EQ(model_.MatrixSets().value(model_.SelectedMatrixSet()), "pl1992");
  const QStringList texts = model_.MatrixSetTexts();
  // The texts run parallel to the sets, so one position serves both lists. Equal sizes are
  // asserted before the texts are indexed.
  ASSERT_EQ(texts.size(), model_.MatrixSets().size());
  EXPECT_EQ(texts[model_.SelectedMatrixSet()], QString::fromUtf8("pl1992 — EPSG:2180 ETRF2000-PL / CS92"));
  EXPECT_EQ(texts[0], QString::fromUtf8("GLOBAL_WEBMERCATOR — EPSG:3857 WGS 84 / Pseudo-Mercator"));
  // The level nearest to 0.25 m/px.
  const double r = model_.LevelResolution(model_.SelectedLevel());
  // Nearness is measured by ratio, so 0.125 and 0.5 are equally far from 0.25, though their
  // differences are 0.125 and 0.25. The small allowance absorbs rounding when a level ties with
  // the selected one.
  for (int k = 0; k < model_.LevelIds().size(); ++k)
    EXPECT_LE(std::fabs(std::log(r / 0.25)), std::fabs(std::log(model_.LevelResolution(k) / 0.25)) + 1e-12) << k;

  // Not known yet: the catalogue's first enabled system offered (the test
  // catalogue lists 1992 before Web Mercator).
  model_.DrawingCrs.clear();
  ASSERT_EQ(Confirm("http://127.0.0.1:9/wmts/1.0.0/WMTSCapabilities.xml", mapproxy), WmtsConfirmOutcome::Listed);
  EXPECT_EQ(model_.MatrixSets().value(model_.SelectedMatrixSet()), "pl1992");
}

TEST_F(WmtsWizard, TwoSetsInOneLinkAreBothOffered) {
  QByteArray doc = File("tests/services/fixtures/geoportal_orto_2180.xml");
  // A second set of the same matrices, named in the same link.
  const qsizetype start = doc.indexOf("<TileMatrixSet>", doc.indexOf("</Layer>"));
  // 16 is the length of the closing tag, so the copy holds the whole element. The search began
  // after the layer's end, because the layer's link uses a tag of the same name.
  const qsizetype end = doc.indexOf("</TileMatrixSet>", start) + 16;
  QByteArray copy = doc.mid(start, end - start);
  // Only the set's own identifier matches. Those of its levels, such as EPSG:2180:14, have more
  // text before the closing tag and stay as they were.
  copy.replace("<ows:Identifier>EPSG:2180</ows:Identifier>", "<ows:Identifier>PL-1992</ows:Identifier>");
  // The copy goes in before the link is edited, as the link lies earlier in the document and a
  // longer link would make this offset wrong.
  doc.insert(end, copy);
  doc.replace("<TileMatrixSet>EPSG:2180</TileMatrixSet>",
              "<TileMatrixSet>EPSG:2180</TileMatrixSet><TileMatrixSet>PL-1992</TileMatrixSet>");
  ASSERT_EQ(Confirm("https://example.gov.pl/ORTO/WMTS/StandardResolution", doc), WmtsConfirmOutcome::Listed);
  EXPECT_EQ(model_.MatrixSets(), (QStringList{"EPSG:2180", "PL-1992"}));
  model_.SelectMatrixSet(1);
  ASSERT_TRUE(model_.Ok()) << model_.Problem().toStdString();
  EXPECT_EQ(Entry("TileMatrixSet"), "PL-1992");
}

TEST_F(WmtsWizard, NonsenseScalesAndLimitsGiveNoDefinition) {
  QByteArray doc = File("tests/services/fixtures/geoportal_orto_2180.xml");
  // Every level at 1e300: no level can be used, and the message says why.
  QByteArray huge = doc;
  for (qsizetype at = huge.indexOf("<ScaleDenominator>"); at >= 0; at = huge.indexOf("<ScaleDenominator>", at + 1)) {
    const qsizetype close = huge.indexOf("</ScaleDenominator>", at);
    // 18 is the length of the opening tag, so only the number between the tags is replaced. The
    // edit lies after the found position, which therefore stays valid for the next search.
    huge.replace(at + 18, close - at - 18, "1e300");
  }
  EXPECT_EQ(Confirm("https://example.gov.pl/ORTO/WMTS/StandardResolution", huge), WmtsConfirmOutcome::Unusable);
  EXPECT_TRUE(model_.Problem().contains(QString::fromUtf8("niemożliwą skalę"))) << model_.Problem().toStdString();
  EXPECT_FALSE(model_.Ok());
  EXPECT_FALSE(model_.Result().Accepted);

  // Limits whose first column lies after the last.
  QByteArray reversed = doc;
  // The rows, 0 to 10, are in order and only the columns, 9 to 2, are reversed, so a refusal can
  // come only from the columns.
  reversed.replace("<TileMatrixSet>EPSG:2180</TileMatrixSet>",
                   "<TileMatrixSet>EPSG:2180</TileMatrixSet><TileMatrixSetLimits><TileMatrixLimits>"
                   "<TileMatrix>EPSG:2180:14</TileMatrix><MinTileRow>0</MinTileRow><MaxTileRow>10</MaxTileRow>"
                   "<MinTileCol>9</MinTileCol><MaxTileCol>2</MaxTileCol></TileMatrixLimits></TileMatrixSetLimits>");
  // Unlike the impossible scales above, which leave no level at all, limits concern one level. The
  // document is therefore listed and the refusal waits for Ok.
  ASSERT_EQ(Confirm("https://example.gov.pl/ORTO/WMTS/StandardResolution", reversed), WmtsConfirmOutcome::Listed);
  // The limits are given for this level alone, so Ok would not meet them if another one were
  // selected.
  ASSERT_EQ(model_.LevelIds().value(model_.SelectedLevel()), "EPSG:2180:14");
  EXPECT_FALSE(model_.Ok());
  EXPECT_TRUE(model_.Problem().contains(u"9") && model_.Problem().contains(u"EPSG:2180:14"))
      << model_.Problem().toStdString();
  EXPECT_FALSE(model_.Result().Accepted);
}

}  // namespace
}  // namespace rastrel

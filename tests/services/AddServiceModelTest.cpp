// The WMS wizard without its window: confirming an address, the layer
// list's clicks and OK, on hand-made capabilities documents.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "base/Settings.h"
#include "services/AddServiceModel.h"
#include "services/ServiceDefinition.h"
#include "tests/services/WizardFixtures.h"

namespace rastrel {
namespace {

// Tests the WMS wizard's logic without a window: an address is confirmed, the reply read into
// layers, the ticks changed, and Ok() turns them into a GetMap query and tile sizes. Confirm()
// runs the first half of that path on a document the fake server hands back, and Ticks() shows the
// state of the list afterwards. Ok() may itself change the ticks or refuse, so tests check both
// its outcome and the list. The last step, WmsPropsPrefill(), turns Result() into the values of a
// service definition, and several tests follow the result that far.
class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseShippedCatalogue();
    server_.Attach(model_);
    model_.Url = "http://wms.example/wms";
  }
  ConfirmOutcome Confirm(const QByteArray& doc) {
    server_.reply = doc;
    // Show() comes before the confirmation, as when the window opens. It fills an empty address
    // from the settings but keeps one already set, which the tests that assign Url first rely on.
    model_.Show();
    return model_.ConfirmAddress();
  }
  // One mark for each row in list order, nameless group layers included, so the positions match
  // the indexes SetLayerChecked() takes.
  QStringList Ticks() const {
    QStringList t;
    for (const auto& e : model_.LayerEntries()) t << (e.Checked ? "x" : "-");
    return t;
  }

  TAddServiceModel model_;
  test::FakeServer server_;
};

TEST_F(Wizard, ConfirmListsLayersTicksTheFirstNamedOneAndRemembersTheAddress) {
  ASSERT_EQ(Confirm(test::CapsDoc("<Abstract>Opis</Abstract>",
                                  "<Layer><Title>Root</Title><SRS>EPSG:2180</SRS>"
                                  "<Layer><Name>a</Name><Title>A</Title><Abstract>aa</Abstract></Layer>"
                                  "<Layer><Name>b</Name><Title>B</Title></Layer></Layer>")),
            ConfirmOutcome::Listed);
  // The list holds one entry, so confirming asked the server once. The request parameters are
  // added to the typed address, which itself stays as it was.
  EXPECT_EQ(server_.asked, QStringList{"http://wms.example/wms?Request=GetCapabilities&Service=WMS&Version=1.1.1"});
  EXPECT_EQ(model_.CapabilitiesUrl(), server_.asked[0]);
  EXPECT_TRUE(model_.OkEnabled());
  const auto entries = model_.LayerEntries();
  ASSERT_EQ(entries.size(), size_t(3));
  // One leading space for each level: the root has one, its children two.
  EXPECT_EQ(entries[0].Text, " Root");
  EXPECT_EQ(entries[1].Text, "  A");
  EXPECT_EQ(Ticks(), (QStringList{"-", "x", "-"}));
  EXPECT_EQ(model_.SelectedLayer(), 1);
  EXPECT_EQ(model_.LayerAbstract(), "aa");
  EXPECT_EQ(model_.Capabilities().Abstract, "Opis");
  EXPECT_EQ(model_.SelectedFormatText(), "image/png");
  EXPECT_EQ(model_.CrsEntries(), QStringList{"EPSG:2180"});  // from the parent
  EXPECT_EQ(model_.CrsInfoUrl(), "https://spatialreference.org/ref/epsg/2180/");
  // What is remembered is the typed address, without the request parameters.
  EXPECT_EQ(ReadSetting("Setup", "LastWmsURL"), "http://wms.example/wms");

  // A second model with no address of its own shows that the address reaches it through the
  // settings, not through shared state.
  TAddServiceModel next;
  next.Show();
  EXPECT_EQ(next.Url, "http://wms.example/wms");
}

TEST_F(Wizard, FailuresGiveTheirMessages) {
  // Another address than the fixture's, so the check further down can tell whether a failed
  // confirmation was remembered.
  model_.Url = "http://other.example/";
  server_.ok = false;
  EXPECT_EQ(Confirm("x"), ConfirmOutcome::DownloadFailed);
  EXPECT_EQ(TAddServiceModel::OutcomeMessage(ConfirmOutcome::DownloadFailed), "Nie mogę połączyć się z serwisem.");
  server_.ok = true;
  // The download succeeds but its file is gone when it should be read, which has an outcome of its
  // own.
  server_.fileVanishes = true;
  EXPECT_EQ(Confirm("x"), ConfirmOutcome::FileMissing);
  server_.fileVanishes = false;
  // The last tag is not closed, so this isn't valid XML. The raw text is then shown as the reply,
  // with its line ends turned into CR LF.
  EXPECT_EQ(Confirm("<html>\nProxy\nerror</html"), ConfirmOutcome::NoLayer);
  EXPECT_EQ(model_.ReplyText(), "<html>\r\nProxy\r\nerror</html");
  EXPECT_EQ(TAddServiceModel::OutcomeMessage(ConfirmOutcome::NoLayer),
            "Wystąpił błąd podczas odczytu danych serwisu.\rOdpowiedź serwera:");
  EXPECT_NE(ReadSetting("Setup", "LastWmsURL"), "http://other.example/");
  model_.Url.clear();
  // Called directly, because Confirm() runs Show(), which would fill the empty address from the
  // settings.
  EXPECT_EQ(model_.ConfirmAddress(), ConfirmOutcome::Nothing);
}

TEST_F(Wizard, ServerAnsweringAnotherVersion) {
  // The wizard asked for 1.1.1 and the server answered with 1.3.0. The query follows the answer,
  // both in its version and in naming the system CRS instead of SRS.
  Confirm(test::CapsDoc("", "<Layer><Name>a</Name><Title>A</Title><CRS>EPSG:2180</CRS></Layer>", "1.3.0"));
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  EXPECT_EQ(model_.Result().GetMapQuery,
            "service=WMS&request=GetMap&version=1.3.0&CRS=EPSG:2180&layers=a&format=image/png&styles=");
}

TEST_F(Wizard, StylesWithAnEmptyEntryAndTheChosenStyle) {
  Confirm(test::CapsDoc("", "<Layer><SRS>EPSG:2180</SRS>"
                            "<Layer><Name>a</Name><Title>A</Title><Style><Name>s1</Name><Title>S1</Title></Style>"
                            "<Style><Name>s2</Name><Title>S2</Title><Abstract>drugi</Abstract></Style></Layer>"
                            "<Layer><Name>b</Name><Title>B</Title><Style><Name>t</Name><Title>T</Title></Style></Layer>"
                            "<Layer><Name>c</Name><Title>C</Title></Layer></Layer>"));
  EXPECT_TRUE(model_.StyleEnabled());
  // The titles are those of the selected layer, here a, which was ticked and selected by the
  // confirmation.
  EXPECT_EQ(model_.StyleTitles(), (QStringList{"S1", "S2"}));
  EXPECT_EQ(model_.StyleAbstract(), "S1");  // the title when there is no abstract
  model_.SelectStyle(1);
  EXPECT_EQ(model_.StyleAbstract(), "drugi");
  // Ticking a layer also selects it. After the second call the selected layer is c, which has no
  // styles, so the style list is disabled and its abstract empty.
  model_.SetLayerChecked(2, true);
  model_.SetLayerChecked(3, true);
  EXPECT_FALSE(model_.StyleEnabled());
  EXPECT_EQ(model_.StyleAbstract(), "");
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  // a keeps the style chosen earlier though it is no longer selected, b gets its first style and c
  // an empty entry.
  EXPECT_TRUE(model_.Result().GetMapQuery.endsWith("layers=a,b,c&format=image/png&styles=s2,t,"))
      << model_.Result().GetMapQuery.toStdString();
  EXPECT_EQ(model_.Result().ServiceTitle, "Serwis - A, B, C");
}

TEST_F(Wizard, TileSizeFromServerLimits) {
  // A tile of 512 pixels fits within both limits, 800 and 600.
  Confirm(test::CapsDoc("<MaxWidth>800</MaxWidth><MaxHeight>600</MaxHeight>",
                        "<Layer><Name>a</Name><SRS>EPSG:2180</SRS></Layer>"));
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  EXPECT_EQ(model_.Result().TileWidthPx, 512);
  EXPECT_EQ(model_.Result().TileHeightPx, 512);
  // A width limit of 200 lies below the usual 256, so the tile takes the limit itself.
  Confirm(test::CapsDoc("<MaxWidth>200</MaxWidth><MaxHeight>4000</MaxHeight>",
                        "<Layer><Name>a</Name><SRS>EPSG:2180</SRS></Layer>"));
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  EXPECT_EQ(model_.Result().TileWidthPx, 200);
}

TEST_F(Wizard, TileExtentFromScales) {
  // At the standard pixel of 0.28 mm a scale of 1:1000 means 0.28 m on the ground. A tile of 256
  // such pixels spans 71.68 m, so an extent of 100 m, with pixels of 100 / 256 = 0.39 m, stays on
  // the permitted side of the limit.
  Confirm(test::CapsDoc("", "<Layer><Name>a</Name><SRS>EPSG:2180</SRS>"
                            "<MinScaleDenominator>1000</MinScaleDenominator></Layer>"));
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  EXPECT_EQ(model_.Result().TileWidthPx, 256);
  EXPECT_TRUE(model_.Result().MetricCrs);
  EXPECT_EQ(model_.Result().TileExtentX, 100);  // 0.39 m pixels for a finest of 0.28 m
  EXPECT_EQ(model_.Result().TileExtentY, 100);
  // No scales, a system in degrees.
  Confirm(test::CapsDoc("", "<Layer><Name>a</Name><SRS>EPSG:4326</SRS></Layer>"));
  // Makes sure the system in degrees is really the selected one, or the extent below would be
  // checked in the wrong unit.
  ASSERT_EQ(model_.SelectedCrsText(), "EPSG:4326");
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  EXPECT_FALSE(model_.Result().MetricCrs);
  EXPECT_DOUBLE_EQ(model_.Result().TileExtentX, 0.01);
}

TEST_F(Wizard, LayerLimitStopsOk) {
  // The confirmation ticks a alone; two more ticks make three layers against a limit of 2.
  Confirm(test::CapsDoc("<LayerLimit>2</LayerLimit>", "<Layer><SRS>EPSG:2180</SRS><Layer><Name>a</Name></Layer>"
                                                      "<Layer><Name>b</Name></Layer><Layer><Name>c</Name></Layer></Layer>"));
  model_.SetLayerChecked(2, true);
  model_.SetLayerChecked(3, true);
  EXPECT_EQ(model_.Ok(), OkOutcome::OverLayerLimit);
  EXPECT_FALSE(model_.Result().Accepted);
  // A refusal leaves the list usable: with one tick fewer the same model accepts without a new
  // download.
  model_.SetLayerChecked(3, false);
  EXPECT_EQ(model_.Ok(), OkOutcome::Accepted);
}

TEST_F(Wizard, EveryNameMissing) {
  Confirm(test::CapsDoc("", "<Layer><Title>A</Title><SRS>EPSG:2180</SRS><Layer><Title>B</Title></Layer></Layer>"));
  EXPECT_EQ(Ticks(), (QStringList{"-", "-"}));
  // AllOn() doesn't look at names, so it ticks both rows, neither of which can be requested.
  model_.AllOn();
  EXPECT_EQ(Ticks(), (QStringList{"x", "x"}));
  EXPECT_EQ(model_.Ok(), OkOutcome::NoNamedLayer);
  // Ok() removes the ticks from nameless layers before it finds that nothing remains to ask for.
  EXPECT_EQ(Ticks(), (QStringList{"-", "-"}));
  EXPECT_FALSE(model_.Result().Accepted);
}

TEST_F(Wizard, NoCrsOrNoFormatStopsOk) {
  // Neither of the two systems is offered, so the list of systems stays empty and there is no page
  // to link to.
  Confirm(test::CapsDoc("", "<Layer><Name>a</Name><SRS>EPSG:9999 CRS:84</SRS></Layer>"));
  EXPECT_FALSE(model_.CrsEnabled());
  EXPECT_EQ(model_.CrsInfoUrl(), "");
  EXPECT_EQ(model_.Ok(), OkOutcome::NoCrs);
  // The layer and its system are fine here; neither listed format is one the wizard takes, so Ok()
  // stops at the format.
  Confirm(test::CapsDoc("", "<Layer><Name>a</Name><SRS>EPSG:2180</SRS></Layer>", "1.1.1",
                        "<Format>image/svg+xml</Format><Format>text/html</Format>"));
  EXPECT_EQ(model_.Ok(), OkOutcome::NoFormat);
}

TEST_F(Wizard, CrsPreferenceAndRememberedChoice) {
  // Layer b inherits the three systems of its parent and adds one of its own.
  Confirm(test::CapsDoc("", "<Layer><SRS>EPSG:4326 EPSG:2178 EPSG:2180</SRS><Layer><Name>a</Name></Layer>"
                            "<Layer><Name>b</Name><SRS>EPSG:3857</SRS></Layer></Layer>"));
  // The entries keep the document's order; the preference below affects the selection, not the
  // list.
  EXPECT_EQ(model_.CrsEntries(), (QStringList{"EPSG:4326", "EPSG:2178", "EPSG:2180"}));
  // The drawing's system is not known yet: the catalogue's first enabled
  // system the layers offer (2000/7 comes before 1992 in the catalogue).
  EXPECT_EQ(model_.SelectedCrsText(), "EPSG:2178");
  EXPECT_EQ(model_.CrsTexts(), (QStringList{QString::fromUtf8("EPSG:4326 — WGS 84"),
                                            QString::fromUtf8("EPSG:2178 — ETRF2000-PL / CS2000/21"),
                                            QString::fromUtf8("EPSG:2180 — ETRF2000-PL / CS92")}));
  model_.SelectCrs(0);
  EXPECT_EQ(model_.CrsInfoUrl(), "https://spatialreference.org/ref/epsg/4326/");
  // The list now covers both ticked layers: the one system b adds comes last, and the choice made
  // by hand survives the rebuild.
  model_.SetLayerChecked(2, true);
  EXPECT_EQ(model_.CrsEntries(), (QStringList{"EPSG:4326", "EPSG:2178", "EPSG:2180", "EPSG:3857"}));
  EXPECT_EQ(model_.SelectedCrsText(), "EPSG:4326");  // remembered
  // With no layer ticked there are no systems to offer.
  model_.SetLayerChecked(1, false);
  model_.SetLayerChecked(2, false);
  EXPECT_TRUE(model_.CrsEntries().isEmpty());

  // A drawing in 1992 gets EPSG:2180 when offered.
  model_.DrawingCrs = QStringLiteral("1992");
  Confirm(test::CapsDoc("", "<Layer><SRS>EPSG:4326 EPSG:2178 EPSG:2180</SRS><Layer><Name>a</Name></Layer></Layer>"));
  // The drawing's system wins over EPSG:2178, which was chosen for the same list while that system
  // was unknown, and the earlier choice of EPSG:4326 doesn't carry over to the new document.
  EXPECT_EQ(model_.SelectedCrsText(), "EPSG:2180");
}

TEST_F(Wizard, TransparencyPicksPng) {
  // JPEG is listed first and so is the initial choice, which lets the change to PNG be seen.
  Confirm(test::CapsDoc("", "<Layer><Name>a</Name><SRS>EPSG:2180</SRS></Layer>", "1.1.1",
                        "<Format>image/jpeg</Format><Format>image/png</Format>"));
  EXPECT_EQ(model_.SelectedFormatText(), "image/jpeg");
  model_.SetTransparent(true);
  EXPECT_EQ(model_.SelectedFormatText(), "image/png");
  // Here red is in the highest byte and the number goes into the query unchanged, unlike the
  // colour of the window's picker, which has red in the lowest byte.
  model_.BackgroundRgb = 0x102030;
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  EXPECT_TRUE(model_.Result().GetMapQuery.endsWith("&TRANSPARENT=TRUE&BGCOLOR=0x102030"));
}

TEST_F(Wizard, WhiteBackgroundHasNoBgcolor) {
  // The background is left at its initial white, which is what a WMS server uses when BGCOLOR is
  // absent, so the query can omit it.
  Confirm(test::CapsDoc("", "<Layer><Name>a</Name><SRS>EPSG:2180</SRS></Layer>"));
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  EXPECT_FALSE(model_.Result().GetMapQuery.contains("BGCOLOR"));
}

TEST_F(Wizard, FixedSizesDecideTheTileAndUntickOtherSizes) {
  Confirm(test::CapsDoc("", "<Layer><SRS>EPSG:2180</SRS>"
                            "<Layer fixedWidth=\"300\" fixedHeight=\"200\"><Name>a</Name></Layer>"
                            "<Layer fixedWidth=\"400\" fixedHeight=\"400\"><Name>b</Name></Layer>"
                            "<Layer fixedWidth=\"300\" fixedHeight=\"200\"><Name>c</Name></Layer>"
                            "<Layer><Name>d</Name></Layer></Layer>"));
  // Ticks all five rows. Ok() then drops the nameless root and b, whose 400 by 400 differs from
  // the 300 by 200 of a, the first layer with a fixed size. c has that same size, and d has none
  // to conflict with it, so both stay.
  model_.AllOn();
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  EXPECT_EQ(Ticks(), (QStringList{"-", "x", "-", "x", "x"}));
  EXPECT_EQ(model_.Result().TileWidthPx, 300);
  EXPECT_EQ(model_.Result().TileHeightPx, 200);
  EXPECT_TRUE(model_.Result().GetMapQuery.contains("layers=a,c,d&"));
}

TEST_F(Wizard, OkDeletesTheDownloadedReplyAndKeepsTheResults) {
  Confirm(test::CapsDoc("", "<Layer><Name>a</Name><Title>A</Title><SRS>EPSG:2180</SRS></Layer>"));
  // The name is worked out before Ok(), and the file is checked to exist, so its absence
  // afterwards is the work of Ok().
  const QString cached = UrlCacheFileName(model_.CapabilitiesUrl());
  ASSERT_TRUE(QFileInfo::exists(cached));
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  EXPECT_FALSE(QFileInfo::exists(cached));
  // Close() empties the layer list but keeps the result, because the caller reads it after the
  // wizard has closed.
  model_.Close();
  EXPECT_TRUE(model_.Result().Accepted);
  EXPECT_EQ(model_.Result().Crs, "EPSG:2180");
  EXPECT_EQ(model_.Result().Format, "image/png");
  EXPECT_EQ(model_.Result().Url, "http://wms.example/wms");
  EXPECT_TRUE(model_.LayerEntries().empty());
}

TEST_F(Wizard, PrefilledPropertiesAndTheDefinitionKeys) {
  // The address has a parameter of its own, map, next to two that belong to the request. Only map
  // must stay in the definition, or the request's own values would clash with the old ones.
  model_.Url = "http://wms.example/wms?map=/x.map&service=WMS&request=GetCapabilities";
  Confirm(test::CapsDoc("", "<Layer><Name>a</Name><Title>Orto</Title><SRS>EPSG:2180</SRS></Layer>", "1.1.1",
                        "<Format>image/jpeg</Format>"));
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  const TWmsPropsPrefill p = WmsPropsPrefill(model_.Result(), "S_$wy_$wx_$wy2_$wx2");
  EXPECT_EQ(p.Name, "Serwis - Orto");
  EXPECT_EQ(p.ServerUrl, "http://wms.example/wms?map=/x.map");
  EXPECT_EQ(p.Extension, "jpg");
  // Extents are written with three decimals and a decimal comma, block sizes as whole pixels.
  EXPECT_EQ(p.SizeX, "1000,000");
  EXPECT_EQ(p.BlockSizeX, "256");
  QStringList keys;
  for (const TDefinitionEntry& e : WmsDefinitionEntries(p)) keys << e.Key;
  // The comparison covers the order of the keys as well as their names.
  EXPECT_EQ(keys, (QStringList{"Service_name", "ServerUrl", "ServerUrlParams", "LicenseUrl", "Projection", "SizeX",
                               "SizeY", "BlockSizeX", "BlockSizeY", "Extension", "FileNameTemplate"}));
}

// Layer titles such as "1 m/px" make a name the properties dialog accepts.
TEST_F(Wizard, ProposedNameIsAValidServiceName) {
  model_.Url = "http://wms.example/wms";
  Confirm(test::CapsDoc("", "<Layer><Name>a</Name><Title>Orto 1 m/px\\b</Title><SRS>EPSG:2180</SRS></Layer>", "1.1.1",
                        "<Format>image/jpeg</Format>"));
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  const TWmsPropsPrefill p = WmsPropsPrefill(model_.Result(), "S_$wy_$wx");
  // Slash and backslash each become a hyphen, so "1 m/px\b" turns into "1 m-px-b".
  EXPECT_EQ(p.Name, "Serwis - Orto 1 m-px-b");
  EXPECT_TRUE(IsValidServiceName(p.Name));
  // The limit is counted in bytes, not characters: ż takes two bytes in UTF-8, so of 300 letters
  // 125 remain, which is 250 bytes, and 4 more make 254.
  EXPECT_EQ(ServiceNameFromTitle(QString(300, u'ż')).toUtf8().size() + 4, 254);
  // The outer spaces are trimmed and the slash becomes a hyphen. A title of dots alone would name
  // a folder, so "WMS" takes its place.
  EXPECT_EQ(ServiceNameFromTitle(" / "), "-");
  EXPECT_EQ(ServiceNameFromTitle(".."), "WMS");
}

// Documents shaped like real servers': GetMap advertised at another
// address than the one typed (a static capabilities file, a proxy front).
QByteArray AdvertisedDoc(const QByteArray& href) {
  // GetCapabilities and GetMap advertise different addresses, so a reader that took the first one
  // it met would be caught. href goes into the XML as it stands, so callers must write "&" as
  // "&amp;".
  return "<?xml version=\"1.0\"?><WMS_Capabilities version=\"1.3.0\" xmlns=\"http://www.opengis.net/wms\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><Service><Title>Serwis</Title></Service><Capability><Request>"
         "<GetCapabilities><Format>text/xml</Format><DCPType><HTTP><Get><OnlineResource "
         "xlink:href=\"http://caps.example/"
         "static.xml\"/></Get></HTTP></DCPType></GetCapabilities><GetMap><Format>image/png</Format><DCPType><HTTP><Get>"
         "<OnlineResource xlink:type=\"simple\" xlink:href=\"" +
         href +
         "\"/></Get></HTTP></DCPType></GetMap></Request><Layer><Name>orto</Name><Title>Orto</Title><CRS>EPSG:2180</CRS>"
         "</Layer></Capability></WMS_Capabilities>";
}

QString ServerUrlOf(const TAddServiceModel& model) {
  // Goes through the prefill, so the tests see the address a definition would hold, after the
  // request parameters and a trailing separator are removed.
  return WmsPropsPrefill(model.Result(), QStringLiteral("T")).ServerUrl;
}

TEST_F(Wizard, GetMapGoesToTheAdvertisedAddressUnlessTheTypedOneIsAsked) {
  model_.Url = "http://front.example/caps/wms.xml";
  ASSERT_EQ(Confirm(AdvertisedDoc("http://maps.example/cgi-bin/mapserv?map=/srv/orto.map&amp;")),
            ConfirmOutcome::Listed);
  // The model keeps the address as advertised, with the entity decoded and the trailing "&" still
  // there; the prefill removes that "&".
  EXPECT_EQ(model_.Capabilities().GetMapUrl, "http://maps.example/cgi-bin/mapserv?map=/srv/orto.map&");
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  EXPECT_EQ(ServerUrlOf(model_), "http://maps.example/cgi-bin/mapserv?map=/srv/orto.map");

  // "Use the address typed": the typed address, as before.
  model_.UseTypedAddress = true;
  ASSERT_EQ(Confirm(AdvertisedDoc("http://maps.example/wms?")), ConfirmOutcome::Listed);
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  EXPECT_EQ(ServerUrlOf(model_), "http://front.example/caps/wms.xml");
  model_.UseTypedAddress = false;

  // Only a web address is taken from the document.
  ASSERT_EQ(Confirm(AdvertisedDoc("file:///etc/passwd")), ConfirmOutcome::Listed);
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  // An address of another scheme is passed over, and the typed one is used as if nothing had been
  // advertised.
  EXPECT_EQ(ServerUrlOf(model_), "http://front.example/caps/wms.xml");
}

// A GetCapabilities address pasted whole: neither its SERVICE, REQUEST nor
// VERSION stays in the definition's address.
TEST_F(Wizard, APastedCapabilitiesAddressLosesItsRequestParameters) {
  // The parameter names are in capitals, so removing them must not depend on case.
  model_.Url = "http://maps.example/wms?map=orto&SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities";
  ASSERT_EQ(Confirm(test::CapsDoc("", "<Layer><Name>a</Name><SRS>EPSG:2180</SRS></Layer>")), ConfirmOutcome::Listed);
  ASSERT_EQ(model_.Ok(), OkOutcome::Accepted);
  const TWmsPropsPrefill p = WmsPropsPrefill(model_.Result(), QStringLiteral("T"));
  EXPECT_EQ(p.ServerUrl, "http://maps.example/wms?map=orto");
  // The version of the new request is the one that remains; a second one from the pasted address
  // would make the query ambiguous.
  EXPECT_EQ(p.ServerUrlParams.count(QStringLiteral("version="), Qt::CaseInsensitive), 1)
      << p.ServerUrlParams.toStdString();
}

// What a server says when it fails is shown as text: the exception's
// words, control characters and escape sequences as \xNN, an image
// described rather than dumped.
TEST_F(Wizard, ServerRepliesAreShownAsPrintableText) {
  // The replies are byte arrays because two of them contain zero bytes, where a plain string would
  // end; their lengths are therefore given explicitly. The image is 16 bytes of header and 1324
  // zeros, 1340 in all, the number its description must show.
  struct Case {
    const char* name;
    QByteArray reply;
    const char* shown;
  } cases[] = {
      {"WMS exception",
       "<?xml version=\"1.0\"?><ServiceExceptionReport version=\"1.1.1\"><ServiceException "
       "code=\"LayerNotDefined\">\n  msWMSLoadGetMapParams(): no layer\n</ServiceException>"
       "</ServiceExceptionReport>",
       "LayerNotDefined: msWMSLoadGetMapParams(): no layer"},
      {"OWS exception",
       "<ows:ExceptionReport xmlns:ows=\"http://www.opengis.net/ows/1.1\"><ows:Exception "
       "exceptionCode=\"InvalidParameterValue\"><ows:ExceptionText>Unknown service"
       "</ows:ExceptionText></ows:Exception></ows:ExceptionReport>",
       "InvalidParameterValue: Unknown service"},
      {"escape sequences", "<html>\x1b]0;owned\x07\x1b[2J gone</html>", "<html>\\x1B]0;owned\\x07\\x1B[2J gone</html>"},
      {"a PNG", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(1324, '\0'), "obraz PNG, 1340 bajtów"},
      {"binary", QByteArray("ab\0cd", 5), "dane binarne, 5 bajtów"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // None of the replies lists a layer, so they share one outcome and differ in the text shown.
    ASSERT_EQ(Confirm(c.reply), ConfirmOutcome::NoLayer);
    EXPECT_EQ(model_.ReplyText(), QString::fromUtf8(c.shown));
  }
}

// More layers than the reader keeps: the first ones are listed and the
// notice says the document was cut.
TEST_F(Wizard, HugeLayerListsAreCutWithANotice) {
  QByteArray layers;
  layers.reserve(4 * 1024 * 1024);
  // With the enclosing layer the document has kMaxWmsLayers + 4 layers, four more than are kept.
  for (int i = 0; i < kMaxWmsLayers + 3; ++i) layers += "<Layer><Name>l" + QByteArray::number(i) + "</Name></Layer>";
  ASSERT_EQ(Confirm(test::CapsDoc("", "<Layer><SRS>EPSG:2180</SRS>" + layers + "</Layer>")), ConfirmOutcome::Listed);
  EXPECT_EQ(model_.Capabilities().AllLayers.size(), size_t(kMaxWmsLayers));
  EXPECT_TRUE(model_.Notice().contains(u"obcięty")) << model_.Notice().toStdString();
  // The cut list still works: the first named layer is among those kept, and it is ticked.
  EXPECT_EQ(model_.Ok(), OkOutcome::Accepted);
  Confirm(test::CapsDoc("", "<Layer><Name>a</Name><SRS>EPSG:2180</SRS></Layer>"));
  // The notice belongs to one document, so confirming a small one clears it.
  EXPECT_EQ(model_.Notice(), "");
}

}  // namespace
}  // namespace rastrel

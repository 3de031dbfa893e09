// rastrel-cli wizard: the WMS wizard without a window. It confirms the
// address as the wizard does ("Wersja 1.1.1" ticked unless --no-version-111:
// the server then answers in its own version), ticks the named
// layers, selects the system and format, presses OK and prints the
// definition the WMS property dialog writes when OK is pressed right after
// the wizard prefilled it: section "setup", keys in the dialog's order, in
// the ANSI code page with CR LF.
//
// A WMTS address (one that names WMTS, or whose reply is WMTS capabilities,
// or with --matrix-set/--level) goes through the WMTS wizard: --layers
// names the one layer, --matrix-set, --level (a matrix identifier),
// --format, --style and --encoding KVP|REST choose as the window does, and
// the definition the WMTS property dialog writes is printed.
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "acquisition/TileFileName.h"
#include "base/Messages.h"
#include "base/PrintableText.h"
#include "crs/Catalogue.h"
#include "platform/IniFile.h"
#include "services/AddServiceModel.h"
#include "services/AddWmtsServiceModel.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliHelp.h"
#include "tools/cli/ServiceSetup.h"

namespace rastrel::cli {
namespace {

const char kUsage[] =
    "wizard ADDRESS [--layers NAME[,NAME...]] [--crs EPSG:N] [--format FORMAT] [--transparent] "
    "[--bgcolor RRGGBB] [--catalogue FILE] [--no-version-111] "
    "[--matrix-set ID] [--level MATRIX_ID] [--style S] [--encoding KVP|REST] [--use-typed-address] "
    "[--drawing-crs NAME]";

// An empty string means the option was not given; Chosen then leaves the wizard's own selection
// alone.
struct WizardArgs {
  QString address;
  QStringList layers;
  // When false, the layers stay as the wizard left them; when true, all are unticked before the
  // named ones are ticked.
  bool layersGiven = false;
  QString crs;
  QString format;
  bool transparent = false;
  bool version111 = true;  // "Wersja 1.1.1" ticked, as at start
  quint32 background = 0xFFFFFF;
  QString catalogue;
  bool useTypedAddress = false;  // GetMap to the address typed, not the advertised one
  QString drawingCrs;            // the drawing's catalogue system: its code is proposed first
  // WMTS
  QString matrixSet;
  QString level;
  QString style;
  QString encoding;
};

// Fills a and returns an empty string, or stops at the first problem and returns its text. The
// caller must drop a after a complaint, since it may be half filled.
QString ParseArgs(const QStringList& args, WizardArgs* a) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args.at(i);
    const bool hasValue = i + 1 < args.size();
    // An option that takes a value must be named both in this list and in the chain below; one
    // missing from the chain would end up in the final else and be read as a colour.
    if (arg == u"--layers" || arg == u"--crs" || arg == u"--format" || arg == u"--bgcolor" || arg == u"--catalogue" ||
        arg == u"--matrix-set" || arg == u"--level" || arg == u"--style" || arg == u"--encoding" ||
        arg == u"--drawing-crs") {
      if (!hasValue) return Msg(QStringLiteral("CliNeedsValue"), QStringLiteral("%1 wymaga wartości")).arg(arg);
      const QString value = args.at(++i);
      if (arg == u"--layers") {
        a->layersGiven = true;
        // Empty pieces are skipped and repeated options add up: "--layers a,,b --layers c" gives
        // a, b, c. A layer name that itself contains a comma cannot be passed.
        for (const QString& name : value.split(u','))
          if (!name.isEmpty()) a->layers << name;
        if (a->layers.isEmpty())
          return Msg(QStringLiteral("CliLayersEmpty"), QStringLiteral("--layers nie podaje żadnej warstwy"));
      } else if (arg == u"--crs") {
        a->crs = value;
      } else if (arg == u"--format") {
        a->format = value;
      } else if (arg == u"--catalogue") {
        a->catalogue = value;
      } else if (arg == u"--matrix-set") {
        a->matrixSet = value;
      } else if (arg == u"--level") {
        a->level = value;
      } else if (arg == u"--style") {
        a->style = value;
      } else if (arg == u"--drawing-crs") {
        a->drawingCrs = value;
      } else if (arg == u"--encoding") {
        // Upper case makes "rest" match the spelling tested here and later looked up among the
        // wizard's encodings.
        a->encoding = value.toUpper();
        if (a->encoding != u"KVP" && a->encoding != u"REST")
          return Msg(QStringLiteral("CliEncodingKvpRest"), QStringLiteral("--encoding przyjmuje KVP albo REST"));
      } else {
        bool ok = false;
        // The size check is needed besides ok: "FFF" parses without error, but as 0x000FFF rather
        // than white. "FF8000" gives 0xFF8000.
        a->background = value.toUInt(&ok, 16);
        if (!ok || value.size() != 6)
          return Msg(QStringLiteral("CliBgColorDigits"),
                     QStringLiteral("--bgcolor wymaga sześciu cyfr szesnastkowych RRGGBB"));
      }
    } else if (arg == u"--transparent") {
      a->transparent = true;
    } else if (arg == u"--use-typed-address") {
      a->useTypedAddress = true;
    } else if (arg == u"--no-version-111") {
      a->version111 = false;
    } else if (arg.startsWith(QLatin1String("--"))) {
      return UnknownOption(arg);
    } else if (a->address.isEmpty()) {
      a->address = arg;
    } else {
      return Msg(QStringLiteral("CliUnexpectedArgument"), QStringLiteral("nieoczekiwany argument %1")).arg(arg);
    }
  }
  if (a->address.isEmpty()) return Msg(QStringLiteral("CliNoAddress"), QStringLiteral("nie podano adresu"));
  return {};
}

// Messages carry CR as their line break; a terminal wants LF, and no
// control character or escape sequence a server put in its texts.
QString ForTerminal(QString text) {
  // The pair goes first; otherwise its CR would turn into a second LF and each line break would
  // show as a blank line. The filter for control characters runs last, on the finished line
  // breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  return PrintableServerText(text);
}

QString OkComplaint(OkOutcome outcome) {
  // There is no default, so a compiler that warns about unhandled enumerators points here when an
  // outcome is added.
  switch (outcome) {
    case OkOutcome::NoNamedLayer:
      return Msg(QStringLiteral("CliOkNoNamedLayer"), QStringLiteral("nie zaznaczono żadnej warstwy z nazwą"));
    case OkOutcome::OverLayerLimit:
      return Msg(QStringLiteral("CliOkOverLayerLimit"),
                 QStringLiteral("zaznaczono więcej warstw, niż pozwala LayerLimit serwera"));
    case OkOutcome::NoCrs:
      return Msg(QStringLiteral("CliOkNoCrs"),
                 QStringLiteral("zaznaczone warstwy nie oferują żadnego układu współrzędnych z katalogu"));
    case OkOutcome::NoFormat:
      return Msg(QStringLiteral("CliOkNoFormat"),
                 QStringLiteral("serwer nie oferuje żadnego formatu obrazu, który program umie zapisać"));
    case OkOutcome::BadLayerName:
      return Msg(QStringLiteral("CliOkBadLayerName"),
                 QStringLiteral("nazwa zaznaczonej warstwy zawiera znak końca wiersza"));
    case OkOutcome::Accepted: break;
  }
  return {};
}

// The bytes the property dialog's INI writer puts into a new file.
QByteArray DefinitionBytes(const std::vector<TDefinitionEntry>& entries, QString* error) {
  // Declared first and therefore destroyed last: the file below is closed before the folder and
  // its contents are removed.
  QTemporaryDir dir;
  if (!dir.isValid()) {
    *error = Msg(QStringLiteral("CliNoTempFolder"), QStringLiteral("brak folderu tymczasowego"));
    return {};
  }
  IniFile ini(dir.filePath(QStringLiteral("definition.ini")));
  for (const TDefinitionEntry& e : entries)
    if (!ini.WriteString(QStringLiteral("setup"), e.Key, e.Value, error)) return {};
  if (!ini.Save(error)) return {};
  QFile f(ini.Path());
  // Opened without the Text flag, so CR LF is read back unchanged.
  if (!f.open(QIODevice::ReadOnly)) {
    *error = f.errorString();
    return {};
  }
  return f.readAll();
}

int PrintDefinition(const std::vector<TDefinitionEntry>& entries, CliIo& io) {
  QString error;
  const QByteArray bytes = DefinitionBytes(entries, &error);
  // Empty bytes are how DefinitionBytes reports failure; the reason is in error.
  if (bytes.isEmpty()) {
    io.err
        << "rastrel-cli wizard: "
        << Msg(QStringLiteral("CliDefinitionNotWritten"), QStringLiteral("nie można zapisać definicji: %1")).arg(error)
        << "\n";
    return 1;
  }
  // The definition is written to stdout as raw bytes, past the text stream, so that no conversion
  // touches its code page. Flushing io.out first keeps anything buffered there ahead of it.
  io.out.flush();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
  return 0;
}

// What an option chooses among the server's offers.
enum class Choice { Layer, Style, Format, MatrixSet, Level, Encoding, Crs };

// "… "X" is not offered; the choices are: …", one sentence for each kind
// so that the Polish can agree with its noun.
QString NotOffered(Choice what, const QString& wanted, const QString& choices) {
  QString text;
  switch (what) {
    case Choice::Layer:
      text =
          Msg(QStringLiteral("CliLayerNotOffered"), QStringLiteral("warstwa \"%1\" nie jest oferowana; do wyboru: %2"));
      break;
    case Choice::Style:
      text = Msg(QStringLiteral("CliStyleNotOffered"), QStringLiteral("styl \"%1\" nie jest oferowany; do wyboru: %2"));
      break;
    case Choice::Format:
      text =
          Msg(QStringLiteral("CliFormatNotOffered"), QStringLiteral("format \"%1\" nie jest oferowany; do wyboru: %2"));
      break;
    case Choice::MatrixSet:
      text = Msg(QStringLiteral("CliMatrixSetNotOffered"),
                 QStringLiteral("zestaw macierzy \"%1\" nie jest oferowany; do wyboru: %2"));
      break;
    case Choice::Level:
      text =
          Msg(QStringLiteral("CliLevelNotOffered"), QStringLiteral("poziom \"%1\" nie jest oferowany; do wyboru: %2"));
      break;
    case Choice::Encoding:
      text = Msg(QStringLiteral("CliEncodingNotOffered"),
                 QStringLiteral("kodowanie \"%1\" nie jest oferowane; do wyboru: %2"));
      break;
    case Choice::Crs:
      text = Msg(QStringLiteral("CliCrsNotOffered"),
                 QStringLiteral("układ współrzędnych \"%1\" nie jest oferowany; do wyboru: %2"));
      break;
  }
  // Both values go in with one call, which substitutes in a single pass. With chained calls, a
  // "%2" inside the wanted name would be replaced by the list of choices.
  return text.arg(wanted, choices);
}

// Selects `wanted` among `offered` (nothing asked: nothing to do); a wish
// the server does not offer is told with the choices.
bool Chosen(const QString& wanted, const QStringList& offered, Choice what, const std::function<void(int)>& select,
            CliIo& io) {
  if (wanted.isEmpty()) return true;
  // The match is exact and case-sensitive, and the first of several equal entries wins.
  const int index = int(offered.indexOf(wanted));
  if (index < 0) {
    io.err << "rastrel-cli wizard: " << ForTerminal(NotOffered(what, wanted, offered.join(QStringLiteral(", "))))
           << "\n";
    return false;
  }
  // The callback receives a position in offered, so that list must have the same order as the one
  // the wizard's Select method indexes.
  select(index);
  return true;
}

// The wizard's OK refused, and why.
QString OkDoesNothing(const QString& why) {
  return Msg(QStringLiteral("CliOkDoesNothing"), QStringLiteral("OK nic nie robi: %1")).arg(why);
}

// Only options that belong to WMTS alone decide here; --layers, --crs and --format do not. A WMTS
// server missed by this test is still recognised from its reply in RunWizard.
bool IsWmtsAddress(const WizardArgs& a) {
  return a.address.contains(QLatin1String("wmts"), Qt::CaseInsensitive) || !a.matrixSet.isEmpty() ||
         !a.level.isEmpty() || !a.style.isEmpty() || !a.encoding.isEmpty();
}

// The WMTS wizard: confirm, choose as asked, OK.
int RunWmtsWizard(const WizardArgs& a, CliIo& io) {
  const auto fail = [&](const QString& what) {
    io.err << "rastrel-cli wizard: " << ForTerminal(what) << "\n";
    return 1;
  };
  TAddWmtsServiceModel wizard;
  wizard.RememberAddress = false;
  wizard.Url = a.address;
  wizard.DrawingCrs = a.drawingCrs;
  wizard.Show();
  const WmtsConfirmOutcome confirmed = wizard.ConfirmAddress();
  if (confirmed != WmtsConfirmOutcome::Listed) {
    // The text is collected before Close, which clears the problem.
    QString text = wizard.Problem();
    if (confirmed == WmtsConfirmOutcome::DownloadFailed) text.replace(u'\r', u'\n');
    if (confirmed == WmtsConfirmOutcome::Unusable) text += u'\n' + wizard.ReplyText();
    wizard.Close();
    return fail(text);
  }
  // A notice is only reported; the run goes on.
  if (!wizard.Notice().isEmpty()) io.err << "rastrel-cli wizard: " << ForTerminal(wizard.Notice()) << "\n";
  const auto choose = [&](const QString& wanted, const QStringList& ids, Choice what,
                          const std::function<void(int)>& select) { return Chosen(wanted, ids, what, select, io); };
  QStringList layerIds;
  for (const TWmtsLayer& l : wizard.Capabilities().Layers) layerIds << l.Identifier;
  if (a.layers.size() > 1)
    return fail(Msg(QStringLiteral("CliWmtsOneLayer"), QStringLiteral("definicja WMTS zawiera jedną warstwę")));
  // value(0) yields an empty string when no layer was named, and Chosen then keeps the layer the
  // wizard has selected.
  bool ok = choose(a.layers.value(0), layerIds, Choice::Layer, [&](int i) { wizard.SelectLayer(i); });
  QStringList styleIds;
  // Styles belong to a layer, so they are gathered after the layer is settled. With no layer
  // selected the list stays empty and any requested style is refused as not offered.
  if (ok && wizard.SelectedLayer() >= 0)
    for (const TWmtsStyle& st : wizard.Capabilities().Layers[size_t(wizard.SelectedLayer())].Styles)
      styleIds << st.Identifier;
  // The && chain fixes the order: each list is fetched only after the choices before it are made,
  // so a list that depends on an earlier choice is up to date. The first refusal ends the chain,
  // so only one message is printed.
  ok = ok && choose(a.style, styleIds, Choice::Style, [&](int i) { wizard.SelectStyle(i); }) &&
       choose(a.format, wizard.Formats(), Choice::Format, [&](int i) { wizard.SelectFormat(i); }) &&
       choose(a.matrixSet, wizard.MatrixSets(), Choice::MatrixSet, [&](int i) { wizard.SelectMatrixSet(i); }) &&
       choose(a.level, wizard.LevelIds(), Choice::Level, [&](int i) { wizard.SelectLevel(i); }) &&
       choose(a.encoding, wizard.Encodings(), Choice::Encoding, [&](int i) { wizard.SelectEncoding(i); });
  // Chosen has already written the reason, so fail is not used here.
  if (!ok) {
    wizard.Close();
    return 1;
  }
  const bool accepted = wizard.Ok();
  const QString problem = wizard.Problem();  // closing clears it
  wizard.Close();
  if (!accepted) return fail(OkDoesNothing(problem));
  // A copy, because the file name template is changed below. The result is read after Close and so
  // has to survive it.
  std::vector<TDefinitionEntry> entries = wizard.Result().Entries;
  // Puts the default template made from the service title in place of the wizard's value; the
  // other entries pass through unchanged, and the key is not added when absent.
  for (TDefinitionEntry& e : entries)
    if (e.Key == u"FileNameTemplate") e.Value = DefaultWmtsTemplate(wizard.Result().ServiceTitle);
  return PrintDefinition(entries, io);
}

// Returns 2 for a wrong command line or catalogue file, and 1 for whatever fails after that: the
// address, a choice, OK or the writing of the definition.
int RunWizard(const QStringList& args, CliIo& io) {
  WizardArgs a;
  const QString complaint = ParseArgs(args, &a);
  if (!complaint.isEmpty()) {
    io.err << "rastrel-cli wizard: " << complaint << "\n" << UsageLine(QString::fromLatin1(kUsage)) << "\n";
    return 2;
  }
  // The systems on offer depend on the catalogue, so it is chosen before either wizard starts.
  if (!a.catalogue.isEmpty() && !UseCatalogueFile(a.catalogue)) {
    io.err << "rastrel-cli wizard: "
           << Msg(QStringLiteral("CliNoCatalogue"), QStringLiteral("nie ma pliku katalogu: %1")).arg(a.catalogue)
           << "\n";
    return 2;
  }
  const auto fail = [&](const QString& what) {
    io.err << "rastrel-cli wizard: " << ForTerminal(what) << "\n";
    return 1;
  };
  if (IsWmtsAddress(a)) return RunWmtsWizard(a, io);

  TAddServiceModel wizard;
  wizard.RememberAddress = false;
  wizard.Url = a.address;
  wizard.DrawingCrs = a.drawingCrs;
  wizard.UseTypedAddress = a.useTypedAddress;
  wizard.Show();
  // Set after Show, unlike the fields above, but before ConfirmAddress, whose request depends on
  // it.
  wizard.Version111 = a.version111;
  const ConfirmOutcome confirmed = wizard.ConfirmAddress();
  if (confirmed != ConfirmOutcome::Listed) {
    QString text = TAddServiceModel::OutcomeMessage(confirmed);
    // A WMTS server answers a WMS request with its own capabilities.
    if (confirmed == ConfirmOutcome::NoLayer && wizard.ReplyText().contains(QLatin1String("opengis.net/wmts"))) {
      // This wizard is closed before the WMTS one starts; that one confirms the same address
      // afresh. It never comes back here, so the switch happens at most once.
      wizard.Close();
      return RunWmtsWizard(a, io);
    }
    if (confirmed == ConfirmOutcome::NoLayer) text += u'\n' + wizard.ReplyText();
    if (confirmed == ConfirmOutcome::DownloadFailed)
      text += u'\n' + QString(wizard.DownloadReason()).replace(u'\r', u'\n');
    wizard.Close();
    return fail(text);
  }
  if (!wizard.Notice().isEmpty()) io.err << "rastrel-cli wizard: " << ForTerminal(wizard.Notice()) << "\n";

  if (a.layersGiven) {
    // Clears the ticks present after confirming, so that exactly the named layers end up ticked.
    wizard.AllOff();
    const TWmsCapabilities& caps = wizard.Capabilities();
    for (const QString& name : a.layers) {
      int found = -1;
      // The first layer with the name wins, and found is its position in AllLayers, which
      // SetLayerChecked takes.
      for (size_t k = 0; k < caps.AllLayers.size() && found < 0; ++k)
        if (caps.AllLayers[k].Name == name) found = int(k);
      // One unknown name ends the run, even if earlier names were found and ticked.
      if (found < 0) {
        wizard.Close();
        return fail(
            Msg(QStringLiteral("CliNoSuchLayer"), QStringLiteral("serwer nie ma warstwy o nazwie \"%1\"")).arg(name));
      }
      wizard.SetLayerChecked(found, true);
    }
  }
  if (a.transparent) wizard.SetTransparent(true);
  const auto select = [&](const QString& wanted, const QStringList& entries, Choice what,
                          const std::function<void(int)>& choose) { return Chosen(wanted, entries, what, choose, io); };
  // Comes after the ticking of layers, because the systems on offer depend on which layers are
  // ticked. If the system is refused, the format is not tried.
  if (!select(a.crs, wizard.CrsEntries(), Choice::Crs, [&](int i) { wizard.SelectCrs(i); }) ||
      !select(a.format, wizard.Formats(), Choice::Format, [&](int i) { wizard.SelectFormat(i); })) {
    wizard.Close();
    return 1;
  }
  // Assigned even without --bgcolor, in which case it is white, 0xFFFFFF.
  wizard.BackgroundRgb = a.background;

  // The outcome is kept in a variable so that Close runs once for both success and refusal.
  const OkOutcome ok = wizard.Ok();
  wizard.Close();
  if (ok != OkOutcome::Accepted) return fail(OkDoesNothing(OkComplaint(ok)));

  // Refers into wizard, which is closed but lives until the function returns, so the result can
  // still be read.
  const TWmsWizardResult& result = wizard.Result();
  const TWmsPropsPrefill fields = WmsPropsPrefill(result, DefaultWmsTemplate(result.ServiceTitle));
  return PrintDefinition(WmsDefinitionEntries(fields), io);
}

// As the handler has internal linkage, this object, constructed during static initialisation, is
// the only way to RunWizard.
const CliCommandRegistrar kRegistrar({QStringLiteral("wizard"), QString::fromLatin1(kUsage), RunWizard});

}  // namespace
}  // namespace rastrel::cli

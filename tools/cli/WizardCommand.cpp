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

namespace rastrel::cli {
namespace {

const char kUsage[] =
    "wizard ADDRESS [--layers NAME[,NAME...]] [--crs EPSG:N] [--format FORMAT] [--transparent] "
    "[--bgcolor RRGGBB] [--catalogue FILE] [--no-version-111] "
    "[--matrix-set ID] [--level MATRIX_ID] [--style S] [--encoding KVP|REST] [--use-typed-address] "
    "[--drawing-crs NAME]";

struct WizardArgs {
  QString address;
  QStringList layers;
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

QString ParseArgs(const QStringList& args, WizardArgs* a) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args.at(i);
    const bool hasValue = i + 1 < args.size();
    if (arg == u"--layers" || arg == u"--crs" || arg == u"--format" || arg == u"--bgcolor" || arg == u"--catalogue" ||
        arg == u"--matrix-set" || arg == u"--level" || arg == u"--style" || arg == u"--encoding" ||
        arg == u"--drawing-crs") {
      if (!hasValue) return arg + QStringLiteral(" needs a value");
      const QString value = args.at(++i);
      if (arg == u"--layers") {
        a->layersGiven = true;
        for (const QString& name : value.split(u','))
          if (!name.isEmpty()) a->layers << name;
        if (a->layers.isEmpty()) return QStringLiteral("--layers names no layer");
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
        a->encoding = value.toUpper();
        if (a->encoding != u"KVP" && a->encoding != u"REST") return QStringLiteral("--encoding is KVP or REST");
      } else {
        bool ok = false;
        a->background = value.toUInt(&ok, 16);
        if (!ok || value.size() != 6) return QStringLiteral("--bgcolor needs six hexadecimal digits RRGGBB");
      }
    } else if (arg == u"--transparent") {
      a->transparent = true;
    } else if (arg == u"--use-typed-address") {
      a->useTypedAddress = true;
    } else if (arg == u"--no-version-111") {
      a->version111 = false;
    } else if (arg.startsWith(QLatin1String("--"))) {
      return QStringLiteral("unknown option ") + arg;
    } else if (a->address.isEmpty()) {
      a->address = arg;
    } else {
      return QStringLiteral("unexpected argument ") + arg;
    }
  }
  if (a->address.isEmpty()) return QStringLiteral("no address given");
  return {};
}

// Messages carry CR as their line break; a terminal wants LF, and no
// control character or escape sequence a server put in its texts.
QString ForTerminal(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  return PrintableServerText(text);
}

QString OkComplaint(OkOutcome outcome) {
  switch (outcome) {
    case OkOutcome::NoNamedLayer: return QStringLiteral("no named layer is ticked");
    case OkOutcome::OverLayerLimit: return QStringLiteral("more layers are ticked than the server's LayerLimit allows");
    case OkOutcome::NoCrs: return QStringLiteral("the ticked layers offer no coordinate system of the catalogue");
    case OkOutcome::NoFormat: return QStringLiteral("the server offers no image format the program can store");
    case OkOutcome::BadLayerName: return QStringLiteral("a ticked layer's name holds a line break");
    case OkOutcome::Accepted: break;
  }
  return {};
}

// The bytes the property dialog's INI writer puts into a new file.
QByteArray DefinitionBytes(const std::vector<TDefinitionEntry>& entries, QString* error) {
  QTemporaryDir dir;
  if (!dir.isValid()) {
    *error = QStringLiteral("no temporary folder");
    return {};
  }
  IniFile ini(dir.filePath(QStringLiteral("definition.ini")));
  for (const TDefinitionEntry& e : entries)
    if (!ini.WriteString(QStringLiteral("setup"), e.Key, e.Value, error)) return {};
  if (!ini.Save(error)) return {};
  QFile f(ini.Path());
  if (!f.open(QIODevice::ReadOnly)) {
    *error = f.errorString();
    return {};
  }
  return f.readAll();
}

int PrintDefinition(const std::vector<TDefinitionEntry>& entries, CliIo& io) {
  QString error;
  const QByteArray bytes = DefinitionBytes(entries, &error);
  if (bytes.isEmpty()) {
    io.err << "rastrel-cli wizard: cannot write the definition: " << error << "\n";
    return 1;
  }
  io.out.flush();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
  return 0;
}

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
    QString text = wizard.Problem();
    if (confirmed == WmtsConfirmOutcome::DownloadFailed) text.replace(u'\r', u'\n');
    if (confirmed == WmtsConfirmOutcome::Unusable) text += u'\n' + wizard.ReplyText();
    wizard.Close();
    return fail(text);
  }
  if (!wizard.Notice().isEmpty()) io.err << "rastrel-cli wizard: " << ForTerminal(wizard.Notice()) << "\n";
  const auto choose = [&](const QString& wanted, const QStringList& ids, const char* what,
                          const std::function<void(int)>& select) {
    if (wanted.isEmpty()) return true;
    const int index = int(ids.indexOf(wanted));
    if (index < 0) {
      io.err << "rastrel-cli wizard: " << what << " \"" << ForTerminal(wanted)
             << "\" is not offered; the choices are: " << ForTerminal(ids.join(QStringLiteral(", "))) << "\n";
      return false;
    }
    select(index);
    return true;
  };
  QStringList layerIds;
  for (const TWmtsLayer& l : wizard.Capabilities().Layers) layerIds << l.Identifier;
  if (a.layers.size() > 1) return fail(QStringLiteral("a WMTS definition holds one layer"));
  bool ok = choose(a.layers.value(0), layerIds, "layer", [&](int i) { wizard.SelectLayer(i); });
  QStringList styleIds;
  if (ok && wizard.SelectedLayer() >= 0)
    for (const TWmtsStyle& st : wizard.Capabilities().Layers[size_t(wizard.SelectedLayer())].Styles)
      styleIds << st.Identifier;
  ok = ok && choose(a.style, styleIds, "style", [&](int i) { wizard.SelectStyle(i); }) &&
       choose(a.format, wizard.Formats(), "format", [&](int i) { wizard.SelectFormat(i); }) &&
       choose(a.matrixSet, wizard.MatrixSets(), "matrix set", [&](int i) { wizard.SelectMatrixSet(i); }) &&
       choose(a.level, wizard.LevelIds(), "level", [&](int i) { wizard.SelectLevel(i); }) &&
       choose(a.encoding, wizard.Encodings(), "encoding", [&](int i) { wizard.SelectEncoding(i); });
  if (!ok) {
    wizard.Close();
    return 1;
  }
  const bool accepted = wizard.Ok();
  const QString problem = wizard.Problem();  // closing clears it
  wizard.Close();
  if (!accepted) return fail(QStringLiteral("OK does nothing: ") + problem);
  std::vector<TDefinitionEntry> entries = wizard.Result().Entries;
  for (TDefinitionEntry& e : entries)
    if (e.Key == u"FileNameTemplate") e.Value = DefaultWmtsTemplate(wizard.Result().ServiceTitle);
  return PrintDefinition(entries, io);
}

int RunWizard(const QStringList& args, CliIo& io) {
  WizardArgs a;
  const QString complaint = ParseArgs(args, &a);
  if (!complaint.isEmpty()) {
    io.err << "rastrel-cli wizard: " << complaint << "\nusage: rastrel-cli " << kUsage << "\n";
    return 2;
  }
  if (!a.catalogue.isEmpty() && !UseCatalogueFile(a.catalogue)) {
    io.err << "rastrel-cli wizard: catalogue file not found: " << a.catalogue << "\n";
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
  wizard.Version111 = a.version111;
  const ConfirmOutcome confirmed = wizard.ConfirmAddress();
  if (confirmed != ConfirmOutcome::Listed) {
    QString text = TAddServiceModel::OutcomeMessage(confirmed);
    // A WMTS server answers a WMS request with its own capabilities.
    if (confirmed == ConfirmOutcome::NoLayer && wizard.ReplyText().contains(QLatin1String("opengis.net/wmts"))) {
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
    wizard.AllOff();
    const TWmsCapabilities& caps = wizard.Capabilities();
    for (const QString& name : a.layers) {
      int found = -1;
      for (size_t k = 0; k < caps.AllLayers.size() && found < 0; ++k)
        if (caps.AllLayers[k].Name == name) found = int(k);
      if (found < 0) {
        wizard.Close();
        return fail(QStringLiteral("the server has no layer named \"%1\"").arg(name));
      }
      wizard.SetLayerChecked(found, true);
    }
  }
  if (a.transparent) wizard.SetTransparent(true);
  const auto select = [&](const QString& wanted, const QStringList& entries, const char* what,
                          const std::function<void(int)>& choose) {
    if (wanted.isEmpty()) return true;
    const int index = int(entries.indexOf(wanted));
    if (index < 0) {
      io.err << "rastrel-cli wizard: " << what << " \"" << ForTerminal(wanted)
             << "\" is not offered; the choices are: " << ForTerminal(entries.join(QStringLiteral(", "))) << "\n";
      return false;
    }
    choose(index);
    return true;
  };
  if (!select(a.crs, wizard.CrsEntries(), "coordinate system", [&](int i) { wizard.SelectCrs(i); }) ||
      !select(a.format, wizard.Formats(), "format", [&](int i) { wizard.SelectFormat(i); })) {
    wizard.Close();
    return 1;
  }
  wizard.BackgroundRgb = a.background;

  const OkOutcome ok = wizard.Ok();
  wizard.Close();
  if (ok != OkOutcome::Accepted) return fail(QStringLiteral("OK does nothing: ") + OkComplaint(ok));

  const TWmsWizardResult& result = wizard.Result();
  const TWmsPropsPrefill fields = WmsPropsPrefill(result, DefaultWmsTemplate(result.ServiceTitle));
  return PrintDefinition(WmsDefinitionEntries(fields), io);
}

const CliCommandRegistrar kRegistrar({QStringLiteral("wizard"), QString::fromLatin1(kUsage), RunWizard});

}  // namespace
}  // namespace rastrel::cli

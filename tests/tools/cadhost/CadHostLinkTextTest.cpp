/*
 * Sends a CAD host process the command lines and LISP texts the link uses and checks what comes
 * back in result files, the command history and the drawing's entities. The LinkTexts tests start
 * a host, open a DDE conversation with it and pass texts either directly or through a .lsp file in
 * the host's exchange folder. The remaining tests start their own host and reach it by bus calls
 * or window messages, including two where the host enters itself in a separate registry process.
 * Much of the work is asynchronous, so the tests wait for a file, a property or a history line
 * before they compare.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <signal.h>

#include "platform/Codepage.h"
#include "platform/hostbus/BusNames.h"
#include "tests/support/TestEnv.h"
#include "tests/tools/cadhost/CadHostTestSupport.h"

namespace rastrel::test {
namespace {

const QString kAcad = hostbus::ProgIdBusName(QStringLiteral("AutoCAD.Application"));
const QString kEsc(QChar(27));

// The point and rectangle commands exactly as the link defines them.
const QStringList kPointDefinition{
    QStringLiteral("(defun VN_ERR:error (s)"), QStringLiteral("(setq f (open vnfp \"a\"))"), QStringLiteral("(print \"nil\" f)"),
    QStringLiteral("(close f)"), QStringLiteral("(setq *error* vnolderr))"), QStringLiteral("(defun C:VN_GET_POINT2 ()"),
    QStringLiteral("(print)"), QStringLiteral("(setq vnolderr *error* *error*  VN_ERR:error)"), QStringLiteral("(setq p nil)"),
    QStringLiteral("(setq p (getpoint vn_msg))"), QStringLiteral("(setq f (open vnfp \"a\"))"), QStringLiteral("(if p"),
    QStringLiteral("(print (strcat (rtos (car p) 2 6) \" \" (rtos (cadr p) 2 6) \" \" (rtos (caddr p) 2 6)) f)"),
    QStringLiteral("(print \"nil\" f))"), QStringLiteral("(close f))")};
// q is cleared first and getcorner runs only after a first point, so a pick broken off halfway
// prints "nil" and not the corner of an earlier run. Both corners are written as x and y only, in
// the order picked.
const QStringList kRectDefinition{
    QStringLiteral("(defun VN_ERR:error (s)"), QStringLiteral("(setq f (open vnfp \"a\"))"), QStringLiteral("(print \"nil\" f)"),
    QStringLiteral("(close f)"), QStringLiteral("(setq *error* vnolderr))"), QStringLiteral("(defun C:VN_GET_RECT ()"),
    QStringLiteral("(setq vnolderr *error* *error*  VN_ERR:error)"), QStringLiteral("(print)"), QStringLiteral("(setq q nil)"),
    QStringLiteral("(if (setq p (getpoint vn_msg)) (setq q (getcorner p \"\")))"), QStringLiteral("(setq f (open vnfp \"a\"))"),
    QStringLiteral("(if q"),
    QStringLiteral("(print (strcat (rtos (car p) 2 6) \" \" (rtos (cadr p) 2 6) \" \" (rtos (car q) 2 6) \" \" (rtos (cadr q) 2 6) ) f)"),
    QStringLiteral("(print \"nil\" f))"), QStringLiteral("(close f))")};

// Ends the last line with a carriage return too, so that {a, b} becomes "a\rb\r" and the final
// expression is terminated like the others.
QString Lines(const QStringList& lines) { return lines.join(QLatin1Char('\r')) + QLatin1Char('\r'); }

// Each test calls Start() first, since Dde() dereferences dde_ and RunLispFile() needs the host's
// exchange folder. Members are destroyed in reverse order, so the conversation goes before the
// host it talks to.
class LinkTexts : public ::testing::Test {
 protected:
  // The switches in `extra` follow the fixed ones. The conversation is opened only once the host
  // reports that it has started.
  void Start(const QStringList& extra = {}) {
    host_ = std::make_unique<CadHost>(QStringList{QStringLiteral("--platform"), QStringLiteral("acad"),
                                                  QStringLiteral("--no-interactive"), QStringLiteral("--input-timeout"),
                                                  QStringLiteral("5")} + extra,
                                      kAcad);
    ASSERT_TRUE(host_->Started());
    dde_ = hostbus::DdeConnect(QStringLiteral("AutoCAD.R24.DDE"), QStringLiteral("SYSTEM"));
    ASSERT_TRUE(dde_.has_value());
  }
  // With `wait` true the tests read the effects straight after the call. Commands that ask for a
  // point are sent with false, because the test itself may still have to supply the input or the
  // Esc they stop for.
  bool Dde(const QString& text, bool wait) { return hostbus::DdeExecute(*dde_, text, wait); }
  // The link's .lsp hand-over: the text in a file, loaded by name.
  void RunLispFile(const QString& text) {
    // A new number for each script keeps an earlier file from being overwritten. The load
    // expression gets the name without ".lsp", and the text is written in the ANSI code page,
    // which matters for the Polish prompts.
    const QString base = host_->exchange() + QStringLiteral("/script%1").arg(++scripts_);
    WriteFileBytes(base + QStringLiteral(".lsp"), ToAnsi(text));
    ASSERT_TRUE(Dde(QStringLiteral("(command)\r(load \"%1\")\r").arg(base), true));
  }
  // The file can exist before its text does, so the wait is for a quotation mark, which the
  // expected results contain, "nil" included. After ten seconds the content is returned as it
  // stands and the caller's comparison reports it.
  QByteArray WaitForLine(const QString& file) {
    WaitUntil([&] { return ReadFileBytes(file).contains('"'); }, 10000);
    return ReadFileBytes(file);
  }

  std::unique_ptr<CadHost> host_;
  std::optional<hostbus::DdeConversation> dde_;
  int scripts_ = 0;
};

TEST_F(LinkTexts, LispPointCommandOverDdeWritesTheResultLine) {
  Start();
  const QString result = host_->exchange() + QStringLiteral("/2026121509301234");
  // Both variables are set before the definitions are used: vn_msg is the prompt and vnfp the file
  // the command appends to. The doubled backslash leaves \n for LISP to turn into a line break, as
  // the history check below shows.
  RunLispFile(QStringLiteral("(setq vn_msg \"\\nWskaż punkt\")\r(setq vnfp \"%1\")\r").arg(result) + Lines(kPointDefinition));
  host_->QueueInput(QStringLiteral("point 500000 5600000"));
  ASSERT_TRUE(Dde(QStringLiteral("(command)\rVN_GET_POINT2\r"), false));
  // LISP print puts a line break before the value and a space after it. The queued point has no
  // third number, so z comes out as 0.000000.
  EXPECT_EQ(WaitForLine(result), QByteArray("\r\n\"500000.000000 5600000.000000 0.000000\" "));
  EXPECT_TRUE(host_->History().contains(QStringLiteral("prompt: \nWskaż punkt")));

  // Esc while the command waits: the error handler writes nil.
  QFile::remove(result);
  ASSERT_TRUE(Dde(QStringLiteral("(command)\rVN_GET_POINT2\r"), false));
  // No point is queued this time. Esc must not be sent before the command is really asking, or it
  // would have no pending input to cancel.
  ASSERT_TRUE(WaitUntil([&] { return host_->Call(host_->service(QStringLiteral("/test")), QStringLiteral("InputPending")).value.toBool(); }));
  ASSERT_TRUE(Dde(kEsc, false));
  EXPECT_EQ(WaitForLine(result), QByteArray("\r\n\"nil\" "));
}

TEST_F(LinkTexts, LispRectangleAndTheNanoCadAndLtWrappers) {
  Start();
  const QString result = host_->exchange() + QStringLiteral("/rect");
  RunLispFile(QStringLiteral("(setq vn_msg \"\\nProstokąt\")\r(setq vnfp \"%1\")\r").arg(result) + Lines(kRectDefinition));
  // The two queued points answer getpoint and getcorner in turn. The first is the upper right one,
  // and the expected line keeps that order, which shows that the corners are not sorted.
  host_->QueueInput(QStringLiteral("point 600 700; point 100 200"));
  // nanoCAD: the command name behind "LSP", "E".
  ASSERT_TRUE(Dde(QStringLiteral("LSP\rE\rC:VN_GET_RECT\r"), false));
  EXPECT_EQ(WaitForLine(result), QByteArray("\r\n\"600.000000 700.000000 100.000000 200.000000\" "));
  // AutoCAD LT: inline LISP inside "_LISP" ... Esc.
  ASSERT_TRUE(Dde(QStringLiteral("(command)\r_LISP\r(setq lt 42)") + kEsc, true));
  // Reads back the variable set through the other wrapper, so this also checks that both evaluate
  // in the same LISP environment. The number prints without quotation marks, which is why
  // WaitForLine() is not used here.
  ASSERT_TRUE(Dde(QStringLiteral("LSP\rE\r(setq f (open \"%1/lt\" \"w\")) (print lt f) (close f)\r").arg(host_->exchange()), true));
  EXPECT_EQ(ReadFileBytes(host_->exchange() + QStringLiteral("/lt")), QByteArray("\r\n42 "));
}

// One bus call with arithmetic past 64 bits or an absurd precision used to
// kill the host; now each is a LISP error in the history and the host
// answers the next call.
TEST_F(LinkTexts, ArithmeticOverflowIsALispErrorAndTheHostGoesOn) {
  Start();
  // Signed 64-bit integers end at 9223372036854775807. The first form would give
  // 9223372036854775808 and the second the same; in the third the inner subtraction still fits, as
  // the smallest value, and only negating it overflows.
  for (const QString& form : {QStringLiteral("(/ -9223372036854775808 -1)"), QStringLiteral("(+ 9223372036854775807 1)"),
                              QStringLiteral("(- (- -9223372036854775807 1))")})
    ASSERT_TRUE(Dde(QStringLiteral("(command)\r") + form + QLatin1Char('\r'), true)) << form.toStdString();
  const QStringList history = host_->History();
  // Counts whole history lines equal to this text, so each of the three forms must have left its
  // own error.
  EXPECT_EQ(history.count(QStringLiteral("echo: ; error: arithmetic overflow")), 3) << history.join(u'\n').toStdString();
  const QString out = host_->exchange() + QStringLiteral("/wide");
  ASSERT_TRUE(Dde(QStringLiteral("(command)\r(setq f (open \"%1\" \"w\")) (print (rtos 1.5 2 2147483647) f) (close f)\r").arg(out),
                  true));
  // The precision asked for is cut to 1074 decimals, the 5 and 1073 zeros, which is as many as any
  // finite double needs to be written exactly.
  EXPECT_EQ(ReadFileBytes(out), "\r\n\"1.5" + QByteArray(1073, '0') + "\" ");
}

TEST_F(LinkTexts, InventoryListingOfTheDrawing) {
  Start();
  const QString png = MakePng(host_->exchange(), QStringLiteral("inv.png"), 200, 100);
  ASSERT_TRUE(host_->Call(host_->modelSpace(), QStringLiteral("AddImage"), {png, hostbus::PointValue(10, 20, 0), 1.0, 0.0}).Ok());
  const QString f1 = host_->exchange() + QStringLiteral("/f1"), f2 = host_->exchange() + QStringLiteral("/f2");
  // Walks all entities from the first entnext and prints seven values for each image: the handle
  // (group 5), then x and y of groups 11, 12 and 13. "OK" goes to the second file only after the
  // first is closed, so its presence means the listing is complete.
  const QStringList lines{
      QStringLiteral("(setq f1 (open \"%1\" \"a\"))").arg(f1), QStringLiteral("(setq e1 (entnext))"), QStringLiteral("(while e1"),
      QStringLiteral("(setq e2 (entget e1))"), QStringLiteral("(if (= (cdr(assoc 0 e2)) \"IMAGE\")"), QStringLiteral("(progn "),
      QStringLiteral("(print (cdr(assoc 5 e2)) f1)"), QStringLiteral("(print (car(cdr(assoc 11 e2))) f1)"),
      QStringLiteral("(print (car(cddr(assoc 11 e2))) f1)"), QStringLiteral("(print (car(cdr(assoc 12 e2))) f1)"),
      QStringLiteral("(print (car(cddr(assoc 12 e2))) f1)"), QStringLiteral("(print (car(cdr(assoc 13 e2))) f1)"),
      QStringLiteral("(print (car(cddr(assoc 13 e2))) f1)"), QStringLiteral("))"), QStringLiteral("(setq e1 (entnext e1))"),
      QStringLiteral(")"), QStringLiteral("(close f1)"), QStringLiteral("(setq f2 (open \"%1\" \"a\"))").arg(f2),
      QStringLiteral("(print \"OK\" f2)"), QStringLiteral("(close f2)")};
  RunLispFile(Lines(lines));
  const QString handle = host_->Entities()[0].toObject().value(QStringLiteral("handle")).toString();
  // At scale 1 and rotation 0 a 200 by 100 pixel image has the pixel vectors (1, 0) and (0, 1),
  // followed by its size in pixels.
  EXPECT_EQ(ReadAnsi(f1), QStringLiteral("\r\n\"%1\" \r\n1.0 \r\n0.0 \r\n0.0 \r\n1.0 \r\n200.0 \r\n100.0 ").arg(handle));
  EXPECT_EQ(ReadAnsi(f2), QStringLiteral("\r\n\"OK\" "));
}

TEST_F(LinkTexts, TrustedPathsGuardLoading) {
  Start({QStringLiteral("--enforce-trusted")});
  const QString base = host_->exchange() + QStringLiteral("/t");
  WriteFileBytes(base + QStringLiteral(".lsp"), "(setq loaded 1)\r(setq f (open \"" + (base + QStringLiteral(".out")).toUtf8() +
                                                    "\" \"w\")) (print loaded f) (close f)\r");
  // The refused load still counts as a delivered text, so the call succeeds; only the absent .out
  // file shows that nothing was evaluated.
  ASSERT_TRUE(Dde(QStringLiteral("(load \"%1\")\r").arg(base), true));
  EXPECT_FALSE(QFile::exists(base + QStringLiteral(".out")));
  const QString old = host_->Call(host_->doc(), QStringLiteral("GetVariable"), {QStringLiteral("TRUSTEDPATHS")}).value.toString();
  // The exchange folder is appended to the old value, so folders already listed stay. The same
  // load text then works, with nothing but this variable changed.
  ASSERT_TRUE(host_->Call(host_->doc(), QStringLiteral("SetVariable"),
                          {QStringLiteral("TRUSTEDPATHS"), old + QStringLiteral(";") + host_->exchange() + QStringLiteral("/;")})
                  .Ok());
  ASSERT_TRUE(Dde(QStringLiteral("(load \"%1\")\r").arg(base), true));
  EXPECT_EQ(ReadFileBytes(base + QStringLiteral(".out")), QByteArray("\r\n1 "));
}

TEST_F(LinkTexts, VbaStandInsCheckAndAttach) {
  Start();
  const QString project = QStringLiteral("/opt/zentrio/Zentrio_1_2.dvb");
  ASSERT_TRUE(Dde(QStringLiteral("(command)\r_-VBARUN \"%1!ThisDrawing.VbaCheck\"\r").arg(project), true));
  // The check macro's only visible answer is this file, whose existence shows that macros run.
  EXPECT_TRUE(QFile::exists(host_->exchange() + QStringLiteral("/Zentrio_chk.tmp")));
  ASSERT_TRUE(Dde(QStringLiteral("_VBAUNLOAD \"%1\"\r").arg(project), true));

  const QString png = MakePng(host_->exchange(), QStringLiteral("v.png"), 100, 100);
  // The request names the macro first and the raster second. Height comes before width: the 50 and
  // 80 here are checked below as height 50 and width 80.
  const QString in = QStringLiteral("AttachRaster\r\n%1\r\n1000.000000\r\n2000.000000\r\n50.000000\r\n80.000000\r\n0.00000000\r\n\"v\"\r\n").arg(png);
  WriteFileBytes(host_->exchange() + QStringLiteral("/Zentrio_in.tmp"), ToAnsi(in));
  ASSERT_TRUE(Dde(QStringLiteral("(command)\r_-VBARUN \"%1!ThisDrawing.AttachRaster\"\r").arg(project), true));
  // "_" answers a raster that was newly attached; the repeated request further down gets "?1"
  // instead.
  EXPECT_EQ(ReadAnsi(host_->exchange() + QStringLiteral("/Zentrio_end.tmp")), QStringLiteral("_\r\n"));
  const QJsonObject image = host_->Entities()[0].toObject();
  EXPECT_NEAR(image.value(QStringLiteral("width")).toDouble(), 80, 1e-9);
  EXPECT_NEAR(image.value(QStringLiteral("height")).toDouble(), 50, 1e-9);
  // The same raster at the same place again: "already there".
  ASSERT_TRUE(host_->Call(host_->app(), QStringLiteral("LoadDVB"), {project}).Ok());
  // The request file is not written again, so the macro meets the same raster and position. Here
  // the project is loaded first and the macro is called without the project's path.
  ASSERT_TRUE(host_->Call(host_->app(), QStringLiteral("RunMacro"), {QStringLiteral("ThisDrawing.AttachRaster")}).Ok());
  EXPECT_EQ(ReadAnsi(host_->exchange() + QStringLiteral("/Zentrio_end.tmp")), QStringLiteral("?1\r\n"));
}

TEST(LinkTextsBlocked, BlockedVbaWritesNoFiles) {
  CadHost host({QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--vba"), QStringLiteral("blocked")}, kAcad);
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(host.Call(host.doc(), QStringLiteral("SendCommand"), {QStringLiteral("_-VBARUN VbaCheck\r")}).Ok());
  // Waits until the host has recorded the command. Without this the missing file could just mean
  // that the command had not been handled yet.
  ASSERT_TRUE(WaitUntil([&] { return host.History().contains(QStringLiteral("vbarun: VbaCheck")); }));
  EXPECT_FALSE(QFile::exists(host.exchange() + QStringLiteral("/Zentrio_chk.tmp")));
}

TEST(Registration, SnippetLoadedThroughCopyDataRegistersTheHost) {
  CadHost host({QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive")}, kAcad);
  ASSERT_TRUE(host.Started());
  const QString base = host.exchange() + QStringLiteral("/reg");
  // The snippet fetches or creates the connector object and hands it the host's application object
  // with the type 12, which the registry must report back below.
  WriteFileBytes(base + QStringLiteral(".lsp"),
                 "(vl-load-com) (setq ztapp (vlax-get-or-create-object \"ZentrioSvrConnector.ZtConApplication\")) "
                 "(vlax-invoke-method ztapp 'AddCadApp (vlax-get-Acad-Object) 0 12) (vlax-release-object ztapp)");
  const auto window = hostbus::FindWindowByTitlePrefix(QStringLiteral("AutoCAD "));
  ASSERT_TRUE(window.has_value());
  ASSERT_TRUE(hostbus::CopyData(*window, 0, QStringLiteral("(load\"%1\")\r").arg(base)));
  const QString registry = hostbus::ProgIdBusName(QStringLiteral("ZentrioSvr.ZtApplication"));
  ASSERT_TRUE(WaitForBusName(registry, true, 15000));
  // The registry is not a child of this test, so its process id is noted now for ending it at the
  // close.
  const qint64 registryPid = BusNameOwnerPid(registry);
  const auto svr = hostbus::GetActiveObject(QStringLiteral("ZentrioSvr.ZtApplication"));
  // The registry's name can appear on the bus before AddCadApp has been carried out, hence a
  // second wait for the count.
  ASSERT_TRUE(WaitUntil([&] { return hostbus::GetProperty(svr, QStringLiteral("CadAppCount")).value.toInt() == 1; }));
  EXPECT_EQ(hostbus::Invoke(svr, QStringLiteral("CadAppItemType"), {0}).value.toInt(), 12);
  const auto app = hostbus::Invoke(svr, QStringLiteral("CadAppItemIUnk"), {0});
  ASSERT_TRUE(app.IsObject());
  EXPECT_EQ(hostbus::GetProperty(app.Object(), QStringLiteral("Name")).value.toString(), QStringLiteral("AutoCAD"));
  // A host that ends leaves the list.
  host.Kill();
  EXPECT_TRUE(WaitUntil([&] { return hostbus::GetProperty(svr, QStringLiteral("CadAppCount")).value.toInt() == 0; }));
  // The check matters: kill() with 0 would signal the test's own process group, and with -1 every
  // process it may signal.
  if (registryPid > 0) ::kill(pid_t(registryPid), SIGKILL);
}

TEST(Registration, ZwCadLoaderMacroRegistersAnIntelliCadHost) {
  const QString zwcad = hostbus::ProgIdBusName(QStringLiteral("ZWCAD.Application"));
  CadHost host({QStringLiteral("--platform"), QStringLiteral("icad"), QStringLiteral("--progid"), QStringLiteral("ZWCAD.Application"),
                QStringLiteral("--window-class"), QStringLiteral("ZwCADApplicationWindow"), QStringLiteral("--app-name"),
                QStringLiteral("ZWCAD")},
               zwcad);
  ASSERT_TRUE(host.Started());
  const QString base = host.exchange() + QStringLiteral("/loader");
  // The loader text names only a project and a macro, no type number, yet the registry must list
  // this host as 21.
  WriteFileBytes(base + QStringLiteral(".lsp"),
                 "(command \"_-vbaload\" \"/opt/zentrio/Zentrio_Loader_1.zvb\" \"_-vbarun\" \"AddCadApp\")");
  const auto window = hostbus::FindWindowByClass(QStringLiteral("ZwCADApplicationWindow"));
  ASSERT_TRUE(window.has_value());
  // The text carries its terminating null character here, while the snippet test above sends none;
  // both forms have to load.
  ASSERT_TRUE(hostbus::CopyData(*window, 0, QStringLiteral("(load \"%1\")").arg(base) + QChar(0)));
  const QString registry = hostbus::ProgIdBusName(QStringLiteral("ZentrioSvr.ZtApplication"));
  ASSERT_TRUE(WaitForBusName(registry, true, 15000));
  const qint64 registryPid = BusNameOwnerPid(registry);
  const auto svr = hostbus::GetActiveObject(QStringLiteral("ZentrioSvr.ZtApplication"));
  ASSERT_TRUE(WaitUntil([&] { return hostbus::GetProperty(svr, QStringLiteral("CadAppCount")).value.toInt() == 1; }));
  EXPECT_EQ(hostbus::Invoke(svr, QStringLiteral("CadAppItemType"), {0}).value.toInt(), 21);
  const auto app = hostbus::Invoke(svr, QStringLiteral("CadAppItemIUnk"), {0});
  ASSERT_TRUE(app.IsObject());
  EXPECT_EQ(hostbus::GetProperty(app.Object(), QStringLiteral("Name")).value.toString(), QStringLiteral("ZWCAD"));
  // One host is registered, so index 0 is the only valid one and index 1 must fail with an error.
  EXPECT_EQ(hostbus::Invoke(svr, QStringLiteral("CadAppItemType"), {1}).error, hostbus::CallError::Failed);
  if (registryPid > 0) ::kill(pid_t(registryPid), SIGKILL);
}

// A flood of huge calls: the history keeps its lines short and its whole
// bounded, so reading it back still fits in a bus message and the host
// stays on the bus.
TEST(CadHostHistory, StaysBoundedUnderAFloodOfHugeCalls) {
  CadHost host({QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive")}, kAcad);
  ASSERT_TRUE(host.Started());
  // 1 << 20 is 1,048,576 characters, so the twenty calls carry about 21 million in all.
  const QString huge(1 << 20, u'x');
  for (int i = 0; i < 20; ++i)
    host.Call(host.doc(), QStringLiteral("SetVariable"), {QStringLiteral("USERS%1").arg(i), huge});
  const QStringList history = host.History();
  ASSERT_FALSE(history.isEmpty());
  qsizetype total = 0;
  for (const QString& line : history) {
    // A line may hold at most 71,680 characters, so each value has to be shortened to fit.
    EXPECT_LE(line.size(), 70 * 1024);
    total += line.size();
  }
  // The limit is 9,437,184 characters; the twenty values uncut would come to 20,971,520.
  EXPECT_LE(total, qsizetype(9) << 20);
  // The loop ends at 19, so the newest call must be the one kept last, with its beginning intact
  // and a closing note that characters were left out.
  EXPECT_TRUE(history.last().startsWith(QStringLiteral("setvar: USERS19=xxx")));
  EXPECT_TRUE(history.last().endsWith(QStringLiteral("more characters)")));
  // An ordinary call after the flood shows that the host still answers on the bus.
  EXPECT_TRUE(host.Call(host.doc(), QStringLiteral("GetVariable"), {QStringLiteral("INSUNITS")}).Ok());
}

}  // namespace
}  // namespace rastrel::test

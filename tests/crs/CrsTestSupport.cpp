/*
 * Gives the tests a throwaway program folder and a replaceable message presenter, so that lookups
 * see just the files a test has put there. The folder path is kept in g_program, which is empty
 * until ResetCatalogueFolders has run; the other helpers build their paths from it.
 */
#include "tests/crs/CrsTestSupport.h"

#include <QDir>
#include <QFile>

#include "crs/Catalogue.h"
#include "crs/Correction1965.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/SpecialFolders.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {
namespace {
QString g_program;
}

void ResetCatalogueFolders() {
  QDir(UserCatalogueFolder()).removeRecursively();
  for (const QString& f : SharedCatalogueFolders()) QDir(f).removeRecursively();
  g_program = MakeTempFolder(QStringLiteral("prog"));
  SetProgramPathForTesting(g_program + QStringLiteral("/rastrel"));
  // Both remembered results are dropped last, once the old files are gone and the program path is
  // new.
  ForgetCatalogueFolder();
  Forget1965Corrections();
}

QString FakeProgramFolder() { return g_program; }

void WriteCatalogue(const QString& folder, const QStringList& lines) {
  WriteFileBytes(folder + QStringLiteral("/proj.txt"), ToAnsi(JoinCrLf(lines)));
}

void UseCatalogue(const QStringList& lines) {
  ResetCatalogueFolders();
  WriteCatalogue(g_program + QStringLiteral("/Transf"), lines);
}

void UseShippedCatalogue() {
  ResetCatalogueFolders();
  QDir().mkpath(g_program + QStringLiteral("/Transf"));
  QFile::copy(SourceDir() + QStringLiteral("/data/Transf/proj.txt"), g_program + QStringLiteral("/Transf/proj.txt"));
  UseShipped1965Tables();
}

void UseShipped1965Tables() {
  // Resets only when no folder exists yet, so a catalogue already set up by the test survives.
  if (g_program.isEmpty()) ResetCatalogueFolders();
  QDir().mkpath(g_program + QStringLiteral("/Transf"));
  const QString target = g_program + QStringLiteral("/Transf/kor65.txt");
  // QFile::copy does not overwrite, so an older file has to go first.
  QFile::remove(target);
  QFile::copy(SourceDir() + QStringLiteral("/data/Transf/kor65.txt"), target);
  Forget1965Corrections();
}

MessageRecorder::MessageRecorder(MessageAnswer answer) {
  // The presenter holds this, so the recorder must stay in place until its destructor restores the
  // previous one. Nested recorders must end in reverse order.
  previous_ = SetMessagePresenter([this, answer](const MessageRequest& r) {
    messages_.push_back(r);
    return answer;
  });
}

MessageRecorder::~MessageRecorder() { SetMessagePresenter(previous_); }

QStringList MessageRecorder::Texts() const {
  QStringList t;
  for (const auto& m : messages_) t << m.text;
  return t;
}

}  // namespace rastrel::test

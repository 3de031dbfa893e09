#include "tests/crs/CrsTestSupport.h"

#include <QDir>
#include <QFile>

#include "crs/Catalogue.h"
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
  ForgetCatalogueFolder();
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
}

MessageRecorder::MessageRecorder(MessageAnswer answer) {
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

#pragma once
// rastrel-cli run as a user of a given language would run it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "tests/support/TestEnv.h"

namespace rastrel::test {

struct CliOutcome {
  int exitCode = -1;
  QByteArray out;
  QString err;
};

// The tool with LANG set to `lang`; LC_ALL and LC_MESSAGES are unset unless
// `extra` ("NAME=value" each) sets them.
inline CliOutcome RunCliInLanguage(const QStringList& args, const QString& lang, const QStringList& extra = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("LC_ALL"));
  env.remove(QStringLiteral("LC_MESSAGES"));
  env.insert(QStringLiteral("LANG"), lang);
  for (const QString& e : extra) env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
  p.setProcessEnvironment(env);
  p.start(BinDir() + QStringLiteral("/rastrel-cli"), args);
  EXPECT_TRUE(p.waitForFinished(60000));
  return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace rastrel::test

/*
 * Checks that the demo definition named by an environment variable is copied into the services
 * folder once, and that an existing copy is left alone. The fixture points the variable at a
 * temporary file, and the tests then change the copy or the variable.
 */
#include "services/DemoDefinition.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {

class DemoDefinition : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = test::MakeTempFolder("demo") + "/Demo lokalny WMS.ini";
    test::WriteFileBytes(source_, "[Setup]\r\nService_name=WMS\r\nServerUrl=http://127.0.0.1:47811/cgi-bin/mapserv\r\n");
    // Only a path: the folder itself must not exist yet, as the last check of the second test
    // relies on that.
    services_ = test::MakeTempFolder("services") + "/Services/";
    qputenv(kDemoDefinitionVariable, source_.toUtf8());
  }
  // The environment belongs to the whole process, so the variable would otherwise reach later
  // tests.
  void TearDown() override { qunsetenv(kDemoDefinitionVariable); }
  QString source_, services_;
};

TEST_F(DemoDefinition, FirstRunCreatesTheFolderWithTheDemoAndNeverOverwritesIt) {
  ASSERT_TRUE(InstallDemoDefinition(services_));
  const QString target = services_ + "Demo lokalny WMS.ini";
  EXPECT_EQ(test::ReadFileBytes(target), test::ReadFileBytes(source_));
  // A definition the user edited stays as it is.
  test::WriteFileBytes(target, "[Setup]\r\nService_name=WMS\r\nServerUrl=http://example/\r\n");
  EXPECT_FALSE(InstallDemoDefinition(services_));
  EXPECT_EQ(test::ReadFileBytes(target), "[Setup]\r\nService_name=WMS\r\nServerUrl=http://example/\r\n");
}

TEST_F(DemoDefinition, WithoutTheVariableOrItsFileNothingIsCreated) {
  qunsetenv(kDemoDefinitionVariable);
  EXPECT_FALSE(InstallDemoDefinition(services_));
  qputenv(kDemoDefinitionVariable, QByteArray("/nonexistent/Demo.ini"));
  EXPECT_FALSE(InstallDemoDefinition(services_));
  EXPECT_FALSE(QFileInfo::exists(services_));
}

}  // namespace

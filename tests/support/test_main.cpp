/*
 * Runs the tests under a QCoreApplication, created only after the environment is isolated.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/TestEnv.h"

int main(int argc, char** argv) {
  rastrel::test::SetUpIsolatedEnvironment();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

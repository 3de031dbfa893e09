/*
 * Runs widget tests; isolation comes first because QApplication reads QT_QPA_PLATFORM when
 * constructed.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/TestEnv.h"

int main(int argc, char** argv) {
  rastrel::test::SetUpIsolatedEnvironment();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#pragma once
// One QApplication for a whole Qt test program, prepared as the window's program prepares it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <memory>

#include "app/qt/qt_toolkit.h"

namespace corvane::testing {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "corvane-test";
    static char* argv[] = {name, nullptr};
    // The tests expect Qt's English words whatever the machine's language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    app_ = std::make_unique<QApplication>(argc, argv);
    PrepareApplication(*app_);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace corvane::testing

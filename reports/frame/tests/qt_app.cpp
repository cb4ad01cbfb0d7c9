// One QApplication for the widget tests, created before the first test runs.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/core/c_locale.h"

namespace {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "reports_frame_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        core::keepCNumbers();  // as the program does
    }
    void TearDown() override { delete app_; }

private:
    QApplication* app_ = nullptr;
};

const auto* const environment = testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

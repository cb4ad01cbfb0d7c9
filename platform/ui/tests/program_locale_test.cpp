// Its own test program: the application object is made once, here, under the
// environment of a desktop set to German.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/core/testing/decimal_comma_locale.h"
#include "platform/core/testing/environment.h"
#include "platform/ui/application.h"

namespace {

TEST(ProgramLocale, TakesTheDesktopsLocaleButKeepsThePointInNumbers) {
    const std::string comma = core::testing::decimalCommaLocale();
    const core::testing::ScopedVariable desktop("LC_ALL", comma);
    static int argc = 1;
    static char name[] = "ui_locale_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    new ui::Application(argc, argv);

    EXPECT_STREQ(std::setlocale(LC_MONETARY, nullptr), comma.c_str());  // the desktop's, as Qt set it
    char text[32];
    std::snprintf(text, sizeof text, "%.2f|%g", 230939.51, 0.25);
    EXPECT_STREQ(text, "230939.51|0.25");
    EXPECT_EQ(std::strtod("170.69", nullptr), 170.69);
}

}  // namespace

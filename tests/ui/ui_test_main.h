// main() of a window test program: the offscreen platform, the program's
// font, style and Japanese message catalog, then the Qt Test cases of one
// class.
#pragma once

#include "platform/message_catalog.h"
#include "ui/gui_style.h"
#include "ui/qt_texts.h"

#include <QApplication>
#include <QTest>

// The order matters. QApplication picks its platform while it is constructed, so the variable is
// set before it, replacing a value from the environment. The catalog is open before the tests run,
// since they compare Japanese texts. The macro defines main(), so a program can use it once, with
// a class that can be built without arguments. The exit code is qExec's result, 0 when no test
// failed.
#define KELVANE_UI_TEST_MAIN(TestClass)                                                                                \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                       \
        QApplication application(argc, argv);                                                                          \
        kelvane::apply_gui_style(application);                                                                         \
        kelvane::platform::open_message_catalog(kelvane::platform::catalog_language::japanese);                        \
        kelvane::install_qt_texts(application);                                                                        \
        TestClass tests;                                                                                               \
        return QTest::qExec(&tests, argc, argv);                                                                       \
    }

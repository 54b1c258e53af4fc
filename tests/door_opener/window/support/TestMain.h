#pragma once
// main() of a door opener window test: the program's own application object (so an exception
// escaping an event reaches the default error report, as in the program) and name lookups that
// never leave the machine.

#include "widgets/MessageSeam.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"

#include <QTest>

#define ORMEL_DOOR_TEST_MAIN(TestObject)                        \
    int main(int argc, char** argv) {                           \
        KeepNameLookupsLocal();                                 \
        TApplication app(argc, argv);                           \
        app.setAttribute(Qt::AA_Use96Dpi, true);                \
        TestObject tc;                                          \
        QTEST_SET_MAIN_SOURCE_PATH                              \
        return QTest::qExec(&tc, argc, argv);                   \
    }

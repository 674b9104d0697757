#include "platform/tests/ChildProcess.h"
#include "tracer/tests/LoadProbe.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Loading the instrument library leaves it loaded for the life of the
    // process, so every loading case runs in a process of its own.
    if (const char* mode = std::getenv(kChildModeVariable); mode && *mode)
        return gx514test::RunChildMode(QString::fromLatin1(mode), app.arguments().mid(1));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "tracer/tests/support/LoadProbe.h"

#include "testsupport/ChildProcess.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Loading the instrument library leaves it loaded for the life of the
    // process, so every loading case runs in a process of its own.
    if (const std::string mode = testsupport::ChildMode(); !mode.empty())
        return gx514test::RunChildMode(QString::fromStdString(mode), app.arguments().mid(1));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

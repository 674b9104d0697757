// One shot end to end against the pulse test bench: the device on a
// pseudo-terminal, the device under test, the emulated oscilloscope wired to
// its outputs. The operating point read from the record must be the model's.
#include "tracer/core/DeviceLink.h"
#include "tracer/core/MainSettings.h"
#include "tracer/core/uQV7DLL.h"
#include "tracer/tests/support/LoadProbe.h"

#include "testsupport/BenchProcess.h"
#include "tracer/tests/support/Probe.h"

#include "applib/ZVInit.h"
#include "platform/Clock.h"
#include "platform/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using gx514test::RunProbe;
using testsupport::TBenchProcess;

namespace {

// The bench's line, and error texts that name their code.
gx514::TMainSettings BenchLineSettings(const TBenchProcess& bench)
{
    gx514::TMainSettings settings;
    for (int d = 0; d < 10; ++d)
        settings.ErrorTexts[std::size_t(d)] = QStringLiteral("Fehlertext_%1").arg(d);
    settings.Port.Port = QString::fromStdString(bench.Link());
    return settings;
}

}  // namespace

TEST(BenchShot, OperatingPointOfTheModel)
{
    TBenchProcess bench;
    ASSERT_TRUE(bench.Ready());
    const double currentRanges[] = {100, 200, 400, 800};  // A, rows of the current table
    const double voltageRange = 20;                       // V, the 20 V measuring range
    struct Case {
        double amps, gateVolts;
    } cases[] = {{100, 10}, {50, 12}, {300, 10}};
    for (const auto& c : cases) {
        const std::vector<double> characteristic = testsupport::BenchCharacteristic(c.gateVolts, {c.amps});
        ASSERT_EQ(characteristic.size(), 1u);
        const double vce = characteristic[0];
        const auto out = RunProbe(QStringLiteral("bench"),
                                  {QStringLiteral(GX514_TEST_QV7_LIBRARY), QString::fromStdString(bench.Link()),
                                   QString::number(c.amps), QString::number(c.gateVolts)},
                                  {{QStringLiteral("QV7_DEVICES"), QString::fromStdString(bench.Socket())}});
        SCOPED_TRACE(QStringLiteral("%1 A at %2 V").arg(c.amps).arg(c.gateVolts).toStdString());
        ASSERT_EQ(out.value(QStringLiteral("EXIT")), QStringLiteral("0"))
            << out.value(QStringLiteral("STDERR")).toStdString();
        ASSERT_EQ(out.value(QStringLiteral("CALIBRATED")), QStringLiteral("1"));
        ASSERT_EQ(out.value(QStringLiteral("PARAMETERS")), QStringLiteral("1"));
        ASSERT_EQ(out.value(QStringLiteral("OUTCOME")), QString::number(int(gx514::TLoadOutcome::Ready)));
        ASSERT_EQ(out.value(QStringLiteral("STARTED")), QStringLiteral("1"));
        ASSERT_EQ(out.value(QStringLiteral("READY")), QStringLiteral("1"));
        ASSERT_EQ(out.value(QStringLiteral("READ")), QStringLiteral("1"));
        EXPECT_TRUE(out.value(QStringLiteral("DEVICEERROR")).isEmpty())
            << out.value(QStringLiteral("DEVICEERROR")).toStdString();
        EXPECT_EQ(out.value(QStringLiteral("OVERFLOW")), QStringLiteral("0"));
        const int range = out.value(QStringLiteral("RANGE")).toInt();
        ASSERT_TRUE(range >= 0 && range < 4);
        EXPECT_NEAR(out.value(QStringLiteral("CURRENT")).toDouble(), c.amps, 0.01 * currentRanges[range]);
        EXPECT_NEAR(out.value(QStringLiteral("VOLTAGE")).toDouble(), vce, 0.01 * voltageRange);
        EXPECT_NEAR(out.value(QStringLiteral("GATE")).toDouble(), c.gateVolts, 0.01 * 20);
    }
}

TEST(BenchLine, RepliesThroughAFaultyLine)
{
    // Every reply in five pieces, CR LF inside, noise before it; "P" answered with error 4.
    TBenchProcess bench({"--split-replies", "5,3", "--crlf", "--garbage", "16", "--error-reply", "P=4"});
    ASSERT_TRUE(bench.Ready());
    zv::ProgramTerminating = false;
    QStringList errors;
    std::vector<gx514::TParameterUpdate> updates;
    gx514::TLinkHooks hooks;
    hooks.ShowError = [&](const QString& t) { errors << t; };
    hooks.ApplyParameters = [&](const gx514::TParameterUpdate& u) { updates.push_back(u); };
    gx514::TDeviceLink link(hooks);
    link.Configure(BenchLineSettings(bench));
    bool opened = false;
    gx514test::SettleOnVirtualTime([&] { opened = link.OpenDevicePort(); });
    ASSERT_TRUE(opened);

    link.SendDeviceCommand(QStringLiteral("K"));
    ASSERT_TRUE(platform::WaitUntil([&] { return link.CalibrationReceived(); }, 5000));
    EXPECT_DOUBLE_EQ(link.Calibration().ADC_V[0].FullRange, 2.0);
    EXPECT_DOUBLE_EQ(link.Calibration().ADC_V[0].Offset, -0.005);
    EXPECT_DOUBLE_EQ(link.Calibration().ADC_A[3].FullRange, 800.0);
    EXPECT_DOUBLE_EQ(link.Calibration().Gate.Offset, -0.0025);

    gx514::TPulseEdits edits;
    edits.LastStrom = 12.5;
    link.SendPulseParameters(gx514::TOperatingMode::Manual, edits);
    ASSERT_TRUE(platform::WaitUntil([&] { return !errors.isEmpty(); }, 5000));
    EXPECT_EQ(errors,
              QStringList{QString::fromUtf8("Parameter abgelehnt vom GX 514: Fehlertext_4<BR>Kein Impuls ausgelöst")});

    // The reply is read whole; after the refusal it is not the operator's values.
    link.SendDeviceCommand(QStringLiteral("G"));
    ASSERT_TRUE(platform::WaitUntil([&] { return link.ParametersReceived(); }, 5000));
    EXPECT_TRUE(link.ParametersRefused());
    EXPECT_TRUE(updates.empty());
    gx514test::SettleOnVirtualTime([&] { link.CloseDevicePort(); });
}

// A device that refuses the calibration request answers every request the
// start-up's wait sends again (every 3 s) with its error. Its text is told
// once, in the message that says why the wait goes on, and stays on the
// waiting reason while the requests go on: a message window coming back with
// every request sends the operator looking for a wrong setting. 20 s on
// virtual time; before each retry the device's answer to the request is in.
TEST(BenchLine, ARefusedCalibrationRequestIsToldOnceWhileTheRequestsGoOn)
{
    TBenchProcess bench({"--error-reply", "K=5"});
    ASSERT_TRUE(bench.Ready());
    zv::ProgramTerminating = false;
    platform::VirtualClock clock;
    platform::ScopedClock scoped{clock};
    QStringList messages, reasons;
    QString received;
    gx514::TLinkHooks hooks;
    hooks.ShowError = [&](const QString& t) { messages << t; };
    hooks.ShowInfo = [&](const QString& t) { messages << t; };
    hooks.DebugLog = [&](const QString& t) {
        if (t.startsWith(QStringLiteral("<- ")))
            received += t.mid(3);
    };
    hooks.ShowWaitingReason = [&](const QString& t) { reasons << t; };
    gx514::TDeviceLink link(hooks);
    link.Configure(BenchLineSettings(bench));

    // The device answers in real time: each request's refusal is waited for
    // (on the real clock) before the virtual time reaches its retry.
    const auto refusals = [&] { return received.count(QStringLiteral("E5#")); };
    std::vector<platform::VirtualClock::Registration> answered;
    const std::int64_t start = clock.NowMicroseconds();
    for (int request = 1; request <= 7; ++request)
        answered.push_back(clock.CallAt(start + (3000 * (request - 1) + 1500) * 1000, [&, request] {
            QTimer tick;
            tick.start(5);
            QElapsedTimer waited;
            waited.start();
            while (refusals() < request && waited.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }));
    auto end = clock.CallAt(start + 20000 * 1000, [] { zv::ProgramTerminating = true; });
    EXPECT_FALSE(link.AwaitCalibration(3000));
    zv::ProgramTerminating = false;

    EXPECT_EQ(refusals(), 7) << received.toStdString();
    ASSERT_EQ(messages.filter(QStringLiteral("Fehlertext_5")).size(), 1) << messages.join(u'\n').toStdString();
    EXPECT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Kalibrieranforderung abgelehnt vom GX 514 (") +
                                       QString::fromStdString(bench.Link()) + QStringLiteral("): Fehlertext_5")))
        << messages[0].toStdString();
    // The reason held the device's text through every retry, until the wait ended.
    ASSERT_GE(reasons.size(), 7);
    for (qsizetype i = 0; i + 1 < reasons.size(); ++i)
        EXPECT_TRUE(reasons[i].contains(QStringLiteral("Fehlertext_5"))) << reasons[i].toStdString();
    EXPECT_EQ(reasons.back(), QString());
    gx514test::SettleOnVirtualTime([&] { link.CloseDevicePort(); });
}

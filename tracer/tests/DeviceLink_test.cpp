// The link to the device: replies acting on the program's state, and the
// port itself on a pseudo-terminal.
#include "tracer/core/DeviceLink.h"
#include "tracer/core/MainSettings.h"
#include "tracer/core/MeasurementCycle.h"

#include "applib/ZVInit.h"
#include "platform/Clock.h"
#include "platform/Wait.h"
#include "platform/tests/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <optional>
#include <stdexcept>
#include <termios.h>

using namespace gx514;

namespace {

// A link without a port: what the hooks saw.
struct TLinkProbe {
    TOperatingMode mode = TOperatingMode::Output;
    int shape = PulseShapeTrapez;
    QStringList errors, infos, debug;
    std::vector<TParameterUpdate> updates;
    std::vector<bool> updatingWhileApplied;
    std::vector<int> rangeChanges;  // the ranges CurrentRangeChanged told of
    // The messages shown when ParametersNotTaken was called, one entry per call.
    std::vector<qsizetype> messagesAtNotTaken;
    QStringList waitingReasons;  // as ShowWaitingReason got them
    bool throwOnApply = false;
    // Runs inside ShowError after the text is taken, as the message window pumps events there.
    std::function<void()> onError;
    TDeviceLink link{Hooks()};

    TLinkProbe()
    {
        zv::ProgramTerminating = false;
        TMainSettings s;
        for (int d = 0; d < 10; ++d)
            s.ErrorTexts[std::size_t(d)] = QStringLiteral("Fehlertext_%1").arg(d);
        link.Configure(s);
    }

    TLinkHooks Hooks()
    {
        TLinkHooks h;
        h.PulseShape = [this] { return shape; };
        h.OperatingMode = [this] { return mode; };
        h.DebugLog = [this](const QString& t) { debug << t; };
        h.ShowError = [this](const QString& t) {
            errors << t;
            if (onError)
                onError();
        };
        h.ShowInfo = [this](const QString& t) { infos << t; };
        h.ApplyParameters = [this](const TParameterUpdate& u) {
            updatingWhileApplied.push_back(link.UpdatingFromDevice());
            if (throwOnApply)
                throw std::runtime_error("edit refused the value");
            updates.push_back(u);
        };
        h.CurrentRangeChanged = [this](int range) { rangeChanges.push_back(range); };
        h.ParametersNotTaken = [this] {
            messagesAtNotTaken.push_back(errors.size() + infos.size());
            return false;
        };
        h.ShowWaitingReason = [this](const QString& t) { waitingReasons << t; };
        return h;
    }
};

const QByteArray FullK = "K: 20000,-15,40000,0,100000,0,200000,0,1000,0,2000,0,4000,0,8000,0,200000,0,#";

}  // namespace

TEST(DeviceLinkReplies, ParameterReplySplitAcrossReads)
{
    TLinkProbe p;
    TPulseState sent;
    sent.LoadCurrentTenths = 123;
    p.link.SetPulse(sent);
    p.link.ReceiveCharacters("G:12");
    EXPECT_FALSE(p.link.ParametersReceived());
    p.link.ReceiveCharacters("3,500,100,1000,2,#");
    EXPECT_TRUE(p.link.ParametersReceived());
    ASSERT_EQ(p.updates.size(), 1u);
    EXPECT_EQ(p.updates[0], (TParameterUpdate{false, 12.3, 500, 100, 10.0}));
    EXPECT_EQ(p.updatingWhileApplied, std::vector<bool>{true});
    EXPECT_FALSE(p.link.UpdatingFromDevice());
    EXPECT_EQ(p.link.Pulse().LoadCurrentTenths, 123);  // the reply never changes what was sent
}

TEST(DeviceLinkReplies, ErrorsAndRepliesInOneRead)
{
    TLinkProbe p;
    p.link.ReceiveCharacters("E4#G:123,500,100,1000,2,#XE#E#\r\n#");
    EXPECT_EQ(p.errors, (QStringList{QStringLiteral("Fehlertext_4"), QStringLiteral("Unbekannter Fehler"),
                                     QStringLiteral("Unbekannter Fehler")}));
    EXPECT_EQ(p.updates.size(), 1u);
    EXPECT_TRUE(p.link.ParametersReceived());
}

TEST(DeviceLinkReplies, ModeSwitchAndRangeChangeOfAParameterReply)
{
    struct Case {
        TOperatingMode mode;
        int sentTenths;
        int rangeBefore;
        QByteArray reply;
        bool switchToManual;
        int rangeAfter;
        bool rangeChangeTold;
    } cases[] = {
        {TOperatingMode::Output, 123, 2, "G:123,500,100,1000,2,#", false, 2, false},
        {TOperatingMode::Output, 100, 2, "G:123,500,100,1000,2,#", true, 2, false},
        {TOperatingMode::Transfer, 100, 2, "G:123,500,100,1000,3,#", true, 3, true},
        {TOperatingMode::Manual, 100, 2, "G:123,500,100,1000,0,#", false, 0, true},
        {TOperatingMode::Manual, 100, 3, "G:123,500,100,1000,3,#", false, 3, false},
    };
    for (const auto& c : cases) {
        TLinkProbe p;
        p.mode = c.mode;
        TPulseState sent;
        sent.LoadCurrentTenths = c.sentTenths;
        p.link.SetPulse(sent);
        // The range the device named before, as a reply leaves it.
        p.link.ReceiveCharacters(
            QStringLiteral("G:%1,500,100,1000,%2,#").arg(c.sentTenths).arg(c.rangeBefore).toLatin1());
        p.updates.clear();
        p.rangeChanges.clear();
        p.link.ReceiveCharacters(c.reply);
        ASSERT_EQ(p.updates.size(), 1u) << c.reply.constData();
        EXPECT_EQ(p.updates[0].SwitchToManual, c.switchToManual) << c.reply.constData();
        EXPECT_EQ(p.link.CurrentRangeIndex(), c.rangeAfter) << c.reply.constData();
        EXPECT_EQ(p.rangeChanges, c.rangeChangeTold ? std::vector<int>{c.rangeAfter} : std::vector<int>{})
            << c.reply.constData();
    }
}

TEST(DeviceLinkReplies, MalformedParameterReplyChangesNothingAndReceptionGoesOn)
{
    for (const QByteArray& bad : {QByteArray("G:123,500,,1000,2,#"), QByteArray("G:123,500,100,1000,7,#"),
                                  QByteArray("G:123,500,100,1000,-1,#"), QByteArray("G:99999999999,1,1,1,1,#")}) {
        TLinkProbe p;
        p.link.ReceiveCharacters(bad + "E2#");
        EXPECT_TRUE(p.updates.empty()) << bad.constData();
        EXPECT_FALSE(p.link.ParametersReceived()) << bad.constData();
        EXPECT_EQ(p.link.CurrentRangeIndex(), 2) << bad.constData();
        EXPECT_EQ(p.errors, QStringList{QStringLiteral("Fehlertext_2")}) << bad.constData();
    }
}

TEST(DeviceLinkReplies, UpdatingFlagClearedWhenApplyingThrows)
{
    TLinkProbe p;
    p.throwOnApply = true;
    EXPECT_THROW(p.link.ReceiveCharacters("G:123,500,100,1000,3,#"), std::runtime_error);
    EXPECT_EQ(p.updatingWhileApplied, std::vector<bool>{true});
    EXPECT_FALSE(p.link.UpdatingFromDevice());
    EXPECT_FALSE(p.link.ParametersReceived());
}

TEST(DeviceLinkReplies, CalibrationReplyStoresAllValues)
{
    TLinkProbe p;
    p.link.ReceiveCharacters(FullK);
    EXPECT_TRUE(p.link.CalibrationReceived());
    const TCalibrationTables& t = p.link.Calibration();
    EXPECT_DOUBLE_EQ(t.ADC_V[0].FullRange, 2.0);
    EXPECT_DOUBLE_EQ(t.ADC_V[0].Offset, -0.0015);
    EXPECT_DOUBLE_EQ(t.ADC_V[3].FullRange, 20.0);
    EXPECT_DOUBLE_EQ(t.ADC_A[0].FullRange, 100.0);
    EXPECT_DOUBLE_EQ(t.ADC_A[3].FullRange, 800.0);
    EXPECT_DOUBLE_EQ(t.Gate.FullRange, 20.0);
    EXPECT_EQ(t.ADC_V[0].Sensitivity, 1.0);  // the device never touches sensitivities or scale rows
    EXPECT_EQ(t.ADC_A[2].ScaleRow, 11);
    EXPECT_TRUE(p.debug.contains(QStringLiteral("   ADC V 0 2,0000 -0,0015")));
    EXPECT_TRUE(p.debug.contains(QStringLiteral("   ADC A 3 800,0 0,0")));
    EXPECT_TRUE(p.debug.contains(QStringLiteral("   ADC VG  20,0 0,0")));
    EXPECT_TRUE(p.infos.isEmpty());
}

TEST(DeviceLinkReplies, IncompleteCalibrationLeavesThePreviousInUse)
{
    TLinkProbe p;
    p.link.ReceiveCharacters("K:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,#");
    EXPECT_EQ(p.infos, QStringList{QStringLiteral("Kalibrierwerte unvollständig")});
    EXPECT_FALSE(p.link.CalibrationReceived());
    EXPECT_EQ(p.link.Calibration().ADC_V, TCalibrationTables{}.ADC_V);  // none of the 17 taken

    p.link.ReceiveCharacters(FullK);
    const TCalibrationTables good = p.link.Calibration();
    p.link.ReceiveCharacters("K:1,2,3,4,5,6,7,8,9,x,11,12,13,14,15,16,17,18,#");
    p.link.ReceiveCharacters("K:#");
    EXPECT_EQ(p.infos.size(), 3);
    EXPECT_TRUE(p.link.CalibrationReceived());  // never cleared once set
    EXPECT_EQ(p.link.Calibration().ADC_V, good.ADC_V);
    EXPECT_EQ(p.link.Calibration().ADC_A, good.ADC_A);
    EXPECT_EQ(p.link.Calibration().Gate, good.Gate);
}

TEST(DeviceLinkReplies, NothingIsParsedWhileTheProgramEnds)
{
    TLinkProbe p;
    zv::ProgramTerminating = true;
    p.link.ReceiveCharacters("E1#");
    zv::ProgramTerminating = false;
    EXPECT_TRUE(p.errors.isEmpty());
}

TEST(PortSettingMapping, StoredValuesToLineSettings)
{
    for (const auto& [stored, baud] : std::vector<std::pair<int, int>>{{57600, 57600},
                                                                       {12345, 57600},
                                                                       {0, 57600},
                                                                       {115200, 115200},
                                                                       {110, 110},
                                                                       {256000, 256000},
                                                                       {-9600, 57600}})
        EXPECT_EQ(MapBaudRate(stored), baud) << stored;
    for (const auto& [stored, bits] : std::vector<std::pair<int, QSerialPort::DataBits>>{{5, QSerialPort::Data5},
                                                                                         {6, QSerialPort::Data6},
                                                                                         {7, QSerialPort::Data7},
                                                                                         {8, QSerialPort::Data8},
                                                                                         {9, QSerialPort::Data8},
                                                                                         {0, QSerialPort::Data8}})
        EXPECT_EQ(MapDataBits(stored), bits) << stored;
    for (const auto& [stored, stop] :
         std::vector<std::pair<const char*, QSerialPort::StopBits>>{{"1", QSerialPort::OneStop},
                                                                    {"1.5", QSerialPort::OneAndHalfStop},
                                                                    {"2", QSerialPort::TwoStop},
                                                                    {"1,5", QSerialPort::OneStop},
                                                                    {"", QSerialPort::OneStop},
                                                                    {"two", QSerialPort::OneStop}})
        EXPECT_EQ(MapStopBits(QString::fromLatin1(stored)), stop) << stored;
    for (const auto& [stored, parity] :
         std::vector<std::pair<const char*, QSerialPort::Parity>>{{"n", QSerialPort::NoParity},
                                                                  {"even", QSerialPort::EvenParity},
                                                                  {"E", QSerialPort::EvenParity},
                                                                  {"odd", QSerialPort::OddParity},
                                                                  {"mark", QSerialPort::MarkParity},
                                                                  {"space", QSerialPort::SpaceParity},
                                                                  {"x", QSerialPort::NoParity},
                                                                  {"", QSerialPort::NoParity}})
        EXPECT_EQ(MapParity(QString::fromLatin1(stored)), parity) << stored;
}

// The port on a pseudo-terminal: the test plays the device on the master side.
class DeviceLinkPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Valid());
        settings.Port = pty.SlaveName();
    }
    void TearDown() override
    {
        p.link.CloseDevicePort();
        zv::ProgramTerminating = false;
    }
    // The waits after opening and closing pass on virtual time.
    platform::VirtualClock clock;
    platform::ScopedClock scoped{clock};
    PseudoTerminal pty;
    TPortSettings settings;
    TLinkProbe p;
};

TEST_F(DeviceLinkPort, OpeningSendsTheVersionAfterTheDeviceSettled)
{
    p.shape = PulseShapeSinus;
    p.link.SetPortSettings(settings);
    ASSERT_TRUE(p.link.OpenDevicePort());  // DTR and RTS a pseudo-terminal lacks do not stop it
    EXPECT_GE(clock.NowMicroseconds(), 200000);
    EXPECT_EQ(pty.Read(1000), QByteArray("bV;"));
    p.link.SendDeviceCommand(QStringLiteral("K"));
    EXPECT_EQ(pty.Read(1000), QByteArray("bK;"));
    EXPECT_TRUE(p.debug.contains(QStringLiteral("-> bK;")));

    termios t{};
    ASSERT_TRUE(pty.Settings(t));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
}

// The settings give the link its port, the error texts and the calibration
// rows in one call; the device's state starts over as at start-up.
TEST_F(DeviceLinkPort, ConfiguredFromTheSettings)
{
    TMainSettings s;
    s.Port = settings;
    s.Port.BaudRate = MapBaudRate(9600);
    s.ErrorTexts[3] = QStringLiteral("Gatestrom zu hoch");
    s.Calibration.ADC_A[1].ScaleRow = 3;
    s.Calibration.ADC_V[0].FullRange = 2.5;
    // The state a device's replies leave: calibrated, another current range.
    p.link.ReceiveCharacters(FullK + "G:123,500,100,1000,0,#");
    ASSERT_TRUE(p.link.CalibrationReceived());
    ASSERT_EQ(p.link.CurrentRangeIndex(), 0);
    p.link.Configure(s);
    EXPECT_FALSE(p.link.CalibrationReceived());
    EXPECT_EQ(p.link.CurrentRangeIndex(), 2);
    EXPECT_EQ(p.link.Calibration().ADC_A, s.Calibration.ADC_A);
    EXPECT_EQ(p.link.Calibration().ADC_V, s.Calibration.ADC_V);

    ASSERT_TRUE(p.link.OpenDevicePort()) << p.debug.join(QLatin1Char('\n')).toStdString();
    termios t{};
    ASSERT_TRUE(pty.Settings(t));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    pty.Read(1000);
    ASSERT_TRUE(pty.Write("E3#"));
    EXPECT_TRUE(platform::WaitUntil([&] { return !p.errors.isEmpty(); }, 5000));
    EXPECT_EQ(p.errors, QStringList{QStringLiteral("Gatestrom zu hoch")});
}

TEST(PortSettingMapping, AppliedToThePortTogether)
{
    TPortSettings settings;
    settings.Port = QStringLiteral("/dev/ttyS3");
    settings.BaudRate = MapBaudRate(9600);
    settings.DataBits = MapDataBits(7);
    settings.Parity = MapParity(QStringLiteral("odd"));
    settings.StopBits = MapStopBits(QStringLiteral("2"));
    platform::TComPort port;
    port.SetDtr(true);
    port.SetRts(true);
    port.SetFlowControl(QSerialPort::HardwareControl);
    EXPECT_TRUE(ApplyPortSettings(port, settings).isEmpty());
    EXPECT_EQ(port.Port(), QStringLiteral("/dev/ttyS3"));
    EXPECT_EQ(port.BaudRate(), 9600);
    EXPECT_EQ(port.DataBits(), QSerialPort::Data7);
    EXPECT_EQ(port.Parity(), QSerialPort::OddParity);
    EXPECT_EQ(port.StopBits(), QSerialPort::TwoStop);
    EXPECT_EQ(port.FlowControl(), QSerialPort::NoFlowControl);
    EXPECT_FALSE(port.Dtr());
    EXPECT_FALSE(port.Rts());
}

// Parity and 7 data bits are left out here: not every pseudo-terminal takes them.
TEST_F(DeviceLinkPort, LineSettingsReachThePort)
{
    settings.BaudRate = MapBaudRate(9600);
    settings.StopBits = MapStopBits(QStringLiteral("2"));
    p.link.SetPortSettings(settings);
    ASSERT_TRUE(p.link.OpenDevicePort()) << p.debug.join(QLatin1Char('\n')).toStdString();
    termios t{};
    ASSERT_TRUE(pty.Settings(t));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));
}

TEST_F(DeviceLinkPort, RepliesFromTheLineAreParsed)
{
    p.link.SetPortSettings(settings);
    ASSERT_TRUE(p.link.OpenDevicePort());
    pty.Read(1000);
    ASSERT_TRUE(pty.Write(FullK.left(20)));
    ASSERT_TRUE(pty.Write(FullK.mid(20) + "E7#"));
    EXPECT_TRUE(platform::WaitUntil([&] { return p.link.CalibrationReceived() && !p.errors.isEmpty(); }, 5000));
    EXPECT_EQ(p.errors, QStringList{QStringLiteral("Fehlertext_7")});
}

TEST_F(DeviceLinkPort, OneAndAHalfStopBitsFailTheOpenWithAMessage)
{
    settings.StopBits = MapStopBits(QStringLiteral("1.5"));
    p.link.SetPortSettings(settings);
    EXPECT_FALSE(p.link.OpenDevicePort());
    EXPECT_FALSE(p.link.Port().Connected());
    ASSERT_EQ(p.errors.size(), 1) << p.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(p.errors[0], QStringLiteral("1,5 Stoppbits sind auf diesem System nicht möglich (COMPort/Stopbits)"));
    p.link.SendDeviceCommand(QStringLiteral("K"));  // nothing goes out, nothing breaks
    EXPECT_TRUE(pty.Read(50).isEmpty());
}

// Settings this system refuses do not change between the start-up's retries:
// the operator is told once, not every time "K" is asked again.
TEST_F(DeviceLinkPort, RefusedSettingsAreToldOnceWhileTheCalibrationIsAwaited)
{
    settings.StopBits = MapStopBits(QStringLiteral("1.5"));
    p.link.SetPortSettings(settings);
    // Four retries, then the program ends.
    auto end = clock.CallAt(13000 * 1000, [] { zv::ProgramTerminating = true; });
    EXPECT_FALSE(p.link.AwaitCalibration(3000));
    EXPECT_GE(clock.NowMicroseconds(), 12000 * 1000);
    ASSERT_EQ(p.errors.size(), 1) << p.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(p.errors[0].contains(QStringLiteral("1,5 Stoppbits sind auf diesem System nicht möglich")))
        << p.errors[0].toStdString();
    EXPECT_EQ(p.debug.filter(QStringLiteral("Open Error")).size(), 1);
    EXPECT_FALSE(p.link.Port().Connected());
}

TEST_F(DeviceLinkPort, AMissingPortIsOnlyADebugLineAndTheNextCommandTriesAgain)
{
    TPortSettings missing = settings;
    missing.Port = QStringLiteral("/dev/gx514-no-such-port");
    p.link.SetPortSettings(missing);
    EXPECT_FALSE(p.link.OpenDevicePort());
    EXPECT_TRUE(p.errors.isEmpty());
    EXPECT_TRUE(p.debug.filter(QStringLiteral("Open Error")).size() == 1);
    p.link.SetPortSettings(settings);
    p.link.SendDeviceCommand(QStringLiteral("G"));
    EXPECT_EQ(pty.Read(1000), QByteArray("dV;dG;"));
}

// The device answers in the order it is sent to and says nothing to a "P" it
// takes: an error before any other reply refuses that "P". The device then
// holds other values than the operator's, so its "G" replies are not put
// into the edits until a "P" goes out again.
TEST_F(DeviceLinkPort, AnErrorBeforeAnyOtherReplyRefusesTheParameters)
{
    const QString P = QStringLiteral("P7500,500,100,1500");
    const QByteArray G = "G:7000,500,100,1500,3,#";
    struct Case {
        const char* name;
        std::vector<QByteArray> steps;  // ">" and a command sends it; anything else arrives from the device
        bool refused;
        std::size_t notTaken;  // calls of ParametersNotTaken
        std::size_t applied;   // "G" replies put into the edits
    } const cases[] = {
        {"taken", {">P", G}, false, 0, 1},
        {"refused", {">P", "E1#", G}, true, 1, 0},
        {"refused, the next error is not about it", {">P", "E1#E4#", G}, true, 1, 0},
        {"error after the reply to a later command", {">P", G, "E1#"}, false, 0, 1},
        {"error without a parameter set", {">G", "E1#", G}, false, 0, 1},
        {"sent again and taken", {">P", "E1#", ">P", G}, false, 1, 1},
        {"refused in the same read as the reply", {">P", "E1#" + G}, true, 1, 0},
    };
    p.link.SetPortSettings(settings);
    ASSERT_TRUE(p.link.OpenDevicePort());
    // A row starts where the one before left the link: each row after a
    // refusal sends its own "P" first, which clears it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.updates.clear();
        p.errors.clear();
        p.messagesAtNotTaken.clear();
        for (const QByteArray& step : c.steps) {
            if (step == ">P")
                EXPECT_TRUE(p.link.SendDeviceCommand(P));
            else if (step == ">G")
                EXPECT_TRUE(p.link.SendDeviceCommand(QStringLiteral("G")));
            else
                p.link.ReceiveCharacters(step);
        }
        EXPECT_EQ(p.link.ParametersRefused(), c.refused);
        EXPECT_EQ(p.messagesAtNotTaken.size(), c.notTaken);
        EXPECT_EQ(p.updates.size(), c.applied);
        EXPECT_TRUE(p.link.ParametersReceived());
        EXPECT_EQ(p.link.CurrentRangeIndex(), 3);  // the device's range is taken either way
        // The refusal is settled before its message shows.
        for (const qsizetype shown : p.messagesAtNotTaken)
            EXPECT_EQ(shown, 0);
    }
    pty.Read(100);
}

// An error while the start-up waits for the calibration: the device refusing
// "K" is why the wait goes on, but an error answering a "P" sent meanwhile is
// the refusal of that parameter set, not of the calibration request.
TEST_F(DeviceLinkPort, DuringTheCalibrationWaitAnErrorIsTakenAsTheRefusalOfWhatItAnswers)
{
    struct Case {
        const char* name;
        bool parametersSent;  // a "P" goes out during the wait, before the error arrives
        const char* reason;   // the first line of the waiting reason, after the port
        bool parametersRefused;
    } const cases[] = {
        {"the error answers K", false, "Kalibrieranforderung abgelehnt vom GX 514", false},
        {"the error answers a P", true, "Keine Antwort vom GX 514", true},
    };
    p.link.SetPortSettings(settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::ProgramTerminating = false;
        p.waitingReasons.clear();
        p.messagesAtNotTaken.clear();
        ASSERT_FALSE(p.link.ParametersRefused());  // no "P" refused before the row
        const std::int64_t start = clock.NowMicroseconds();
        auto error = clock.CallAt(start + 1000 * 1000, [&] {
            if (c.parametersSent)
                p.link.SendDeviceCommand(QStringLiteral("P1000,500,100,1200"));
            p.link.ReceiveCharacters("E2#");
        });
        // One retry, then the program ends.
        auto end = clock.CallAt(start + 4000 * 1000, [] { zv::ProgramTerminating = true; });
        EXPECT_FALSE(p.link.AwaitCalibration(3000));
        ASSERT_GE(p.waitingReasons.size(), 2) << p.waitingReasons.join(QLatin1Char('\n')).toStdString();
        const QString& reason = p.waitingReasons.front();
        EXPECT_TRUE(
            reason.startsWith(QString::fromUtf8(c.reason) + QStringLiteral(" (") + settings.Port + QStringLiteral(")")))
            << reason.toStdString();
        EXPECT_EQ(reason.section(QStringLiteral("<BR>"), 0, 0).endsWith(QStringLiteral("Fehlertext_2")),
                  !c.parametersSent)
            << reason.toStdString();
        EXPECT_EQ(p.waitingReasons.back(), QString());  // the wait is over
        EXPECT_EQ(p.link.ParametersRefused(), c.parametersRefused);
        EXPECT_EQ(p.messagesAtNotTaken.size(), c.parametersRefused ? 1u : 0u);
    }
    pty.Read(100);
}

TEST_F(DeviceLinkPort, NoCommandWhileAShotIsReadOrTheProgramEnds)
{
    p.link.SetPortSettings(settings);
    ASSERT_TRUE(p.link.OpenDevicePort());
    pty.Read(1000);
    {
        const TScopedFlag reading = p.link.ReadingShot();
        p.link.SendDeviceCommand(QStringLiteral("S"));
    }
    zv::ProgramTerminating = true;
    p.link.SendDeviceCommand(QStringLiteral("S"));
    zv::ProgramTerminating = false;
    EXPECT_TRUE(pty.Read(50).isEmpty());
    p.link.SendDeviceCommand(QStringLiteral("S"));
    EXPECT_EQ(pty.Read(1000), QByteArray("dS;"));
}

// The device on a line of its own name (a symbolic link to a pseudo-terminal,
// as a serial adapter's name stays while the device behind it comes and
// goes), on the system clock: the line's events come in real time.
class DeviceLinkLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings.Port = dir.filePath(QStringLiteral("gx514-line"));
        p.link.SetPortSettings(settings);
    }
    void TearDown() override
    {
        p.link.CloseDevicePort();
        zv::ProgramTerminating = false;
    }
    // The device switched on: a new pseudo-terminal behind the line's name.
    void Plug()
    {
        pty.emplace();
        ASSERT_TRUE(pty->Valid());
        QFile::remove(settings.Port);
        ASSERT_TRUE(QFile::link(pty->SlaveName(), settings.Port));
    }
    // The device switched off: its side of the line closes and the name goes.
    void Unplug()
    {
        pty.reset();
        QFile::remove(settings.Port);
    }
    // Processes events for `ms` of real time.
    static void Pump(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QTemporaryDir dir;
    std::optional<PseudoTerminal> pty;
    TPortSettings settings;
    TLinkProbe p;
};

// The message window pumps events while it shows. The port tells of no new
// characters while its own notice is being handled, so a message shown from
// there would hide the reply that follows the error.
TEST_F(DeviceLinkLine, AReplyArrivingWhileAnErrorShowsIsTaken)
{
    Plug();
    ASSERT_TRUE(p.link.OpenDevicePort());
    pty->Read(1000);
    bool replied = false;
    p.onError = [&] {
        if (replied)
            return;
        replied = true;
        pty->Write("G:123,500,100,1000,2,#");
        Pump(100);
    };
    ASSERT_TRUE(pty->Write("E4#"));
    QElapsedTimer t;
    t.start();
    while (!p.link.ParametersReceived() && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(p.link.ParametersReceived());
    EXPECT_EQ(p.errors, QStringList{QStringLiteral("Fehlertext_4")});
    EXPECT_EQ(p.updates.size(), 1u);
}

// The device switched off: told once, the port closed and nothing written
// while it is gone; switched on again, the next command opens the line again,
// asks again for the calibration and sends the parameters it held before
// (switched on, it holds its power-on values). Online only while the line is
// open and the device has answered "K" on it.
TEST_F(DeviceLinkLine, ALostLineIsToldOnceAndOpenedAgainWhenTheDeviceIsBack)
{
    const auto answerCalibration = [&] {
        ASSERT_TRUE(pty->Write(FullK));
        QElapsedTimer t;
        t.start();
        while (!p.link.Online() && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    Plug();
    ASSERT_TRUE(p.link.OpenDevicePort());
    EXPECT_EQ(pty->Read(1000), QByteArray("dV;"));
    EXPECT_FALSE(p.link.Online());
    answerCalibration();
    EXPECT_TRUE(p.link.Online());
    EXPECT_TRUE(p.link.SendDeviceCommand(QStringLiteral("P1000,500,100,1200")));
    EXPECT_EQ(pty->Read(1000), QByteArray("dP1000,500,100,1200;"));
    const qint64 writesBefore = p.link.Port().WriteCount();

    Unplug();
    QElapsedTimer t;
    t.start();
    while (!p.link.LineLost() && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(p.link.LineLost());
    Pump(200);
    EXPECT_FALSE(p.link.Port().Connected());
    EXPECT_FALSE(p.link.Online());
    // The device may come back with other values: told before the message.
    EXPECT_EQ(p.messagesAtNotTaken, std::vector<qsizetype>{0});
    ASSERT_EQ(p.errors.size(), 1) << p.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(p.errors[0].startsWith(QStringLiteral("Verbindung zum GX 514 unterbrochen<BR>") + settings.Port))
        << p.errors[0].toStdString();
    // The failing line woke the program once, not for ever.
    EXPECT_EQ(p.link.Port().FailureCount(), 1);

    // Commands while the device is off: nothing written, nothing more shown.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(p.link.SendDeviceCommand(QStringLiteral("G")));
    Pump(100);
    EXPECT_EQ(p.link.Port().WriteCount(), writesBefore);
    EXPECT_EQ(p.errors.size(), 1);
    EXPECT_TRUE(p.link.LineLost());

    Plug();
    EXPECT_TRUE(p.link.SendDeviceCommand(QStringLiteral("G")));
    EXPECT_EQ(pty->Read(1000), QByteArray("dV;dK;dP1000,500,100,1200;dG;"));
    EXPECT_FALSE(p.link.LineLost());
    EXPECT_FALSE(p.link.Online());
    answerCalibration();
    EXPECT_TRUE(p.link.Online());
}

// A series whose "G" finds the line failing ends with the one message of the
// lost line, not with a second one of its own.
TEST_F(DeviceLinkLine, ALineFailingUnderASeriesIsToldOnce)
{
    Plug();
    ASSERT_TRUE(p.link.OpenDevicePort());
    p.link.ReceiveCharacters(FullK);
    ASSERT_TRUE(p.link.CalibrationReceived());
    TCycleHooks h;
    h.OperatingMode = [] { return TOperatingMode::Output; };
    h.Edits = [] { return TSeriesEdits{}; };
    // The device goes off just as the step's "G" goes out.
    h.SendDeviceCommand = [&](const QString& c) {
        if (c == QLatin1String(CmdGetParameters) && pty)
            Unplug();
        return p.link.SendDeviceCommand(c);
    };
    h.ApplyRangesAndArm = [] { return true; };
    h.ShowError = [&](const QString& t) { p.errors << t; };
    TMeasurementCycle cycle(p.link, h);
    cycle.SetStepDelay(50);
    cycle.StartStop();
    ASSERT_TRUE(cycle.SeriesRunning());
    QElapsedTimer t;
    t.start();
    while (cycle.SeriesRunning() && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(cycle.SeriesRunning());
    Pump(200);
    ASSERT_EQ(p.errors.size(), 1) << p.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(p.errors[0].startsWith(QStringLiteral("Verbindung zum GX 514 unterbrochen<BR>")))
        << p.errors[0].toStdString();
}

// The start-up's wait for the calibration: the operator learns which line is
// silent and why, "K" goes out again (the port opened again where it failed)
// until the device answers.
TEST_F(DeviceLinkLine, TheCalibrationWaitTellsWhyAndAsksAgainUntilTheDeviceAnswers)
{
    struct {
        const char* name;
        bool deviceOnAtStart;
        const char* reason;  // in the message
    } const cases[] = {
        {"the port does not open", false, "Datei oder Ordner nicht gefunden"},
        {"the device answers late", true, "keine Kalibrierwerte erhalten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkProbe probe;
        probe.link.SetPortSettings(settings);
        if (c.deviceOnAtStart)
            Plug();
        else
            Unplug();
        int asked = 0;
        bool answering = false;
        // The device is switched on or wakes up once the operator has been told.
        probe.onError = [&] {
            if (!c.deviceOnAtStart)
                Plug();
            answering = true;
        };
        QTimer device;
        QObject::connect(&device, &QTimer::timeout, [&] {
            if (!pty)
                return;
            const QByteArray in = pty->Read(0);
            asked += int(in.count("dK;"));
            if (answering && in.contains("dK;"))
                pty->Write(FullK);
        });
        device.start(5);
        EXPECT_TRUE(probe.link.AwaitCalibration(500));
        EXPECT_TRUE(probe.link.CalibrationReceived());
        ASSERT_EQ(probe.errors.size(), 1);
        EXPECT_TRUE(probe.errors[0].startsWith(QStringLiteral("Keine Antwort vom GX 514 (") + settings.Port +
                                               QStringLiteral("): ")))
            << probe.errors[0].toStdString();
        EXPECT_TRUE(probe.errors[0].contains(QString::fromLatin1(c.reason))) << probe.errors[0].toStdString();
        EXPECT_GE(asked, 1);
        probe.link.CloseDevicePort();
    }
}

// The start-up of the main window against the emulated test bench, and
// without library, without instrument and with a failed identification. Each
// start runs in a helper process (StartupProbe.h).
#include "qv7.h"
#include "tracer/tests/support/BenchFixture.h"

#include <QDateTime>
#include <QFile>

#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

using gx514test::Qv7Library;
using gx514test::RunStartupProbe;
using gx514test::SettingsFileStamp;

namespace {

const QString Library = Qv7Library;

// The first state the LED showed for the devices (its designed caption passed over).
QString FirstDeviceState(const QString& leds)
{
    for (const QString& caption : leds.split(QLatin1Char('|')))
        if (caption.startsWith(QStringLiteral("  ")))
            return caption;
    return {};
}

class StartupTest : public gx514test::TWindowBenchTest {
protected:
    QMap<QString, QString> Run(const QMap<QString, QString>& env, QStringList options = {})
    {
        return RunStartupProbe(QStringList{appFolder} + options, env);
    }
};

}  // namespace

TEST_F(StartupTest, AgainstTheBenchGoesOnlineTakesTheCalibrationAndSendsTheParameters)
{
    StartBench();
    WriteSettings(Library, link);
    const auto r = Run({{QStringLiteral("QV7_DEVICES"), socket}});
    ASSERT_EQ(r["EXIT"], "0") << r["STDERR"].toStdString();
    EXPECT_EQ(r["DONE"], "1");
    EXPECT_EQ(r["TERMINATING"], "0");
    EXPECT_EQ(r["PRESENT"], "1");
    // Offline while the line is open but the device has not answered yet.
    EXPECT_EQ(FirstDeviceState(r["LEDS"]), "  Offline ") << r["LEDS"].toStdString();
    EXPECT_TRUE(r["LEDS"].endsWith("  Aktiv ")) << r["LEDS"].toStdString();
    EXPECT_EQ(r["CALIBRATION"], "1");
    // The stored (default) parameters go out after the calibration: 100 A, 500 us, 100 mA, 1 V.
    EXPECT_EQ(r["SENT"], "dV;|dK;|dP1000,500,100,100;") << r["SENT"].toStdString();
    EXPECT_EQ(r["STATE"], "2");  // armed and waiting for its trigger
    EXPECT_EQ(r["CLOSED"], "1");
    // 10 ms with 10 % pre-trigger fit the record at 10 MHz; the operator's 50 MHz stays set.
    EXPECT_EQ(r["SAMPLERATE"], "Samplerate = 10000000 Hz (Setup 50000000 Hz)");

    // The shutdown stored the calibration the device sent.
    QFile ini(appFolder + QStringLiteral("/Config/MOLVANER.INI"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(ini.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[KALIBRIERWERTE]")));
    EXPECT_TRUE(text.contains(QStringLiteral("ADC_V0_Fullrange=")));
    EXPECT_TRUE(text.contains(QStringLiteral("Samplerate_Hz=50000000")));
    EXPECT_TRUE(text.contains(QStringLiteral("FOGX514.bounds=")) || text.contains(QStringLiteral("FoGx514.bounds=")));
}

TEST_F(StartupTest, FailuresOfTheInstrument)
{
    struct {
        const char* name;
        QString library;
        QMap<QString, QString> environment;
        const char* message;
        const char* terminating;
        const char* leds;
    } const cases[] = {
        {"no library", dir.path() + QStringLiteral("/missing/libqv7.so"), {}, "libqv7.so nicht gefunden", "1", ""},
        {"no instrument", Library, {{QStringLiteral("QV7_DEVICES"), QString()}}, "Kein QV7 gefunden.", "1", ""},
        // The program keeps running without instrument.
        {"identification fails",
         QStringLiteral(GX514_TEST_STUB_LIBRARY),
         {{QStringLiteral("QV7_STUB_INIT_RESULT"), QString::number(resIdentificationError)}},
         "",
         "0",
         "  Offline "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.library, dir.path() + QStringLiteral("/no-device"));
        const auto r = Run(c.environment, {});
        ASSERT_EQ(r["EXIT"], "0") << r["STDERR"].toStdString();
        EXPECT_EQ(r["TERMINATING"], c.terminating);
        EXPECT_EQ(r["PRESENT"], "0");
        EXPECT_TRUE(r["MESSAGE"].endsWith(QString::fromUtf8(c.message))) << r["MESSAGE"].toStdString();
        EXPECT_TRUE(r["LEDS"].endsWith(QString::fromLatin1(c.leds))) << r["LEDS"].toStdString();
        EXPECT_FALSE(r["LEDS"].contains("Online"));
        // Nothing goes to a device after the program has decided to end.
        if (QLatin1String(c.terminating) == QLatin1String("1")) {
            EXPECT_EQ(r["SENT"], "");
        }
        EXPECT_EQ(r["CLOSED"], "1");
    }
}

// A device that never sends its calibration keeps the start-up waiting; the
// exit button ends it, and the rest of the start-up sends and arms nothing.
TEST_F(StartupTest, EndingWhileWaitingForTheCalibrationLeavesTheRestUndone)
{
    StartBench({QStringLiteral("--no-reply"), QStringLiteral("K")});
    WriteSettings(Library, link);
    const auto r = Run({{QStringLiteral("QV7_DEVICES"), socket}}, {QStringLiteral("end-after-K")});
    ASSERT_EQ(r["EXIT"], "0") << r["STDERR"].toStdString();
    EXPECT_EQ(r["TERMINATING"], "1");
    EXPECT_EQ(r["CALIBRATION"], "0");
    EXPECT_EQ(r["SENT"], "dV;|dK;");
    // The oscilloscope is there, the device never answered: offline throughout.
    EXPECT_TRUE(r["LEDS"].contains("  Offline ")) << r["LEDS"].toStdString();
    EXPECT_FALSE(r["LEDS"].contains("Online")) << r["LEDS"].toStdString();
    EXPECT_EQ(r["STATE"], "1");       // never armed
    EXPECT_EQ(r["STATEAFTER"], "1");  // nor after the shutdown
    EXPECT_EQ(r["CLOSED"], "1");
}

// The first start creates every key it reads and the shutdown adds its own;
// the next start then finds them all and saves nothing: the settings file is
// the same, bytes and modification time, when the device's parameters go out.
TEST_F(StartupTest, AStartOnACompleteSettingsFileLeavesItUntouched)
{
    StartBench();
    WriteSettings(Library, link);
    const QString ini = appFolder + QStringLiteral("/Config/MOLVANER.INI");
    const auto first = Run({{QStringLiteral("QV7_DEVICES"), socket}});
    ASSERT_EQ(first["EXIT"], "0") << first["STDERR"].toStdString();
    ASSERT_EQ(first["CALIBRATION"], "1");
    EXPECT_NE(first["SETTINGSFILE"], SettingsFileStamp(ini)) << "the shutdown stores the calibration";
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
    }
    const QString complete = SettingsFileStamp(ini);

    const auto second = Run({{QStringLiteral("QV7_DEVICES"), socket}});
    ASSERT_EQ(second["EXIT"], "0") << second["STDERR"].toStdString();
    ASSERT_EQ(second["CALIBRATION"], "1");
    EXPECT_EQ(second["SENT"], "dV;|dK;|dP1000,500,100,100;") << second["SENT"].toStdString();
    EXPECT_EQ(second["SETTINGSFILE"], complete);
}

// What the operator meets while the start-up waits for a device line that is
// missing: the title names the build's version, and the chart stands as the
// device's answer will leave it, in its colours, with the axes of the stored
// ranges (current range 2 -> row 2, voltage range 1 -> row 2), labels in the
// program's decimal comma and nothing of it behind the scale trackers.
TEST_F(StartupTest, WhileTheDeviceIsMissingTheTitleNamesTheBuildAndTheChartStandsInItsSettings)
{
    WriteSettings(Library, dir.filePath(QStringLiteral("missing-line")),
                  QStringLiteral("[CHARTEINSTELLUNGEN]\r\nFarbescope=4194304\r\nFarbeWall=12648447\r\n"
                                 "[BETRIEBSART]\r\nMessbereichV=1\r\n[ADC_A]\r\nScale_02=2\r\n"
                                 "[SCALE_A]\r\nSkalaMax_02=400\r\nTicks_02=40\r\nFormat_02=#0.0\r\n"));
    const auto r = Run({}, {QStringLiteral("own-scope"), QStringLiteral("end-after-reason")});
    ASSERT_EQ(r["EXIT"], "0") << r["STDERR"].toStdString();
    ASSERT_EQ(r["CALIBRATION"], "0");
    EXPECT_TRUE(r["TITLE"].endsWith(QStringLiteral(" (build " GX514_BUILD_VERSION " molvaner elektronik)")))
        << r["TITLE"].toStdString();
    EXPECT_FALSE(r["TITLE"].contains(QStringLiteral("0.0.0.0"))) << r["TITLE"].toStdString();
    // 0x00BBGGRR: the back wall dark blue, the panel pale yellow.
    EXPECT_EQ(r["CHARTCOLOURS"], "#000040 #ffffc0");
    // Range, maximum and the first label: a tick and a tenth beyond 0 and the row's maximum.
    EXPECT_EQ(r["CHARTLEFT"], "-44 444 40,0");
    EXPECT_EQ(r["CHARTBOTTOM"], "-0.55 5.55 0,50");
    EXPECT_EQ(r["BEHINDTRACKERS"], "0");
}

// The device line does not exist when the program starts (the device is off,
// or the settings name a port that is not there); the device comes later on
// that line. The start-up tells the operator which line and why, keeps asking
// for the calibration, opening the port again, and goes on once it answers.
TEST_F(StartupTest, APortThatDoesNotOpenIsToldAndTheCalibrationAskedAgainUntilTheDeviceAnswers)
{
    const QString line = dir.filePath(QStringLiteral("late-line"));
    WriteSettings(Library, line);
    // The device is switched on once the window has told the operator.
    std::optional<testsupport::TBenchProcess> late;
    std::thread switchOn([&] {
        const QString shown = appFolder + QStringLiteral("/messages-shown.txt");
        for (int i = 0; i < 3000; ++i) {
            QFile f(shown);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("Keine Antwort vom GX 514"))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        late.emplace(line.toStdString(), dir.filePath(QStringLiteral("late.sock")).toStdString(),
                     std::vector<std::string>{});
    });
    const auto r = Run({}, {QStringLiteral("own-scope")});
    switchOn.join();
    ASSERT_TRUE(late && late->Ready());
    ASSERT_EQ(r["EXIT"], "0") << r["STDERR"].toStdString();
    EXPECT_EQ(r["TERMINATING"], "0");
    EXPECT_TRUE(r["MESSAGES"].contains(QStringLiteral("Keine Antwort vom GX 514 (") + line + QStringLiteral("): ")))
        << r["MESSAGES"].toStdString();
    EXPECT_TRUE(r["MESSAGES"].contains(QStringLiteral("Datei oder Ordner nicht gefunden")))
        << r["MESSAGES"].toStdString();
    EXPECT_EQ(r["CALIBRATION"], "1");
    // The first "K" found no port; the one after the device came went out after "V".
    EXPECT_EQ(r["SENT"], "dV;|dK;|dP1000,500,100,100;") << r["SENT"].toStdString();
    // Offline while the line would not open, online once the device answered.
    EXPECT_EQ(FirstDeviceState(r["LEDS"]), "  Offline ") << r["LEDS"].toStdString();
    EXPECT_TRUE(r["LEDS"].endsWith("  Aktiv ")) << r["LEDS"].toStdString();
    EXPECT_EQ(r["STATUSLINE"], "");  // the wait is over
}

// The start-up waits for the device: its line is missing, or the device
// refuses the calibration request. Why stays in view until the wait ends,
// after its message has gone.
TEST_F(StartupTest, TheReasonForWaitingStaysInView)
{
    struct {
        const char* name;
        QStringList bench;  // none: the line does not exist
        const char* reason;
    } const cases[] = {
        {"line missing", {}, "Datei oder Ordner nicht gefunden"},
        {"calibration refused", {QStringLiteral("--error-reply"), QStringLiteral("K=3")}, "Fehlertext_3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString line = dir.filePath(QStringLiteral("missing-line"));
        QMap<QString, QString> environment;
        QStringList options{QStringLiteral("end-after-reason")};
        if (c.bench.isEmpty()) {
            options << QStringLiteral("own-scope");
        } else {
            StartBench(c.bench);
            line = link;
            environment[QStringLiteral("QV7_DEVICES")] = socket;
        }
        // Messages hide after 100 ms.
        WriteSettings(Library, line, {}, QStringLiteral("Fehlermeldezeit=100\r\n"));
        const auto r = Run(environment, options);
        ASSERT_EQ(r["EXIT"], "0") << r["STDERR"].toStdString();
        EXPECT_EQ(r["CALIBRATION"], "0");
        EXPECT_TRUE(r["REASON"].contains(QStringLiteral("GX 514 (") + line + QStringLiteral(")")))
            << r["REASON"].toStdString();
        EXPECT_TRUE(r["REASON"].contains(QString::fromUtf8(c.reason))) << r["REASON"].toStdString();
    }
}

// The measurement cycle through the main window against the emulated bench:
// a manual shot, an output and a transfer series run to their ends with the
// points of the bench's device under test, an output series into the pulse
// device's voltage limit, a pause, an overflow, a shot
// without measuring point, a device that does not answer before a shot, a
// parameter set it refuses, a device restarted during a series. Each run is
// a helper process (SeriesProbe.h); the step delay is shortened through the
// settings.
#include "tracer/tests/support/BenchFixture.h"

#include "emulator/IgbtModel.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using gx514test::Qv7Library;

namespace {

struct TPoint {
    double x = 0, y = 0;
};

std::vector<TPoint> PointsOf(const QString& text)
{
    std::vector<TPoint> points;
    for (const QString& p : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList xy = p.split(QLatin1Char(','));
        if (xy.size() == 2)
            points.push_back({xy[0].toDouble(), xy[1].toDouble()});
    }
    return points;
}

// Load current (tenths) and gate voltage (hundredths) of every "P" after the start-up's.
std::vector<std::pair<int, int>> PulsesOf(const QString& sent)
{
    std::vector<std::pair<int, int>> pulses;
    for (const QString& frame : sent.split(QLatin1Char('|'))) {
        if (!frame.startsWith(QLatin1String("dP")))
            continue;
        const QStringList f = frame.mid(2).chopped(1).split(QLatin1Char(','));
        if (f.size() == 4)
            pulses.emplace_back(f[0].toInt(), f[3].toInt());
    }
    if (!pulses.empty())
        pulses.erase(pulses.begin());
    return pulses;
}

const QString NextCurrentTooHigh =
    QStringLiteral("! Messreihe abgebrochen !<BR>Maximalstrom würde beim<BR>nächsten Impuls überschritten");

class SeriesTest : public gx514test::TWindowBenchTest {
protected:
    // The bench, the settings (a short step delay, the shot drawn in every
    // mode, then `betriebsart` lines), the window running `scenario`.
    QMap<QString, QString> Run(const QString& scenario, const QString& betriebsart, const QStringList& benchFaults = {})
    {
        StartBench(benchFaults);
        WriteSettings(Qv7Library, link,
                      QStringLiteral("[BETRIEBSART]\r\nTimerdelay=20\r\n") + betriebsart +
                          QStringLiteral("[CHARTEINSTELLUNGEN]\r\nSchussanzeige_manuell=ja\r\nSchussanzeige_oc=ja\r\n"
                                         "Schussanzeige_tc=ja\r\n"));
        if (HasFatalFailure())
            return {};
        auto r = gx514test::RunProbe(QStringLiteral("series"), {appFolder, scenario},
                                     {{QStringLiteral("QV7_DEVICES"), socket}});
        EXPECT_EQ(r["EXIT"], "0") << r["STDERR"].toStdString();
        // The helper's stderr ends with the window's debug memo.
        EXPECT_EQ(r["COMPLETED"], "1") << r["MESSAGES"].toStdString() << "\n" << r["STDERR"].toStdString();
        return r;
    }

    // 1 % of the ranges the window measured in.
    void ExpectPoint(const QMap<QString, QString>& r, const TPoint& got, const TPoint& expected, double xRange)
    {
        EXPECT_NEAR(got.x, expected.x, 0.01 * xRange);
        EXPECT_NEAR(got.y, expected.y, 0.01 * r["CURRENTRANGE"].toDouble());
    }

    qv7emu::TIgbtModel model;
};

}  // namespace

TEST_F(SeriesTest, ManualShotsGiveTheModelsPointAndRearm)
{
    const auto r = Run(QStringLiteral("manual"),
                       QStringLiteral("Betriebsart=0\r\nLastStrom=100\r\nGateSpannung=12\r\nMessbereichV=3\r\n"));
    const auto points = PointsOf(r["POINTS"]);
    ASSERT_EQ(points.size(), 3u);
    for (const TPoint& p : points)
        ExpectPoint(r, p, {model.Vce(12, 100), 100}, 20);
    EXPECT_EQ(r["STATE"], "2");  // armed again after the last shot
    EXPECT_EQ(r["MESSAGES"], "");
    // Three shots went into two records taken in turn; the raw view showed each as it came.
    EXPECT_EQ(r["RECORDS"], "2");
    EXPECT_EQ(r["RAWSHOWSLAST"], "3");
    EXPECT_TRUE(r["READOUTS"].contains(QLatin1Char('|'))) << r["READOUTS"].toStdString();
}

// A measuring window after the end of the record holds no point: the shot
// is not evaluated, the operator is told, the acquisition armed again.
TEST_F(SeriesTest, ManualShotWithoutMeasuringPointGivesNoPointAndRearms)
{
    const auto r = Run(QStringLiteral("nopoint"),
                       QStringLiteral("Betriebsart=0\r\nLastStrom=100\r\nGateSpannung=12\r\nMessbereichV=3\r\n"
                                      "Messpunkt_Offset=-50000\r\n"));
    EXPECT_EQ(r["MESSAGES"], "Schuss ohne Messpunkt");
    EXPECT_EQ(r["POINTS"], "");
    EXPECT_EQ(r["SENT"].count(QStringLiteral("dS;")), 1);
    EXPECT_EQ(r["STATE"], "2");
}

// The oscilloscope's sample data cannot be read: the library answers the
// fetch with an error and 0 V in every channel. That is no shot at the
// offsets: no point, the operator is told, the failed record is read once and
// the acquisition armed again.
TEST_F(SeriesTest, AFailedFetchGivesNoPointAndIsReadOnce)
{
    const auto r = Run(QStringLiteral("nopoint"),
                       QStringLiteral("Betriebsart=0\r\nLastStrom=100\r\nGateSpannung=12\r\nMessbereichV=3\r\n"),
                       {QStringLiteral("--fail-fetch"), QStringLiteral("0")});
    EXPECT_EQ(r["MESSAGES"], "Aufnahme nicht gelesen, Schuss nicht ausgewertet");
    EXPECT_EQ(r["POINTS"], "");
    EXPECT_EQ(r["SENT"].count(QStringLiteral("dS;")), 1);
    EXPECT_EQ(r["FAILEDREADS"], "1");
    EXPECT_EQ(r["STATE"], "2");  // armed again
}

// A parameter set the device refuses fires no pulse: the shot is abandoned
// with the device's error, a running series ends, and neither the entered
// values nor the mode are replaced by the device's own (its previous ones,
// or its power-on ones after a stored value it refused at start-up). Both
// through the Space key.
TEST_F(SeriesTest, ARefusedParameterSetFiresNoShot)
{
    struct Case {
        const char* name;
        QString betriebsart;
        int shots;  // "S" sent
        std::size_t points;
        QString edits;    // load current | gate voltage | mode
        bool messageNew;  // else the same text as the start-up's, still shown
        QString message;  // the device's text alone reads as a wrong setting: what it left undone
    } const cases[] = {
        // 700 A is taken, the step to 750 A lies above the device's 720 A.
        {"output series into the device's current limit",
         QStringLiteral("Betriebsart=1\r\nAutomatik_StartWert=700\r\nAutomatik_IncWert=50\r\n"
                        "Automatik_MaxStrom=800\r\nAutomatik_autoinc=ja\r\nGateSpannung=15\r\n"),
         1, 1, QStringLiteral("|15|1"), true,
         QString::fromUtf8(
             "Parameter abgelehnt vom GX 514: Fehlertext_1<BR>Kein Impuls ausgelöst, Messreihe abgebrochen")},
        // The stored 800 A is refused at start-up and again by the manual shot.
        {"manual shot with a refused stored current",
         QStringLiteral("Betriebsart=0\r\nLastStrom=800\r\nGateSpannung=12\r\n"), 0, 0, QStringLiteral("800|12|0"),
         false, QString::fromUtf8("Parameter abgelehnt vom GX 514: Fehlertext_1<BR>Kein Impuls ausgelöst")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = Run(QStringLiteral("space"), c.betriebsart + QStringLiteral("MessbereichV=3\r\n"));
        EXPECT_EQ(r["SENT"].count(QStringLiteral("dS;")), c.shots) << r["SENT"].toStdString();
        EXPECT_EQ(PointsOf(r["POINTS"]).size(), c.points) << r["POINTS"].toStdString();
        if (c.messageNew) {
            EXPECT_EQ(r["MESSAGES"], c.message);
        }
        EXPECT_EQ(r["LASTMESSAGE"], c.message);
        EXPECT_TRUE(r["EDITS"].endsWith(c.edits)) << r["EDITS"].toStdString();
        EXPECT_EQ(r["RUNNING"], "0");
    }
}

TEST_F(SeriesTest, OutputSeriesRunsToItsMaximumAlongTheModel)
{
    const auto r = Run(QStringLiteral("series"),
                       QStringLiteral("Betriebsart=1\r\nAutomatik_StartWert=10\r\nAutomatik_IncWert=10\r\n"
                                      "Automatik_MaxStrom=50\r\nAutomatik_autoinc=ja\r\nGateSpannung=8\r\n"
                                      "MessbereichV=3\r\n"));
    const auto points = PointsOf(r["POINTS"]);
    const auto pulses = PulsesOf(r["SENT"]);
    ASSERT_EQ(points.size(), 5u) << r["STDERR"].toStdString();
    ASSERT_EQ(pulses.size(), 5u) << r["SENT"].toStdString();
    for (std::size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE(k);
        const double amps = 10.0 * double(k + 1);
        EXPECT_EQ(pulses[k], std::make_pair(int(amps * 10), 800));
        ExpectPoint(r, points[k], {model.Vce(8, amps), amps}, 20);
    }
    // One end, one message: the last shot reached the maximum, or else the
    // step after it would exceed it. The maximum as its edit shows it, with
    // the program's decimal separator.
    const QString message = r["MESSAGES"];
    EXPECT_TRUE(message == NextCurrentTooHigh ||
                message == QStringLiteral("! Messreihe beendet !<BR>Maximalstrom 50,00 A erreicht."))
        << message.toStdString();
    EXPECT_EQ(r["RUNNING"], "0");
}

TEST_F(SeriesTest, TransferSeriesFindsTheModelsGateVoltagePerCurrent)
{
    const auto r = Run(QStringLiteral("series"),
                       QStringLiteral("Betriebsart=2\r\nTransfer_StartWert=100\r\nTransfer_IncWert=50\r\n"
                                      "Transfer_MaxStrom=150\r\nTransfer_Spannung=5\r\n"));
    const auto points = PointsOf(r["POINTS"]);
    ASSERT_EQ(points.size(), 2u) << r["SENT"].toStdString();
    EXPECT_EQ(r["MESSAGES"], NextCurrentTooHigh);
    EXPECT_EQ(r["VOLTAGERANGE"].toDouble(), 20);  // transfer mode measures in the 20 V range

    std::map<int, std::vector<int>> gatesByCurrent;
    for (const auto& [tenths, gate] : PulsesOf(r["SENT"]))
        gatesByCurrent[tenths].push_back(gate);
    ASSERT_EQ(gatesByCurrent.size(), 2u);
    const auto& p = model.Parameters();
    const double target = 5;
    double previousGate = 10;
    std::size_t k = 0;
    for (const auto& [tenths, gates] : gatesByCurrent) {
        SCOPED_TRACE(tenths);
        const double amps = tenths / 10.0;
        // The model's gate voltage for the target collector voltage at this current.
        const double isat = amps + p.SaturationVolts * amps / (target - p.KneeVolts - p.OnResistanceOhms * amps);
        ExpectPoint(r, points[k], {p.ThresholdVolts + std::sqrt(isat / p.TransconductanceAPerV2), amps}, 20);
        // Each current starts at the gate voltage found before; the first
        // halves 0..20 V down to below 0.01 V in twelve shots.
        EXPECT_EQ(gates.front(), int(std::lround(previousGate * 100)));
        if (k == 0) {
            EXPECT_EQ(gates.size(), 12u);
        }
        previousGate = gates.back() / 100.0;
        ++k;
    }
}

TEST_F(SeriesTest, PauseHoldsTheSeriesBetweenShotsWithThePanelShown)
{
    const auto r = Run(QStringLiteral("pause"),
                       QStringLiteral("Betriebsart=1\r\nAutomatik_StartWert=10\r\nAutomatik_IncWert=1\r\n"
                                      "Automatik_MaxStrom=60\r\nAutomatik_autoinc=ja\r\nGateSpannung=8\r\n"
                                      "MessbereichV=3\r\n"));
    EXPECT_EQ(r["PANELSHOWN"], "1");
    EXPECT_TRUE(r["PANELTEXT"].contains(QStringLiteral("Unterbrechung"))) << r["PANELTEXT"].toStdString();
    EXPECT_EQ(r["SHOTSWHILEPAUSED"], "0");
    EXPECT_EQ(r["PENDINGWHILEPAUSED"], "1");
    EXPECT_EQ(r["RUNNINGWHILEPAUSED"], "1");
    EXPECT_EQ(r["PANELAFTER"], "0");
    // Resumed, then stopped by the operator: no message, fewer points than the series has.
    EXPECT_EQ(r["RUNNING"], "0");
    EXPECT_EQ(r["MESSAGES"], "");
    const auto points = PointsOf(r["POINTS"]);
    EXPECT_GE(points.size(), 2u);
    EXPECT_LT(points.size(), 51u);
}

// Gate 8 V saturates the device under test at 62.5 A: the shot at 70 A drives
// the pulse device into its voltage limit, which lies inside the 20 V range
// above the share of it at which the window ends an output series.
TEST_F(SeriesTest, OutputSeriesIntoTheVoltageLimitEndsAtTheMeasuringRange)
{
    const auto r = Run(QStringLiteral("series"),
                       QStringLiteral("Betriebsart=1\r\nAutomatik_StartWert=50\r\nAutomatik_IncWert=10\r\n"
                                      "Automatik_MaxStrom=100\r\nAutomatik_autoinc=ja\r\nGateSpannung=8\r\n"
                                      "MessbereichV=3\r\n"));
    EXPECT_EQ(r["MESSAGES"], QStringLiteral("! Messreihe beendet !<BR>VF > Messbereich"));
    EXPECT_EQ(r["RUNNING"], "0");
    EXPECT_EQ(r["OVERV"], "0");
    EXPECT_EQ(r["SENT"].count(QStringLiteral("dS;")), 3) << r["SENT"].toStdString();
    const auto points = PointsOf(r["POINTS"]);
    ASSERT_EQ(points.size(), 3u) << r["POINTS"].toStdString();
    ExpectPoint(r, points[0], {model.Vce(8, 50), 50}, 20);
    ExpectPoint(r, points[1], {model.Vce(8, 60), 60}, 20);
    ExpectPoint(r, points[2], {model.Parameters().ComplianceVolts, 70}, 20);
}

// An output shot beyond the 2 V range: drawn with the overflow arrow, no
// point, the series stopped with its message.
TEST_F(SeriesTest, OverflowStopsAnOutputSeries)
{
    const auto r = Run(QStringLiteral("series"),
                       QStringLiteral("Betriebsart=1\r\nAutomatik_StartWert=50\r\nAutomatik_IncWert=10\r\n"
                                      "Automatik_MaxStrom=100\r\nAutomatik_autoinc=ja\r\nGateSpannung=8\r\n"
                                      "MessbereichV=0\r\n"));
    EXPECT_EQ(r["POINTS"], "");
    EXPECT_EQ(r["OVERV"], "1");
    EXPECT_EQ(r["MESSAGES"], "Messabbruch wegen Overflow");
    EXPECT_EQ(r["SENT"].count(QStringLiteral("dS;")), 1);
    EXPECT_EQ(r["RUNNING"], "0");
}

// A device that refuses "S" (an error reply, no pulse): the series does not
// wait for ever for the record; after the wait's limit it stops with a word.
TEST_F(SeriesTest, ARefusedShotEndsTheSeriesAfterTheRecordWait)
{
    const auto r = Run(QStringLiteral("series"),
                       QStringLiteral("Betriebsart=1\r\nAutomatik_StartWert=10\r\nAutomatik_IncWert=10\r\n"
                                      "Automatik_MaxStrom=50\r\nAutomatik_autoinc=ja\r\nGateSpannung=8\r\n"),
                       {QStringLiteral("--error-reply"), QStringLiteral("S=5")});
    EXPECT_EQ(r["SENT"].count(QStringLiteral("dS;")), 1) << r["SENT"].toStdString();
    EXPECT_TRUE(r["MESSAGES"].endsWith(QStringLiteral("Keine Aufnahme vom Oszilloskop, Messreihe abgebrochen")))
        << r["MESSAGES"].toStdString();
    EXPECT_EQ(r["POINTS"], "");
    EXPECT_EQ(r["RUNNING"], "0");
}

// A device that never answers "G": after the wait's limit no shot goes out,
// the series stops with the error, and the next shot sequence may start.
TEST_F(SeriesTest, NoParameterReplyFiresNoShotAndStopsTheSeries)
{
    const auto r = Run(QStringLiteral("series"),
                       QStringLiteral("Betriebsart=1\r\nAutomatik_StartWert=10\r\nAutomatik_IncWert=10\r\n"
                                      "Automatik_MaxStrom=50\r\nAutomatik_autoinc=ja\r\nGateSpannung=8\r\n"),
                       {QStringLiteral("--no-reply"), QStringLiteral("G")});
    EXPECT_EQ(r["SENT"].count(QStringLiteral("dG;")), 1) << r["SENT"].toStdString();
    EXPECT_EQ(r["SENT"].count(QStringLiteral("dS;")), 0);
    EXPECT_EQ(r["MESSAGES"], QStringLiteral("Keine Antwort vom GX 514, kein Schuss ausgelöst"));
    EXPECT_EQ(r["POINTS"], "");
    EXPECT_EQ(r["RUNNING"], "0");
}

// The device switched off and the oscilloscope unplugged during a series
// (the bench ended), then both back on the same line and socket (the bench
// started again): the operator is told, the LED goes offline, nothing is
// written and the line wakes the program once while the device is off, and
// the next start measures again without a restart of the program.
TEST_F(SeriesTest, DeviceAndOscilloscopeLostAndBackDuringASeries)
{
    const QString line = dir.filePath(QStringLiteral("gx514-line"));
    const QString socketPath = dir.filePath(QStringLiteral("qv7.sock"));
    WriteSettings(Qv7Library, line,
                  QStringLiteral("[BETRIEBSART]\r\nTimerdelay=20\r\nBetriebsart=1\r\nAutomatik_StartWert=50\r\n"
                                 "Automatik_IncWert=10\r\nAutomatik_MaxStrom=400\r\nAutomatik_autoinc=nein\r\n"
                                 "GateSpannung=12\r\nMessbereichV=3\r\n"));
    ASSERT_FALSE(HasFatalFailure());
    auto r = gx514test::RunProbe(QStringLiteral("series"), {appFolder, QStringLiteral("outage"), line, socketPath},
                                 {{QStringLiteral("QV7_DEVICES"), socketPath}});
    ASSERT_EQ(r["EXIT"], "0") << r["STDERR"].toStdString();
    ASSERT_EQ(r["COMPLETED"], "1") << r["MESSAGES"].toStdString() << "\n" << r["STDERR"].toStdString();
    const QStringList messages = r["MESSAGES"].split(QLatin1Char('|'));
    EXPECT_EQ(messages.filter(QStringLiteral("Verbindung zum GX 514 unterbrochen<BR>") + line).size(), 1)
        << r["MESSAGES"].toStdString();
    EXPECT_EQ(messages.filter(QStringLiteral("Verbindung zum Oszilloskop unterbrochen")).size(), 1)
        << r["MESSAGES"].toStdString();
    EXPECT_EQ(r["LEDOFF"], "  Offline ");
    EXPECT_EQ(r["WRITESWHILEOFF"], "0");
    EXPECT_EQ(r["LINEFAILURES"], "1");
    // Back: the line opened again ("V", then "K" asked again), the series measured again.
    EXPECT_TRUE(r["SENTAFTER"].startsWith(QStringLiteral("dV;|dK;"))) << r["SENTAFTER"].toStdString();
    EXPECT_GT(r["POINTSAFTER"].toInt(), r["POINTSBEFORE"].toInt()) << r["MESSAGES"].toStdString() << "\n"
                                                                   << r["STDERR"].toStdString();
    const auto points = PointsOf(r["POINTS"]);
    ASSERT_FALSE(points.empty());
    ExpectPoint(r, points.back(), {model.Vce(12, 50), 50}, 20);
}

// The device switched off and on during a series (the bench restarts it just
// after the series' second "P"): its line is lost and back at once, and it
// holds its power-on values. The series ends without another shot; started
// again, the parameters it held go out again before anything else, and the
// series measures the model's points from its start value on.
TEST_F(SeriesTest, ADeviceRestartEndsTheSeriesAndItsParametersGoOutAgain)
{
    StartBench({QStringLiteral("--restart-after-parameters"), QStringLiteral("3")});
    WriteSettings(Qv7Library, link,
                  QStringLiteral("[BETRIEBSART]\r\nTimerdelay=20\r\nBetriebsart=1\r\nAutomatik_StartWert=10\r\n"
                                 "Automatik_IncWert=10\r\nAutomatik_MaxStrom=50\r\nAutomatik_autoinc=ja\r\n"
                                 "GateSpannung=8\r\nMessbereichV=3\r\n"));
    ASSERT_FALSE(HasFatalFailure());
    const auto r = gx514test::RunProbe(QStringLiteral("series"), {appFolder, QStringLiteral("restart")},
                                       {{QStringLiteral("QV7_DEVICES"), socket}});
    ASSERT_EQ(r["EXIT"], "0") << r["STDERR"].toStdString();
    ASSERT_EQ(r["COMPLETED"], "1") << r["MESSAGES"].toStdString() << "\n" << r["STDERR"].toStdString();
    EXPECT_EQ(r["RUNNINGAFTERLOSS"], "0");
    EXPECT_EQ(r["POINTSBEFORE"], "1");
    // "V" and "K" of the opening, the 20 A the device held before, then the new series' 10 A
    // before any shot (a "G" of the shot the loss left waiting may come between, never its "S").
    const QStringList after = r["SENTAFTER"].split(QLatin1Char('|'));
    EXPECT_EQ(after.mid(0, 3),
              QStringList({QStringLiteral("dV;"), QStringLiteral("dK;"), QStringLiteral("dP200,500,100,800;")}))
        << r["SENTAFTER"].toStdString();
    const qsizetype newSeries = after.indexOf(QStringLiteral("dP100,500,100,800;"));
    EXPECT_GT(newSeries, 2) << r["SENTAFTER"].toStdString();
    EXPECT_FALSE(after.mid(0, newSeries).contains(QStringLiteral("dS;"))) << r["SENTAFTER"].toStdString();
    const auto points = PointsOf(r["POINTS"]);
    // The new series cleared the point before ("Löschen beim Start").
    ASSERT_EQ(points.size(), 5u) << r["POINTS"].toStdString();
    const double amps[] = {10, 20, 30, 40, 50};
    for (std::size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE(k);
        ExpectPoint(r, points[k], {model.Vce(8, amps[k]), amps[k]}, 20);
    }
    EXPECT_EQ(r["SENT"].count(QStringLiteral("dS;")), 6) << r["SENT"].toStdString();
    EXPECT_EQ(r["EDITS"].section(QLatin1Char('|'), 2), "1");  // still the output mode
    EXPECT_NE(r["LEDBACK"], "  Offline ");                    // the device answered on its line again
}

// The oscilloscope alone unplugged during a series (a proxy in front of its
// socket cuts the connection), then plugged in again: the operator is told
// once, the LED goes offline, the program does not keep looking for it, and
// the next start opens it again and measures without a restart.
TEST_F(SeriesTest, OscilloscopeLostAndBackDuringASeries)
{
    StartBench();
    const QString proxy = dir.filePath(QStringLiteral("proxy.sock"));
    WriteSettings(Qv7Library, link,
                  QStringLiteral("[BETRIEBSART]\r\nTimerdelay=20\r\nBetriebsart=1\r\nAutomatik_StartWert=50\r\n"
                                 "Automatik_IncWert=10\r\nAutomatik_MaxStrom=400\r\nAutomatik_autoinc=nein\r\n"
                                 "GateSpannung=12\r\nMessbereichV=3\r\n"));
    ASSERT_FALSE(HasFatalFailure());
    auto r = gx514test::RunProbe(QStringLiteral("series"), {appFolder, QStringLiteral("scopeoutage"), proxy, socket},
                                 {{QStringLiteral("QV7_DEVICES"), proxy}});
    ASSERT_EQ(r["EXIT"], "0") << "step " << r["STEP"].toStdString() << "\n" << r["STDERR"].toStdString();
    ASSERT_EQ(r["COMPLETED"], "1") << r["MESSAGES"].toStdString() << "\n" << r["STDERR"].toStdString();
    const QStringList messages = r["MESSAGES"].split(QLatin1Char('|'));
    EXPECT_EQ(messages.filter(QStringLiteral("Verbindung zum Oszilloskop unterbrochen")).size(), 1)
        << r["MESSAGES"].toStdString();
    EXPECT_TRUE(messages.filter(QStringLiteral("GX 514")).isEmpty()) << r["MESSAGES"].toStdString();
    EXPECT_EQ(r["LEDOFF"], "  Offline ");
    EXPECT_EQ(r["OPENINGSWHILEOFF"], "0");
    EXPECT_GT(r["POINTSAFTER"].toInt(), r["POINTSBEFORE"].toInt()) << r["MESSAGES"].toStdString() << "\n"
                                                                   << r["STDERR"].toStdString();
    const auto points = PointsOf(r["POINTS"]);
    ASSERT_FALSE(points.empty());
    ExpectPoint(r, points.back(), {model.Vce(12, 50), 50}, 20);
}

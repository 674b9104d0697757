// Loading the instrument library and one record through it, against an
// emulated oscilloscope served from this process. Each load runs in a
// helper process (see LoadProbe.h), because a loaded library keeps its state.
#include "tracer/core/uQV7DLL.h"
#include "tracer/tests/support/LoadProbe.h"

#include "applib/ZVInit.h"
#include "tracer/tests/support/EmulatedScope.h"
#include "tracer/tests/support/Probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace gx514;
using gx514test::RunProbe;

namespace {

const QString Library = QStringLiteral(GX514_TEST_QV7_LIBRARY);

QString OutcomeText(TLoadOutcome o)
{
    return QString::number(int(o));
}

// Channel 1 (collector voltage) 5 V, channel 2 (current) 2 V, channel 3
// (gate voltage) 4 V, and an external trigger pulse every 5 ms.
gx514test::TScopeInputs ScopeInputs()
{
    gx514test::TScopeInputs in;
    in.Dc = {5.0, 2.0, 4.0, 0.0};
    in.ExternalPeriodMs = 5;
    return in;
}

struct TEmulatedScope : gx514test::TEmulatedScope {
    TEmulatedScope() : gx514test::TEmulatedScope(ScopeInputs()) {}
    QString Path() const { return QString::fromStdString(gx514test::TEmulatedScope::Path()); }
};

}  // namespace

TEST(InstrumentLibraryPath, RelativeNamesLieBesideTheProgram)
{
    EXPECT_EQ(TQv7Binding::LibraryPath(QStringLiteral("libqv7.so"), QStringLiteral("/opt/gx514")),
              QStringLiteral("/opt/gx514/libqv7.so"));
    EXPECT_EQ(TQv7Binding::LibraryPath(QStringLiteral("lib\\qv7.so"), QStringLiteral("/opt/gx514")),
              QStringLiteral("/opt/gx514/lib/qv7.so"));
    EXPECT_EQ(TQv7Binding::LibraryPath(QStringLiteral("/usr/lib/libqv7.so"), QStringLiteral("/opt/gx514")),
              QStringLiteral("/usr/lib/libqv7.so"));
}

TEST(InstrumentLoading, Outcomes)
{
    TEmulatedScope scope;
    // A file of the library's name that is no library: the loader's reason is shown, not "not found".
    QTemporaryDir dir;
    const QString notALibrary = dir.filePath(QStringLiteral("libqv7.so"));
    {
        QFile f(notALibrary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no shared object\n");
    }
    struct Case {
        const char* name;
        QString library;
        QMap<QString, QString> environment;
        TLoadOutcome outcome;
        bool terminating;
        QString error;
    } cases[] = {
        {"library missing",
         QStringLiteral("/nonexistent/libqv7.so"),
         {},
         TLoadOutcome::LibraryMissing,
         true,
         QStringLiteral("libqv7.so nicht gefunden")},
        {"no library in the file",
         notALibrary,
         {},
         TLoadOutcome::LibraryMissing,
         true,
         QStringLiteral("libqv7.so kann nicht geladen werden<BR>") + notALibrary + QStringLiteral(": ")},
        {"no device",
         Library,
         {{QStringLiteral("QV7_DEVICES"), QString()}},
         TLoadOutcome::NoInstrument,
         true,
         QStringLiteral("Kein QV7 gefunden.")},
        {"failed identification",
         QStringLiteral(GX514_TEST_STUB_LIBRARY),
         {{QStringLiteral("QV7_STUB_INIT_RESULT"), QString::number(resIdentificationError)}},
         TLoadOutcome::Offline,
         false,
         QString()},
        {"success", Library, {{QStringLiteral("QV7_DEVICES"), scope.Path()}}, TLoadOutcome::Ready, false, QString()},
    };
    for (const auto& c : cases) {
        const auto out = RunProbe(QStringLiteral("load"), {c.library}, c.environment);
        ASSERT_EQ(out.value(QStringLiteral("EXIT")), QStringLiteral("0"))
            << c.name << out.value(QStringLiteral("STDERR")).toStdString();
        EXPECT_EQ(out.value(QStringLiteral("OUTCOME")), OutcomeText(c.outcome)) << c.name;
        const bool ready = c.outcome == TLoadOutcome::Ready;
        EXPECT_EQ(out.value(QStringLiteral("PRESENT")), ready ? QStringLiteral("1") : QStringLiteral("0")) << c.name;
        EXPECT_EQ(out.value(QStringLiteral("STATE")), ready ? QStringLiteral("1") : QStringLiteral("0")) << c.name;
        EXPECT_EQ(out.value(QStringLiteral("TERMINATING")), c.terminating ? QStringLiteral("1") : QStringLiteral("0"))
            << c.name;
        // The loader's reason follows its file name; the other texts are whole.
        const QString error = out.value(QStringLiteral("ERROR"));
        if (c.error.endsWith(QStringLiteral(": ")))
            EXPECT_TRUE(error.startsWith(c.error) && error.size() > c.error.size()) << c.name << error.toStdString();
        else
            EXPECT_EQ(error, c.error) << c.name;
        // Debug mode shows the instrument's identity, the date unpacked.
        EXPECT_EQ(out.value(QStringLiteral("INFO")),
                  ready ? QStringLiteral("QV7 sn: 10001 Cal.date: 15.3.2019") : QString())
            << c.name;
    }
}

// The library mapped ahead of the start-up's load: the load finds it there,
// answers and reports as without the preload, and the file leaves the
// process with the binding, as it would without it.
TEST(InstrumentLoading, PreloadedLibraryLoadsAsWithout)
{
    TEmulatedScope scope;
    const struct {
        const char* name;
        QString library;
        TLoadOutcome outcome;
        const char* mapped;
        QString error;
    } cases[] = {
        {"the library", Library, TLoadOutcome::Ready, "1", QString()},
        {"no library", QStringLiteral("/nonexistent/libqv7.so"), TLoadOutcome::LibraryMissing, "0",
         QStringLiteral("libqv7.so nicht gefunden")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out =
            RunProbe(QStringLiteral("preload"), {c.library}, {{QStringLiteral("QV7_DEVICES"), scope.Path()}});
        ASSERT_EQ(out.value(QStringLiteral("EXIT")), QStringLiteral("0"))
            << out.value(QStringLiteral("STDERR")).toStdString();
        EXPECT_EQ(out.value(QStringLiteral("MAPPED")), QLatin1String(c.mapped));
        EXPECT_EQ(out.value(QStringLiteral("OUTCOME")), OutcomeText(c.outcome));
        EXPECT_EQ(out.value(QStringLiteral("ERROR")), c.error);
        EXPECT_EQ(out.value(QStringLiteral("MAPPEDAFTER")), QStringLiteral("0"));
    }
}

TEST(InstrumentLoading, LibraryLackingANameIsNeverCalled)
{
    zv::ProgramTerminating = false;
    const QString path = QStringLiteral(GX514_TEST_LACKING_LIBRARY);
    QStringList errors;
    TQv7Binding binding;
    const TLoadOutcome outcome =
        binding.Load(path, QStringLiteral("broken.so"), false, {[&](const QString& t) { errors << t; }, {}});
    EXPECT_EQ(outcome, TLoadOutcome::NameMissing);
    EXPECT_FALSE(binding.InstrumentPresent());
    EXPECT_FALSE(zv::ProgramTerminating);  // the program runs on, offline
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("ADC_GetDataCh"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("broken.so")));

    // Nothing reached the instrument through it, and nothing will.
    void* same = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(same, nullptr);
    const int* initCalls = static_cast<const int*>(::dlsym(same, "qv7_stub_init_calls"));
    ASSERT_NE(initCalls, nullptr);
    EXPECT_EQ(*initCalls, 0);
    ::dlclose(same);
    EXPECT_EQ(binding.GetInstrumentState(), StateNoInstrument);
    TAcquisitionSettings settings;
    TActiveCalibration active;
    EXPECT_FALSE(binding.ConfigureAcquisition(settings, active, TChannelLevels{}));
    TSchuss shot;
    errors.clear();
    EXPECT_EQ(binding.ReadShot(shot, TConversion{}, {[&](const QString& t) { errors << t; }, {}}),
              TReadOutcome::InstrumentLost);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Quintavox nicht gefunden")});
}

TEST(InstrumentAcquisition, DefaultSettingsRecordWithinTheInstrument)
{
    TEmulatedScope scope;
    // The measuring window of a 500 us load pulse: 490..500 us after the trigger.
    const auto out = RunProbe(QStringLiteral("shot"), {Library, QStringLiteral("0.49"), QStringLiteral("0.5")},
                              {{QStringLiteral("QV7_DEVICES"), scope.Path()}});
    ASSERT_EQ(out.value(QStringLiteral("EXIT")), QStringLiteral("0"))
        << out.value(QStringLiteral("STDERR")).toStdString();
    ASSERT_EQ(out.value(QStringLiteral("OUTCOME")), OutcomeText(TLoadOutcome::Ready));
    EXPECT_EQ(out.value(QStringLiteral("STARTED")), QStringLiteral("1"));
    // 10 ms with 10 % before the trigger does not fit 131072 samples at
    // 50 MHz; 10 MHz is the highest frequency at which it does.
    EXPECT_EQ(out.value(QStringLiteral("SAMPLEHZ")), QStringLiteral("10000000"));
    EXPECT_EQ(out.value(QStringLiteral("SETTINGHZ")), QStringLiteral("50000000"));  // the operator's stays
    EXPECT_EQ(out.value(QStringLiteral("RECORD")), QStringLiteral("120000"));
    EXPECT_EQ(out.value(QStringLiteral("PRETRIGGER")), QStringLiteral("10000"));
    ASSERT_EQ(out.value(QStringLiteral("READY")), QStringLiteral("1"));
    EXPECT_EQ(out.value(QStringLiteral("READ")), QStringLiteral("1"));
    EXPECT_EQ(out.value(QStringLiteral("POINTS")), QStringLiteral("120000"));
    // 490 us after the trigger at 10 MHz: sample 10000 + 4900 and the 99 after it.
    EXPECT_NEAR(out.value(QStringLiteral("INDEX")).toInt(), 14950, 1);
    EXPECT_DOUBLE_EQ(out.value(QStringLiteral("FIRSTTIME")).toDouble(), -1.0);
    // The inputs through the default ranges: 5 V of 8 V on the 20 V range,
    // 2 V of 8 V on the 400 A range, 4 V of 8 V on the 20 V gate range.
    EXPECT_NEAR(out.value(QStringLiteral("VOLTAGE")).toDouble(), 12.5, 0.2);
    EXPECT_NEAR(out.value(QStringLiteral("CURRENT")).toDouble(), 100.0, 4.0);
    EXPECT_NEAR(out.value(QStringLiteral("GATE")).toDouble(), 10.0, 0.2);
    EXPECT_EQ(out.value(QStringLiteral("STATEAFTER")), QStringLiteral("1"));  // read: armed no more
}

TEST(InstrumentAcquisition, WindowOutsideTheRecordIsNoMeasurement)
{
    TEmulatedScope scope;
    const auto out = RunProbe(QStringLiteral("shot"), {Library, QStringLiteral("50"), QStringLiteral("50.01")},
                              {{QStringLiteral("QV7_DEVICES"), scope.Path()}});
    ASSERT_EQ(out.value(QStringLiteral("READY")), QStringLiteral("1"))
        << out.value(QStringLiteral("STDERR")).toStdString();
    EXPECT_EQ(out.value(QStringLiteral("READ")), QStringLiteral("0"));
    EXPECT_EQ(out.value(QStringLiteral("INDEX")), QStringLiteral("-1"));
    EXPECT_EQ(out.value(QStringLiteral("CURRENT")), QStringLiteral("nan"));
}

// The binding against the stand-in library, whose answers the test sets.
class StubInstrument : public ::testing::Test {
protected:
    void SetUp() override
    {
        zv::ProgramTerminating = false;
        ASSERT_EQ(binding.Load(path, QStringLiteral("stub.so"), false, {}), TLoadOutcome::Ready);
        handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        Set("qv7_stub_no_frequency", 0);
        Set("qv7_stub_max_record", 131072);
        Set("qv7_stub_post_shortfall", 0);
        Set("qv7_stub_forced_record", 0);
        SetWord("qv7_stub_ready", 1);
        SetWord("qv7_stub_word", 0x8000);
    }
    void TearDown() override
    {
        if (handle)
            ::dlclose(handle);
    }
    void Set(const char* name, std::int32_t value) { *static_cast<std::int32_t*>(::dlsym(handle, name)) = value; }
    void SetWord(const char* name, std::uint16_t value) { *static_cast<std::uint16_t*>(::dlsym(handle, name)) = value; }

    const QString path = QStringLiteral(GX514_TEST_STUB_LIBRARY);
    TQv7Binding binding;
    void* handle = nullptr;
    TAcquisitionSettings settings;
    TActiveCalibration active;
};

TEST_F(StubInstrument, FrequencyZeroIsNeitherUsedNorWrittenBack)
{
    Set("qv7_stub_no_frequency", 1);
    EXPECT_FALSE(binding.ConfigureAcquisition(settings, active, TChannelLevels{}));
    EXPECT_EQ(settings.Samplerate_Hz, 50000000u);
}

TEST_F(StubInstrument, PreTriggerIsWhatTheInstrumentSet)
{
    // The instrument keeps 500 post samples fewer than asked for.
    Set("qv7_stub_post_shortfall", 500);
    ASSERT_TRUE(binding.ConfigureAcquisition(settings, active, TChannelLevels{}));
    // 10 ms with 10 % before the trigger fill the 131072 samples at the
    // highest frequency at which they fit; the operator's setting stays.
    EXPECT_EQ(binding.SampleHz(), 10922582u);
    EXPECT_EQ(settings.Samplerate_Hz, 50000000u);
    EXPECT_EQ(binding.RecordSamples(), 131072);
    EXPECT_EQ(binding.PreTriggerSamples(), 10923 + 500);
    // A shot is recorded once the samples after the trigger are in.
    EXPECT_DOUBLE_EQ(binding.PostTriggerMs(), (131072 - 11423) * 1000.0 / 10922582);

    TSchuss shot;
    TConversion conversion;
    conversion.Calibration = active;
    conversion.WindowStartMs = 0;
    conversion.WindowEndMs = 1;
    ASSERT_EQ(binding.ReadShot(shot, conversion, {}), TReadOutcome::Read);
    EXPECT_DOUBLE_EQ(shot.TimeData.front(), -11423 * 1000.0 / 10922582);
}

TEST_F(StubInstrument, BuffersFollowTheReportedRecordLength)
{
    ASSERT_TRUE(binding.ConfigureAcquisition(settings, active, TChannelLevels{}));
    // More than the instrument's own maximum and more than the buffers of old held.
    Set("qv7_stub_forced_record", 600000);
    SetWord("qv7_stub_word", 0xFFFF);
    TSchuss shot;
    TConversion conversion;
    conversion.Calibration = active;
    conversion.Oversampling = 0;  // counts as 1
    conversion.WindowStartMs = 0;
    conversion.WindowEndMs = 1;
    ASSERT_EQ(binding.ReadShot(shot, conversion, {}), TReadOutcome::Read);
    EXPECT_EQ(shot.Points, 600000);
    EXPECT_TRUE(shot.VoltageOverflow);
    EXPECT_TRUE(shot.CurrentOverflow);
    EXPECT_NEAR(shot.VoltageData.back(), active.VoltageOffset + active.VoltageFullRange * 32767 * 2 / 65535, 1e-9);
}

TEST_F(StubInstrument, NoRecordNoRead)
{
    ASSERT_TRUE(binding.ConfigureAcquisition(settings, active, TChannelLevels{}));
    SetWord("qv7_stub_ready", 0);
    EXPECT_EQ(binding.GetInstrumentState(), StateIdle);
    TSchuss shot;
    shot.Points = 7;
    EXPECT_EQ(binding.ReadShot(shot, TConversion{}, {}), TReadOutcome::FetchFailed);
    EXPECT_EQ(shot.Points, 7);  // untouched
}

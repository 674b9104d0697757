// The setting, trigger and acquisition exports as a caller sees them: the
// order of the common tests over all of them, the written-back values and
// answers, and block records of known signals read back raw and in volts.

#include "instrument/src/device/SampleCorrection.h"
#include "instrument/src/exports/Qv7Library.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numeric>
#include <thread>

namespace qv7 {
namespace {

using qv7test::CommandsWith;
using qv7test::TEmulated;
using qv7test::TLibraryOnEmulator;
using qv7test::TOpenInstrument;
using qv7test::TTestEnvironment;

// Device options whose first DC signals take the given volts in order, while later channels keep
// their defaults. The list must not be longer than Signals.Dc, because std::copy writes without a
// bound.
qv7emu::TDeviceOptions Dc(std::initializer_list<double> volts)
{
    qv7emu::TDeviceOptions d;
    std::copy(volts.begin(), volts.end(), d.Signals.Dc.begin());
    return d;
}

// ---------------------------------------------------------------------------
// The common tests, in their order, over every export of the families.

struct TExportCase {
    // Used only in failure messages.
    const char* name;
    // Channel ch (ignored where there is none); bad asks for a value outside its range.
    std::function<long long(TQv7Library&, int ch, bool bad)> call;
    long long noInstrument;  // the answer without an open instrument
    long long good;          // the answer with a good channel and value (-1: not checked)
    long long badChannel;    // the answer for channel 9 with a bad value (-1: no channel)
    long long badValue;      // the answer for a good channel with a bad value (-1: no value test)
};

// Shared result buffers sized for the longest record, so any record length fits. They are globals
// so the capture-less case lambdas can reach them. Each test sets and checks only the elements it
// needs.
std::vector<std::uint16_t> g_words(MaxRecordLengthSamples);
std::vector<double> g_volts(MaxRecordLengthSamples);
std::vector<std::uint16_t> g_words2(MaxRecordLengthSamples);
std::vector<double> g_volts2(MaxRecordLengthSamples);

// The table is built once, on the first call, as a function-local static. The out-argument targets
// are statics too, so the lambdas need no capture and the pointers they pass stay valid.
const std::vector<TExportCase>& ExportCases()
{
    using L = TQv7Library;
    static std::uint8_t u8;
    static std::uint16_t u16;
    static std::uint32_t u32;
    static double d;
    // Captured by value into the lambdas that need a double outside any range.
    const double nan = std::nan("");
    // These narrow the test's int channel to each export's parameter type. The bad channel 9 stays
    // 9 after the cast.
    auto u8ch = [](int ch) { return static_cast<std::uint8_t>(ch); };
    auto u16ch = [](int ch) { return static_cast<std::uint16_t>(ch); };
    // The rows run in sequence against one instrument, so a good setter leaves state that later
    // rows see. The good values 512, 256 and 1000 are the values found after Init, so each Get row
    // answers the same either way. Numbers cross-check with named codes used below: 1 is
    // resNoInstrument, 16 resInvalidChannel, 32 resInvalidValue, 8 resNoGenerator. Getters
    // returning values, such as GetRecordLength, answer the value itself, and 0 without an
    // instrument. SetPostSamples refuses 513 because it exceeds the 512-sample record.
    static const std::vector<TExportCase> cases = {
        // Settings.
        {"GetResolution", [](L& l, int, bool) { return l.GetResolution(&u8); }, 1, 0, -1, -1},
        {"SetResolution", [](L& l, int, bool bad) { return l.SetResolution(bad ? 13 : 14); }, 1, 0, -1, 32},
        {"SetInstrumentConfig", [](L& l, int, bool) { return l.SetInstrumentConfig(4); }, 1, 4, -1, -1},
        {"GetInstrumentConfig", [](L& l, int, bool) { return l.GetInstrumentConfig(&u16); }, 1, 4, -1, -1},
        {"GetMeasureMode", [](L& l, int, bool) { return l.GetMeasureMode(&u8); }, 1, 0, -1, -1},
        {"SetMeasureMode", [](L& l, int, bool bad) { return l.SetMeasureMode(bad ? 17 : 15); }, 1, 0, -1, 32},
        {"GetRecordLength", [](L& l, int, bool) { return l.GetRecordLength(); }, 0, 512, -1, -1},
        {"SetRecordLength", [](L& l, int, bool bad) { return l.SetRecordLength(bad ? 131073 : 512); }, 1, 0, -1, 32},
        {"GetPostSamples", [](L& l, int, bool) { return l.GetPostSamples(); }, 0, 256, -1, -1},
        {"SetPostSamples", [](L& l, int, bool bad) { return l.SetPostSamples(bad ? 513 : 256); }, 1, 0, -1, 32},
        {"GetSampleFrequencyF", [](L& l, int, bool) { return static_cast<long long>(l.GetSampleFrequencyF()); }, 0, -1, -1, -1},
        {"SetSampleFrequencyF", [nan](L& l, int, bool bad) { d = bad ? nan : 1e6; return l.SetSampleFrequencyF(&d); }, 1, 0, -1, 32},
        {"GetSampleFrequency", [](L& l, int, bool) { return l.GetSampleFrequency(); }, 0, -1, -1, -1},
        {"SetSampleFrequency", [](L& l, int, bool) { u32 = 1000000; return l.SetSampleFrequency(&u32); }, 1, 0, -1, -1},
        {"GetExternalClock", [](L& l, int, bool) { return l.GetExternalClock(&u16); }, 1, 0, -1, -1},
        {"SetExternalClock", [](L& l, int, bool bad) { return l.SetExternalClock(bad ? 2 : 0); }, 1, 0, -1, 32},
        {"GetSensitivity", [u8ch](L& l, int ch, bool) { return l.GetSensitivity(u8ch(ch), &d); }, 1, 0, 16, -1},
        {"SetSensitivity", [u8ch, nan](L& l, int ch, bool bad) { d = bad ? nan : 2; return l.SetSensitivity(u8ch(ch), &d); }, 1, 0, 16, 32},
        {"GetAutoRanging", [u8ch](L& l, int ch, bool) { return l.GetAutoRanging(u8ch(ch), &u8); }, 1, 0, 16, -1},
        {"SetAutoRanging", [u8ch](L& l, int ch, bool bad) { return l.SetAutoRanging(u8ch(ch), bad ? 2 : 0); }, 1, 0, 16, 32},
        {"GetCoupling", [u8ch](L& l, int ch, bool) { return l.GetCoupling(u8ch(ch), &u8); }, 1, 0, 16, -1},
        {"SetCoupling", [u8ch](L& l, int ch, bool bad) { return l.SetCoupling(u8ch(ch), bad ? 2 : 0); }, 1, 0, 16, 32},
        // The DC level tests its capability before the channel.
        {"GetDcLevel", [u8ch](L& l, int ch, bool) { return l.GetDcLevel(u8ch(ch), &d); }, 1, 4, 4, 4},
        {"SetDcLevel", [u8ch, nan](L& l, int ch, bool bad) { return l.SetDcLevel(u8ch(ch), bad ? nan : 0); }, 1, 4, 4, 4},
        // Trigger.
        {"GetTriggerSource", [](L& l, int, bool) { return l.GetTriggerSource(&u8); }, 1, 0, -1, -1},
        {"SetTriggerSource", [](L& l, int, bool bad) { return l.SetTriggerSource(bad ? 15 : 0); }, 1, 0, -1, 32},
        {"GetTriggerMode", [](L& l, int, bool) { return l.GetTriggerMode(&u8); }, 1, 0, -1, -1},
        {"SetTriggerMode", [](L& l, int, bool bad) { return l.SetTriggerMode(bad ? 12 : 0); }, 1, 0, -1, 32},
        {"GetTriggerModeCh", [u8ch](L& l, int ch, bool) { return l.GetTriggerModeCh(u8ch(ch), &u8); }, 1, 0, 16, -1},
        {"SetTriggerModeCh", [u8ch](L& l, int ch, bool bad) { return l.SetTriggerModeCh(u8ch(ch), bad ? 12 : 0); }, 1, 0, 16, 32},
        {"GetTriggerLevel", [u8ch](L& l, int ch, bool) { return l.GetTriggerLevel(u8ch(ch), &d); }, 1, 0, 16, -1},
        {"SetTriggerLevel", [u8ch](L& l, int ch, bool bad) { return l.SetTriggerLevel(u8ch(ch), bad ? 1000 : 0); }, 1, 0, 16, 32},
        {"GetTriggerHys", [u8ch](L& l, int ch, bool) { return l.GetTriggerHys(u8ch(ch), &d); }, 1, 0, 16, -1},
        {"SetTriggerHys", [u8ch](L& l, int ch, bool bad) { return l.SetTriggerHys(u8ch(ch), bad ? -1 : 1); }, 1, 0, 16, 32},
        {"GetTriggerTimeOut", [](L& l, int, bool) { return l.GetTriggerTimeOut(); }, 1, 1000, -1, -1},
        {"SetTriggerTimeOut", [](L& l, int, bool) { return l.SetTriggerTimeOut(1000); }, 1, 0, -1, -1},
        // Acquisition control.
        {"DoMeasure", [](L& l, int, bool) { return l.DoMeasure(0); }, 1, 0, -1, -1},
        {"ADC_Start", [](L& l, int, bool) { return l.ADC_Start(); }, 1, 0, -1, -1},
        {"ADC_Running", [](L& l, int, bool) { return l.ADC_Running(); }, 0, -1, -1, -1},
        {"ADC_Abort", [](L& l, int, bool) { return l.ADC_Abort(); }, 1, 0, -1, -1},
        {"ADC_Triggered", [](L& l, int, bool) { return l.ADC_Triggered(); }, 0, -1, -1, -1},
        {"ADC_Ready", [](L& l, int, bool) { return l.ADC_Ready(); }, 0, -1, -1, -1},
        {"ADC_ForceTrig", [](L& l, int, bool) { return l.ADC_ForceTrig(); }, 1, 0, -1, -1},
        {"ADC_GetDataCh", [u16ch](L& l, int ch, bool) { return l.ADC_GetDataCh(u16ch(ch), g_words.data()); }, 1, 0, 16, -1},
        {"ADC_GetDataVoltCh", [u16ch](L& l, int ch, bool) { return l.ADC_GetDataVoltCh(u16ch(ch), g_volts.data()); }, 1, 0, 16, -1},
        {"ADC_GetData", [](L& l, int, bool) { return l.ADC_GetData(g_words.data(), g_words2.data()); }, 1, 0, -1, -1},
        {"ADC_GetDataVolt", [](L& l, int, bool) { return l.ADC_GetDataVolt(g_volts.data(), g_volts2.data()); }, 1, 0, -1, -1},
        // Older measurement interface.
        {"StartMeasurement", [](L& l, int, bool) { return l.StartMeasurement(); }, 1, 0, -1, -1},
        {"GetMeasurement", [](L& l, int, bool) { return l.GetMeasurement(g_volts.data(), g_volts2.data()); }, 1, 0, -1, -1},
        {"GetOneMeasurement", [](L& l, int, bool bad) { double a, b; return l.GetOneMeasurement(bad ? 512 : 511, &a, &b); }, 1, 0, -1, 32},
        {"GetMeasurementRaw", [](L& l, int, bool) { return l.GetMeasurementRaw(g_words.data(), g_words2.data()); }, 1, 0, -1, -1},
        {"GetOneMeasurementRaw", [](L& l, int, bool bad) { std::uint16_t a, b; return l.GetOneMeasurementRaw(bad ? -1 : 0, &a, &b); }, 1, 0, -1, 32},
        {"GetOneMeasurementRawCh", [u16ch](L& l, int ch, bool bad) { std::uint16_t a; return l.GetOneMeasurementRawCh(u16ch(ch), bad ? 512 : 0, &a); }, 1, 0, 16, 32},
        // Streaming hooks; the bad event handle is the standard output, no eventfd.
        {"SetDataReadyCallback", [](L& l, int, bool) { return l.SetDataReadyCallback(nullptr); }, 1, 0, -1, -1},
        {"SetDataReadyEvent", [](L& l, int, bool bad) { return l.SetDataReadyEvent(bad ? 1 : 0); }, 1, 0, -1, 32},
        {"SetTransferMode", [](L& l, int, bool bad) { return l.SetTransferMode(bad ? 2 : 0); }, 1, 0, -1, 32},
        {"GetTransferMode", [](L& l, int, bool) { return l.GetTransferMode(&u32); }, 1, 0, -1, -1},
        // Capabilities this instrument lacks.
        {"GetDigitalInputValues", [](L& l, int, bool) { return l.GetDigitalInputValues(&u16); }, 1, 4, -1, -1},
        {"GetOneDigitalValue", [](L& l, int, bool) { return l.GetOneDigitalValue(0, &u16); }, 1, 4, -1, -1},
        {"SetDigitalOutputs", [](L& l, int, bool) { return l.SetDigitalOutputs(0); }, 1, 4, -1, -1},
        {"GetDigitalOutputs", [](L& l, int, bool) { return l.GetDigitalOutputs(0); }, 1, 4, -1, -1},
        {"GetSquareWaveGenFrequency", [](L& l, int, bool) { return l.GetSquareWaveGenFrequency(); }, 0, 0, -1, -1},
        {"SetSquareWaveGenFrequency", [](L& l, int, bool) { u32 = 1000; return l.SetSquareWaveGenFrequency(&u32); }, 1, 8, -1, -1},
        {"GetFuncGenFrequency", [](L& l, int, bool) { return l.GetFuncGenFrequency(&d); }, 1, 8, -1, -1},
        {"SetFuncGenFrequency", [](L& l, int, bool) { d = 1000; return l.SetFuncGenFrequency(&d); }, 1, 8, -1, -1},
        {"GetFuncGenAmplitude", [](L& l, int, bool) { return l.GetFuncGenAmplitude(&d); }, 1, 8, -1, -1},
        {"SetFuncGenAmplitude", [](L& l, int, bool) { return l.SetFuncGenAmplitude(1); }, 1, 8, -1, -1},
        {"GetFuncGenSignalType", [](L& l, int, bool) { return l.GetFuncGenSignalType(&u16); }, 1, 8, -1, -1},
        {"SetFuncGenSignalType", [](L& l, int, bool) { return l.SetFuncGenSignalType(0); }, 1, 8, -1, -1},
        {"GetFuncGenDCOffset", [](L& l, int, bool) { return l.GetFuncGenDCOffset(&d); }, 1, 8, -1, -1},
        {"SetFuncGenDCOffset", [](L& l, int, bool) { return l.SetFuncGenDCOffset(0); }, 1, 8, -1, -1},
        {"GetFuncGenSymmetry", [](L& l, int, bool) { return l.GetFuncGenSymmetry(&d); }, 1, 8, -1, -1},
        {"SetFuncGenSymmetry", [](L& l, int, bool) { return l.SetFuncGenSymmetry(50); }, 1, 8, -1, -1},
        {"GetFuncGenOutputOn", [](L& l, int, bool) { return l.GetFuncGenOutputOn(&u16); }, 1, 8, -1, -1},
        {"SetFuncGenOutputOn", [](L& l, int, bool) { return l.SetFuncGenOutputOn(1); }, 1, 8, -1, -1},
        {"FillFuncGenMemory", [](L& l, int, bool) { return l.FillFuncGenMemory(1, &d); }, 1, 8, -1, -1},
        {"SetFuncGenEnable", [](L& l, int, bool) { return l.SetFuncGenEnable(1); }, 1, 4, -1, -1},
        {"GetFuncGenEnable", [](L& l, int, bool) { return l.GetFuncGenEnable(&u16); }, 1, 8, -1, -1},
        {"FuncGenBurst", [](L& l, int, bool) { return l.FuncGenBurst(1); }, 1, 4, -1, -1},
        {"SetFuncGenTrigSource", [](L& l, int, bool) { return l.SetFuncGenTrigSource(0); }, 1, 4, -1, -1},
        {"GetFuncGenTrigSource", [](L& l, int, bool) { return l.GetFuncGenTrigSource(&u8); }, 1, 4, -1, -1},
        {"SetFuncGenMode", [](L& l, int, bool) { return l.SetFuncGenMode(0); }, 4, 4, -1, -1},
        {"GetFuncGenMode", [](L& l, int, bool) { return l.GetFuncGenMode(0); }, 4, 4, -1, -1},
        {"SetFuncGenAmplitudeRange", [](L& l, int, bool) { return l.SetFuncGenAmplitudeRange(0); }, 4, 4, -1, -1},
        {"GetFuncGenAmplitudeRange", [](L& l, int, bool) { return l.GetFuncGenAmplitudeRange(0); }, 4, 4, -1, -1},
        {"SetupOhmMeasurements", [](L& l, int, bool) { return l.SetupOhmMeasurements(0); }, 1, 4, -1, -1},
        {"GetOhmValues", [](L& l, int, bool) { return l.GetOhmValues(0, 0); }, 4, 4, -1, -1},
        {"GetPXITriggerSlopes", [](L& l, int, bool) { return l.GetPXITriggerSlopes(&u8); }, 1, 4, -1, -1},
        {"SetPXITriggerSlopes", [](L& l, int, bool) { return l.SetPXITriggerSlopes(0); }, 1, 4, -1, -1},
        {"GetPXITriggerEnables", [](L& l, int, bool) { return l.GetPXITriggerEnables(&u8); }, 1, 4, -1, -1},
        {"SetPXITriggerEnables", [](L& l, int, bool) { return l.SetPXITriggerEnables(0); }, 1, 4, -1, -1},
        {"GetActiveQV3", [](L& l, int, bool) { return l.GetActiveQV3(0); }, 4, 4, -1, -1},
        {"SetActiveQV3", [](L& l, int, bool) { return l.SetActiveQV3(0); }, 4, 4, -1, -1},
        {"SetDAC1451", [](L& l, int, bool) { return l.SetDAC1451(0, 0, 0, 0); }, 4, 4, -1, -1},
        {"SetMotorOn", [](L& l, int, bool) { return l.SetMotorOn(0, 0); }, 4, 4, -1, -1},
    };
    return cases;
}

TEST(Exports, CommonTestsInTheirOrder)
{
    TLibraryOnEmulator t;
    // Every export gets channel 9 and a bad value here, yet must answer noInstrument. The
    // instrument check therefore comes before the channel and value checks.
    for (const auto& c : ExportCases())
        EXPECT_EQ(c.call(t.lib, 9, true), c.noInstrument) << c.name << " before InitInstrument";
    t.Init();
    for (const auto& c : ExportCases()) {
        // Channel 9 together with a bad value must give the channel answer, so the channel is
        // checked before the value.
        if (c.badChannel >= 0) {
            EXPECT_EQ(c.call(t.lib, 9, true), c.badChannel) << c.name << ": channel before value";
        }
        if (c.badValue >= 0) {
            EXPECT_EQ(c.call(t.lib, 1, true), c.badValue) << c.name;
        }
        // The good call runs last, so the state it leaves is what later rows find.
        if (c.good >= 0) {
            EXPECT_EQ(c.call(t.lib, 1, false), c.good) << c.name;
        }
    }
    // A removed device answers as no instrument, everywhere.
    t.emu.Server->DropConnection();
    t.lib.ProcessMessages();
    for (const auto& c : ExportCases())
        EXPECT_EQ(c.call(t.lib, 1, false), c.noInstrument) << c.name << " after removal";
}

// Out-arguments of the fixed answers: untouched, except the two that promise a 0.
TEST(Exports, FixedAnswersWriteOnlyThePromisedZero)
{
    using L = TQv7Library;
    // Exports that answer with a fixed code. writesZero marks the two that set *v to 0 when they
    // refuse.
    const struct {
        const char* name;
        std::function<std::uint16_t(L&, std::uint16_t*)> call;
        bool writesZero;
    } cases[] = {
        {"GetFuncGenOutputOn", [](L& l, std::uint16_t* v) { return l.GetFuncGenOutputOn(v); }, true},
        {"GetFuncGenEnable", [](L& l, std::uint16_t* v) { return l.GetFuncGenEnable(v); }, true},
        {"GetFuncGenSignalType", [](L& l, std::uint16_t* v) { return l.GetFuncGenSignalType(v); }, false},
        {"GetDigitalInputValues", [](L& l, std::uint16_t* v) { return l.GetDigitalInputValues(v); }, false},
        {"GetOneDigitalValue", [](L& l, std::uint16_t* v) { return l.GetOneDigitalValue(3, v); }, false},
    };
    TLibraryOnEmulator t;
    // The same checks run once before InitInstrument and once after it.
    for (const bool initialised : {false, true}) {
        if (initialised)
            t.Init();
        for (const auto& c : cases) {
            // v starts at 7, a value no case writes, so an untouched argument still reads 7.
            std::uint16_t v = 7;
            const std::uint16_t r = c.call(t.lib, &v);
            // Only refusals are checked; a resOk answer may write anything.
            if (r != resOk) {
                EXPECT_EQ(v, c.writesZero ? 0 : 7) << c.name << (initialised ? "" : " before InitInstrument");
            }
            // A null out-argument is never written.
            EXPECT_EQ(c.call(t.lib, nullptr), r) << c.name;
        }
    }
    // The generator frequency refusal leaves its double untouched as well.
    double f = 7;
    EXPECT_EQ(t.lib.GetFuncGenFrequency(&f), resNoGenerator);
    EXPECT_EQ(f, 7);
    std::uint32_t mode = 7;
    // The refused mode 2 changes nothing, and GetTransferMode then writes the stored 0 over the 7.
    EXPECT_EQ(t.lib.SetTransferMode(2), resInvalidValue);
    EXPECT_EQ(t.lib.GetTransferMode(&mode), resOk);
    EXPECT_EQ(mode, 0u);
}

// ---------------------------------------------------------------------------
// Settings.

TEST(Exports, SettersChangeNothingWhenTheyRefuse)
{
    TLibraryOnEmulator t;
    t.Init();
    std::uint8_t u8 = 0;
    // The refused length leaves the record at the 512 samples it had after Init.
    EXPECT_EQ(t.lib.SetRecordLength(131073), resInvalidValue);
    EXPECT_EQ(t.lib.GetRecordLength(), 512);
    EXPECT_EQ(t.lib.SetPostSamples(513), resInvalidValue);
    EXPECT_EQ(t.lib.GetPostSamples(), 256);
    // Post-samples equal to the record length are accepted. With all 512 samples after the
    // trigger, none are left before it.
    EXPECT_EQ(t.lib.SetPostSamples(512), resOk);
    EXPECT_EQ(t.lib.Instrument()->Timebase().PreSamples, 0u);
    EXPECT_EQ(t.lib.SetAutoRanging(1, 2), resInvalidValue);
    EXPECT_EQ(t.lib.SetCoupling(1, 2), resInvalidValue);
    // Channel 5 is outside the four channels, 1 to 4, used in these tests.
    EXPECT_EQ(t.lib.SetCoupling(5, 0), resInvalidChannel);
    EXPECT_EQ(t.lib.SetCoupling(2, 1), resOk);
    EXPECT_EQ(t.lib.GetCoupling(2, &u8), resOk);
    EXPECT_EQ(u8, 1);
    // 17 is refused and 16 is accepted, as the read-back shows.
    EXPECT_EQ(t.lib.SetMeasureMode(17), resInvalidValue);
    EXPECT_EQ(t.lib.SetMeasureMode(16), resOk);
    EXPECT_EQ(t.lib.GetMeasureMode(&u8), resOk);
    EXPECT_EQ(u8, 16);
    // 13 bits is refused. At 16 bits the emulated firmware runs at 16 bits too, and the maximum
    // sample frequency falls to 195312.
    EXPECT_EQ(t.lib.SetResolution(13), resInvalidValue);
    EXPECT_EQ(t.lib.SetResolution(16), resOk);
    EXPECT_EQ(t.lib.GetResolution(&u8), resOk);
    EXPECT_EQ(u8, 16);
    EXPECT_EQ(t.emu.Device->FirmwareResolution(), 16);
    EXPECT_EQ(t.lib.GetMaxSampleFrequency(), 195312);
}

TEST(Exports, SensitivityWrittenBack)
{
    TLibraryOnEmulator t;
    t.Init();
    // Each asked range is written back as the one obtained. 0.3 becomes 0.2, 5 becomes 4, 1000 and
    // 1e19 become 80, and -1 becomes 0.2.
    const struct {
        double asked, obtained;
    } cases[] = {{0.3, 0.2}, {1000, 80}, {5, 4}, {1e19, 80}, {-1, 0.2}};
    for (const auto& c : cases) {
        double r = c.asked;
        EXPECT_EQ(t.lib.SetSensitivity(3, &r), resOk);
        EXPECT_EQ(r, c.obtained);
        // The volt factor is the range over 32768. For the 2 V range that is 2/32768 V per word.
        EXPECT_EQ(t.lib.VoltFactor(3), c.obtained / 32768);
        double got = 0;
        EXPECT_EQ(t.lib.GetSensitivity(3, &got), resOk);
        EXPECT_EQ(got, c.obtained);
    }
    // Non-finite ranges are refused, so the last range obtained, 0.2 from the -1 case, remains.
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        double r = bad;
        EXPECT_EQ(t.lib.SetSensitivity(3, &r), resInvalidValue);
    }
    double r = 0;
    EXPECT_EQ(t.lib.GetSensitivity(3, &r), resOk);
    EXPECT_EQ(r, 0.2);
}

TEST(Exports, SampleFrequencyWrittenBack)
{
    TLibraryOnEmulator t;
    // Without an instrument the call is refused and hz keeps its 1234.
    std::uint32_t hz = 1234;
    EXPECT_EQ(t.lib.SetSampleFrequency(&hz), resNoInstrument);
    EXPECT_EQ(hz, 1234u);
    t.Init();
    EXPECT_EQ(t.lib.GetSampleFrequency(), 25000000);
    // 60 MHz is lowered to 50 MHz, 3 MHz becomes 3.125 MHz, 100 Hz stays, and 0 is raised to 100
    // Hz. The getter returns the value written back.
    const struct {
        std::uint32_t asked, obtained;
    } cases[] = {{60000000, 50000000}, {3000000, 3125000}, {100, 100}, {0, 100}};
    for (const auto& c : cases) {
        hz = c.asked;
        EXPECT_EQ(t.lib.SetSampleFrequency(&hz), resOk);
        EXPECT_EQ(hz, c.obtained) << c.asked;
        EXPECT_EQ(t.lib.GetSampleFrequency(), static_cast<std::int32_t>(c.obtained));
    }
    // At 16 bits, 100 kHz becomes 97656.25 Hz. The integer getter then reports 97656.
    ASSERT_EQ(t.lib.SetResolution(16), resOk);
    double f = 100000;
    EXPECT_EQ(t.lib.SetSampleFrequencyF(&f), resOk);
    EXPECT_EQ(f, 97656.25);
    EXPECT_EQ(t.lib.GetSampleFrequency(), 97656);
    // NaN and infinity are refused, and the fractional frequency stays 97656.25.
    for (double bad : {std::nan(""), double(INFINITY)}) {
        f = bad;
        EXPECT_EQ(t.lib.SetSampleFrequencyF(&f), resInvalidValue);
        EXPECT_EQ(t.lib.GetSampleFrequencyF(), 97656.25);
    }
}

TEST(Exports, ExternalClockByModel)
{
    {
        TLibraryOnEmulator t;
        t.Init();
        std::uint16_t on = 7;
        EXPECT_EQ(t.lib.SetExternalClock(1), resOk);
        EXPECT_EQ(t.lib.GetExternalClock(&on), resOk);
        EXPECT_EQ(on, 1);
        // After the refused value 5, the clock is reported as 0.
        EXPECT_EQ(t.lib.SetExternalClock(5), resInvalidValue);
        EXPECT_EQ(t.lib.GetExternalClock(&on), resOk);
        EXPECT_EQ(on, 0);
    }
    // Both a differential model and a model with a 20 MHz maximum lack the external clock. Get
    // answers resNotAvailable but still writes 0, and Set leaves the timebase without it.
    qv7emu::TEepromOptions differential;
    differential.Model = qv7emu::TModel::Differential;
    qv7emu::TEepromOptions slow;
    slow.MaxSampleFrequencyHz = 20e6;
    for (const auto& eeprom : {differential, slow}) {
        TLibraryOnEmulator t(eeprom);
        t.Init();
        std::uint16_t on = 7;
        EXPECT_EQ(t.lib.GetExternalClock(&on), resNotAvailable);
        EXPECT_EQ(on, 0);
        EXPECT_EQ(t.lib.SetExternalClock(1), resNotAvailable);
        EXPECT_FALSE(t.lib.Instrument()->Timebase().ExternalClock);
    }
}

TEST(Exports, TriggerLevelAndHysteresis)
{
    TLibraryOnEmulator t;
    t.Init();
    // The 2 V range sets the scale. ±2 V maps to words 0 and 65535, 0 V to 32767 and 1 V to 49151.
    double r = 2;
    ASSERT_EQ(t.lib.SetSensitivity(1, &r), resOk);
    const struct {
        double level;
        std::uint16_t result;
        std::uint32_t word;
    } levels[] = {{2, 0, 65535},       {-2, 0, 0},           {0, 0, 32767},    {1, 0, 49151},
                  {2.0002, 32, 49151}, {-2.0002, 32, 49151}, {NAN, 32, 49151}, {2 * 16382.5 / 32768, 0, 49149}};
    for (const auto& c : levels) {
        EXPECT_EQ(t.lib.SetTriggerLevel(1, c.level), c.result) << c.level;
        EXPECT_EQ(t.lib.Instrument()->GetTriggerLevelWord(1), c.word) << c.level;
    }
    const struct {
        std::uint32_t word;
        double volts;
    } readBack[] = {{32767, 0.0}, {65535, 2.0}, {0, -2.0 * 32767 / 32768}};
    for (const auto& c : readBack) {
        t.lib.Instrument()->SetTriggerLevelWord(1, c.word);
        double v = 99;
        EXPECT_EQ(t.lib.GetTriggerLevel(1, &v), resOk);
        EXPECT_DOUBLE_EQ(v, c.volts);
    }

    // Channel 1 in mode 0 with the level at 0 V.
    ASSERT_EQ(t.lib.SetTriggerLevel(1, 0), resOk);
    ASSERT_EQ(t.lib.SetTriggerModeCh(1, 0), resOk);
    EXPECT_EQ(t.lib.SetTriggerHys(1, 2), resOk);
    // A 2 V hysteresis in the 2 V range gives word 32768, that is 2 * 32768 / 2. The refused 2.02
    // leaves this word.
    EXPECT_EQ(t.lib.Instrument()->GetTriggerHysteresisWord(1), 32768u);
    double h = 0;
    EXPECT_EQ(t.lib.GetTriggerHys(1, &h), resOk);
    EXPECT_EQ(h, 2.0);
    EXPECT_EQ(t.lib.SetTriggerHys(1, 2.02), resInvalidValue);
    EXPECT_EQ(t.lib.Instrument()->GetTriggerHysteresisWord(1), 32768u);
    // Mode 1 limits upwards.
    ASSERT_EQ(t.lib.SetTriggerModeCh(1, 1), resOk);
    EXPECT_EQ(t.lib.SetTriggerHys(1, 2.02), resInvalidValue);
    // Mode 2: any non-negative width, limited to 65535.
    ASSERT_EQ(t.lib.SetTriggerModeCh(1, 2), resOk);
    EXPECT_EQ(t.lib.SetTriggerHys(1, 10), resOk);
    // In mode 2 the 10 V width would be 163840 words and is held at 65535.
    EXPECT_EQ(t.lib.Instrument()->GetTriggerHysteresisWord(1), 65535u);
    // Negative, NaN and infinite widths are refused and keep the word.
    for (double bad : {-0.001, -10.0, double(NAN), double(INFINITY)})
        EXPECT_EQ(t.lib.SetTriggerHys(1, bad), resInvalidValue) << bad;
    EXPECT_EQ(t.lib.Instrument()->GetTriggerHysteresisWord(1), 65535u);
    // The mode of channel 1 decides for every channel.
    ASSERT_EQ(t.lib.SetTriggerModeCh(3, 0), resOk);
    EXPECT_EQ(t.lib.SetTriggerHys(3, 200), resOk);
}

TEST(Exports, TriggerTimeOut)
{
    TLibraryOnEmulator t;
    // Without an instrument the getter answers 1, the same as the no-instrument code in the common
    // table.
    EXPECT_EQ(t.lib.GetTriggerTimeOut(), 1);
    t.Init();
    EXPECT_EQ(t.lib.GetTriggerTimeOut(), 1000);
    // 4294967295 reads back as -1, the same 32 bits as a signed value. 3000000000 reads back as
    // 2000000000, while 0 and 1 stay as they are.
    const struct {
        std::uint32_t set;
        std::int32_t got;
    } cases[] = {{4294967295u, -1}, {2500, 2500}, {3000000000u, 2000000000}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(t.lib.SetTriggerTimeOut(c.set), resOk);
        EXPECT_EQ(t.lib.GetTriggerTimeOut(), c.got) << c.set;
    }
}

TEST(Exports, TriggerSourcesAndModes)
{
    TLibraryOnEmulator t;
    t.Init();
    // The expected answer for each source 0 to 15: 0 accepts it, 4 refuses it as not available,
    // and 32 refuses 15 as out of range.
    const std::uint16_t sourceAnswers[16] = {0, 0, 0, 0, 0, 4, 0, 0, 4, 0, 4, 4, 4, 4, 4, 32};
    for (std::uint8_t s = 0; s < 16; ++s) {
        // Setting source 0 first means a refused source reads back as 0, while an accepted source
        // reads back as itself.
        ASSERT_EQ(t.lib.SetTriggerSource(0), resOk);
        EXPECT_EQ(t.lib.SetTriggerSource(s), sourceAnswers[s]) << int(s);
        std::uint8_t got = 99;
        EXPECT_EQ(t.lib.GetTriggerSource(&got), resOk);
        EXPECT_EQ(got, sourceAnswers[s] == 0 ? s : 0) << int(s);
    }

    // Channel 0 accepts modes 1 and 2. Modes 4, 5 and 11 on channel 1 answer 4, and 12 answers 32.
    // Channel 9 gives the channel answer 16 before its bad mode.
    const struct {
        std::uint8_t ch, mode;
        std::uint16_t answer;
    } modes[] = {{5, 0, 16}, {0, 1, 0},   {0, 2, 0}, {1, 4, 4},  {1, 5, 4},
                 {1, 11, 4}, {1, 12, 32}, {2, 3, 0}, {9, 12, 16}};
    for (const auto& c : modes)
        EXPECT_EQ(t.lib.SetTriggerModeCh(c.ch, c.mode), c.answer) << int(c.ch) << " " << int(c.mode);
    std::uint8_t m = 99;
    EXPECT_EQ(t.lib.GetTriggerModeCh(0, &m), resOk);
    EXPECT_EQ(m, 1);  // mode 2 left the external input as it was
    EXPECT_EQ(t.lib.GetTriggerModeCh(2, &m), resOk);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(t.lib.GetTriggerModeCh(5, &m), resInvalidChannel);

    // The refused global mode leaves the per-channel modes: 3 on channel 2 and 0 on the others.
    EXPECT_EQ(t.lib.SetTriggerMode(4), resNotAvailable);
    for (std::uint8_t ch = 1; ch <= 4; ++ch)
        EXPECT_EQ(t.lib.Instrument()->GetTriggerMode(ch), ch == 2 ? 3 : 0);
    EXPECT_EQ(t.lib.SetTriggerMode(1), resOk);
    for (std::uint8_t ch = 0; ch <= 4; ++ch)
        EXPECT_EQ(t.lib.Instrument()->GetTriggerMode(ch), 1);
    // With channel 0 back at mode 0, global mode 2 sets channels 1 to 4 and leaves channel 0 at 0.
    EXPECT_EQ(t.lib.SetTriggerModeCh(0, 0), resOk);
    EXPECT_EQ(t.lib.SetTriggerMode(2), resOk);
    for (std::uint8_t ch = 1; ch <= 4; ++ch)
        EXPECT_EQ(t.lib.Instrument()->GetTriggerMode(ch), 2);
    EXPECT_EQ(t.lib.Instrument()->GetTriggerMode(0), 0);

    // GetTriggerMode by the trigger source.
    ASSERT_EQ(t.lib.SetTriggerSource(4), resOk);
    EXPECT_EQ(t.lib.GetTriggerMode(&m), resOk);
    EXPECT_EQ(m, 0);
    ASSERT_EQ(t.lib.SetTriggerSource(7), resOk);
    EXPECT_EQ(t.lib.GetTriggerMode(&m), resOk);
    EXPECT_EQ(m, 2);
    ASSERT_EQ(t.lib.SetTriggerSource(9), resOk);
    m = 99;
    EXPECT_EQ(t.lib.GetTriggerMode(&m), resOk);
    EXPECT_EQ(m, 99);
}

TEST(Exports, FailedFirmwareLoadAnswers32AndKeepsTheResolution)
{
    qv7test::TTempFolder folder;
    {
        // Only qv7.hex is copied into the folder the firmware is loaded from.
        std::ifstream in(std::string(QV7_TEST_FIRMWARE_DIR) + "qv7.hex", std::ios::binary);
        std::ofstream out(folder.File("qv7.hex"), std::ios::binary);
        out << in.rdbuf();
    }
    TLibraryOnEmulator t;
    t.env.FirmwareFolder = folder.Path().string() + "/";
    t.Init();
    // Changing to 14 bits fails its firmware load and answers 32. The instrument stays at 12 bits
    // with a 50 MHz maximum, and the emulated firmware stays at 12 bits too.
    EXPECT_EQ(t.lib.SetResolution(14), resInvalidValue);
    std::uint8_t bits = 0;
    EXPECT_EQ(t.lib.GetResolution(&bits), resOk);
    EXPECT_EQ(bits, 12);
    EXPECT_EQ(t.lib.GetMaxSampleFrequency(), 50000000);
    EXPECT_EQ(t.emu.Device->FirmwareResolution(), 12);
    // Still measures.
    t.Record();
    EXPECT_EQ(t.lib.ADC_GetDataCh(1, g_words.data()), resOk);
}

// ---------------------------------------------------------------------------
// Acquisition.

TEST(Exports, FetchOnce)
{
    // In the 2 V range, +1 V is word 32768 + 1 * 32768 / 2 = 49152, and -1 V is word 16384.
    TLibraryOnEmulator t({}, Dc({1.0, -1.0}));
    t.Init();
    for (std::uint8_t ch = 1; ch <= 2; ++ch) {
        double r = 2;
        ASSERT_EQ(t.lib.SetSensitivity(ch, &r), resOk);
    }
    // Before the first arming: the buffers as they are, without a transfer.
    EXPECT_TRUE(t.lib.DataRead());
    EXPECT_EQ(t.lib.ADC_GetDataCh(1, g_words.data()), resOk);
    EXPECT_EQ(t.DataReads(), 0u);

    t.Record();
    EXPECT_EQ(t.lib.ADC_Running(), 1);
    EXPECT_FALSE(t.lib.DataRead());
    // A bad channel neither fetches nor writes.
    g_words.assign(g_words.size(), 7);
    // Channels 0 and 5 are refused before any transfer, and the buffer keeps its 7s.
    EXPECT_EQ(t.lib.ADC_GetDataCh(0, g_words.data()), resInvalidChannel);
    EXPECT_EQ(t.lib.ADC_GetDataCh(5, g_words.data()), resInvalidChannel);
    EXPECT_EQ(t.DataReads(), 0u);
    EXPECT_EQ(g_words[0], 7);

    EXPECT_EQ(t.lib.ADC_GetDataCh(1, g_words.data()), resOk);
    EXPECT_EQ(t.DataReads(), 4u);  // every enabled channel, once
    EXPECT_EQ(t.lib.ADC_Running(), 0);
    // Every later read of this arming copies from the fetched record, so the read count stays at
    // 4.
    EXPECT_EQ(t.lib.ADC_GetDataCh(2, g_words2.data()), resOk);
    std::vector<std::uint16_t> again(512);
    EXPECT_EQ(t.lib.ADC_GetDataCh(1, again.data()), resOk);
    EXPECT_EQ(t.lib.ADC_GetData(g_words.data(), g_words2.data()), resOk);
    EXPECT_EQ(t.lib.ADC_GetDataVolt(g_volts.data(), g_volts2.data()), resOk);
    EXPECT_EQ(t.DataReads(), 4u);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), g_words.begin()));
    // Exactly the record length, and the written words are the record.
    EXPECT_EQ(g_words[511], 49152);
    // Word 512 still holds 7, so exactly 512 words were written.
    EXPECT_EQ(g_words[512], 7);
    EXPECT_EQ(g_words2[511], 16384);
    EXPECT_EQ(g_volts[511], 1.0);
    EXPECT_EQ(g_volts2[511], -1.0);

    // The next arming fetches again.
    t.Record();
    EXPECT_EQ(t.lib.ADC_GetDataVoltCh(2, g_volts.data()), resOk);
    // The second arming adds 4 more reads.
    EXPECT_EQ(t.DataReads(), 8u);
}

TEST(Exports, DcLevelAsRawWordsAndVolts)
{
    qv7emu::TEepromOptions eeprom;
    // Each channel gets its own gain corrections for each slot, so a wrong channel or slot would
    // shift the volts.
    eeprom.Calibration.assign(4, qv7emu::DefaultChannelCalibration(1));
    for (std::size_t ch = 0; ch < 4; ++ch)
        for (std::size_t i = 0; i < qv7emu::kCalibrationSlots; ++i)
            eeprom.Calibration[ch].GainCorrection[i] = static_cast<std::uint16_t>(0x0400 * (ch + 1) + 37 * i);
    const struct {
        double range, volts;
    } cases[] = {{2, 1.2345}, {0.8, -0.5}, {20, 17.0}, {80, -60.2}};
    TLibraryOnEmulator t(eeprom, Dc({cases[0].volts, cases[1].volts, cases[2].volts, cases[3].volts}));
    t.Init();
    for (std::uint8_t ch = 1; ch <= 4; ++ch) {
        double r = cases[ch - 1].range;
        ASSERT_EQ(t.lib.SetSensitivity(ch, &r), resOk);
    }
    ASSERT_EQ(t.lib.SetPostSamples(512), resOk);
    ASSERT_EQ(t.lib.SetTriggerSource(9), resOk);  // no trigger condition: at once
    t.Record();
    for (std::uint8_t ch = 1; ch <= 4; ++ch) {
        const auto& c = cases[ch - 1];
        const double step = c.range / 2048;  // 12 bits
        ASSERT_EQ(t.lib.ADC_GetDataVoltCh(ch, g_volts.data()), resOk);
        ASSERT_EQ(t.lib.ADC_GetDataCh(ch, g_words.data()), resOk);
        // Every 37th sample is checked, each within one 12-bit step of range / 2048.
        for (int i = 0; i < 512; i += 37) {
            EXPECT_NEAR(g_volts[static_cast<std::size_t>(i)], c.volts, step) << int(ch);
            // The 12-bit samples fill the top of the 16-bit word, so the low 4 bits are 0.
            EXPECT_EQ(g_words[static_cast<std::size_t>(i)] % 16, 0);
            // Volts and words agree exactly: for example, word 49152 in the 2 V range gives (49152
            // - 32768) * 2 / 32768 = 1.0.
            EXPECT_DOUBLE_EQ(g_volts[static_cast<std::size_t>(i)],
                             (g_words[static_cast<std::size_t>(i)] - 32768) * c.range / 32768);
        }
    }
}

TEST(Exports, SineAmplitudeAndFrequency)
{
    qv7emu::TDeviceOptions d;
    // Channel 1 carries 1.5 V at 1 kHz, and channel 2 carries 0.3 V at 2.5 kHz.
    d.Signals.Sine[0] = {1.5, 1000};
    d.Signals.Sine[1] = {0.3, 2500};
    TLibraryOnEmulator t({}, d);
    t.Init();
    std::uint32_t hz = 100000;
    ASSERT_EQ(t.lib.SetSampleFrequency(&hz), resOk);
    ASSERT_EQ(hz, 100000u);
    ASSERT_EQ(t.lib.SetRecordLength(10000), resOk);  // 100 ms
    // This leaves 100 pre-samples, at indexes 0 to 99.
    ASSERT_EQ(t.lib.SetPostSamples(9900), resOk);
    double r = 2;
    ASSERT_EQ(t.lib.SetSensitivity(1, &r), resOk);
    r = 0.4;
    ASSERT_EQ(t.lib.SetSensitivity(2, &r), resOk);
    // The trigger is set on channel 1 at 0 V with 0.1 V hysteresis.
    ASSERT_EQ(t.lib.SetTriggerLevel(1, 0), resOk);
    ASSERT_EQ(t.lib.SetTriggerHys(1, 0.1), resOk);
    t.Record();
    EXPECT_EQ(t.lib.ADC_Triggered(), 1);
    ASSERT_EQ(t.lib.ADC_GetDataVolt(g_volts.data(), g_volts2.data()), resOk);
    // A trigger soon after arming leaves part of the pre-samples empty; the
    // signal is looked at from the trigger on.
    constexpr std::size_t trigger = 99, end = 10000;
    const struct {
        const std::vector<double>& volts;
        double amplitude, hz, range;
    } channels[] = {{g_volts, 1.5, 1000, 2}, {g_volts2, 0.3, 2500, 0.4}};
    for (const auto& c : channels) {
        // The peaks must lie within two 12-bit steps of the sine amplitude.
        const auto [lo, hi] = std::minmax_element(c.volts.begin() + trigger, c.volts.begin() + end);
        const double step = c.range / 2048;
        EXPECT_NEAR(*hi, c.amplitude, 2 * step);
        EXPECT_NEAR(*lo, -c.amplitude, 2 * step);
        // Upward zero crossings are counted from the trigger to the end of the record.
        int rising = 0;
        for (std::size_t i = trigger + 1; i < end; ++i)
            rising += c.volts[i - 1] < 0 && c.volts[i] >= 0;
        // (10000 - 99) / 100000 = 0.09901 s, so 1 kHz gives about 99 crossings. The tolerance of
        // 1.5 / seconds allows one and a half crossings either way.
        const double seconds = (end - trigger) / 100000.0;
        EXPECT_NEAR(rising / seconds, c.hz, 1.5 / seconds) << c.hz;
    }
    // The trigger sample, the last pre-sample, is channel 1 rising through 0 V.
    EXPECT_NEAR(g_volts[trigger], 0.0, 2 * 3.1416 * 1.5 * 1000 / 100000);
    EXPECT_GT(g_volts[trigger + 1], g_volts[trigger]);
    EXPECT_GT(g_volts[trigger + 1], 0.0);
}

TEST(Exports, AutoRangingVoltsUseTheRangeOfTheRecord)
{
    // 3 V overloads the 2 V range, so auto-ranging has to act.
    TLibraryOnEmulator t({}, Dc({3.0}));
    t.Init();
    double r = 2;
    ASSERT_EQ(t.lib.SetSensitivity(1, &r), resOk);
    ASSERT_EQ(t.lib.SetAutoRanging(1, 1), resOk);
    ASSERT_EQ(t.lib.SetTriggerSource(9), resOk);
    ASSERT_EQ(t.lib.SetPostSamples(512), resOk);
    t.Record();
    ASSERT_EQ(t.lib.ADC_GetDataVoltCh(1, g_volts.data()), resOk);
    // Overloaded in the 2 V range; the next record is taken at 4 V.
    EXPECT_NEAR(g_volts[100], 2.0, 0.002);
    EXPECT_EQ(t.lib.VoltFactor(1), 2.0 / 32768);
    EXPECT_EQ(t.lib.Instrument()->GetSensitivity(1), 4.0);
    t.Record();
    ASSERT_EQ(t.lib.ADC_GetDataVoltCh(1, g_volts.data()), resOk);
    // The second record, taken at 4 V, reads 3 V within one 4 V step.
    EXPECT_NEAR(g_volts[100], 3.0, 4.0 / 2048);
    EXPECT_EQ(t.lib.VoltFactor(1), 4.0 / 32768);
    std::uint8_t on = 0;
    EXPECT_EQ(t.lib.GetAutoRanging(1, &on), resOk);
    EXPECT_EQ(on, 1);
}

// A fetch that fails is said so, is not tried again for the same arming, and
// leaves every enabled channel at 0 V: a caller that ignores the answers never
// gets channels of two records, nor an earlier record for this one.
TEST(Exports, FailedFetchIsVisibleAndNeverMixesRecords)
{
    using TFault = qv7emu::TQv7Device::TBlockReadFault;
    // Each case injects a read error of one kind into the emulated device. goodReads is the number
    // of sample reads that succeed before the error.
    const struct {
        const char* name;
        TFault fault;
        int goodReads;  // sample-data reads before the fault
    } cases[] = {
        {"transfer fails", TFault::Fail, 0},
        {"transfer brings nothing", TFault::Empty, 0},
        {"channels 1 and 2 read, channel 3 fails", TFault::Fail, 2},
        {"count beyond the bytes sent", TFault::Overstated, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLibraryOnEmulator t({}, Dc({1.0, -1.0}));
        t.Init();
        for (std::uint8_t ch = 1; ch <= 2; ++ch) {
            double r = 2;
            ASSERT_EQ(t.lib.SetSensitivity(ch, &r), resOk);
        }
        // The caller's buffers hold the previous shot.
        t.Record();
        ASSERT_EQ(t.lib.ADC_GetData(g_words.data(), g_words2.data()), resOk);
        ASSERT_EQ(g_words[511], 49152);

        // The second arming is the one whose fetch meets the error.
        t.Record();
        t.emu.Device->SetBlockReadFault(c.fault, c.goodReads);
        // Word 512 is marked so the test can see that nothing is written past the record.
        g_words[512] = 7;
        const auto readsBefore = t.DataReads();
        EXPECT_EQ(t.lib.ADC_GetDataCh(1, g_words.data()), resFetchFailed);
        EXPECT_EQ(t.lib.ADC_Running(), 1) << "the record was never read";
        // The error is cleared, yet every later read of this arming still answers resFetchFailed
        // and transfers nothing.
        t.emu.Device->SetBlockReadFault(TFault::None);
        const auto readsOfTheFetch = t.DataReads() - readsBefore;
        EXPECT_EQ(t.lib.ADC_GetDataCh(2, g_words2.data()), resFetchFailed);
        EXPECT_EQ(t.lib.ADC_GetDataVolt(g_volts.data(), g_volts2.data()), resFetchFailed);
        EXPECT_EQ(t.DataReads() - readsBefore, readsOfTheFetch) << "one attempt per arming";
        // Every enabled channel now holds ZeroVoltWord and 0.0 V, not the 49152 of the previous
        // shot.
        for (std::size_t i = 0; i < 512; ++i) {
            ASSERT_EQ(g_words[i], ZeroVoltWord) << i;
            ASSERT_EQ(g_words2[i], ZeroVoltWord) << i;
            ASSERT_EQ(g_volts[i], 0.0) << i;
            ASSERT_EQ(g_volts2[i], 0.0) << i;
        }
        EXPECT_EQ(g_words[512], 7) << "nothing beyond the record length";

        // The next arming reads again.
        t.Record();
        EXPECT_EQ(t.lib.ADC_GetDataCh(1, g_words.data()), resOk);
        EXPECT_EQ(t.lib.ADC_Running(), 0);
        EXPECT_EQ(g_words[511], 49152);
    }
}

TEST(Exports, OlderMeasurementInterface)
{
    // In the 2 V range, +1 V is word 49152, and -0.5 V is 32768 - 0.5 * 16384 = 24576.
    TLibraryOnEmulator t({}, Dc({1.0, -0.5}));
    t.Init();
    for (std::uint8_t ch = 1; ch <= 2; ++ch) {
        double r = 2;
        ASSERT_EQ(t.lib.SetSensitivity(ch, &r), resOk);
    }
    ASSERT_EQ(t.lib.StartMeasurement(), resOk);  // forced by the 1 s time-out
    EXPECT_TRUE(t.lib.DataRead());
    // StartMeasurement armed, waited and fetched all four channels itself.
    const auto reads = t.DataReads();
    EXPECT_EQ(reads, 4u);
    double a = 0, b = 0;
    // Index 511 is the last sample of the 512-sample record.
    EXPECT_EQ(t.lib.GetOneMeasurement(511, &a, &b), resOk);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, -0.5);
    std::uint16_t w1 = 0, w2 = 0;
    EXPECT_EQ(t.lib.GetOneMeasurementRaw(511, &w1, &w2), resOk);
    EXPECT_EQ(w1, 49152);
    EXPECT_EQ(w2, 24576);
    EXPECT_EQ(t.lib.GetOneMeasurementRawCh(2, 511, &w1), resOk);
    EXPECT_EQ(w1, 24576);
    // Indexes outside the record are refused and write nothing.
    for (std::int32_t bad : {-1, 512, 131072, 2000000}) {
        a = 7;
        w1 = 7;
        EXPECT_EQ(t.lib.GetOneMeasurement(bad, &a, &b), resInvalidValue);
        EXPECT_EQ(t.lib.GetOneMeasurementRaw(bad, &w1, &w2), resInvalidValue);
        EXPECT_EQ(t.lib.GetOneMeasurementRawCh(1, bad, &w1), resInvalidValue);
        EXPECT_EQ(a, 7);
        EXPECT_EQ(w1, 7);
    }
    // The whole-record reads copy what was fetched and transfer nothing.
    EXPECT_EQ(t.lib.GetMeasurement(g_volts.data(), g_volts2.data()), resOk);
    EXPECT_EQ(g_volts[300], 1.0);
    EXPECT_EQ(g_volts2[300], -0.5);
    EXPECT_EQ(t.lib.GetMeasurementRaw(g_words.data(), g_words2.data()), resOk);
    EXPECT_EQ(g_words[300], 49152);
    EXPECT_EQ(t.DataReads(), reads);  // none of these transfers anything

    // Waiting for ever for a trigger that never comes has a limit.
    ASSERT_EQ(t.lib.SetTriggerTimeOut(0xFFFFFFFF), resOk);
    // The all-ones time-out is refused by StartMeasurement, and no transfer takes place.
    EXPECT_EQ(t.lib.StartMeasurement(), resInvalidValue);
    EXPECT_EQ(t.DataReads(), reads);
}

TEST(Exports, DoMeasureRunsWhileTheCallerCallsIn)
{
    TLibraryOnEmulator t({}, Dc({0}));
    t.Init();
    ASSERT_EQ(t.lib.SetTriggerSource(9), resOk);
    // A count of 1 measures once. Each Advance moves the test clock by one step.
    ASSERT_EQ(t.lib.DoMeasure(1), resOk);  // one shot
    for (int i = 0; i < 30; ++i) {
        t.Advance(1);
        t.lib.GetRecordLength();  // any call lets the poll run
    }
    // The device log holds exactly one command with code 0x0D, and the reads are one fetch of four
    // channels.
    EXPECT_EQ(CommandsWith(*t.emu.Device, 0x0D).size(), 1u);
    EXPECT_EQ(t.DataReads(), 4u);
    EXPECT_FALSE(TQv7TestAccess::EnableMeasurements(*t.lib.Instrument()));
    // -1 keeps measuring, so 30 steps give at least 3 such commands. 0 then stops and turns the
    // poll timer off.
    ASSERT_EQ(t.lib.DoMeasure(-1), resOk);
    for (int i = 0; i < 30; ++i) {
        t.Advance(1);
        t.lib.GetRecordLength();
    }
    EXPECT_GE(CommandsWith(*t.emu.Device, 0x0D).size(), 3u);
    ASSERT_EQ(t.lib.DoMeasure(0), resOk);
    EXPECT_FALSE(TQv7TestAccess::PollTimerEnabled(*t.lib.Instrument()));
}

// An instrument that ends, by ExitInstrument or by its removal, takes its
// pending fetch with it: the next instrument, on the same device back again,
// copies its buffers instead of fetching from a device it never armed.
TEST(Exports, AnEndedInstrumentTakesItsPendingFetchAlong)
{
    // Two ways to end an instrument, run one after the other through the same checks.
    const struct {
        const char* name;
        std::function<void(TLibraryOnEmulator&)> end;
    } cases[] = {
        {"ExitInstrument",
         [](TLibraryOnEmulator& t) {
             EXPECT_EQ(t.lib.ExitInstrument(), 0);
             // The front ends went back to 80 V.
             EXPECT_EQ(t.emu.Device->FrontEnd(1).RangeIndex, 8);
         }},
        {"removed and back",
         [](TLibraryOnEmulator& t) {
             // The device is dropped and powered off and on. The next call then answers 0, the
             // no-instrument answer of GetRecordLength, and the old instrument stays present but
             // flagged as removed.
             t.emu.Server->DropConnection();
             t.emu.Device->PowerCycle();
             EXPECT_EQ(t.lib.GetRecordLength(), 0);  // the removal is seen
             ASSERT_NE(t.lib.Instrument(), nullptr);
             EXPECT_TRUE(t.lib.Instrument()->DeviceRemoved());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLibraryOnEmulator t({}, Dc({1.0}));
        t.Init();
        // The device is armed but never fetched, so a fetch is pending when the instrument ends.
        t.Record();
        EXPECT_FALSE(t.lib.DataRead());
        c.end(t);
        t.Init();
        EXPECT_TRUE(t.lib.DataRead());
        EXPECT_EQ(t.lib.ADC_Running(), 0);
        // Clearing the device events makes DataReads count from zero, so the copy below must
        // transfer nothing.
        t.emu.Device->ClearEvents();
        EXPECT_EQ(t.lib.ADC_GetDataCh(1, g_words.data()), resOk);
        EXPECT_EQ(t.DataReads(), 0u);
    }
}

TEST(Exports, TriggeredShowsTheExternalInput)
{
    qv7emu::TDeviceOptions d;
    // The external input changes every 5 ms.
    d.Signals.ExternalPeriodMs = 5;
    TLibraryOnEmulator t({}, d);
    t.Init();
    ASSERT_EQ(t.lib.SetTriggerSource(4), resOk);
    ASSERT_EQ(t.lib.ADC_Start(), resOk);
    std::uint16_t source = 0;
    // The loop allows up to 10 clock steps until ADC_Triggered is non-zero. For source 4 that
    // answer must be 0x10.
    for (int i = 0; i < 10 && !(source = t.lib.ADC_Triggered()); ++i)
        t.Advance(1);
    EXPECT_EQ(source, 0x10);
}

}  // namespace
}  // namespace qv7

namespace qv7 {
namespace {

// Every volt read converts with the range of the record it reads, whatever
// was set or asked since the record was fetched.
TEST(Exports, VoltsUseTheRangeOfTheRecordTheyConvert)
{
    // What happens between the raw fetch and the volt read: nothing, a new range, or a new range
    // that is also read back.
    const struct {
        const char* name;
        std::function<void(TQv7Library&)> between;
    } cases[] = {
        {"nothing between", [](TQv7Library&) {}},
        {"another range set",
         [](TQv7Library& l) {
             double r = 80;
             l.SetSensitivity(1, &r);
         }},
        {"another range set and read",
         [](TQv7Library& l) {
             double r = 80;
             l.SetSensitivity(1, &r);
             l.GetSensitivity(1, &r);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLibraryOnEmulator t({}, Dc({1.0}));
        t.Init();
        double r = 2;
        ASSERT_EQ(t.lib.SetSensitivity(1, &r), resOk);
        ASSERT_EQ(t.lib.SetTriggerSource(9), resOk);
        ASSERT_EQ(t.lib.SetPostSamples(512), resOk);
        t.Record();
        // The record is fetched in the 2 V range, so the volts must still come out at 1.0 V within
        // one 2 V step, whatever range is set afterwards.
        ASSERT_EQ(t.lib.ADC_GetDataCh(1, g_words.data()), resOk);
        c.between(t.lib);
        ASSERT_EQ(t.lib.ADC_GetDataVoltCh(1, g_volts.data()), resOk);
        EXPECT_NEAR(g_volts[100], 1.0, 2.0 / 2048);
        double one = 0, two = 0;
        // The single-sample volt read must use the record's range as well.
        ASSERT_EQ(t.lib.GetOneMeasurement(100, &one, &two), resOk);
        EXPECT_NEAR(one, 1.0, 2.0 / 2048);
    }
}

// A device that goes away during a measurement ends it at once, reported as
// its removal, not after the measurement's time limit.
TEST(Exports, StartMeasurementEndsWhenTheDeviceGoesAway)
{
    TLibraryOnEmulator t({}, Dc({0.0}));
    t.Init();
    ASSERT_EQ(t.lib.SetTriggerTimeOut(0xFFFFFFFF), resOk);
    ASSERT_EQ(t.lib.SetTriggerLevel(1, 0.5), resOk);  // the flat input never reaches it
    // While StartMeasurement waits, this thread drops the connection after 20 ms. The jthread
    // joins when it leaves scope.
    std::jthread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        t.emu.Server->DropConnection();
    });
    // The environment clock measures how long StartMeasurement takes. It must end well under 10000
    // ms, answering resNoInstrument.
    const auto start = t.env.Clock->NowMs();
    EXPECT_EQ(t.lib.StartMeasurement(), resNoInstrument);
    EXPECT_LT(t.env.Clock->NowMs() - start, 10000u) << "the time limit for a trigger that never comes is longer";
}

}  // namespace
}  // namespace qv7

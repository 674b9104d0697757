// Block acquisition of the instrument object against the emulated
// oscilloscope on virtual time: the settings block, the timebase, reading a
// record back from the trigger position, failed reads, auto ranging and the
// poll timer.

#include "instrument/src/device/Adqv7.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qv7 {
namespace {

using qv7test::CommandsWith;
using qv7test::TOpenInstrument;
using TFault = qv7emu::TQv7Device::TBlockReadFault;

// 32768 is 0 V, and the tests convert a word as (w − 32768) · range / 32768: (49152 − 32768) · 2 /
// 32768 = 1 V.
constexpr std::uint16_t OneVoltOnTwo = 49152;  // 1 V in the 2 V range

qv7emu::TDeviceOptions DcOnAllChannels(double volts)
{
    qv7emu::TDeviceOptions d;
    d.Signals.Dc.fill(volts);
    return d;
}

// Register writes as (register, value), in order.
std::vector<std::pair<int, int>> RegisterWrites(const qv7emu::TQv7Device& device)
{
    std::vector<std::pair<int, int>> writes;
    // Each command carries the register as a little-endian u16 in bytes 1–2 and the value in bytes
    // 3–4; bytes 01 07 00 80 00 give (7, 128).
    for (const auto& p : CommandsWith(device, 0x01))
        writes.emplace_back(p[1] | (p[2] << 8), p[3] | (p[4] << 8));
    return writes;
}

bool Wrote(const qv7emu::TQv7Device& device, int reg, int value)
{
    const auto w = RegisterWrites(device);
    // True when the pair appears anywhere in the log. Clearing the device's events first limits
    // the check to what came after.
    return std::find(w.begin(), w.end(), std::make_pair(reg, value)) != w.end();
}

// Arms, lets virtual time pass until the record is complete, and reads it.
bool MeasureOnce(TOpenInstrument& o)
{
    o.q->StartBlock();
    // One millisecond of virtual time per pass, at most 1000, so a record that never completes
    // ends the loop instead of hanging; FetchData then reports the outcome.
    for (int i = 0; i < 1000 && !o.q->IsDataReady(); ++i)
        o.Advance(1);
    return o.q->FetchData();
}

// Immediate trigger and no pre-samples: every word of the record is sampled.
void FreeRunning(TQv7& q)
{
    q.SettsTriggerSource(TTrigSource::tsNoTrig);
    // Post-samples equal to the record length leave no pre-samples, as RecordAndPostSampleLimits
    // shows.
    q.SetlPostSamples(q.Timebase().RecordLength);
}

TEST(BlockAcquisition, SettingsBlockGoldenBytes)
{
    TOpenInstrument o;
    o.q->SetrSampleFreq(3e6);
    o.q->SetlRecordLength(1000);
    o.q->SetlPostSamples(600);
    o.q->SetTriggerMode(2, 1);
    o.q->SetTriggerLevelWord(2, 0x9000);
    o.q->SetTriggerHysteresisWord(2, 0x100);
    o.q->SettsTriggerSource(TTrigSource::tsOr);
    o.q->SetTriggerMode(0, 0);
    // The log is cleared so that the one settings command found must come from this StartBlock.
    o.emu.Device->ClearEvents();
    o.q->StartBlock();
    const auto blocks = CommandsWith(*o.emu.Device, 0x0D);
    ASSERT_EQ(blocks.size(), 1u);
    std::vector<std::uint8_t> expected = {
        0x0D, 0x58, 0x02, 0x00, 0x00, 0x00, 0x42, 0x07, 0x00,  // post samples, 0, clock code, count
        0x00, 0x60, 0x00, 0x80, 0x00, 0x91, 0x00, 0x90,        // trigger words, channels 1 and 2
        0x00, 0x60, 0x00, 0x80, 0x00, 0x60, 0x00, 0x80,        // channels 3 and 4
        0x00, 0x23, 0x01, 0x02, 0x01, 0x01, 0x02,              // AND, OR, kinds, external
        0x02, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04,  // fixed bytes, resolution index
    };
    // The command is compared as 64 bytes, with zeros after the listed ones.
    expected.resize(64, 0);
    EXPECT_EQ(blocks[0], expected);
    EXPECT_TRUE(o.q->IsRunning());

    // What the emulated instrument made of it.
    const auto armed = o.emu.Device->ArmedSettings();
    ASSERT_TRUE(armed);
    EXPECT_EQ(armed->PostSamples, 600u);
    // The emulation must have decoded the same OR byte that the table carries.
    EXPECT_EQ(armed->OrSource, 0x23);
    EXPECT_DOUBLE_EQ(o.emu.Device->SampleRate(), o.q->Timebase().SampleFrequency);

    // External clock and 16 bits.
    ASSERT_TRUE(o.q->SelectResolution(16));
    o.q->SetbExternalClock(true);
    o.emu.Device->ClearEvents();
    o.q->StartBlock();
    const auto again = CommandsWith(*o.emu.Device, 0x0D);
    ASSERT_EQ(again.size(), 1u);
    // The indices add 1 for the leading command byte, so 1 + 5 is the clock-code byte (0x42 in the
    // table above, low bit clear), whose low bit must now be set for the external clock.
    EXPECT_EQ(again[0][1 + 5] & 1, 1);
    EXPECT_EQ(again[0][1 + 33], 2);
    EXPECT_EQ(again[0][1 + 39], 4);
}

TEST(BlockAcquisition, SampleFrequencyLimitsAndDivider)
{
    TOpenInstrument o;
    EXPECT_EQ(o.q->Timebase().SampleFrequency, 25e6);  // the construction's default
    // Each row gives resolution, asked rate, obtained rate and clock code. The obtained rates are
    // 50e6 divided down: 3e6 asked gives 50e6 / 16 = 3125000, 1e6 at 16 bits gives 50e6 / 256, and
    // 60e6 is held at 50e6.
    const struct {
        int bits;
        double asked, obtained;
        std::uint8_t code;
    } cases[] = {
        {12, 60e6, 50e6, 0x00},      {12, 30e6, 25e6, 0x22},    {12, 5e6, 5e6, 0x28},      {12, 3e6, 3125000, 0x42},
        {16, 100e3, 97656.25, 0x22}, {16, 1e6, 195312.5, 0x00}, {14, 10e6, 3125000, 0x00}, {12, 100, 100, 0x48},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(o.q->SelectResolution(c.bits));
        o.q->SetrSampleFreq(c.asked);
        EXPECT_DOUBLE_EQ(o.q->Timebase().SampleFrequency, c.obtained) << c.bits << " " << c.asked;
        EXPECT_EQ(TQv7TestAccess::ClockSetting(*o.q).Code, c.code) << c.bits << " " << c.asked;
    }
    // Ignored: zero, negative, NaN.
    const double before = o.q->Timebase().SampleFrequency;
    for (double f : {0.0, -5.0, std::nan("")}) {
        // A rejected frequency must leave the timebase exactly as it was, not clamp it.
        o.q->SetrSampleFreq(f);
        EXPECT_EQ(o.q->Timebase().SampleFrequency, before);
    }
}

TEST(BlockAcquisition, ChangingResolutionKeepsTheFrequencyWithinItsLimit)
{
    TOpenInstrument o;
    o.q->SetrSampleFreq(10e6);
    ASSERT_TRUE(o.q->SelectResolution(14));
    // Going to 14 bits pulls the earlier 10 MHz down to that resolution's maximum, and it stays
    // there when 12 bits widens the limit again.
    EXPECT_EQ(o.q->MaxFrequency(), 3125000.0);
    EXPECT_EQ(o.q->Timebase().SampleFrequency, 3125000.0);
    ASSERT_TRUE(o.q->SelectResolution(12));
    EXPECT_EQ(o.q->MaxFrequency(), 50e6);
}

TEST(BlockAcquisition, RecordAndPostSampleLimits)
{
    TOpenInstrument o;
    EXPECT_EQ(o.q->Timebase().RecordLength, 512u);
    EXPECT_EQ(o.q->Timebase().PostSamples(), 256u);
    const struct {
        std::uint32_t asked, length;
    } lengths[] = {{0, 1}, {200000, 131072}, {131072, 131072}, {777, 777}};
    for (const auto& c : lengths) {
        o.q->SetlRecordLength(c.asked);
        EXPECT_EQ(o.q->Timebase().RecordLength, c.length) << c.asked;
    }
    o.q->SetlRecordLength(1000);
    o.q->SetlPostSamples(100);
    // The expectations pair record, pre- and post-samples as 1000 = 900 + 100, then 300 = 300 + 0,
    // then 300 = 0 + 300.
    EXPECT_EQ(o.q->Timebase().PreSamples, 900u);
    o.q->SetlRecordLength(300);  // below the pre-samples
    EXPECT_EQ(o.q->Timebase().PreSamples, 300u);
    EXPECT_EQ(o.q->Timebase().PostSamples(), 0u);
    o.q->SetlPostSamples(5000);
    EXPECT_EQ(o.q->Timebase().PostSamples(), 300u);
    EXPECT_EQ(o.q->Timebase().PreSamples, 0u);
    TQv7TestAccess::SetlPreSamples(*o.q, 400);  // never beyond the record
    EXPECT_EQ(o.q->Timebase().PreSamples, 300u);
}

TEST(BlockAcquisition, StartAddressAndGapFromTheTriggerPosition)
{
    const struct {
        std::uint64_t triggerSample;
        std::uint32_t start, gap;
        bool wrapped;
    } cases[] = {
        {50, 261734, 205, false},   // 262144 + 100 - 512 + 2, gap 255 - 50
        {131122, 261734, 0, true},  // the same position in a wrapped memory
        {1000, 1490, 0, false},     // 2000 - 512 + 2
        {255, 0, 0, false},         // 262144 + 510 - 512 + 2 is the start of the memory
    };
    for (const auto& c : cases) {
        // A fresh instrument for each case, so the trigger position and memory state do not carry
        // over.
        TOpenInstrument o({}, DcOnAllChannels(1.0));
        o.q->SetrSampleFreq(1000);  // one sample per millisecond
        o.q->SetSensitivity(1, 2);
        o.q->SetmMeasureMode(TMeasureMode::mCh1);
        o.q->StartBlock();
        o.Advance(static_cast<int>(c.triggerSample));
        o.q->ForceTrigger();
        // The default 256 post-samples at one per millisecond complete only on the 256th
        // millisecond after the force, not on the 255th.
        o.Advance(255);
        EXPECT_FALSE(o.q->IsDataReady()) << c.triggerSample;
        o.Advance(1);
        ASSERT_TRUE(o.q->IsDataReady()) << c.triggerSample;
        std::uint32_t position = 0;
        bool wrapped = false;
        TQv7TestAccess::ReadTriggerPosition(*o.q, position, wrapped);
        // The memory holds 262144 positions and each sample advances by two. 131122 gives 262244
        // mod 262144 = 100, the same position as sample 50, but wrapped.
        EXPECT_EQ(position, (2 * c.triggerSample) % 262144);
        EXPECT_EQ(wrapped, c.wrapped);

        o.emu.Device->ClearEvents();
        ASSERT_TRUE(o.q->FetchData());
        const auto pointers = CommandsWith(*o.emu.Device, 0x0E);
        ASSERT_EQ(pointers.size(), 1u);
        // The start address is read little-endian from bytes 1–4 of the pointer command.
        EXPECT_EQ(pointers[0][1] | (pointers[0][2] << 8) | (pointers[0][3] << 16) | (pointers[0][4] << 24),
                  static_cast<int>(c.start))
            << c.triggerSample;
        const std::uint16_t* words = o.q->RawBuffer(1);
        for (std::uint32_t i = 0; i < 512; ++i)
            ASSERT_EQ(words[i], c.gap > 0 && i <= c.gap ? 32768 : OneVoltOnTwo) << c.triggerSample << " " << i;
        // The data read asks for the record rounded to whole high-speed packets.
        const auto reads = CommandsWith(*o.emu.Device, 0x0C);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0][1], 1);
        // The count is the little-endian u16 in bytes 2–3.
        EXPECT_EQ(reads[0][2] | (reads[0][3] << 8), 1024);
    }
}

TEST(BlockAcquisition, FullSpeedRoundsTheCountTo64)
{
    qv7emu::TDeviceOptions d = DcOnAllChannels(0);
    d.FullSpeed = true;
    TOpenInstrument o({}, d);
    FreeRunning(*o.q);
    o.q->SetlRecordLength(100);
    o.q->SetmMeasureMode(TMeasureMode::mCh2);
    o.emu.Device->ClearEvents();
    ASSERT_TRUE(MeasureOnce(o));
    const auto reads = CommandsWith(*o.emu.Device, 0x0C);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0][1], 2);
    EXPECT_EQ(reads[0][2] | (reads[0][3] << 8), 256);
}

TEST(BlockAcquisition, GainCorrectedDcComesBack)
{
    qv7emu::TEepromOptions eeprom;
    eeprom.Calibration.assign(4, qv7emu::DefaultChannelCalibration(1));
    for (auto& c : eeprom.Calibration)
        std::fill(c.GainCorrection.begin(), c.GainCorrection.end(), 0x0C00);
    const struct {
        int bits;
        double range, volts;
    } cases[] = {{12, 2, 1.234}, {12, 80, -33.3}, {14, 0.4, 0.1}, {16, 8, -7.5}, {16, 0.2, 0.0}};
    for (const auto& c : cases) {
        TOpenInstrument o(eeprom, DcOnAllChannels(c.volts));
        ASSERT_TRUE(o.q->SelectResolution(c.bits));
        FreeRunning(*o.q);
        for (int ch = 1; ch <= 4; ++ch)
            o.q->SetSensitivity(ch, c.range);
        ASSERT_TRUE(MeasureOnce(o));
        // One step of the resolution in volts: at 12 bits and 2 V, 2 / 2048 ≈ 0.98 mV. The reading
        // must lie within one step of the DC level.
        const double step = c.range / (1 << (c.bits - 1));
        for (int ch = 1; ch <= 4; ++ch) {
            const std::uint16_t w = o.q->RawBuffer(ch)[100];
            // Samples are left-aligned in the 16-bit word: at 12 bits the low 4 bits are zero, so
            // w is a multiple of 16.
            EXPECT_EQ(w % (1 << (16 - c.bits)), 0) << c.bits;
            EXPECT_NEAR((w - 32768) * c.range / 32768, c.volts, step) << c.bits << " " << c.range;
        }
    }
}

TEST(BlockAcquisition, FailedReadsLeaveNoHalfRecord)
{
    const struct {
        TFault fault;
        int goodReads;
        std::uint32_t length;
        bool ok;
        int channelsWithData;
    } cases[] = {
        {TFault::Fail, 1, 512, false, 0},     // channel 2 fails twice; channel 1 goes with it
        {TFault::Fail, 3, 131072, false, 0},  // channel 1 fails after three of its eight pieces
        {TFault::Empty, 0, 512, false, 0},    // pieces without bytes end the read
        {TFault::Short, 0, 131072, true, 4},  // short pieces are read on to the end
    };
    for (const auto& c : cases) {
        TOpenInstrument o({}, DcOnAllChannels(1.0));
        FreeRunning(*o.q);
        o.q->SetlRecordLength(c.length);
        o.q->SetlPostSamples(c.length);
        for (int ch = 1; ch <= 4; ++ch)
            o.q->SetSensitivity(ch, 2);
        // The emulation answers goodReads piece reads normally, then applies the fault.
        o.emu.Device->SetBlockReadFault(c.fault, c.goodReads);
        EXPECT_EQ(MeasureOnce(o), c.ok) << int(c.fault);
        EXPECT_EQ(o.q->IsRunning(), !c.ok) << "a record not read is still running";
        for (int ch = 1; ch <= 4; ++ch) {
            // In a failed case every channel must still read 32768, so no channel keeps the part
            // of a record that did come. The Short case expects 1 V on all four.
            const std::uint16_t expected = ch <= c.channelsWithData ? OneVoltOnTwo : 32768;
            const std::uint16_t* w = o.q->RawBuffer(ch);
            EXPECT_TRUE(std::all_of(w, w + c.length, [&](std::uint16_t x) { return x == expected; }))
                << int(c.fault) << " channel " << ch;
        }
    }
}

TEST(BlockAcquisition, AutoRangingMovesUpOnOverloadAndDownOnUnderRange)
{
    {
        TOpenInstrument o({}, DcOnAllChannels(3.0));
        FreeRunning(*o.q);
        o.q->SetSensitivity(1, 2);
        o.q->SetAutoRanging(1, true);
        std::vector<double> ranges;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(MeasureOnce(o));
            ranges.push_back(o.q->GetSensitivity(1));
        }
        // 3 V overloads the 2 V range, so the first record moves it up once, to 4 V, and later
        // records keep it there.
        EXPECT_EQ(ranges, (std::vector<double>{4, 4, 4}));
        EXPECT_EQ(o.emu.Device->FrontEnd(1).RangeIndex, 4);
        // The record says in which range it was taken.
        EXPECT_EQ(o.q->RecordFullScale(1), 4.0);
        // Channel 2 without auto ranging stays where it was, overloaded.
        EXPECT_EQ(o.q->GetSensitivity(2), 80.0);
    }
    {
        TOpenInstrument o({}, DcOnAllChannels(0.1));
        FreeRunning(*o.q);
        o.q->SetAutoRanging(1, true);
        std::vector<double> ranges;
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(MeasureOnce(o));
            ranges.push_back(o.q->GetSensitivity(1));
        }
        // From the default 80 V the range steps down one per record, until 0.2 V holds the 0.1 V
        // signal; it stays there.
        EXPECT_EQ(ranges, (std::vector<double>{40, 20, 8, 4, 2, 0.8, 0.4, 0.2, 0.2, 0.2}));
    }
    {
        TOpenInstrument o({}, DcOnAllChannels(500.0));  // beyond every range
        FreeRunning(*o.q);
        o.q->SetSensitivity(1, 40);
        o.q->SetAutoRanging(1, true);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(MeasureOnce(o));
        EXPECT_EQ(o.q->GetSensitivity(1), 80.0);
        // 500 V clips: the highest 12-bit code left-aligned is 4095 · 16 = 65520.
        EXPECT_EQ(o.q->RawBuffer(1)[10], 65520);  // clipped to full scale
    }
}

TEST(BlockAcquisition, ForceAndAbort)
{
    TOpenInstrument o({}, DcOnAllChannels(0));
    o.q->StartBlock();
    o.Advance(5);
    EXPECT_EQ(o.q->GetTriggeredSource(), 0);
    EXPECT_FALSE(TQv7TestAccess::IsTriggered(*o.q));
    o.q->ForceTrigger();
    // Forcing shows in the log as register 7 written with 128; the trigger time-out test looks for
    // the same write.
    EXPECT_TRUE(Wrote(*o.emu.Device, 7, 128));
    o.Advance(1);
    EXPECT_EQ(o.q->IsDataReady(), 1);
    o.q->AbortBlock();
    // Aborting writes register 27 with 0 and leaves neither a running block nor data ready.
    EXPECT_TRUE(Wrote(*o.emu.Device, 27, 0));
    EXPECT_FALSE(o.q->IsRunning());
    EXPECT_EQ(o.q->IsDataReady(), 0);

    // Once the signal has triggered, forcing sends nothing.
    o.q->SettsTriggerSource(TTrigSource::tsNoTrig);
    o.q->StartBlock();
    o.emu.Device->ClearEvents();
    o.q->ForceTrigger();
    EXPECT_TRUE(TQv7TestAccess::IsTriggered(*o.q));
    EXPECT_FALSE(Wrote(*o.emu.Device, 7, 128));
}

TEST(BlockAcquisition, TriggerOnALevelAndOnTheExternalInput)
{
    qv7emu::TDeviceOptions d;
    d.Signals.Sine[0] = {1.0, 1000};
    d.Signals.ExternalPeriodMs = 20;
    TOpenInstrument o({}, d);
    o.q->SetrSampleFreq(100000);
    o.q->SetSensitivity(1, 2);
    o.q->StartBlock();
    o.Advance(2);
    EXPECT_EQ(o.q->GetTriggeredSource(), 1);  // channel 1, a rising edge through 0 V
    o.q->SettsTriggerSource(TTrigSource::tsExternal);
    o.q->StartBlock();
    std::uint16_t source = 0;
    int waited = 0;
    // The external input fires every 20 ms, so its source must show within 20 of the up to 30
    // one-millisecond waits.
    for (; waited < 30 && (source = o.q->GetTriggeredSource()) == 0; ++waited)
        o.Advance(1);
    EXPECT_EQ(source, 0x10);
    EXPECT_LE(waited, 20);
}

TEST(BlockAcquisition, OneShotThroughThePollTimer)
{
    TOpenInstrument o({}, DcOnAllChannels(0));
    FreeRunning(*o.q);
    o.emu.Device->ClearEvents();
    o.q->SetamAcquisitionMode(TAcquisitionMode::amOneShot);
    o.q->SetbEnableMeasurements(true);
    EXPECT_TRUE(TQv7TestAccess::PollTimerEnabled(*o.q));
    for (int i = 0; i < 50; ++i) {
        o.Advance(1);
        // Processing the queue after each step lets the poll timer's messages run, which arm, read
        // and finish the acquisition.
        o.env.Queue->ProcessMessages();
    }
    EXPECT_EQ(CommandsWith(*o.emu.Device, 0x0D).size(), 1u);
    // One arming and four data reads make up the single record.
    EXPECT_EQ(CommandsWith(*o.emu.Device, 0x0C).size(), 4u);
    EXPECT_TRUE(Wrote(*o.emu.Device, 3, 255));
    EXPECT_FALSE(TQv7TestAccess::PollTimerEnabled(*o.q));
    EXPECT_FALSE(TQv7TestAccess::EnableMeasurements(*o.q));
    // After its one record, one-shot mode ends in amHold with measuring switched off and the poll
    // timer stopped.
    EXPECT_EQ(TQv7TestAccess::AcquisitionMode(*o.q), TAcquisitionMode::amHold);
    EXPECT_TRUE(TQv7TestAccess::MeasurementComplete(*o.q));
}

TEST(BlockAcquisition, ContinuousMeasurementsReArmAndStop)
{
    TOpenInstrument o({}, DcOnAllChannels(0));
    FreeRunning(*o.q);
    o.emu.Device->ClearEvents();
    o.q->SetamAcquisitionMode(TAcquisitionMode::amContinuous);
    o.q->SetbEnableMeasurements(true);
    for (int i = 0; i < 60; ++i) {
        o.Advance(1);
        o.env.Queue->ProcessMessages();
    }
    const auto armed = CommandsWith(*o.emu.Device, 0x0D).size();
    EXPECT_GE(armed, 4u);
    // Each completed record brings four reads. The last arming may still be waiting for its data,
    // hence armed − 1.
    EXPECT_GE(CommandsWith(*o.emu.Device, 0x0C).size(), 4 * (armed - 1));
    o.q->SetbEnableMeasurements(false);
    EXPECT_TRUE(Wrote(*o.emu.Device, 3, 255));
    EXPECT_FALSE(TQv7TestAccess::PollTimerEnabled(*o.q));
}

TEST(BlockAcquisition, TriggerTimeOutForcesAfterItsTime)
{
    const struct {
        std::uint32_t timeOutMs;
        bool forced;
    } cases[] = {{1000, true}, {250, true}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        TOpenInstrument o({}, DcOnAllChannels(0));  // a level that never triggers
        // The all-ones row stands for no time-out, set as −1 s.
        o.q->SetrTrigTimeOut(c.timeOutMs == 0xFFFFFFFF ? -1.0 : c.timeOutMs / 1000.0);
        o.emu.Device->ClearEvents();
        o.q->SetamAcquisitionMode(TAcquisitionMode::amContinuous);
        o.q->SetbEnableMeasurements(true);
        std::uint64_t armedAt = 0, forcedAt = 0;
        // The loop runs up to 3000 ms of virtual time and stops at the first force it sees.
        for (int i = 0; i < 3000 && !forcedAt; ++i) {
            o.Advance(1);
            o.env.Queue->ProcessMessages();
            if (!armedAt && !CommandsWith(*o.emu.Device, 0x0D).empty())
                armedAt = o.env.Clock->NowMs();
            if (Wrote(*o.emu.Device, 7, 128))
                forcedAt = o.env.Clock->NowMs();
        }
        ASSERT_NE(armedAt, 0u);
        EXPECT_EQ(forcedAt != 0, c.forced) << c.timeOutMs;
        if (c.forced) {
            EXPECT_GE(forcedAt - armedAt, c.timeOutMs);
            // The force comes no earlier than the time-out, and at most two poll intervals after
            // it, since the timer checks only once per interval.
            EXPECT_LE(forcedAt - armedAt, c.timeOutMs + 2 * PollIntervalMs);
        }
    }
}

TEST(BlockAcquisition, SettingsChangedWhileArmedReArm)
{
    TOpenInstrument o({}, DcOnAllChannels(0));
    o.q->SetamAcquisitionMode(TAcquisitionMode::amContinuous);
    o.q->SetbEnableMeasurements(true);
    for (int i = 0; i < 10; ++i) {
        o.Advance(1);
        o.env.Queue->ProcessMessages();
    }
    ASSERT_TRUE(TQv7TestAccess::Measuring(*o.q));
    o.emu.Device->ClearEvents();
    o.q->SetSensitivity(3, 4);  // also reprograms the front ends
    for (int i = 0; i < 7; ++i) {
        o.Advance(1);
        o.env.Queue->ProcessMessages();
    }
    // Changing a sensitivity while armed must re-arm exactly once and send eight 0x1C commands.
    EXPECT_EQ(CommandsWith(*o.emu.Device, 0x1C).size(), 8u);
    EXPECT_EQ(CommandsWith(*o.emu.Device, 0x0D).size(), 1u);
    EXPECT_EQ(o.emu.Device->FrontEnd(3).RangeIndex, 4);
}

TEST(BlockAcquisition, MeasureBlockingIsBounded)
{
    {
        TOpenInstrument o({}, DcOnAllChannels(0));
        o.q->SetrTrigTimeOut(-1);  // and nothing triggers
        const auto start = o.env.Clock->NowMs();
        EXPECT_FALSE(o.q->MeasureBlocking());
        const auto waited = o.env.Clock->NowMs() - start;
        EXPECT_GE(waited, TQv7TestAccess::MeasureBlockingLimitMs(*o.q));
        // With nothing triggering and no time-out, MeasureBlocking gives up after its limit of
        // virtual time, within 10 ms, and stops measuring.
        EXPECT_LE(waited, TQv7TestAccess::MeasureBlockingLimitMs(*o.q) + 10);
        EXPECT_FALSE(TQv7TestAccess::Measuring(*o.q));
    }
    {
        TOpenInstrument o({}, DcOnAllChannels(0));
        EXPECT_TRUE(o.q->MeasureBlocking());  // the 1 s time-out forces a trigger
        EXPECT_TRUE(TQv7TestAccess::MeasurementComplete(*o.q));
        EXPECT_EQ(CommandsWith(*o.emu.Device, 0x0D).size(), 1u);
    }
    {
        TOpenInstrument o({}, DcOnAllChannels(0));
        o.emu.Server->DropConnection();
        // Processing the queue lets the instrument take in the dropped connection; after that
        // MeasureBlocking fails.
        o.env.Queue->ProcessMessages();
        EXPECT_FALSE(o.q->IsOpen());
        EXPECT_FALSE(o.q->MeasureBlocking());
    }
}

}  // namespace
}  // namespace qv7

// Channels of the instrument object: range choice, coupling, the bytes that
// program the front ends, trigger words and fields, measure mode, resolution.

#include "instrument/src/device/Adqv7.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qv7 {
namespace {

using qv7test::CommandsWith;
using qv7test::TOpenInstrument;

using TPacket = std::vector<std::uint8_t>;

// The 8-byte front-end packet as it must go out.
TPacket FrontEndPacket(std::uint8_t device, std::initializer_list<std::uint8_t> data)
{
    // Three header bytes (0x1C, the device byte, the data count) leave room for at most five data
    // bytes, which are copied from offset 3; the rest of the packet stays zero.
    TPacket p(8, 0);
    p[0] = 0x1C;
    p[1] = device;
    p[2] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), p.begin() + 3);
    return p;
}

// The word is bit-reversed and then sent low byte first, e.g. 0x0001 becomes 0x8000 and goes out
// as data {0x00, 0x80}.
TPacket DacPacket(std::uint8_t device, std::uint16_t word)
{
    const std::uint16_t r = ReverseWordBits(word);
    return FrontEndPacket(device, {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8)});
}

TEST(FrontEnds, ReverseWordBits)
{
    // 0x025A has bits 1, 3, 4, 6 and 9 set; mirrored to 14, 12, 11, 9 and 6 they give 0x5A40.
    EXPECT_EQ(ReverseWordBits(0x025A), 0x5A40);
    EXPECT_EQ(ReverseWordBits(0x0001), 0x8000);
    EXPECT_EQ(ReverseWordBits(0x8000), 0x0001);
    EXPECT_EQ(ReverseWordBits(0x0401), 0x8020);
    // The counter is 32-bit so that it can pass 0xFFFF and end the loop; it samples 15 words from
    // 0 to 0xFEE6 and checks that reversing twice gives the word back.
    for (std::uint32_t w = 0; w <= 0xFFFF; w += 0x1235)
        EXPECT_EQ(ReverseWordBits(ReverseWordBits(static_cast<std::uint16_t>(w))), w);
}

TEST(FrontEnds, NearestRange)
{
    TOpenInstrument o;
    ASSERT_TRUE(o.q->IsOpen());
    // Each case asks for a range and expects the one the instrument picks; 0.3 lies midway between
    // 0.2 and 0.4 and must give 0.2, while negative and zero requests fall to the smallest range,
    // 0.2.
    const struct {
        double asked, chosen;
    } cases[] = {{0.3, 0.2},
                 {1000, 80},
                 {0, 0.2},
                 {0.5, 0.4},
                 {1.4, 0.8},
                 {3, 2},
                 {6, 4},
                 {50, 40},
                 {-5, 0.2},
                 {20, 20},
                 {0.21, 0.2},
                 {79, 80},
                 // So far out that the distance to every range rounds alike.
                 {1e19, 80},
                 {1.7e308, 80},
                 {-1e19, 0.2}};
    for (const auto& c : cases) {
        o.q->SetSensitivity(1, 80);  // a known start, so that every case changes the range
        o.q->SetSensitivity(1, c.asked);
        EXPECT_EQ(o.q->GetSensitivity(1), c.chosen) << c.asked;
    }
    // Outside 1..4: nothing set, 80 V answered.
    o.q->SetSensitivity(5, 0.2);
    // A channel outside 1..4, here 5 or 0, answers 80 V and keeps nothing from the setter.
    EXPECT_EQ(o.q->GetSensitivity(5), 80.0);
    EXPECT_EQ(o.q->GetSensitivity(0), 80.0);
}

TEST(FrontEnds, SameRangeAgainLeavesThePendingFlag)
{
    TOpenInstrument o;
    EXPECT_FALSE(TQv7TestAccess::FrontEndsPending(*o.q));
    // Channel 2 already stands at 80 V after opening, so asking for 80 again must not flag the
    // front ends.
    o.q->SetSensitivity(2, 80);
    EXPECT_FALSE(TQv7TestAccess::FrontEndsPending(*o.q));
    o.q->SetSensitivity(2, 4);
    EXPECT_TRUE(TQv7TestAccess::FrontEndsPending(*o.q));
    // A real range change also sets the channel's SettleCount to 4.
    EXPECT_EQ(TQv7TestAccess::Channel(*o.q, 2).SettleCount, 4);
    TQv7TestAccess::ProgramFrontEnds(*o.q);
    EXPECT_FALSE(TQv7TestAccess::FrontEndsPending(*o.q));
    // After ProgramFrontEnds clears the flag, asking again for the range already set must leave it
    // clear.
    o.q->SetSensitivity(2, 4);
    EXPECT_FALSE(TQv7TestAccess::FrontEndsPending(*o.q));
}

TEST(FrontEnds, RangeBytesAndDevices)
{
    TOpenInstrument o;
    // Range devices are 0x7F, 0xBF, 0xDF and 0xEF for channels 1 to 4, each with one high bit
    // cleared; in the 0.8 V pair, coupling one differs only by 0x40 in the data byte.
    const struct {
        int ch;
        double range;
        bool couplingOne;
        TPacket expected;
    } cases[] = {
        {2, 0.8, true, FrontEndPacket(0xBF, {0x42})},  {2, 0.8, false, FrontEndPacket(0xBF, {0x02})},
        {1, 0.2, false, FrontEndPacket(0x7F, {0x12})}, {3, 20, true, FrontEndPacket(0xDF, {0x58})},
        {4, 80, false, FrontEndPacket(0xEF, {0x08})},  {4, 40, false, FrontEndPacket(0xEF, {0x28})},
        {1, 2, false, FrontEndPacket(0x7F, {0x14})},   {1, 4, true, FrontEndPacket(0x7F, {0x64})},
        {3, 8, false, FrontEndPacket(0xDF, {0x04})},
    };
    for (const auto& c : cases) {
        o.q->SetSensitivity(c.ch, c.range);
        o.q->SetCouplingCode(c.ch, c.couplingOne ? CouplingCodeOne : DefaultCouplingCode);
        // Events are cleared after the setters, so CommandsWith counts only the packet that
        // ProgramChannelRange sends.
        o.emu.Device->ClearEvents();
        TQv7TestAccess::ProgramChannelRange(*o.q, c.ch);
        const auto sent = CommandsWith(*o.emu.Device, 0x1C);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], c.expected) << c.ch << " " << c.range;
        // The emulated front end reads the same switch position back.
        EXPECT_EQ(VoltageRanges[static_cast<std::size_t>(o.emu.Device->FrontEnd(c.ch).RangeIndex)], c.range);
        EXPECT_EQ(o.emu.Device->FrontEnd(c.ch).CouplingOne, c.couplingOne);
    }
}

TEST(FrontEnds, OneWordDac)
{
    qv7emu::TEepromOptions eeprom;
    eeprom.DacWidth = 1;
    eeprom.Calibration.assign(4, qv7emu::DefaultChannelCalibration(1));
    // Calibration is zero-based, so entry 2 belongs to channel 3.
    eeprom.Calibration[2].Dac[8 + 3] = 0x5A;  // channel 3 at 80 V
    TOpenInstrument o(eeprom);
    o.emu.Device->ClearEvents();
    TQv7TestAccess::ProgramChannelDac(*o.q, 3);
    const auto sent = CommandsWith(*o.emu.Device, 0x1C);
    ASSERT_EQ(sent.size(), 1u);
    // With a one-word DAC a single packet goes to device 0xF0, and the value byte 0x5A is sent as
    // it is, without the bit reversal of the three-word path.
    EXPECT_EQ(sent[0], FrontEndPacket(0xF0, {0x40, 0x5A}));
    EXPECT_EQ(o.emu.Device->FrontEnd(3).Dac, 0x5A);
}

TEST(FrontEnds, ThreeWordDac)
{
    // With a two-wide DAC each channel takes three bit-reversed words; channels 1 and 2 use device
    // 0xF7, channels 3 and 4 use 0xFB, and even channels set 0x0100 in every word, e.g. 0x1234 on
    // channel 2 ends in the third word 0x0334.
    const struct {
        int ch;
        std::uint16_t value;
        std::uint8_t device;
        std::uint16_t a, b, c;
    } cases[] = {
        {1, 0x0000, 0xF7, 0x0000, 0x0401, 0x0200}, {1, 0xFF12, 0xF7, 0x00FE, 0x0400, 0x0212},
        {2, 0x1234, 0xF7, 0x0111, 0x0513, 0x0334}, {3, 0x8000, 0xFB, 0x007F, 0x0481, 0x0200},
        {4, 0x0180, 0xFB, 0x0100, 0x0502, 0x0380},
    };
    for (const auto& c : cases) {
        qv7emu::TEepromOptions eeprom;
        eeprom.DacWidth = 2;
        eeprom.Calibration.assign(4, qv7emu::DefaultChannelCalibration(2));
        eeprom.Calibration[static_cast<std::size_t>(c.ch - 1)].Dac[8 + 3] = c.value;
        // Each case opens its own instrument, because the EEPROM contents are read when it opens.
        TOpenInstrument o(eeprom);
        o.emu.Device->ClearEvents();
        TQv7TestAccess::ProgramChannelDac(*o.q, c.ch);
        const auto sent = CommandsWith(*o.emu.Device, 0x1C);
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0], DacPacket(c.device, c.a)) << c.value;
        EXPECT_EQ(sent[1], DacPacket(c.device, c.b)) << c.value;
        EXPECT_EQ(sent[2], DacPacket(c.device, c.c)) << c.value;
        EXPECT_EQ(o.emu.Device->FrontEnd(c.ch).Dac, c.value);
    }
}

TEST(FrontEnds, ProgramFrontEndsOrderAndPauses)
{
    TOpenInstrument o;
    o.q->SetSensitivity(1, 2);
    o.emu.Device->ClearEvents();
    const auto before = o.env.Clock->NowMs();
    TQv7TestAccess::ProgramFrontEnds(*o.q);
    // The expected 30 ms of virtual time is written as four 5 ms parts plus 10 ms.
    EXPECT_EQ(o.env.Clock->NowMs() - before, 4 * 5 + 10u);
    const auto sent = CommandsWith(*o.emu.Device, 0x1C);
    // Two packets per channel: the DAC packet to 0xF0 first, then the range packet to the
    // channel's device from FrontEndRangeDevices.
    ASSERT_EQ(sent.size(), 8u);
    for (int ch = 1; ch <= 4; ++ch) {
        EXPECT_EQ(sent[static_cast<std::size_t>(2 * (ch - 1))][1], 0xF0);  // DAC first
        EXPECT_EQ(sent[static_cast<std::size_t>(2 * (ch - 1) + 1)][1],
                  FrontEndRangeDevices[static_cast<std::size_t>(ch - 1)]);
    }
    EXPECT_FALSE(TQv7TestAccess::FrontEndsPending(*o.q));
}

TEST(FrontEnds, ResetPutsEveryChannelBack)
{
    TOpenInstrument o;
    o.q->SetSensitivity(1, 0.2);
    o.q->SetCouplingCode(2, CouplingCodeOne);
    TQv7TestAccess::ProgramFrontEnds(*o.q);
    o.emu.Device->ClearEvents();
    o.q->ResetFrontEnds();
    for (int ch = 1; ch <= 4; ++ch) {
        // A reset brings each channel back to 80 V (RangeIndex 8) with coupling code 2, whatever
        // was set before.
        EXPECT_EQ(o.q->GetSensitivity(ch), 80.0);
        EXPECT_EQ(o.q->GetCouplingCode(ch), 2u);
        EXPECT_EQ(o.emu.Device->FrontEnd(ch).RangeIndex, 8);
        EXPECT_FALSE(o.emu.Device->FrontEnd(ch).CouplingOne);
    }
    // The reset itself sends two packets per channel, as ProgramFrontEnds does.
    EXPECT_EQ(CommandsWith(*o.emu.Device, 0x1C).size(), 8u);
}

TEST(FrontEnds, GainCorrectionsFromTheEeprom)
{
    qv7emu::TEepromOptions eeprom;
    eeprom.Calibration.assign(4, qv7emu::DefaultChannelCalibration(1));
    for (std::size_t i = 0; i < qv7emu::kCalibrationSlots; ++i)
        eeprom.Calibration[1].GainCorrection[i] = static_cast<std::uint16_t>(0x100 * (i + 1));
    TOpenInstrument o(eeprom);
    // Loaded with the identification, kept across coupling changes.
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < VoltageRangeCount; ++r)
            EXPECT_EQ(TQv7TestAccess::Channel(*o.q, 2).GainCorrection[static_cast<std::size_t>(r)], 0x100 * (r + 3 + 1))
                << r;
        EXPECT_EQ(TQv7TestAccess::Channel(*o.q, 1).GainCorrection[4], 0);
        // The second pass runs after a coupling change and must find the same table.
        o.q->SetCouplingCode(2, CouplingCodeOne);
    }
    EXPECT_EQ(o.q->GetCouplingCode(2), 1u);
}

TEST(FrontEnds, TriggerWords)
{
    TOpenInstrument o;
    const struct {
        std::uint8_t mode;
        std::uint32_t level, hysteresis, word1, word2;
    } cases[] = {
        {2, 100, 200, 100, 0}, {1, 65500, 100, 65535, 65500}, {0, 0x8000, 8192, 0x6000, 0x8000},
        {0, 100, 200, 0, 100}, {3, 1000, 10, 990, 1000},      {4, 1000, 10, 0, 0},
        {7, 1000, 10, 0, 0},   {8, 1000, 10, 990, 1000},      {10, 70000, 0, 65535, 65535},
    };
    // Mode 1 gives level + hysteresis clamped to 65535, then the level (65500 + 100 gives 65535);
    // modes 0, 3 and 8 give level − hysteresis clamped at 0, then the level (0x8000 − 8192 =
    // 0x6000); mode 2 gives the level and 0; modes 4 and 7 give 0 and 0; a level of 70000 clamps
    // both words to 65535.
    for (const auto& c : cases) {
        TChannel& ch = TQv7TestAccess::Channel(*o.q, 1);
        ch.Settings.TriggerMode = c.mode;
        ch.Settings.TriggerLevelWord = c.level;
        ch.Settings.TriggerHysteresisWord = c.hysteresis;
        TQv7TestAccess::ComputeTriggerWords(*o.q, 1);
        EXPECT_EQ(ch.TriggerWord1, c.word1) << int(c.mode);
        EXPECT_EQ(ch.TriggerWord2, c.word2) << int(c.mode);
    }
}

TEST(FrontEnds, TriggerSourceBytes)
{
    TOpenInstrument o;
    const struct {
        TTrigSource source;
        std::uint8_t andByte, orByte;
    } cases[] = {
        {TTrigSource::tsCh1, 0x00, 0x21},      {TTrigSource::tsCh3, 0x00, 0x24},
        {TTrigSource::tsAnd, 0x03, 0x20},      {TTrigSource::tsOr, 0x00, 0x23},
        {TTrigSource::tsExternal, 0x00, 0x30}, {TTrigSource::tsXor, 0x00, 0x30},  // masks as they were
        {TTrigSource::tsNoTrig, 0x00, 0x20},   {TTrigSource::tsGenNew, 0x00, 0x20},
    };
    o.q->SetTriggerMode(0, 0);
    // In the OR byte, 0x20 is always set and the low bits pick channels (channel 1 gives 0x21,
    // channel 3 gives 0x24); 0x10 marks the external input, AND goes to the other byte, and tsXor
    // keeps the 0x30 left by tsExternal.
    for (const auto& c : cases) {
        o.q->SettsTriggerSource(c.source);
        EXPECT_EQ(TQv7TestAccess::BuildTriggerSettings(*o.q), 2);  // external input in mode 0
        EXPECT_EQ(TQv7TestAccess::TriggerFields(*o.q).AndSource, c.andByte) << int(c.source);
        EXPECT_EQ(TQv7TestAccess::TriggerFields(*o.q).OrSource, c.orByte) << int(c.source);
    }
    o.q->SettsTriggerSource(TTrigSource::tsCh2);
    o.q->SetrTrigTimeOut(0);
    o.q->SetTriggerMode(0, 1);
    // With mode 1 on the external input and a zero timeout the build result becomes 3, and the OR
    // byte gains 0x80: channel 2 gives 0x80 | 0x20 | 0x02 = 0xA2.
    EXPECT_EQ(TQv7TestAccess::BuildTriggerSettings(*o.q), 3);
    EXPECT_EQ(TQv7TestAccess::TriggerFields(*o.q).OrSource, 0xA2);
    EXPECT_EQ(TQv7TestAccess::TriggerFields(*o.q).External, 3);
    // Mask setters keep channel bits and the external bit only.
    TQv7TestAccess::SetOrSourceMask(*o.q, 0xFFFFFFFFFFFFFFFFull);
    // All ones come back as the four low channel bits and the top bit.
    EXPECT_EQ(o.q->Trigger().OrMask, 0x800000000000000Full);
}

TEST(FrontEnds, TriggerModeOfTheExternalInput)
{
    TOpenInstrument o;
    EXPECT_EQ(o.q->GetTriggerMode(0), 1);  // the construction's default
    // The external input refuses mode 2 and keeps 1, but takes 0; channel 3 takes 9, and channel 5
    // reads 0.
    o.q->SetTriggerMode(0, 2);
    EXPECT_EQ(o.q->GetTriggerMode(0), 1);
    o.q->SetTriggerMode(0, 0);
    EXPECT_EQ(o.q->GetTriggerMode(0), 0);
    o.q->SetTriggerMode(3, 9);
    EXPECT_EQ(o.q->GetTriggerMode(3), 9);
    EXPECT_EQ(o.q->GetTriggerMode(5), 0);
}

TEST(FrontEnds, MeasureModeEnablesChannels)
{
    TOpenInstrument o;
    const struct {
        TMeasureMode mode;
        std::array<bool, 4> enabled;
    } cases[] = {
        {TMeasureMode::mXY, {true, true, false, false}},     {TMeasureMode::mCh134, {true, false, true, true}},
        {TMeasureMode::mNone, {false, false, false, false}}, {TMeasureMode::mCh1234, {true, true, true, true}},
        {TMeasureMode::mCh2, {false, true, false, false}},
    };
    // Each mode enables only its channels and disables the rest, e.g. mCh134 leaves channel 2 off.
    for (const auto& c : cases) {
        o.q->SetmMeasureMode(c.mode);
        for (int ch = 1; ch <= 4; ++ch)
            EXPECT_EQ(TQv7TestAccess::Channel(*o.q, ch).Settings.Enabled, c.enabled[static_cast<std::size_t>(ch - 1)])
                << int(c.mode) << ch;
    }
}

TEST(FrontEnds, SelectResolutionLoadsItsFirmware)
{
    TOpenInstrument o;
    const struct {
        int asked, chosen;
    } cases[] = {{13, 14}, {20, 16}, {0, 12}, {16, 16}, {12, 12}, {14, 14}, {1, 12}};
    for (const auto& c : cases) {
        EXPECT_TRUE(o.q->SelectResolution(c.asked));
        EXPECT_EQ(o.q->Resolution(), c.chosen) << c.asked;
        EXPECT_EQ(o.emu.Device->FirmwareResolution(), c.chosen) << c.asked;
        EXPECT_EQ(TQv7TestAccess::GetResolutionValue(*o.q, TQv7TestAccess::ResolutionIndex(*o.q)), c.chosen);
    }
    // Only indexes 0 to 2 hold a resolution; 3 and −1 give 0.
    EXPECT_EQ(TQv7TestAccess::GetResolutionValue(*o.q, 3), 0);
    EXPECT_EQ(TQv7TestAccess::GetResolutionValue(*o.q, -1), 0);
}

TEST(FrontEnds, FailedFirmwareLoadKeepsTheResolution)
{
    // A firmware folder that has the 12-bit file only.
    qv7test::TTempFolder folder;
    {
        // The inner block closes both streams, so the copied file is complete before the
        // instrument reads the folder.
        std::ifstream in(std::string(QV7_TEST_FIRMWARE_DIR) + "qv7.hex", std::ios::binary);
        std::ofstream out(folder.File("qv7.hex"), std::ios::binary);
        out << in.rdbuf();
    }
    TOpenInstrument o;
    // The instance already open was built before this change, so a new one is made from o.env
    // below.
    o.env.FirmwareFolder = folder.Path().string() + "/";
    o.q.reset();  // the device takes one handle at a time
    o.q = TQv7::CreateLibrary(o.env.Env(), o.emu.Path());
    ASSERT_TRUE(o.q->IsOpen());
    const double frequency = o.q->Timebase().SampleFrequency;
    // Loading the 14-bit file fails, and resolution, index, maximum frequency and sample frequency
    // all stay as they were at 12 bits.
    EXPECT_FALSE(o.q->SelectResolution(14));
    EXPECT_EQ(o.q->Resolution(), 12);
    EXPECT_EQ(TQv7TestAccess::ResolutionIndex(*o.q), 0);
    EXPECT_EQ(o.q->MaxFrequency(), 50000000.0);
    EXPECT_EQ(o.q->Timebase().SampleFrequency, frequency);
    // The device runs the 12-bit firmware again.
    EXPECT_EQ(o.emu.Device->FirmwareResolution(), 12);
}

}  // namespace
}  // namespace qv7

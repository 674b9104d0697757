// The delayed parameter send on virtual time, and the stored parameters.
#include "tracer/core/ParamSender.h"

#include "tracer/core/DeviceLink.h"

#include "applib/ZVLIB_INI.h"
#include "applib/tests/AppFixture.h"
#include "platform/Clock.h"
#include "platform/tests/PseudoTerminal.h"

#include <gtest/gtest.h>

using namespace gx514;

namespace {

// The sender's three callbacks are wired to the probe's fields: the first answers whether a device
// update is in progress, the second counts sends and the third counts writes, so each test reads
// the sender's decisions straight from these counters.
struct TSenderProbe {
    bool updating = false;
    int sends = 0;
    int writes = 0;
    // The fields are declared before the sender, so they are initialised before it, and the
    // lambdas read them through this at call time; a test changes updating between calls and the
    // sender sees the new value.
    TParamSender sender{[this] { return updating; }, [this] { ++sends; }, [this] { ++writes; }};
};

}  // namespace

TEST(ParamSender, OneSendForABurstOfEdits)
{
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    TSenderProbe p;
    // Advance counts a thousand to each unit of SetDelay here, so a delay of 500 runs out after
    // 500'000 clock units.
    p.sender.SetDelay(500);
    p.sender.Editchange();
    clock.Advance(200'000);
    p.sender.Editchange();
    clock.Advance(200'000);
    p.sender.Editchange();
    // Trace: the last edit came at 400'000, and 499'000 more reaches 899'000, one step short of
    // 400'000 + 500'000. Each edit restarts the delay, so the burst has not fired yet.
    clock.Advance(499'000);
    EXPECT_EQ(p.sends, 0);
    clock.Advance(2'000);
    EXPECT_EQ(p.sends, 1);
    EXPECT_EQ(p.writes, 1);
    // Once the delayed send has run, nothing stays scheduled.
    EXPECT_FALSE(p.sender.Pending());
    clock.Advance(5'000'000);  // the delay does not repeat
    EXPECT_EQ(p.sends, 1);
}

TEST(ParamSender, ChangesFromTheDeviceScheduleNothing)
{
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    TSenderProbe p;
    p.sender.SetDelay(500);

    p.sender.Editchange();
    // The second edit comes while the device is updating the edits, which cancels the send the
    // first edit scheduled.
    p.updating = true;
    p.sender.Editchange();  // a device reply changes an edit: the pending send is dropped
    clock.Advance(1'000'000);
    EXPECT_EQ(p.sends, 0);

    p.updating = false;
    p.sender.Editchange();
    p.updating = true;  // still updating when the delay runs out
    clock.Advance(1'000'000);
    EXPECT_EQ(p.sends, 0);
    // When the delay runs out while updating is still true, both callbacks are skipped, the store
    // as well as the send.
    EXPECT_EQ(p.writes, 0);
}

class StoredParameters : public zvtest::AppFixture {};

TEST_F(StoredParameters, LoadCurrentKeepsItsTenths)
{
    Start();
    TPulseEdits edits;
    edits.LastStrom = 12.5;
    edits.GateSpannung = -3.25;
    edits.GateStrom = 250.9;
    edits.Lastdauer = 1500;
    edits.Messrate = 200;
    WritePulseSettings(edits);

    const TPulseEdits read = ReadPulseSettings(TPulseEdits{});
    EXPECT_DOUBLE_EQ(read.LastStrom, 12.5);
    EXPECT_DOUBLE_EQ(read.GateSpannung, -3.25);
    // GateStrom is stored as a whole number, so 250.9 reads back as 250 while LastStrom keeps its
    // tenth.
    EXPECT_DOUBLE_EQ(read.GateStrom, 250);
    EXPECT_DOUBLE_EQ(read.Lastdauer, 1500);
    EXPECT_DOUBLE_EQ(read.Messrate, 200);
    TPulseState state;
    // LastStrom 12.5 goes out as 125 and GateSpannung -3.25 as -325, while Lastdauer and GateStrom
    // go as read; Messrate is not part of the command.
    EXPECT_EQ(PreparePulseParameters(TOperatingMode::Manual, read, state), QStringLiteral("P125,1500,250,-325"));
}

TEST_F(StoredParameters, AWholeNumberWrittenOfOldIsReadAsItStands)
{
    Start("[PROGRAMM]\r\n[BETRIEBSART]\r\nLastStrom=100\r\n");
    // A stored 100 reads back as 100.0 and is not taken as tenths.
    EXPECT_DOUBLE_EQ(ReadPulseSettings(TPulseEdits{}).LastStrom, 100.0);
}

TEST_F(StoredParameters, ThreeEditsGiveOnePCommandAndOneWrite)
{
    Start();
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Valid());
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);

    TLinkHooks hooks;
    TDeviceLink link(hooks);
    TPortSettings port;
    port.Port = pty.SlaveName();
    link.SetPortSettings(port);
    ASSERT_TRUE(link.OpenDevicePort());
    // Opening the port sends "dV;" first, before any parameter command.
    EXPECT_EQ(pty.Read(1000), QByteArray("dV;"));

    TPulseEdits edits;
    int writes = 0;
    TParamSender sender([&] { return link.UpdatingFromDevice(); },
                        [&] { link.SendPulseParameters(TOperatingMode::Manual, edits); },
                        [&] {
                            ++writes;
                            WritePulseSettings(edits);
                        });
    sender.SetDelay(500);
    for (double amps : {11.0, 12.0, 12.5}) {
        edits.LastStrom = amps;
        sender.Editchange();
        clock.Advance(100'000);
    }
    // The last edit came at 200'000 and the clock now stands at 800'000, past its due time of
    // 700'000.
    clock.Advance(500'000);
    // Only the last value, 12.5, reaches the device as 125; the other fields are the defaults of a
    // fresh TPulseEdits.
    EXPECT_EQ(pty.Read(1000), QByteArray("dP125,500,100,100;"));
    EXPECT_EQ(writes, 1);
    // The single write stored the last edit under Betriebsart.
    EXPECT_DOUBLE_EQ(zv::ReadSettingFloat(QStringLiteral("Betriebsart"), QStringLiteral("LastStrom"), 0), 12.5);
    link.CloseDevicePort();
}

// The pulse test device without its line: the frames it takes, the replies it
// shapes under the fault options, its outputs and the device under test.

#include "emulator/Gx514Device.h"
#include "emulator/IgbtModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv7emu {
namespace {

// Drops the pauses between pieces, so a test can compare the reply text alone.
std::string Joined(const std::vector<TReplyPiece>& pieces)
{
    std::string s;
    for (const auto& p : pieces)
        s += p.Bytes;
    return s;
}

// The members are built in order, so outputs exists before the device can call the callback that
// fills it; the clock only moves when a test advances it.
struct TDevice {
    // The callback keeps the latest wired-outputs object the device hands out.
    explicit TDevice(TGx514Faults faults = {})
        : clock(std::make_shared<qv7::TVirtualClock>()),
          device({}, std::move(faults), clock,
                 [this](std::shared_ptr<const IWiredInputs> o) { outputs = std::move(o); })
    {
    }
    std::string Send(const std::string& frames) { return Joined(device.Receive(frames)); }

    std::shared_ptr<qv7::TVirtualClock> clock;
    std::shared_ptr<const IWiredInputs> outputs;
    TGx514Device device;
};

TEST(Gx514Device, ParameterFramesAreStoredOnlyWithinTheLimits)
{
    struct TCase {
        const char* frame;
        const char* reply;
        bool takes;
    } const cases[] = {
        {"dP123,500,100,1000;", "", true},
        {"bP123,500,100,1000;", "", true},
        {"dP0,50,10,-2000;", "", true},
        {"dP7200,4000,5000,2000;", "", true},
        {"dP7201,500,100,1000;", "E1#", false},
        {"dP-1,500,100,1000;", "E1#", false},
        {"dP123,49,100,1000;", "E2#", false},
        {"dP123,4001,100,1000;", "E2#", false},
        {"dP123,500,9,1000;", "E3#", false},
        {"dP123,500,5001,1000;", "E3#", false},
        {"dP123,500,100,-2001;", "E4#", false},
        {"dP123,500,100,2001;", "E4#", false},
        {"dP123,500,100;", "E5#", false},
        {"dP123,500,100,1000,7;", "E5#", false},
        {"dP12 3,500,100,1000;", "E5#", false},
        {"dP,500,100,1000;", "E5#", false},
        {"xP123,500,100,1000;", "E5#", false},
        {"dQ;", "E6#", false},
        {"dKK;", "E5#", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        TDevice d;
        // Every case starts from these stored values, so a refused frame shows as them surviving
        // unchanged.
        ASSERT_EQ(d.Send("dP1,60,20,30;"), "");
        EXPECT_EQ(d.Send(c.frame), c.reply);
        const std::string frame = c.frame;
        // For "dP123,500,100,1000;" the substr drops "dP" and ";", leaving "123,500,100,1000".
        const std::string values = c.takes ? frame.substr(2, frame.size() - 3) : "1,60,20,30";
        // Only the four values and the comma after them are compared; the reply goes on with a
        // fifth field and "#".
        EXPECT_EQ(d.Send("dG;").substr(0, 2 + values.size() + 1), "G:" + values + ",");
    }
}

TEST(Gx514Device, FramesMayArriveInPiecesAndSeveralAtOnce)
{
    TDevice d;
    EXPECT_EQ(d.Send("dP12"), "");
    // The CR and LF inside the frame are ignored, and "dG" without its ";" is held until the next
    // call completes it.
    EXPECT_EQ(d.Send("3,500,\r\n100,1000;dG"), "");
    // "dV;" answers nothing, and "bG;" answers as "dG;" does.
    EXPECT_EQ(d.Send(";dV;bG;"), "G:123,500,100,1000,0,#G:123,500,100,1000,0,#");
}

TEST(Gx514Device, TheCurrentRangeHoldsTheCurrentWithATenthToSpare)
{
    struct TCase {
        int tenths;
        int range;
    } const cases[] = {{0, 0}, {900, 0}, {901, 1}, {1800, 1}, {1801, 2}, {3600, 2}, {3601, 3}, {7200, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(TGx514Device::CurrentRangeFor(c.tenths), c.range) << c.tenths;
}

TEST(Gx514Device, ShotOutputsConvertedWithTheCalibrationGiveTheModelValues)
{
    TDevice d;
    // 2500 tenths is 250 A, above 1800 and within 3600, hence range 2; 1200 hundredths is the 12 V
    // gate and 1000 the pulse length in microseconds.
    d.Send("dP2500,1000,100,1200;");
    const auto k = TGx514Device::CalibrationValues();
    const int range = d.device.CurrentRange();
    ASSERT_EQ(range, 2);
    // The shot fires at 5 s on the virtual clock, which the trigger check below relies on.
    d.clock->SleepMs(5000);
    d.Send("dS;");
    ASSERT_NE(d.outputs, nullptr);
    const auto trigger = d.outputs->NextTrigger(5.0);
    ASSERT_TRUE(trigger.has_value());
    EXPECT_DOUBLE_EQ(*trigger, 5.0 + TPulseTiming::FireDelayUs / 1e6);
    // A shot gives one pulse: nothing follows a microsecond after it.
    EXPECT_FALSE(d.outputs->NextTrigger(*trigger + 1e-6).has_value());

    // A scope input of x volts in a range of r volts reads as offset + full range * x / r.
    auto convert = [](double scopeVolts, double scopeRange, long full, long offset, double unit) {
        return offset / unit + full / unit * scopeVolts / scopeRange;
    };
    // 800 us is inside the 1000 us pulse set above.
    const double t = *trigger + 800e-6;  // on the flat top
    const TIgbtModel& model = d.device.Model();
    const double vce = convert(d.outputs->Volts(1, t), 8, k[6], k[7], 10000);
    const double amps = convert(d.outputs->Volts(2, t), 8, k[8 + 2 * range], k[9 + 2 * range], 10);
    const double gate = convert(d.outputs->Volts(3, t), 8, k[16], k[17], 10000);
    EXPECT_NEAR(amps, 250.0, 1e-9);
    EXPECT_NEAR(gate, 12.0, 1e-9);
    // The outputs carry the seeded noise while Vce is noise-free, so the tolerance is the noise
    // peak.
    EXPECT_NEAR(vce, model.Vce(12.0, 250.0), model.Parameters().NoiseVolts + 1e-9);
    // Before the pulse and after it the device rests.
    for (const double at : {*trigger - 100e-6, *trigger + 1100e-6}) {
        EXPECT_NEAR(convert(d.outputs->Volts(2, at), 8, k[8 + 2 * range], k[9 + 2 * range], 10), 0.0, 1e-9);
        EXPECT_NEAR(convert(d.outputs->Volts(1, at), 8, k[6], k[7], 10000), 0.0, 1e-9);
    }
}

TEST(Gx514Device, FaultOptionsShapeTheReplies)
{
    {
        TGx514Faults f;
        f.Pieces = 3;
        f.PauseMs = 40;
        TDevice d(f);
        // Pieces splits the reply into three parts; every part but the last is followed by the
        // pause.
        const auto pieces = d.device.Receive("dG;");
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_EQ(Joined(pieces), "G:0,500,100,1000,0,#");
        EXPECT_EQ(pieces[0].PauseAfterMs, 40);
        EXPECT_EQ(pieces[1].PauseAfterMs, 40);
        EXPECT_EQ(pieces[2].PauseAfterMs, 0);
    }
    {
        TGx514Faults f;
        f.CrLf = true;
        f.GarbageBytes = 200;
        TDevice d(f);
        const std::string reply = d.Send("dG;");
        EXPECT_NE(reply.find("\r\n"), std::string::npos);
        const std::string garbage = reply.substr(0, 200);
        // The garbage holds none of the frame letters, "#", line breaks or digits, so it cannot be
        // mistaken for part of a reply.
        EXPECT_EQ(garbage.find_first_of("EGK#\r\n0123456789"), std::string::npos);
        std::string clean = reply.substr(200);
        std::erase(clean, '\r');
        std::erase(clean, '\n');
        EXPECT_EQ(clean, "G:0,500,100,1000,0,#");
    }
    {
        TGx514Faults f;
        f.NoReply = "K";
        f.ErrorReplies = {{'S', 7}, {'G', 3}};
        TDevice d(f);
        // NoReply silences "K" entirely; ErrorReplies makes "G" answer E3 and "S" answer E7, and
        // the zero pulse count shows the refused "S" fired nothing.
        EXPECT_EQ(d.Send("dK;"), "");
        EXPECT_EQ(d.Send("dG;"), "E3#");
        EXPECT_EQ(d.Send("dS;"), "E7#");
        EXPECT_EQ(d.device.PulsesFired(), 0);
    }
    {
        // Switched off and on right after its second "P": a refused one does not count.
        TGx514Faults f;
        f.RestartAfterParameters = 2;
        TDevice d(f);
        // The first "P" is stored and counts; the second is refused with E1 and does not count, so
        // no restart yet.
        EXPECT_EQ(d.Send("dP123,500,100,1000;dP7201,500,100,1000;"), "E1#");
        EXPECT_FALSE(d.device.TakeRestart());
        // This is the second accepted "P": the device restarts, and TakeRestart reports it once
        // and then clears.
        EXPECT_EQ(d.Send("dP250,600,200,1200;dG;"), "");  // the "G" came while it was off
        EXPECT_TRUE(d.device.TakeRestart());
        EXPECT_FALSE(d.device.TakeRestart());
        // After the restart the device is back at its power-on values.
        EXPECT_EQ(d.Send("dG;"), "G:0,500,100,1000,0,#");
        EXPECT_EQ(d.Send("dP250,600,200,1200;dG;"), "G:250,600,200,1200,0,#");  // once only
        EXPECT_FALSE(d.device.TakeRestart());
    }
}

TEST(IgbtModel, CollectorVoltageFallsWithTheGateAndStaysWithinTheCompliance)
{
    const TIgbtModel model;
    const double compliance = model.Parameters().ComplianceVolts;
    for (const double ic : {1.0, 10.0, 50.0, 200.0, 600.0}) {
        double previous = compliance + 1;
        // previous starts above the compliance so the first comparison passes; each later step of
        // 0.05 V must not raise Vce.
        for (double vge = 0; vge <= 20; vge += 0.05) {
            const double v = model.Vce(vge, ic);
            EXPECT_LE(v, previous) << "Vge " << vge << " Ic " << ic;
            EXPECT_GT(v, 0);
            EXPECT_LE(v, compliance);
            previous = v;
        }
        // At the threshold Isat is 0, so any current reaches the compliance.
        EXPECT_DOUBLE_EQ(model.Vce(model.Parameters().ThresholdVolts, ic), compliance);
    }
    // Knee plus resistance far from saturation, steep near it.
    EXPECT_NEAR(model.Vce(20, 1e-6), model.Parameters().KneeVolts, 1e-6);
    const double isat = model.SaturationCurrent(8);
    // With the defaults Isat(8) = 10 * 2.5^2 = 62.5 A; the upper step goes from about 5.9 V to the
    // 18 V compliance, the lower one only about 0.13 V.
    EXPECT_GT(model.Vce(8, 0.99 * isat) - model.Vce(8, 0.9 * isat),
              10 * (model.Vce(8, 0.2 * isat) - model.Vce(8, 0.1 * isat)));
    EXPECT_EQ(model.Vce(15, 0), 0);
}

TEST(IgbtModel, NoiseIsSmallAndTheSameForTheSameSeed)
{
    TIgbtParameters p;
    const TIgbtModel a(p), b(p);
    p.Seed = 2;
    const TIgbtModel other(p);
    int differs = 0;
    for (int i = 0; i < 1000; ++i) {
        // A thousand instants 1 us apart, each checked for the same value with the same seed and
        // for its bound.
        const double t = 12.5 + i * 1e-6;
        EXPECT_EQ(a.Noise(1, t), b.Noise(1, t));
        EXPECT_LE(std::abs(a.Noise(1, t)), p.NoiseVolts);
        differs += a.Noise(1, t) != other.Noise(1, t);
    }
    // A different seed must change the noise at more than 900 of the 1000 instants.
    EXPECT_GT(differs, 900);
}

}  // namespace
}  // namespace qv7emu

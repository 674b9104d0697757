// gx514-bench as the curve tracer meets it: the device line through a real
// pseudo-terminal with QSerialPort, the oscilloscope through libqv7.so loaded
// with dlopen.

#include "emulator/Gx514Device.h"
#include "emulator/tests/BenchSupport.h"

#include <QFileInfo>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>

namespace benchtest {
namespace {

using qv7emu::TBenchWiring;

TEST(Bench, CalibrationRowsFollowTheOutputGainsAndParametersRoundTrip)
{
    TBenchProcess bench;
    ASSERT_TRUE(bench.Ready());
    const QString link = QString::fromStdString(bench.Link());
    const QString socket = QString::fromStdString(bench.Socket());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    {
        TDeviceLine line(bench.Link());
        ASSERT_TRUE(line.open);
        line.Send("dV;");
        line.Send("dK;");
        const auto k = line.Frame();
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(k->substr(0, 2), "K:");
        const std::vector<long> v = TDeviceLine::Fields(*k, 'K');
        ASSERT_EQ(v.size(), 18u);
        // A row's full range is what its oscilloscope range reads through the
        // output gain; its offset takes the output's offset back out.
        const double voltageRanges[4] = {0.8, 2, 4, 8};  // nearest to 1, 2, 4, 8 V
        for (std::size_t r = 0; r < 4; ++r) {
            EXPECT_NEAR(v[2 * r] / 10000.0 * TBenchWiring::VoltageGain, voltageRanges[r], 1e-12) << r;
            EXPECT_NEAR(v[2 * r + 1] / 10000.0 * TBenchWiring::VoltageGain, -TBenchWiring::VoltageOffsetVolts, 1e-12);
            const double ampsPerVolt = TBenchWiring::CurrentFullRange[r] / TBenchWiring::ScopeCurrentVolts;
            EXPECT_NEAR(v[8 + 2 * r] / 10.0, 8 * ampsPerVolt, 1e-12) << r;
            EXPECT_NEAR(v[9 + 2 * r] / 10.0, -TBenchWiring::CurrentOffsetVolts * ampsPerVolt, 1e-12) << r;
        }
        EXPECT_NEAR(v[16] / 10000.0 * TBenchWiring::GateGain, 8, 1e-12);
        EXPECT_NEAR(v[17] / 10000.0 * TBenchWiring::GateGain, -TBenchWiring::GateOffsetVolts, 1e-12);

        line.Send("dP123,500,100,1000;");
        line.Send("bG;");
        EXPECT_EQ(line.Frame(), "G:123,500,100,1000,0,#");
        line.Send("dP2500,1500,2000,-550;dG;");
        EXPECT_EQ(line.Frame(), "G:2500,1500,2000,-550,2,#");
        line.Send("dP9000,1500,2000,-550;dG;");
        EXPECT_EQ(line.Frame(), "E1#");
        EXPECT_EQ(line.Frame(), "G:2500,1500,2000,-550,2,#");
    }
    EXPECT_EQ(bench.Stop(), 0);
    EXPECT_FALSE(QFileInfo::exists(link) || QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(socket));
}

TEST(Bench, FaultOptionsSplitDisturbAndWithholdReplies)
{
    const std::string g = "G:0,500,100,1000,0,#";
    {
        TBenchProcess bench({"--split-replies", "4,60"});
        ASSERT_TRUE(bench.Ready());
        TDeviceLine line(bench.Link());
        ASSERT_TRUE(line.open);
        line.Send("dG;");
        EXPECT_EQ(line.Frame(), g);
        EXPECT_GE(line.batches, 2) << "the reply came in one piece";
    }
    {
        TBenchProcess bench({"--crlf", "--garbage", "12"});
        ASSERT_TRUE(bench.Ready());
        TDeviceLine line(bench.Link());
        ASSERT_TRUE(line.open);
        line.Send("dG;");
        const auto frame = line.Frame();
        ASSERT_TRUE(frame.has_value());
        EXPECT_NE(frame->find("\r\n"), std::string::npos);
        const std::string clean = TDeviceLine::Clean(*frame);
        ASSERT_EQ(clean.size(), 12 + g.size());
        EXPECT_EQ(clean.substr(12), g);
        EXPECT_EQ(clean.substr(0, 12).find_first_of("EGK#"), std::string::npos);
    }
    {
        TBenchProcess bench({"--no-reply", "G", "--error-reply", "K=3"});
        ASSERT_TRUE(bench.Ready());
        TDeviceLine line(bench.Link());
        ASSERT_TRUE(line.open);
        line.Send("dG;dK;");
        // The "K" error is the first thing on the line: the "G" went unanswered.
        EXPECT_EQ(line.Frame(), "E3#");
        line.Send("dP10,500,100,1000;dP10,10,100,1000;");
        EXPECT_EQ(line.Frame(), "E2#");
    }
    {
        // Switched off and on after its first "P": the open line fails, and a
        // new one at the same link finds the device at its power-on values.
        TBenchProcess bench({"--restart-after-parameters", "1"});
        ASSERT_TRUE(bench.Ready());
        TDeviceLine line(bench.Link());
        ASSERT_TRUE(line.open);
        line.Send("dP2500,1500,2000,-550;");
        EXPECT_FALSE(line.port.waitForReadyRead(3000));
        EXPECT_TRUE(line.port.error() == QSerialPort::ReadError || line.port.error() == QSerialPort::ResourceError)
            << line.port.errorString().toStdString();
        line.port.close();  // as the program does with a failed line; it holds the name's lock
        std::optional<TDeviceLine> again;
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        while (!(again && again->open) && Clock::now() < deadline) {
            if (again)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            again.emplace(bench.Link());
        }
        ASSERT_TRUE(again->open) << again->port.errorString().toStdString();
        again->Send("dG;");
        EXPECT_EQ(again->Frame(), "G:0,500,100,1000,0,#");
    }
}

// The record of one pulse, converted with the "K" values as the curve tracer
// converts it, gives the model's collector voltage at the end of the pulse.
TEST(Bench, PulseRecordMatchesTheCharacteristic)
{
    struct TCase {
        double vge, amps;
    } const cases[] = {{15, 50}, {15, 400}, {10, 150}, {8, 55}, {7, 20}, {6, 50}};
    TBenchProcess bench;
    ASSERT_TRUE(bench.Ready());
    TDeviceLine line(bench.Link());
    ASSERT_TRUE(line.open);
    line.Send("dK;");
    const auto kFrame = line.Frame();
    ASSERT_TRUE(kFrame.has_value());
    const std::vector<long> k = TDeviceLine::Fields(*kFrame, 'K');
    ASSERT_EQ(k.size(), 18u);

    TQv7Api api(bench.Socket());
    ASSERT_TRUE(api.Loaded());
    ASSERT_EQ(api.InitInstrument(0), resOk);
    api.SetMeasureMode(7);
    ASSERT_EQ(api.SetTriggerSource(4), resOk);  // the external input
    double ranges[3] = {8, 8, 8};               // the 20 V row, the current rows, the gate
    for (uint8_t ch = 1; ch <= 3; ++ch)
        api.SetSensitivity(ch, &ranges[ch - 1]);
    uint32_t f = 1000000;
    api.SetSampleFrequency(&f);
    ASSERT_EQ(api.GetSampleFrequency(), 1000000);
    constexpr int durationUs = 500, pre = 100, record = pre + durationUs + 100;
    api.SetPostSamples(0);
    ASSERT_EQ(api.SetRecordLength(record), resOk);
    ASSERT_EQ(api.SetPostSamples(record - pre), resOk);
    ASSERT_EQ(api.GetRecordLength(), record);

    std::vector<uint16_t> words[3];
    for (auto& w : words)
        w.resize(record);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Vge " << c.vge << " Ic " << c.amps);
        const std::vector<double> characteristic = testsupport::BenchCharacteristic(c.vge, {c.amps});
        ASSERT_EQ(characteristic.size(), 1u);
        const double expected = characteristic[0];
        line.Send("dP" + std::to_string(std::lround(c.amps * 10)) + "," + std::to_string(durationUs) + ",100," +
                  std::to_string(std::lround(c.vge * 100)) + ";dG;");
        const std::vector<long> g = TDeviceLine::Fields(line.Frame().value_or(""), 'G');
        ASSERT_EQ(g.size(), 5u);
        const auto row = static_cast<std::size_t>(g[4]);

        ASSERT_EQ(api.ADC_Start(), resOk);
        line.Send("dS;");
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (api.ADC_Ready() != 1 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(api.ADC_Ready(), 1);
        for (uint16_t ch = 1; ch <= 3; ++ch)
            ASSERT_EQ(api.ADC_GetDataCh(ch, words[ch - 1].data()), resOk);

        // Mean over the last 10 us of the load pulse, as the measuring window.
        auto mean = [&](int ch, long full, long offset, double unit) {
            double sum = 0;
            int n = 0;
            for (int i = pre + durationUs - 10; i < pre + durationUs - 1; ++i, ++n)
                sum += words[ch - 1][static_cast<std::size_t>(i)] - 32768.0;
            return offset / unit + full / unit * 2 / 65535 * sum / n;
        };
        const double vce = mean(1, k[6], k[7], 10000);
        const double amps = mean(2, k[8 + 2 * row], k[9 + 2 * row], 10);
        const double gate = mean(3, k[16], k[17], 10000);
        EXPECT_NEAR(vce, expected, 0.005 * k[6] / 10000.0);
        EXPECT_NEAR(amps, c.amps, 0.005 * k[8 + 2 * row] / 10.0);
        EXPECT_NEAR(gate, c.vge, 0.005 * k[16] / 10000.0);
        // Before the trigger nothing flows.
        EXPECT_NEAR(words[1][pre / 2] - 32768.0, 0, 1 + std::abs(TBenchWiring::CurrentOffsetVolts) / 8 * 32768);
    }
}

// 4 channels at 1 kHz in records of 128 samples: about 8 records a second.
// The measured interval starts before the stream does, so a paced device can
// never beat the sample rate in it, however the reader is scheduled.
TEST(Bench, StreamingDeliversAtTheSampleClock)
{
    for (const bool paced : {true, false}) {
        SCOPED_TRACE(paced ? "paced" : "unpaced");
        TBenchProcess bench(paced ? std::vector<std::string>{} : std::vector<std::string>{"--unpaced"});
        ASSERT_TRUE(bench.Ready());
        TQv7Api api(bench.Socket());
        ASSERT_TRUE(api.Loaded());
        ASSERT_EQ(api.InitInstrument(0), resOk);
        api.SetMeasureMode(15);
        ASSERT_EQ(api.SetTransferMode(1), resOk);
        uint32_t f = 1000;
        ASSERT_EQ(api.SetSampleFrequency(&f), resOk);
        ASSERT_EQ(f, 1000u);
        ASSERT_EQ(api.SetRecordLength(128), resOk);
        const int event = ::eventfd(0, EFD_CLOEXEC);
        ASSERT_GE(event, 0);
        ASSERT_EQ(api.SetDataReadyEvent(static_cast<uint32_t>(event)), resOk);

        constexpr std::uint64_t wanted = 6;
        std::uint64_t records = 0;
        const auto start = Clock::now();
        ASSERT_EQ(api.ADC_Start(), resOk);
        while (records < wanted) {
            pollfd p{event, POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1)
                break;
            std::uint64_t n = 0;
            if (::read(event, &n, sizeof n) == sizeof n)
                records += n;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        api.ADC_Abort();
        ::close(event);
        ASSERT_GE(records, wanted) << "the stream stopped delivering";
        const double samplesPerSecond = static_cast<double>(records * 128) / seconds;
        if (paced) {
            EXPECT_LE(samplesPerSecond, 1250);
            EXPECT_GE(samplesPerSecond, 500);
        } else {
            EXPECT_GT(samplesPerSecond, 2000);
        }
    }
}

}  // namespace
}  // namespace benchtest

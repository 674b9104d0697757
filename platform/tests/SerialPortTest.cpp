#include "platform/SerialPort.h"
#include "platform/Wait.h"

#include "platform/tests/PseudoTerminal.h"
#include "platform/tests/QtPrint.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.Valid()); }

    // Processes events until `done` holds; a real pseudo-terminal needs a moment.
    static bool Await(const std::function<bool()>& done) { return WaitUntil(done, 3000); }

    PseudoTerminal pty;
};

TEST_F(SerialPortTest, ReceivesWhatArrivesAndCountsIt)
{
    TComPort port;
    port.SetPort(pty.SlaveName());
    QByteArray received;
    std::vector<int> counts;
    port.OnRxChar = [&](int count) {
        counts.push_back(count);
        received += port.Read(count);
    };
    int signalled = 0;
    QObject::connect(&port, &TComPort::RxChar, [&](int) { ++signalled; });

    ASSERT_TRUE(port.Open()) << port.ErrorText().toStdString();
    EXPECT_TRUE(port.Connected());
    ASSERT_TRUE(pty.Write(QByteArray("4711\r\n", 6)));
    ASSERT_TRUE(Await([&] { return received.size() >= 6; }));
    EXPECT_EQ(received, QByteArray("4711\r\n"));  // raw: CR stays CR, no echo, no translation
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(signalled, int(counts.size()));
    for (int c : counts)
        EXPECT_GT(c, 0);

    EXPECT_EQ(port.Write("G\r"), 2);
    EXPECT_TRUE(port.Flush(1000));
    EXPECT_EQ(pty.Read(2000), QByteArray("G\r"));
    EXPECT_EQ(port.InputCount(), 0);

    port.Close();
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.Write("x"), -1);
    EXPECT_TRUE(port.ReadAll().isEmpty());
}

TEST_F(SerialPortTest, LineSettingsReachTheDevice)
{
    TComPort port;
    port.SetPort(pty.SlaveName());
    // The defaults are the bar-code readers' and the test device's line: 9600 8N1 without flow control.
    EXPECT_EQ(port.BaudRate(), 9600);
    ASSERT_TRUE(port.Open()) << port.ErrorText().toStdString();

    termios t{};
    ASSERT_TRUE(pty.Settings(t));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), tcflag_t(0));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), tcflag_t(0));

    // Changed while open: applied at once. (A pseudo-terminal always keeps
    // 8 data bits without parity, so those two cannot be seen here.)
    port.SetBaudRate(19200);
    port.SetStopBits(QSerialPort::TwoStop);
    ASSERT_TRUE(port.Connected()) << port.ErrorText().toStdString();
    ASSERT_TRUE(pty.Settings(t));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));

    // Settings the device refuses leave the port closed rather than talking on a wrong line.
    port.SetDataBits(QSerialPort::Data7);
    EXPECT_FALSE(port.Connected());
    EXPECT_FALSE(port.ErrorText().isEmpty());
}

TEST_F(SerialPortTest, AFailedOpeningLeavesThePortClosedWithAReason)
{
    const QString names[] = {QString(), QStringLiteral("COM1"), QStringLiteral("/nonexistent/ttyX")};
    for (const QString& name : names) {
        TComPort port;
        port.SetPort(name);
        EXPECT_FALSE(port.Open()) << name.toStdString();
        EXPECT_FALSE(port.Connected());
        EXPECT_FALSE(port.ErrorText().isEmpty());
        EXPECT_FALSE(port.SetConnected(true));
    }
    // Closing what is closed is harmless, and a good name afterwards opens.
    TComPort port;
    port.SetPort(QStringLiteral("/nonexistent/ttyX"));
    port.Close();
    EXPECT_FALSE(port.Open());
    port.SetPort(pty.SlaveName());
    EXPECT_TRUE(port.SetConnected(true)) << port.ErrorText().toStdString();
    EXPECT_FALSE(port.SetConnected(false));
    EXPECT_FALSE(port.Connected());
}

}  // namespace

// What the libusb transport decides without a device: the ids it looks for,
// which transport the environment selects, the pipe table it builds from an
// interface descriptor, and the order and names of the devices it lists.

#include "instrument/src/device/Adqv7.h"
#include "instrument/src/device/Qv7Environment.h"
#include "instrument/src/usb/EzUsb.h"
#include "instrument/src/usb/LibUsbTransport.h"
#include "instrument/src/usb/UsbIds.h"
#include "instrument/tests/libusb/CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace qv7 {
namespace {

// Sets or clears an environment variable for one test and puts back what was there.
class TScopedVariable {
public:
    // The old value is copied into a string, since the pointer getenv returns may be overwritten
    // once setenv changes the variable; a null value unsets the variable.
    TScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // A variable that was unset before the test is unset again, not left empty.
    ~TScopedVariable()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    TScopedVariable(const TScopedVariable&) = delete;
    TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; tests pass string literals.
    const char* name_;
    std::optional<std::string> old_;
};

// One parse case: the input text, the ids expected in order, and the entries expected to be
// rejected, as written.
struct TIdsCase {
    const char* text;
    std::vector<TUsbId> ids;
    std::vector<std::string> rejected;
};

// Whitespace around entries is dropped (" 04b4:8613 ,0547:1002\t"), hex digits of either case are
// read, and rejected entries keep their own text, including the inner space of "0547 :1002";
// rejections come out in input order.
TEST(UsbIds, ParsesStrictlyAndNamesWhatItLeavesOut)
{
    const TIdsCase cases[] = {
        {"", {}, {}},
        {"0547:1002", {{0x0547, 0x1002}}, {}},
        {" 04b4:8613 ,0547:1002\t", {{0x04B4, 0x8613}, {0x0547, 0x1002}}, {}},
        {"ABCD:ef01", {{0xABCD, 0xEF01}}, {}},
        // Empty entries are no entries; a repeated id is listed once.
        {",0547:1002,,0547:1002,", {{0x0547, 0x1002}}, {}},
        // Anything but four hexadecimal digits on each side is a mistake,
        // and the good entries around it still count.
        {"0x547:1002,0547:1002", {{0x0547, 0x1002}}, {"0x547:1002"}},
        {"547:1002", {}, {"547:1002"}},
        {"0547:10020", {}, {"0547:10020"}},
        {"0547-1002", {}, {"0547-1002"}},
        {"0547:1002:0001", {}, {"0547:1002:0001"}},
        {"g547:1002", {}, {"g547:1002"}},
        {"0547:", {}, {"0547:"}},
        {"0547 :1002", {}, {"0547 :1002"}},
        {"+547:1002,:1002", {}, {"+547:1002", ":1002"}},
    };
    for (const TIdsCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> rejected;
        EXPECT_EQ(ParseUsbIds(c.text, rejected), c.ids);
        EXPECT_EQ(rejected, c.rejected);
    }
}

// Every rejected entry gets one log line naming the variable and the entry; the accepted entry is
// never quoted.
TEST(UsbIds, EachEntryLeftOutIsLogged)
{
    const TScopedVariable ids("QV7_USB_IDS", "0547:1002,0x0547:1002,04b4");
    TCapturedLog log;
    EXPECT_EQ(UsbIdsFromEnvironment(), (std::vector<TUsbId>{{0x0547, 0x1002}}));
    const std::string text = log.Text();
    EXPECT_NE(text.find("qv7: QV7_USB_IDS: entry \"0x0547:1002\" ignored"), std::string::npos) << text;
    EXPECT_NE(text.find("qv7: QV7_USB_IDS: entry \"04b4\" ignored"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"0547:1002\""), std::string::npos) << text;
}

// The 100000-character entry is logged as a short prefix with its length, so the whole log stays
// under 200 characters.
TEST(UsbIds, AnEntryTooLongToReadIsShownCut)
{
    // A variable filled by mistake: 100 KB without a comma, then a good id.
    const std::string huge(100000, 'x');
    const TScopedVariable ids("QV7_USB_IDS", (huge + ",0547:1002").c_str());
    TCapturedLog log;
    EXPECT_EQ(UsbIdsFromEnvironment(), (std::vector<TUsbId>{{0x0547, 0x1002}}));
    const std::string text = log.Text();
    EXPECT_LT(text.size(), 200u) << text.substr(0, 200);
    EXPECT_NE(text.find("qv7: QV7_USB_IDS: entry \"xxxxxxxx"), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find("(100000 characters) ignored"), std::string::npos) << text.substr(0, 200);
}

// After(result) returns the pause in milliseconds: 0 on success, then 10 doubling per error in a
// row up to 1000; LIBUSB_ERROR_INTERRUPTED gives 0 and restarts the growth, while a different
// error code continues it (NO_MEM after one IO gives 20). Over this whole run each error code is
// logged only once, so three IO streaks give one IO line.
TEST(EventErrorPause, GrowsWhileErrorsLastEndsWithASuccessAndTellsEachErrorOnce)
{
    const struct {
        int result;
        int pauseMs;
    } rounds[] = {
        {0, 0},
        {LIBUSB_ERROR_IO, 10},
        {LIBUSB_ERROR_IO, 20},
        {LIBUSB_ERROR_IO, 40},
        // The destructor's wake-up is no error.
        {LIBUSB_ERROR_INTERRUPTED, 0},
        {LIBUSB_ERROR_IO, 10},
        {LIBUSB_ERROR_NO_MEM, 20},
        {LIBUSB_ERROR_IO, 40},
        {LIBUSB_ERROR_IO, 80},
        {LIBUSB_ERROR_IO, 160},
        {LIBUSB_ERROR_IO, 320},
        {LIBUSB_ERROR_IO, 640},
        {LIBUSB_ERROR_IO, 1000},
        {LIBUSB_ERROR_IO, 1000},
        {0, 0},
        {LIBUSB_ERROR_IO, 10},
    };
    TEventErrorPause pause;
    TCapturedLog log;
    for (std::size_t i = 0; i < std::size(rounds); ++i)
        EXPECT_EQ(pause.After(rounds[i].result), rounds[i].pauseMs) << "round " << i;
    const std::string text = log.Text();
    // Counts each occurrence, restarting one character past the last match.
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("qv7: USB event handling failed (LIBUSB_ERROR_IO)"), 1u) << text;
    EXPECT_EQ(count("qv7: USB event handling failed (LIBUSB_ERROR_NO_MEM)"), 1u) << text;
    EXPECT_EQ(count("qv7: "), 2u) << text;
}

// A non-empty device list selects sockets whatever the USB ids say; otherwise non-empty ids select
// USB; an empty value counts as unset.
TEST(DeviceAccess, SocketsFirstThenUsbElseNone)
{
    struct TCase {
        const char* devices;
        const char* usbIds;
        TDeviceAccess access;
    } const cases[] = {
        {nullptr, nullptr, TDeviceAccess::None},
        {"", "", TDeviceAccess::None},
        {"/tmp/qv7.sock", nullptr, TDeviceAccess::Sockets},
        {"/tmp/qv7.sock", "0547:1002", TDeviceAccess::Sockets},
        {nullptr, "0547:1002", TDeviceAccess::Usb},
        {"", "0547:1002", TDeviceAccess::Usb},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.devices ? c.devices : "(unset)") + " / " + (c.usbIds ? c.usbIds : "(unset)"));
        EXPECT_EQ(SelectDeviceAccess(c.devices, c.usbIds), c.access);
    }
}

// With both variables set, the environment's lister returns the socket paths of QV7_DEVICES split
// at the colon, in their order.
TEST(DeviceAccess, SocketPathsStillComeFromTheirSetting)
{
    const TScopedVariable devices("QV7_DEVICES", "/tmp/a.sock:/tmp/b.sock");
    const TScopedVariable ids("QV7_USB_IDS", "0547:1002");
    const TQv7Environment env = TQv7Environment::FromProcess(std::make_shared<TMessageQueue>());
    const std::vector<TDeviceID> listed = env.Devices->PresentDevices(Qv7InterfaceGuid);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].DevicePath, "/tmp/a.sock");
    EXPECT_EQ(listed[1].DevicePath, "/tmp/b.sock");
}

// A port is a bus and its chain of port numbers; sorting compares the bus, then the numbers as
// integers, a shorter chain before its own extensions ({2} before {2, 3}); the path joins them as
// "usb:bus-p1.p2".
TEST(UsbPort, PathsNameTheKernelsPortAndSortByPortNumbers)
{
    std::vector<TUsbPort> ports = {
        {2, {1}}, {1, {10}}, {1, {2, 3}}, {1, {2}}, {1, {9, 1, 4}},
    };
    std::sort(ports.begin(), ports.end());
    std::vector<std::string> paths;
    for (const TUsbPort& p : ports)
        paths.push_back(p.Path());
    // Port 10 after port 9: numbers, not text, decide.
    const std::vector<std::string> expected = {"usb:1-2", "usb:1-2.3", "usb:1-9.1.4", "usb:1-10", "usb:2-1"};
    EXPECT_EQ(paths, expected);
    EXPECT_EQ((TUsbPort{3, {}}).Path(), "usb:3");
}

// An interface whose endpoints the test lays out as a device's descriptor would.
struct TInterface {
    // Declared before descriptor, so it is filled first and the descriptor's endpoint pointer can
    // be taken from it.
    std::vector<libusb_endpoint_descriptor> endpoints;
    libusb_interface_descriptor descriptor{};

    explicit TInterface(std::vector<libusb_endpoint_descriptor> e) : endpoints(std::move(e))
    {
        descriptor.bLength = LIBUSB_DT_INTERFACE_SIZE;
        descriptor.bDescriptorType = LIBUSB_DT_INTERFACE;
        descriptor.bInterfaceNumber = 0;
        descriptor.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
        descriptor.bNumEndpoints = static_cast<std::uint8_t>(endpoints.size());
        // The descriptor borrows the vector's storage, so it reads right only while this object's
        // vector keeps its elements.
        descriptor.endpoint = endpoints.data();
    }
};

// Builds an endpoint descriptor with the given address, attribute byte, packet word and interval;
// other fields stay zero.
libusb_endpoint_descriptor Endpoint(std::uint8_t address, std::uint8_t attributes, std::uint16_t packet,
                                    std::uint8_t interval)
{
    libusb_endpoint_descriptor e{};
    e.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    e.bDescriptorType = LIBUSB_DT_ENDPOINT;
    e.bEndpointAddress = address;
    e.bmAttributes = attributes;
    e.wMaxPacketSize = packet;
    e.bInterval = interval;
    return e;
}

// Answers the pipe-information call with a fixed interface information, as
// the libusb transport does, so that the channel reads it as it reads the
// driver's answer.
class TInterfaceInfoTransport final : public IUsbTransport {
public:
    explicit TInterfaceInfoTransport(std::vector<std::uint8_t> info) : info_(std::move(info)) {}
    bool Call(std::uint32_t code, const std::uint8_t*, std::size_t, std::uint8_t* out, std::size_t outSize,
              std::uint32_t& bytesReturned) override
    {
        bytesReturned = 0;
        if (code != IOCTL_EZUSB_GET_PIPE_INFO || info_.empty() || outSize < info_.size())
            return false;
        std::memcpy(out, info_.data(), info_.size());
        bytesReturned = static_cast<std::uint32_t>(info_.size());
        return true;
    }
    bool HungUp() override { return false; }

private:
    std::vector<std::uint8_t> info_;
};

class TInterfaceInfoOpener final : public ITransportOpener {
public:
    explicit TInterfaceInfoOpener(std::vector<std::uint8_t> info) : info_(std::move(info)) {}
    // Every path gets a transport over its own copy of the same bytes.
    std::unique_ptr<IUsbTransport> Open(const std::string&) override
    {
        return std::make_unique<TInterfaceInfoTransport>(info_);
    }

private:
    std::vector<std::uint8_t> info_;
};

// Pipe i is endpoint i in descriptor order, not address order; the packet size keeps only the low
// 11 bits (0x0800|1024 reads as 1024), and the type comes from the low two attribute bits
// (Isochronous|0x04 gives 1), matching the transfer types bulk 2, interrupt 3 and isochronous 1.
TEST(PipeTable, PipeNIsEndpointNOfTheDescriptorAsTheChannelReadsIt)
{
    constexpr std::uint8_t Bulk = LIBUSB_TRANSFER_TYPE_BULK;
    constexpr std::uint8_t Interrupt = LIBUSB_TRANSFER_TYPE_INTERRUPT;
    constexpr std::uint8_t Isochronous = LIBUSB_TRANSFER_TYPE_ISOCHRONOUS;
    // The oscilloscope's six bulk pipes (not in address order), then a
    // periodic endpoint whose packet word carries extra transactions in bits 11-12.
    const TInterface itf({Endpoint(0x01, Bulk, 512, 0), Endpoint(0x02, Bulk, 512, 0), Endpoint(0x86, Bulk, 512, 0),
                          Endpoint(0x81, Bulk, 512, 0), Endpoint(0x82, Bulk, 64, 0), Endpoint(0x84, Bulk, 512, 1),
                          Endpoint(0x83, Interrupt, 0x0800 | 1024, 4), Endpoint(0x08, Isochronous | 0x04, 192, 1)});
    struct TExpected {
        std::uint8_t address;
        std::uint16_t packet;
        std::uint8_t interval;
        std::uint32_t type;
    } const expected[] = {
        {0x01, 512, 0, 2}, {0x02, 512, 0, 2}, {0x86, 512, 0, 2},  {0x81, 512, 0, 2},
        {0x82, 64, 0, 2},  {0x84, 512, 1, 2}, {0x83, 1024, 4, 3}, {0x08, 192, 1, 1},
    };

    TUsbIo usb(std::make_shared<TMessageQueue>(),
               std::make_shared<TInterfaceInfoOpener>(InterfaceInformation(itf.descriptor, PipeInfoBufferBytes)));
    ASSERT_TRUE(usb.Open("usb:1-1"));
    ASSERT_EQ(usb.PipeCount(), static_cast<int>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        TPipeInfo p;
        ASSERT_TRUE(usb.GetPipeInfo(static_cast<int>(i), p));
        EXPECT_EQ(p.EndpointAddress, expected[i].address);
        EXPECT_EQ(p.MaximumPacketSize, expected[i].packet);
        EXPECT_EQ(p.Interval, expected[i].interval);
        EXPECT_EQ(p.PipeType, expected[i].type);
        // Every pipe gets the same transfer size and a zero handle and flags.
        EXPECT_EQ(p.MaximumTransferSize, 0x10000u);
        EXPECT_EQ(p.PipeHandle, 0u);
        EXPECT_EQ(p.PipeFlags, 0u);
    }
}

// The information needs a 16-byte header plus 20 bytes per endpoint: two endpoints need 56 bytes,
// so a 55-byte limit gives nothing at all.
TEST(PipeTable, AnInterfaceInformationThatDoesNotFitIsNotGiven)
{
    const TInterface none({});
    const TInterface two(
        {Endpoint(0x01, LIBUSB_TRANSFER_TYPE_BULK, 64, 0), Endpoint(0x81, LIBUSB_TRANSFER_TYPE_BULK, 64, 0)});
    EXPECT_EQ(InterfaceInformation(none.descriptor, 16).size(), 16u);
    EXPECT_EQ(InterfaceInformation(two.descriptor, 56).size(), 56u);
    EXPECT_TRUE(InterfaceInformation(two.descriptor, 55).empty());
}

// A device that fills every queued transfer at once, in queue order, with
// the next bytes of a counting stream (as many as deliver says), before the
// host takes the oldest: the data of later transfers is already in place when
// an earlier one's is moved.
struct TPiecesCase {
    const char* name;
    std::size_t total;
    std::size_t piece;
    std::size_t depth;
    std::size_t (*deliver)(std::size_t transfer, std::size_t asked);
};

// Next hands out a piece's offset and length while there is room, Queued records its submission,
// and Take completes the oldest with its byte count; short pieces must close up so the stream
// lands contiguous from offset 0 and never past the buffer.
TEST(PieceQueue, ShortPiecesCloseUpAndNothingLandsBeyondTheBuffer)
{
    const TPiecesCase cases[] = {
        {"all full", 262144, 32768, 8, [](std::size_t, std::size_t asked) { return asked; }},
        {"every piece half", 262144, 32768, 8, [](std::size_t, std::size_t asked) { return (asked + 1) / 2; }},
        {"one short in the middle", 262144, 32768, 8,
         [](std::size_t i, std::size_t asked) { return i == 3 ? std::size_t{1000} : asked; }},
        {"first short", 100000, 32768, 8, [](std::size_t i, std::size_t asked) { return i == 0 ? 1 : asked; }},
        {"last short", 65536, 16384, 4, [](std::size_t i, std::size_t asked) { return i == 3 ? asked - 512 : asked; }},
        {"one in flight, shorts", 50000, 8192, 1,
         [](std::size_t i, std::size_t asked) { return i % 2 ? asked : (asked + 2) / 3; }},
        {"one byte", 1, 32768, 8, [](std::size_t, std::size_t asked) { return asked; }},
    };
    for (const TPiecesCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPieceQueue queue(c.total, c.piece, c.depth);
        std::vector<std::uint8_t> buffer(c.total, 0xEE);
        std::deque<std::size_t> filled;  // bytes in each queued transfer, oldest first
        std::size_t sent = 0;            // of the counting stream
        std::size_t transfers = 0;
        for (;;) {
            while (const auto p = queue.Next()) {
                ASSERT_LE(p->offset + p->length, c.total);
                ASSERT_LT(filled.size(), c.depth);
                // Delivery is capped by the piece length and the stream left, so n is zero only if
                // the queue asked for bytes past the total.
                const std::size_t n = std::min({c.deliver(transfers++, p->length), p->length, c.total - sent});
                ASSERT_GT(n, 0u) << "a transfer asked for more than the device had left";
                for (std::size_t k = 0; k < n; ++k)
                    buffer[p->offset + k] = static_cast<std::uint8_t>((sent + k) * 7 / 5);
                sent += n;
                filled.push_back(n);
                queue.Queued();
            }
            // Loop ends once no transfer is in flight and Next offers nothing more.
            if (!queue.InFlight())
                break;
            queue.Take(buffer.data(), filled.front());
            filled.pop_front();
        }
        EXPECT_EQ(queue.Received(), c.total);
        std::size_t misplaced = 0;
        for (std::size_t k = 0; k < c.total; ++k)
            misplaced += buffer[k] != static_cast<std::uint8_t>(k * 7 / 5);
        EXPECT_EQ(misplaced, 0u);
    }
}

// Admit lets Lines lines through per one-second window and counts the rest; the first line
// admitted in a later window reports that count in heldBack, and heldBack is 0 on other admitted
// lines, overwriting the preset 99.
TEST(LogRateLimit, AFewLinesASecondThenTheCountOfThoseHeldBack)
{
    using namespace std::chrono_literals;
    TLogRateLimit limit;
    const auto t0 = TLogRateLimit::TClock::time_point{} + 1h;
    std::uint64_t heldBack = 99;
    int admitted = 0;
    for (int i = 0; i < 10; ++i)
        admitted += limit.Admit(t0 + i * 10ms, heldBack);
    EXPECT_EQ(admitted, TLogRateLimit::Lines);
    EXPECT_EQ(heldBack, 0u);
    // Still the same second: held back.
    EXPECT_FALSE(limit.Admit(t0 + 999ms, heldBack));
    // The next second's first line tells how many were left out.
    ASSERT_TRUE(limit.Admit(t0 + 1s, heldBack));
    // Ten calls in the first 100 ms admit Lines; the refused ones plus the one at 999 ms make 10 -
    // Lines + 1.
    EXPECT_EQ(heldBack, 10u - TLogRateLimit::Lines + 1);
    ASSERT_TRUE(limit.Admit(t0 + 1s + 1ms, heldBack));
    EXPECT_EQ(heldBack, 0u);
}

}  // namespace
}  // namespace qv7

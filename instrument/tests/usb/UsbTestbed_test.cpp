// The testbed seen through plain libusb: it must look to libusb as a kernel's
// usbfs does, or the library's tests on it would prove nothing.

#include "instrument/tests/usb/UsbTestbed.h"

#include "emulator/EepromImageBuilder.h"
#include "emulator/Qv7Device.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace qv7usbtest {
namespace {

std::shared_ptr<qv7emu::TQv7Device> NewDevice()
{
    return std::make_shared<qv7emu::TQv7Device>(qv7emu::BuildEepromContent({}), qv7emu::TDeviceOptions{});
}

struct TContext {
    TContext() { libusb_init(&ctx); }
    ~TContext()
    {
        if (handle) {
            libusb_release_interface(handle, 0);
            libusb_close(handle);
        }
        libusb_exit(ctx);
    }
    int Open(std::uint16_t vendor = TestVendorId, std::uint16_t product = TestProductId)
    {
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(ctx, &list);
        int result = LIBUSB_ERROR_NOT_FOUND;
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            libusb_get_device_descriptor(list[i], &d);
            if (d.idVendor == vendor && d.idProduct == product) {
                result = libusb_open(list[i], &handle);
                break;
            }
        }
        libusb_free_device_list(list, 1);
        if (result == 0)
            result = libusb_claim_interface(handle, 0);
        return result;
    }
    libusb_context* ctx = nullptr;
    libusb_device_handle* handle = nullptr;
};

constexpr std::uint8_t CommandOut = 0x01;
constexpr std::uint8_t AnswerIn = 0x81;
constexpr std::uint8_t BlockDataIn = 0x82;

// One device on the testbed, opened through libusb with its interface claimed.
class UsbTestbedOpen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(usb.Open(), 0); }

    TUsbTestbed bed;
    std::shared_ptr<qv7emu::TQv7Device> device = NewDevice();
    const int n = bed.Add(device);
    TContext usb;
};

TEST_F(UsbTestbedOpen, ServesTheDeviceThroughLibusb)
{

    // The interface's endpoints are the pipes, in the order of the pipe table.
    libusb_config_descriptor* config = nullptr;
    ASSERT_EQ(libusb_get_active_config_descriptor(libusb_get_device(usb.handle), &config), 0);
    std::vector<std::uint8_t> endpoints;
    for (int i = 0; i < config->interface[0].altsetting[0].bNumEndpoints; ++i)
        endpoints.push_back(config->interface[0].altsetting[0].endpoint[i].bEndpointAddress);
    libusb_free_config_descriptor(config);
    EXPECT_EQ(endpoints, (std::vector<std::uint8_t>{0x01, 0x02, 0x86, 0x81, 0x82, 0x84}));

    // The version request: a vendor request to "other", device to host.
    std::array<std::uint8_t, 8> version{};
    ASSERT_EQ(libusb_control_transfer(usb.handle, 0xC3, 0xB0, 0, 0, version.data(), 8, 1000), 8);
    EXPECT_EQ(version[0] | version[1] << 8, 0x0100);
    EXPECT_EQ(version[4], 1);

    // A command on pipe 0 and its answer from pipe 3: the speed request.
    std::array<std::uint8_t, 8> speed = {0x16};
    int moved = 0;
    ASSERT_EQ(libusb_bulk_transfer(usb.handle, CommandOut, speed.data(), 8, &moved, 1000), 0);
    EXPECT_EQ(moved, 8);
    // Read into more room than the answer needs: one URB, ended short, as
    // the kernel hands a transfer of any length to the host controller whole.
    std::vector<std::uint8_t> answer(65536, 0xEE);
    ASSERT_EQ(libusb_bulk_transfer(usb.handle, AnswerIn, answer.data(), static_cast<int>(answer.size()), &moved, 1000),
              0);
    EXPECT_EQ(moved, 8);
    EXPECT_EQ(answer[0], 2);  // high speed
    EXPECT_EQ(bed.Cost().urbs, 3u);
}

TEST_F(UsbTestbedOpen, RemovalEndsAPendingTransferAndTheDeviceLeavesTheList)
{
    // Unresponsive, so that the read is still pending when the device goes.
    bed.SetUnresponsive(n, true);
    std::atomic<int> result{1};
    std::thread reader([&] {
        std::array<std::uint8_t, 512> data{};
        int moved = 0;
        result = libusb_bulk_transfer(usb.handle, BlockDataIn, data.data(), 512, &moved, 5000);
    });
    ASSERT_TRUE(WaitUntil([&] { return bed.Waiting(n) == 1; }, 2000));
    bed.Remove(n);
    reader.join();
    EXPECT_EQ(result, LIBUSB_ERROR_NO_DEVICE);
    std::array<std::uint8_t, 8> command = {0x16};
    int moved = 0;
    EXPECT_EQ(libusb_bulk_transfer(usb.handle, CommandOut, command.data(), 8, &moved, 1000), LIBUSB_ERROR_NO_DEVICE);

    TContext fresh;
    EXPECT_EQ(fresh.Open(), LIBUSB_ERROR_NOT_FOUND);
}

TEST_F(UsbTestbedOpen, UnresponsiveDeviceLetsTransfersTimeOut)
{
    bed.SetUnresponsive(n, true);
    std::array<std::uint8_t, 8> command = {0x16};
    int moved = 0;
    EXPECT_EQ(libusb_bulk_transfer(usb.handle, CommandOut, command.data(), 8, &moved, 50), LIBUSB_ERROR_TIMEOUT);
    // Answering again, it serves the next transfer.
    bed.SetUnresponsive(n, false);
    EXPECT_EQ(libusb_bulk_transfer(usb.handle, CommandOut, command.data(), 8, &moved, 1000), 0);
}

TEST_F(UsbTestbedOpen, InterfaceIsOneHandlesAtATime)
{
    TContext other;
    EXPECT_EQ(other.Open(), LIBUSB_ERROR_BUSY);
    ASSERT_EQ(libusb_release_interface(usb.handle, 0), 0);
    EXPECT_EQ(libusb_claim_interface(other.handle, 0), 0);
}

TEST(UsbTestbed, DeniedNodeDoesNotOpen)
{
    TUsbTestbed bed;
    bed.DenyAccess(bed.Add(NewDevice()));
    const int other = bed.Add(NewDevice(), TestVendorId, TestProductId + 1);
    TContext usb;
    TWithoutFileModeOverride plainUser;
    EXPECT_EQ(usb.Open(), LIBUSB_ERROR_ACCESS);
    EXPECT_EQ(usb.Open(TestVendorId, TestProductId + 1), 0) << bed.Node(other);
}

}  // namespace
}  // namespace qv7usbtest

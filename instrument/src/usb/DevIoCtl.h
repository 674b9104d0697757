/*
 * Builds the driver's control codes from their bit fields. The static assertions pin each packed
 * value at compile time.
 */
#pragma once
// Control codes of the oscilloscope's driver interface.

#include <cstdint>

namespace qv7 {

constexpr std::uint32_t CtlCode(std::uint32_t deviceType, std::uint32_t function, std::uint32_t method,
                                std::uint32_t access)
{
    // Device type sits from bit 16, access at bit 14, function at bit 2 and method in the low two
    // bits. For example, 0x22<<16 | 0x800<<2 | 0 = 0x222000.
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

constexpr std::uint32_t FILE_DEVICE_UNKNOWN = 0x22;
constexpr std::uint32_t METHOD_BUFFERED = 0;
constexpr std::uint32_t METHOD_IN_DIRECT = 1;
constexpr std::uint32_t METHOD_OUT_DIRECT = 2;
constexpr std::uint32_t FILE_ANY_ACCESS = 0;

constexpr std::uint32_t EzUsbCode(std::uint32_t n, std::uint32_t method)
{
    // n is an offset from function number 0x800.
    return CtlCode(FILE_DEVICE_UNKNOWN, 0x800 + n, method, FILE_ANY_ACCESS);
}

constexpr std::uint32_t IOCTL_EZUSB_GET_PIPE_INFO = EzUsbCode(0x00, METHOD_BUFFERED);
constexpr std::uint32_t IOCTL_EZUSB_RESETPIPE = EzUsbCode(0x0D, METHOD_IN_DIRECT);
constexpr std::uint32_t IOCTL_EZUSB_ABORTPIPE = EzUsbCode(0x0F, METHOD_IN_DIRECT);
constexpr std::uint32_t IOCTL_EZUSB_BULK_READ = EzUsbCode(0x13, METHOD_OUT_DIRECT);
constexpr std::uint32_t IOCTL_EZUSB_BULK_WRITE = EzUsbCode(0x14, METHOD_IN_DIRECT);
constexpr std::uint32_t IOCTL_EZUSB_VENDOR_REQUEST = EzUsbCode(0x16, METHOD_IN_DIRECT);

static_assert(IOCTL_EZUSB_GET_PIPE_INFO == 0x00222000);
static_assert(IOCTL_EZUSB_RESETPIPE == 0x00222035);
static_assert(IOCTL_EZUSB_ABORTPIPE == 0x0022203D);
static_assert(IOCTL_EZUSB_BULK_READ == 0x0022204E);
static_assert(IOCTL_EZUSB_BULK_WRITE == 0x00222051);
static_assert(IOCTL_EZUSB_VENDOR_REQUEST == 0x00222059);

}  // namespace qv7

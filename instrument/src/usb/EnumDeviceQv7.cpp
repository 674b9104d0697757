/*
 * Lists the oscilloscopes found under the Qv7 interface and describes each as a fixed-size record
 * in a byte buffer. Next walks the device list past index_ and opens each device through a probe
 * TQv7 to read its channel count, variant, serial number and names. It keeps the probe's EEPROM
 * image under the device path. TakeEepromImage moves one image out, and only images from the
 * latest Next call remain. RecordAt and RecordDevicePath read records back, and the two converters
 * carry paths between UTF-8 strings and the record's UTF-16 field.
 */
#include "usb/EnumDeviceQv7.h"

#include "device/Adqv7.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

namespace qv7 {

TEnumDeviceQv7::TEnumDeviceQv7(const TQv7Environment& env)
    : TCustomHWEnumDevice(Qv7InterfaceGuid, env.Devices), env_(env)
{
}

std::shared_ptr<TCustomEnumDevice> TEnumDeviceQv7::CreateSame() const
{
    // A fresh enumerator over the same environment, with its own position and images.
    return std::make_shared<TEnumDeviceQv7>(env_);
}

namespace {

template <std::size_t N>
void CopyText(char (&dest)[N], const std::string& text)
{
    // Copies at most N - 1 bytes and always terminates, so with N = 4 "ABCDE" becomes "ABC".
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

}  // namespace

HRESULT TEnumDeviceQv7::Next(std::uint32_t count, std::vector<std::uint8_t>& records, std::uint32_t* fetched)
{
    HRESULT answer;
    long long wanted;
    // With count_ 3 and index_ 0, a request of 2 answers S_OK for two records. A request of 3
    // answers S_FALSE and wants the 3 - 1 - 0 = 2 that are left.
    if (static_cast<long long>(count_) > static_cast<long long>(index_) + count) {
        answer = S_OK;
        wanted = count;
    } else {
        answer = S_FALSE;
        wanted = std::max<long long>(0, static_cast<long long>(count_) - 1 - index_);
    }
    // Every wanted slot starts zeroed and the buffer is trimmed later to the slots filled.
    // Clearing images_ drops any image not taken since the previous call.
    records.assign(static_cast<std::size_t>(wanted) * InstrumentDeviceRecordBytes, 0);
    images_.clear();

    std::size_t filled = 0;
    const auto guid = Qv7InterfaceGuid.Bytes();
    while (static_cast<long long>(filled) < wanted && index_ < count_ - 1) {
        // index_ moves on before the probe, so a device that fails identification is passed over
        // for good. The loop then tries the next device while slots remain.
        ++index_;
        // A zeroed record leaves every path unit after the copied ones at 0, which is where
        // RecordDevicePath stops.
        TInstrumentDeviceRecord r{};
        r.RecordSize = InstrumentDeviceRecordBytes;
        r.Reserved1 = 1;
        std::memcpy(r.InterfaceClass, guid.data(), guid.size());
        r.Reserved15 = 15;
        r.Reserved6 = 6;
        const TDeviceID& device = devices_[static_cast<std::size_t>(index_)];
        const std::u16string path = Utf8ToUtf16(device.DevicePath).substr(0, 255);
        std::copy(path.begin(), path.end(), r.DevicePath);
        try {
            // Opening and identifying is the only way to learn what the device
            // is; a device that fails is passed over. The firmware is left to
            // the object that opens the device for use.
            std::unique_ptr<TQv7> probe = TQv7::CreateProbe(env_, device.DevicePath);
            // Such a device is still offered, and the search ends on it; the
            // instrument object that opens it is not open either.
            if (!probe->NotUsableBecause().empty())
                LogPassedOver(device, "its identification failed: " + probe->NotUsableBecause());
            r.ChannelCount = static_cast<std::uint32_t>(probe->ChannelCount());
            r.Variant = probe->Variant();
            r.SerialNumber = probe->SerialNumber();
            CopyText(r.ModelName, probe->ModelName());
            CopyText(r.ShortName, probe->ShortName());
            // Stored by path so the image can later be moved out with TakeEepromImage.
            images_.emplace_back(device.DevicePath, probe->TakeEepromImage());
        } catch (const std::exception& e) {
            LogPassedOver(device, std::string("its identification failed: ") + e.what());
            continue;
        } catch (...) {
            LogPassedOver(device, "its identification failed");
            continue;
        }
        std::memcpy(records.data() + filled * InstrumentDeviceRecordBytes, &r, sizeof r);
        ++filled;
    }
    // Failed probes can leave fewer records than wanted. A call that fills none answers S_FALSE
    // even when S_OK was chosen above.
    if (static_cast<long long>(filled) < wanted)
        records.resize(filled * InstrumentDeviceRecordBytes);
    if (filled == 0)
        answer = S_FALSE;
    if (fetched)
        *fetched = static_cast<std::uint32_t>(filled);
    return answer;
}

std::vector<std::uint8_t> TEnumDeviceQv7::TakeEepromImage(const std::string& devicePath)
{
    // The first image with a matching path is moved out; an unknown path gives an empty vector.
    const auto it = std::find_if(images_.begin(), images_.end(), [&](const auto& i) { return i.first == devicePath; });
    return it == images_.end() ? std::vector<std::uint8_t>() : std::move(it->second);
}

std::shared_ptr<TEnumDeviceQv7> CreateDeviceEnumerator(const TQv7Environment& env)
{
    return std::make_shared<TEnumDeviceQv7>(env);
}

TInstrumentDeviceRecord RecordAt(const std::vector<std::uint8_t>& records, std::size_t i)
{
    TInstrumentDeviceRecord r{};
    // An index whose record would run past the buffer yields an all-zero record instead of a
    // partial copy.
    if ((i + 1) * InstrumentDeviceRecordBytes <= records.size())
        std::memcpy(&r, records.data() + i * InstrumentDeviceRecordBytes, sizeof r);
    return r;
}

std::string RecordDevicePath(const TInstrumentDeviceRecord& record)
{
    std::u16string path;
    // Reads UTF-16 units up to the first zero or the end of the fixed field.
    for (const char16_t c : record.DevicePath) {
        if (c == 0)
            break;
        path.push_back(c);
    }
    return Utf16ToUtf8(path);
}

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        std::size_t len;
        // The lead byte sets the sequence length and its payload bits: 0xC3 0xA9 gives (0x03 << 6)
        // | 0x29 = 0xE9.
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        } else {
            cp = b;
            len = 1;
        }  // a stray byte stands for itself
        // A sequence cut off by the end of the text, or broken by a byte not of the form 10xxxxxx,
        // falls back to the lead byte alone as its own code point. Decoding then resumes at the
        // next byte.
        if (i + len > text.size())
            len = 1, cp = b;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                len = 1;
                cp = b;
                break;
            }
            cp = cp << 6 | (c & 0x3F);
        }
        // Code points above 16 bits become a surrogate pair: U+1F600 gives 0xD83D then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        // Only a high surrogate followed by a low one is joined. A lone surrogate is written as a
        // three-byte sequence of its own value.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // Lengths follow UTF-8: one byte below 0x80, two below 0x800, three below 0x10000, four
        // otherwise.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace qv7

// Device enumeration: index bookkeeping, the 676-byte records and the search
// of the instrument object.

#include "instrument/src/device/Adqv7.h"
#include "instrument/src/usb/EnumDeviceQv7.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qv7 {
namespace {

using qv7test::TEmulated;
using qv7test::TTestEnvironment;

// Builds emulator EEPROM options that differ from the defaults only in the serial number, so the
// tests can tell devices apart by the serial each record reports.
qv7emu::TEepromOptions Serial(std::uint32_t serial)
{
    qv7emu::TEepromOptions o;
    o.SerialNumber = serial;
    return o;
}

// Reads four bytes starting at at as a little-endian unsigned value: the bytes 04 03 02 01 give
// 0x01020304. The caller must keep at + 3 inside b, because operator[] does no bounds check.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(Enumerator, IndexBookkeeping)
{
    // None of these paths exists, yet Count reports 3, so the bookkeeping below comes from the
    // path list alone.
    TTestEnvironment env({"/nonexistent/a", "/nonexistent/b", "/nonexistent/c"});
    TEnumDeviceQv7 e(env.Env());
    EXPECT_EQ(e.Count(), 3);
    EXPECT_EQ(e.Index(), -1);
    // An index equal to Count is one past the end and is refused, so Index stays at -1, the
    // position before the first element.
    e.SetIndex(3);
    EXPECT_EQ(e.Index(), -1);
    e.SetIndex(1);
    EXPECT_EQ(e.Index(), 1);
    e.SetIndex(-1);
    EXPECT_EQ(e.Index(), -1);
    EXPECT_EQ(e.Skip(1), S_OK);
    EXPECT_EQ(e.Index(), 0);
    // Skipping 5 from index 0 would pass the end of three elements. The answer is S_FALSE and the
    // index stops at the last element, 2.
    EXPECT_EQ(e.Skip(5), S_FALSE);
    EXPECT_EQ(e.Index(), 2);

    std::shared_ptr<IEnumDevice> clone;
    // The environment's list changes after e was built, which shows when each enumerator reads it.
    env.Devices->SetPaths({"/nonexistent/a", "/nonexistent/b", "/nonexistent/c", "/nonexistent/d"});
    ASSERT_EQ(e.Clone(clone), S_OK);
    auto* c = dynamic_cast<TEnumDeviceQv7*>(clone.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Count(), 4);  // a clone walks afresh
    // The clone reads the new list but keeps the source's position, 2.
    EXPECT_EQ(c->Index(), 2);
    EXPECT_EQ(e.Count(), 3);  // a snapshot until Reset
    // Reset reads the list again (4 paths now) and goes back before the first element.
    EXPECT_EQ(e.Reset(), S_OK);
    EXPECT_EQ(e.Index(), -1);
    EXPECT_EQ(e.Count(), 4);
}

TEST(Enumerator, RecordLayout)
{
    // Chosen serial, model and variant values, so each can be found at a known offset in the
    // record.
    qv7emu::TEepromOptions o;
    o.SerialNumber = 0x01020304;
    o.Model = qv7emu::TModel::Differential;
    o.Variant = 32;
    TEmulated emu(o);
    TTestEnvironment env({emu.Path()});
    auto e = CreateDeviceEnumerator(env.Env());
    std::vector<std::uint8_t> records;
    // fetched starts at 99 so the test sees Next overwrite it.
    std::uint32_t fetched = 99;
    ASSERT_EQ(e->Next(1, records, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    ASSERT_EQ(records.size(), 676u);

    // The record's first word equals the record's own size, 676 bytes.
    EXPECT_EQ(U32At(records, 0), 676u);
    EXPECT_EQ(U32At(records, 4), 0u);
    EXPECT_EQ(U32At(records, 8), 1u);
    const std::vector<std::uint8_t> guid = {0x9C, 0x0A, 0x1E, 0x1F, 0x98, 0x34, 0x20, 0x48,
                                            0xA0, 0xAD, 0x69, 0x56, 0x45, 0xBF, 0xB2, 0x30};
    EXPECT_EQ(std::vector<std::uint8_t>(records.begin() + 12, records.begin() + 28), guid);
    EXPECT_EQ(U32At(records, 28), 15u);
    EXPECT_EQ(U32At(records, 32), 32u);
    // The serial 0x01020304 is stored little-endian at offset 36, and the variant 32 at offset 32.
    EXPECT_EQ(U32At(records, 36), 0x01020304u);
    EXPECT_EQ(U32At(records, 40), 6u);
    // Offsets 44 and 108 hold NUL-terminated narrow strings.
    EXPECT_STREQ(reinterpret_cast<const char*>(records.data() + 44), "Travimeter 4 DIFF-50");
    EXPECT_STREQ(reinterpret_cast<const char*>(records.data() + 108), "TV7D");
    // From offset 116 the path is stored in 16-bit little-endian units. Each ASCII character is
    // its byte followed by a zero byte, and a zero unit ends the path.
    for (std::size_t i = 0; i < emu.Path().size(); ++i) {
        EXPECT_EQ(records[116 + 2 * i], static_cast<std::uint8_t>(emu.Path()[i]));
        EXPECT_EQ(records[117 + 2 * i], 0);
    }
    EXPECT_EQ(records[116 + 2 * emu.Path().size()], 0);
    EXPECT_EQ(U32At(records, 640), 4u);
    // The words at these offsets must be zero. Streaming at into the message names the offset that
    // failed.
    for (std::size_t at : {628u, 632u, 636u, 644u, 660u, 672u})
        EXPECT_EQ(U32At(records, at), 0u) << at;
    EXPECT_EQ(RecordDevicePath(RecordAt(records, 0)), emu.Path());

    // The probe closed the device again without loading its firmware: that is
    // left to the object that opens the device for use.
    EXPECT_FALSE(emu.Device->FirmwareRunning());
    EXPECT_TRUE(qv7test::CommandsWith(*emu.Device, 0x05).empty());
    // Once past the end, Next answers S_FALSE, empties records and sets fetched to 0.
    EXPECT_EQ(e->Next(1, records, &fetched), S_FALSE);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(fetched, 0u);
}

TEST(Enumerator, DeviceThatRaisesLeavesItsSlotToTheNext)
{
    TEmulated bad, good(Serial(555));
    // A CRC error in every EEPROM copy makes the probe of bad fail.
    for (const auto o : EepromCopyOffsets)
        qv7emu::CorruptCopy(bad.Device->Eeprom(), o, qv7emu::TCopyFault::Crc);
    TTestEnvironment env({bad.Path(), good.Path()});
    auto e = CreateDeviceEnumerator(env.Env());
    std::vector<std::uint8_t> records;
    // One record still comes back: the failing device is skipped and the next path fills the slot.
    // A null fetched pointer is accepted.
    ASSERT_EQ(e->Next(1, records, nullptr), S_OK);
    ASSERT_EQ(records.size(), 676u);
    EXPECT_EQ(RecordAt(records, 0).SerialNumber, 555u);
    EXPECT_EQ(RecordDevicePath(RecordAt(records, 0)), good.Path());
    EXPECT_EQ(e->Next(1, records, nullptr), S_FALSE);
}

TEST(Enumerator, AskingForMoreThanThereIsAnswersFalseWithWhatThereIs)
{
    TEmulated a(Serial(1)), b(Serial(2));
    TTestEnvironment env({a.Path(), b.Path()});
    auto e = CreateDeviceEnumerator(env.Env());
    std::vector<std::uint8_t> records;
    std::uint32_t fetched = 0;
    // Asking for 3 records with 2 devices present answers S_FALSE. The 2 records that exist come
    // back to back, in path order.
    EXPECT_EQ(e->Next(3, records, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    ASSERT_EQ(records.size(), 2u * 676u);
    EXPECT_EQ(RecordAt(records, 0).SerialNumber, 1u);
    EXPECT_EQ(RecordAt(records, 1).SerialNumber, 2u);
}

TEST(Enumerator, SearchOpensTheFirstUsableDeviceOnly)
{
    qv7test::TTempFolder nowhere;
    TEmulated bad, first(Serial(11)), second(Serial(22));
    for (const auto o : EepromCopyOffsets)
        qv7emu::CorruptCopy(bad.Device->Eeprom(), o, qv7emu::TCopyFault::Version);
    // The list starts with a socket in an empty folder, then a device with bad EEPROM versions,
    // then two good devices. The search must pass over the first two.
    TTestEnvironment env({nowhere.File("gone.sock"), bad.Path(), first.Path(), second.Path()});
    auto q = TQv7::CreateLibrary(env.Env(), "");
    EXPECT_TRUE(q->IsOpen());
    EXPECT_EQ(q->SerialNumber(), 11u);
    EXPECT_EQ(TQv7TestAccess::Usb(*q).DevicePath(), first.Path());
    // Probed and then opened for good; the second device was never touched.
    EXPECT_EQ(first.Server->ConnectionsAccepted(), 2);
    EXPECT_EQ(second.Server->ConnectionsAccepted(), 0);
}

TEST(Enumerator, NoDevicesMeansNoSearchResult)
{
    // An environment with no device paths.
    TTestEnvironment env;
    auto q = TQv7::CreateLibrary(env.Env(), "");
    EXPECT_FALSE(q->IsOpen());
    EXPECT_FALSE(TQv7TestAccess::Usb(*q).IsOpen());
}

TEST(Enumerator, DeviceListFromTheEnvironment)
{
    // Splits on ':' and drops the empty pieces that come from the "::" and the trailing ':'.
    EXPECT_EQ(SplitDeviceList("/a.sock::/b.sock:"), (std::vector<std::string>{"/a.sock", "/b.sock"}));
    EXPECT_TRUE(SplitDeviceList("").empty());
    const auto ids = DeviceIdsFromPaths({"/x", "/y"});
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1].DevicePath, "/y");
    // Each path gets its own DevInst.
    EXPECT_NE(ids[0].DevInst, ids[1].DevInst);
    // A round trip through UTF-16 with 2-, 3- and 4-byte UTF-8 characters; the last one becomes a
    // surrogate pair.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("/tmp/Gerät/€/𝄞.sock")), "/tmp/Gerät/€/𝄞.sock");
}

}  // namespace
}  // namespace qv7

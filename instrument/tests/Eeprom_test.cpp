/*
 * Tests the EEPROM field tree, the lazy read behind GetRoot, calibration-date decoding and the
 * byte layout of the info and frequency records. Images come from EncodeField applied to
 * TEepromField trees, and each test then reads them back through TEeprom. In the encoded layout a
 * field starts with a 10-byte header whose first four bytes hold its size and whose byte 9 holds
 * its child count. A table of 4-byte child offsets follows, then the field's own data, then the
 * children.
 */
#include "emulator/EepromImageBuilder.h"
#include "instrument/src/base/Qv7Errors.h"
#include "instrument/src/eeprom/Eeprom.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qv7 {
namespace {

using qv7emu::EncodeField;
using qv7emu::TEepromField;

// Writes v little-endian over the four bytes from at. The caller must make sure at + 4 fits in the
// image.
void Write32At(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// root(1) { a(10) [data 3 bytes] { c(12) }, b(11), a(10) }
TEepromField SmallTree()
{
    // The second member is 0 in every field here.
    return TEepromField{1,
                        0,
                        {0xAA, 0xBB},
                        {TEepromField{10, 0, {1, 2, 3}, {TEepromField{12, 0, {9}, {}}}}, TEepromField{11, 0, {}, {}},
                         TEepromField{10, 0, {4}, {}}}};
}

TEST(EepromTree, ParsesNodesOffsetsAndData)
{
    TEeprom eeprom;
    // The handler only runs when something asks for the tree, so the first GetRoot fills the image
    // and parses it.
    eeprom.SetReadHandler([](TEeprom& e) { e.GetImage() = EncodeField(SmallTree()); });
    TFieldNode* r = eeprom.GetRoot();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Offset, 0u);
    EXPECT_EQ(eeprom.GetFieldSize(r), eeprom.GetImage().size());
    EXPECT_EQ(eeprom.GetFieldId(r), 1u);
    EXPECT_EQ(eeprom.GetFieldDataSize(r), 2u);
    EXPECT_EQ(eeprom.GetFieldData(r)[0], 0xAA);

    std::uint32_t index = 0;
    // A null parent searches the root's children. index is the position in the child list where
    // the search starts, and it is left on the position of the match.
    TFieldNode* a = eeprom.FindEepromField(nullptr, 10, index);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(index, 0u);
    // The root's data is 0xAA 0xBB. Its first child sits at 10 + 3 × 4 + 2 = 24.
    EXPECT_EQ(a->Offset, 24u);  // root header 10 + three offsets 12 + data 2
    EXPECT_EQ(a->Parent, r);
    EXPECT_EQ(eeprom.GetFieldDataSize(a), 3u);  // data runs up to the first child
    TFieldNode* c = eeprom.FindEepromField(a, 12);
    ASSERT_NE(c, nullptr);
    // 24 + 10-byte header + 4-byte table for one child + 3 data bytes = 41.
    EXPECT_EQ(c->Offset, 41u);
    EXPECT_EQ(eeprom.GetFieldData(c)[0], 9);
    EXPECT_EQ(eeprom.GetFieldDataSize(c), 1u);  // no children: data runs to the end of the field

    ++index;  // the next match after the first
    // Starting at position 1 skips the first a and passes b, whose id is 11, so the search lands
    // on position 2.
    TFieldNode* second = eeprom.FindEepromField(nullptr, 10, index);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(index, 2u);  // index is left on the answer
    EXPECT_EQ(second->Offset, 62u);
    EXPECT_EQ(eeprom.GetFieldData(second)[0], 4);
    ++index;
    EXPECT_EQ(eeprom.FindEepromField(nullptr, 10, index), nullptr);

    std::uint32_t far = 7;
    // Position 7 lies past the root's three children, so even an existing id is not found.
    EXPECT_EQ(eeprom.FindEepromField(r, 11, far), nullptr);  // skipping past the end of the list
    EXPECT_EQ(eeprom.FindEepromField(r, 99), nullptr);
    EXPECT_EQ(eeprom.FindEepromField(c, 12), nullptr);  // no children
}

// Images whose sizes, offsets or counts reach where they must not: none may be followed.
struct TBadTree {
    // Used to label failures in the loop.
    const char* name;
    // Corrupts a sound SmallTree image in place.
    std::function<void(std::vector<std::uint8_t>&)> spoil;
};

// Each case must make both Parse and a direct ParseEepromField on the whole image fail.
TEST(EepromTree, RejectsFieldsThatDoNotNest)
{
    // Offsets in SmallTree: root 0 (size 73), a 24 (size 28), c 41 (size 11), b 52, second a 62.
    const TBadTree cases[] = {
        {"root larger than the image", [](auto& im) { Write32At(im, 0, static_cast<std::uint32_t>(im.size() + 1)); }},
        {"root smaller than its header", [](auto& im) { Write32At(im, 0, 9); }},
        {"root smaller than its offset table", [](auto& im) { Write32At(im, 0, 20); }},
        {"first child offset 0", [](auto& im) { Write32At(im, 10, 0); }},
        {"first child offset inside the offset table", [](auto& im) { Write32At(im, 10, 12); }},
        {"first child offset beyond the field", [](auto& im) { Write32At(im, 10, 0xFFFFFFF0u); }},
        {"child reaching beyond its parent", [](auto& im) { Write32At(im, 41, 12); }},
        {"child size 0", [](auto& im) { Write32At(im, 52, 0); }},
        {"more children than fit", [](auto& im) { im[9] = 4; }},
        {"child count without an offset table", [](auto& im) { im[24 + 9] = 200; }},
        {"last child cut off by the image end",
         [](auto& im) {
             // Dropping the last byte and fixing the root size keeps the root consistent. The
             // second a, at 62 with size 11, would still end at 73, past the new 72-byte image.
             im.resize(im.size() - 1);
             Write32At(im, 0, static_cast<std::uint32_t>(im.size()));
         }},
    };
    // A fresh TEeprom per case, checked sound first, so each rejection comes from that case's
    // damage alone.
    for (const auto& c : cases) {
        TEeprom eeprom;
        eeprom.GetImage() = EncodeField(SmallTree());
        ASSERT_TRUE(eeprom.Parse()) << "sound image, before: " << c.name;
        c.spoil(eeprom.GetImage());
        EXPECT_FALSE(eeprom.Parse()) << c.name;
        EXPECT_EQ(eeprom.ParseEepromField(0, eeprom.GetImage().size(), nullptr), nullptr) << c.name;
    }
}

TEST(EepromTree, RejectsShortImagesAndDeepNesting)
{
    TEeprom eeprom;
    // Fewer bytes than one 10-byte header.
    eeprom.GetImage() = {10, 0, 0, 0, 1, 0, 0, 0, 0};  // 9 bytes
    EXPECT_FALSE(eeprom.Parse());

    // A chain of single children, each field holding the next: valid layout, but far deeper than
    // any real image; it must end in a rejection, not in a stack overflow.
    TEepromField deep{1, 0, {}, {}};
    // 301 nested levels must be refused. The 9-level chain below must still be accepted, so any
    // depth limit lies between them.
    for (int i = 0; i < 300; ++i)
        deep = TEepromField{1, 0, {}, {std::move(deep)}};
    eeprom.GetImage() = EncodeField(deep);
    EXPECT_FALSE(eeprom.Parse());

    TEepromField shallow{1, 0, {}, {}};
    for (int i = 0; i < 8; ++i)
        shallow = TEepromField{1, 0, {}, {std::move(shallow)}};
    eeprom.GetImage() = EncodeField(shallow);
    EXPECT_TRUE(eeprom.Parse());
}

// A failed read leaves the image empty and the read pending, so the next GetRoot calls the handler
// again. Reset empties the image and arms exactly one more read.
TEST(EepromTree, GetRootReadsOncePerResetAndKeepsPendingOnFailure)
{
    TEeprom eeprom;
    int reads = 0;
    bool fail = true;
    eeprom.SetReadHandler([&](TEeprom& e) {
        ++reads;
        if (fail) {
            e.GetImage().assign(20, 0xEE);  // partial data must not survive the failure
            // The exception passes out of GetRoot to the caller.
            throw EBadEpromCRC(kBadEpromCrcMessage);
        }
        e.GetImage() = EncodeField(SmallTree());
    });
    EXPECT_TRUE(eeprom.IsReadPending());
    EXPECT_THROW(eeprom.GetRoot(), EBadEpromCRC);
    EXPECT_TRUE(eeprom.IsReadPending());
    EXPECT_TRUE(eeprom.GetImage().empty());

    fail = false;
    TFieldNode* root = eeprom.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(eeprom.IsReadPending());
    EXPECT_NE(eeprom.FindEepromField(nullptr, 11), nullptr);
    EXPECT_NE(eeprom.FindEepromField(nullptr, 10), nullptr);
    EXPECT_EQ(reads, 2);

    eeprom.Reset();
    EXPECT_TRUE(eeprom.GetImage().empty());
    EXPECT_TRUE(eeprom.IsReadPending());
    EXPECT_NE(eeprom.GetRoot(), nullptr);
    EXPECT_EQ(reads, 3);
}

// An image that is empty, too short or unparsable still counts as read: GetRoot gives null,
// nothing stays pending, and no field is found. Without a handler the root is null as well.
TEST(EepromTree, GetRootWithoutUsableImageHasNoFields)
{
    const std::vector<std::vector<std::uint8_t>> images = {{}, {1, 2, 3}, std::vector<std::uint8_t>(40, 0xFF)};
    for (const auto& content : images) {
        TEeprom eeprom;
        eeprom.SetReadHandler([&](TEeprom& e) { e.GetImage() = content; });
        EXPECT_EQ(eeprom.GetRoot(), nullptr) << content.size();
        EXPECT_FALSE(eeprom.IsReadPending());
        EXPECT_EQ(eeprom.FindEepromField(nullptr, 2), nullptr);
    }
    TEeprom noHandler;
    EXPECT_EQ(noHandler.GetRoot(), nullptr);
}

// Any record that is not a real date and time falls back to 1980-01-01 00:00. 2000 and 2024 allow
// 29 February, while 1900 and 2023 do not. Month 13, 31 April, hour 24, minute 60 and year 10000
// are all refused.
TEST(EepromDate, InvalidRecordsReadAs1980)
{
    struct {
        TDateRecord record;
        TCalendarDate expected;
    } const cases[] = {
        {{2011, 3, 24, 12, 30}, {2011, 3, 24, 12, 30}},
        {{2024, 2, 29, 23, 59}, {2024, 2, 29, 23, 59}},
        {{2000, 2, 29, 0, 0}, {2000, 2, 29, 0, 0}},
        {{1900, 2, 29, 0, 0}, {1980, 1, 1, 0, 0}},
        {{2023, 2, 29, 0, 0}, {1980, 1, 1, 0, 0}},
        {{0, 0, 0, 0, 0}, {1980, 1, 1, 0, 0}},
        {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {1980, 1, 1, 0, 0}},
        {{2011, 13, 1, 0, 0}, {1980, 1, 1, 0, 0}},
        {{2011, 4, 31, 0, 0}, {1980, 1, 1, 0, 0}},
        {{2011, 4, 30, 24, 0}, {1980, 1, 1, 0, 0}},
        {{2011, 4, 30, 0, 60}, {1980, 1, 1, 0, 0}},
        {{10000, 1, 1, 0, 0}, {1980, 1, 1, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeCalibrationDate(c.record), c.expected)
            << c.record.Year << '-' << c.record.Month << '-' << c.record.Day << ' ' << c.record.Hour << ':'
            << c.record.Minute;
}

// The info record holds the variant at byte 2, the serial little-endian at bytes 4 to 7 and the
// calibration year little-endian at bytes 13 and 14. Byte 17 holds the day.
TEST(EepromRecords, InfoAndFrequencyBytesRoundTrip)
{
    TInfoData info;
    info.Model = kModelDifferential;
    info.Variant = 32;
    info.SerialNumber = 0x01020304;
    info.Capabilities = 2;
    info.CalibrationDate = {2011, 3, 24, 8, 15};
    std::uint8_t bytes[TInfoData::kSize] = {};
    info.ToBytes(bytes);
    EXPECT_EQ(bytes[0], 0x39);
    EXPECT_EQ(bytes[2], 32);
    EXPECT_EQ(bytes[4], 0x04);  // little-endian serial at 4
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[13], 2011 & 0xFF);  // calibration year at 13
    EXPECT_EQ(bytes[14], 2011 >> 8);
    EXPECT_EQ(bytes[17], 24);
    const TInfoData back = TInfoData::FromBytes(bytes);
    EXPECT_EQ(back.SerialNumber, info.SerialNumber);
    EXPECT_EQ(back.CalibrationDate.Minute, 15);

    TInfoData zero;
    // A zero variant reads as 2.
    EXPECT_EQ(zero.EffectiveVariant(), 2);
    zero.SerialNumber = 77;
    zero.Capabilities = 77;
    // Capabilities equal to the serial number read as all bits set. Any other value is returned
    // unchanged.
    EXPECT_EQ(zero.EffectiveCapabilities(), 0xFFFFFFFFu);
    zero.Capabilities = 76;
    EXPECT_EQ(zero.EffectiveCapabilities(), 76u);

    TFrequencyData f;
    // The frequency has 24 fractional bits, since 16777216 = 2^24. This fixed value is 50 MHz.
    f.MaxFrequencyFixed = 50000000ull * 16777216ull;
    EXPECT_FLOAT_EQ(f.MaxSampleFrequency(), 50e6f);
    EXPECT_EQ(TFrequencyData::ToFixed(12.5e6), 12500000ull * 16777216ull);
}

}  // namespace
}  // namespace qv7

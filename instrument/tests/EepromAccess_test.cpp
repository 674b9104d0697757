/*
 * Tests reading the instrument's EEPROM through a fake channel: block reads in pieces of 64 bytes,
 * image reads that try the stored copies in order, the field readers, and where the emulator's
 * builder places its copies. FakeEepromChannel takes each 8-byte request from the command pipe,
 * remembers its address and length, and serves the next answer-pipe read from its own content. It
 * logs every request, read and pause as a TEvent, so tests can compare whole traffic sequences or
 * count header reads. TInstrumentEeprom hooks ReadEepromImage into TEeprom's read handler over
 * this fake channel. TTreeEeprom skips the channel and installs an encoded field tree directly,
 * for layouts the builder cannot produce.
 */
#include "emulator/EepromImageBuilder.h"
#include "instrument/src/base/Qv7Errors.h"
#include "instrument/src/eeprom/Crc.h"
#include "instrument/src/eeprom/Eeprom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qv7 {
namespace {

using qv7emu::TCopyFault;
using qv7emu::TEepromContent;
using qv7emu::TEepromField;
using qv7emu::TEepromOptions;

// Serves an EEPROM content the way the device answers command 0x12, and records the traffic.
class FakeEepromChannel : public IEepromChannel {
public:
    // What Address and Length hold depends on Kind, as the field comments say; a Read puts its
    // returned byte count into Address, so both kinds fit one record.
    struct TEvent {
        enum TKind { Request, Read, Sleep } Kind;
        std::uint16_t Address = 0;  // Request: address; Read: bytes returned
        std::size_t Length = 0;     // Request: piece length; Read: buffer length; Sleep: ms
        // The defaulted comparison checks Kind, Address and Length member by member, so an
        // expected event list must match the traffic exactly, pauses included.
        bool operator==(const TEvent&) const = default;
    };

    // The channel keeps its own TEepromContent, so a test that corrupts its content afterwards
    // must build a new channel to see the change, as the builder test does on each pass.
    explicit FakeEepromChannel(const TEepromContent& content) : content_(content) {}

    // Turning this off stands for a closed device; the readers are expected to send nothing at all
    // then.
    bool IsOpen() const override { return open; }
    // Only checks and records the request; the answer comes from the next ReadPipe call, which
    // serves whatever address and length the latest request set.
    void WritePipe(int pipe, const std::uint8_t* data, std::size_t len) override
    {
        EXPECT_EQ(pipe, kCommandPipe);
        EXPECT_EQ(len, 8u);
        EXPECT_EQ(data[0], kEepromReadCommand);
        EXPECT_TRUE(std::all_of(data + 4, data + 8, [](std::uint8_t b) { return b == 0; }));
        // The address is little-endian in bytes 1 and 2; for example, 1000 arrives as 0xE8, 0x03.
        // The length is a single byte in byte 3.
        pendingAddress_ = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
        pendingLength_ = data[3];
        events.push_back({TEvent::Request, pendingAddress_, pendingLength_});
    }
    // Answers the latest request from its address without moving on, so each request expects one
    // read; a second read would return the same bytes again.
    std::size_t ReadPipe(int pipe, std::uint8_t* data, std::size_t len) override
    {
        EXPECT_EQ(pipe, kAnswerPipe);
        // The smallest of the caller's buffer, the requested length and what is left of the
        // content after the address.
        std::size_t n = std::min<std::size_t>({len, pendingLength_, content_.size() - pendingAddress_});
        // Post-decrement counts the answering reads: with 2, the first read leaves 1, the second
        // leaves 0, and the third finds 0, returns nothing and stays at 0 forever. The default of
        // -1 never enters this branch.
        if (readsUntilSilence >= 0 && readsUntilSilence-- == 0)
            n = 0, readsUntilSilence = 0;
        // Halves every answer of two bytes or more, rounding down (64 gives 32, 40 gives 20); a
        // single byte is still returned whole.
        if (shortPieces && n > 1)
            n = n / 2;
        std::copy_n(content_.begin() + pendingAddress_, n, data);
        // Logs the bytes actually returned and the buffer length offered, so tests can tell a
        // short answer from a short request.
        events.push_back({TEvent::Read, static_cast<std::uint16_t>(n), len});
        return n;
    }
    // The pause length is logged in Length; the block read tests expect 5 ms.
    void SleepMs(int ms) override { events.push_back({TEvent::Sleep, 0, static_cast<std::size_t>(ms)}); }

    // Addresses of the 10-byte header reads, in order.
    std::vector<std::uint16_t> HeaderReads() const
    {
        // Any request of exactly the header size counts, so this relies on the reader asking for
        // that length only when it reads a header.
        std::vector<std::uint16_t> out;
        for (const auto& e : events)
            if (e.Kind == TEvent::Request && e.Length == kFieldHeaderSize)
                out.push_back(e.Address);
        return out;
    }
    // Bytes asked for per request at one address.
    std::vector<std::size_t> RequestsAt(std::uint16_t address) const
    {
        // Lists every request at one address in order, so a copy that was read header first and
        // then whole shows up twice here.
        std::vector<std::size_t> out;
        for (const auto& e : events)
            if (e.Kind == TEvent::Request && e.Address == address)
                out.push_back(e.Length);
        return out;
    }

    // Fault switches for tests to set before a read; events is public so tests can compare it as a
    // whole.
    bool open = true;
    int readsUntilSilence = -1;  // >= 0: that many reads answer, then every read returns nothing
    bool shortPieces = false;    // every read returns half of what was asked
    std::vector<TEvent> events;

private:
    TEepromContent content_;
    // Set by WritePipe and used by the next ReadPipe; both start at zero, so a read without a
    // request answers from address 0 with length 0.
    std::uint16_t pendingAddress_ = 0;
    std::size_t pendingLength_ = 0;
};

using TEvent = FakeEepromChannel::TEvent;

TEepromContent RampContent()
{
    // i * 7 + 3 truncated to a byte gives neighbouring bytes different values, so a read from the
    // wrong offset shows; for example, address 1000 holds 7003 mod 256 = 91.
    TEepromContent content;
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return content;
}

// 130 bytes from 1000 become pieces of 64 at 1000 and 1064 and then the 2 left over at 1128. The 5
// ms pause comes after the last request and before its read, and nowhere else.
TEST(EepromBlockRead, ReadsInPiecesOf64WithOnePauseBeforeTheLast)
{
    const auto content = RampContent();
    FakeEepromChannel channel(content);
    std::vector<std::uint8_t> out(130);
    EXPECT_EQ(TEepromAccess::ReadEepromBlock(&channel, 1000, out.data(), 130), 130u);
    const std::vector<TEvent> expected = {
        {TEvent::Request, 1000, 64}, {TEvent::Read, 64, 64}, {TEvent::Request, 1064, 64}, {TEvent::Read, 64, 64},
        {TEvent::Request, 1128, 2},  {TEvent::Sleep, 0, 5},  {TEvent::Read, 2, 2},
    };
    EXPECT_EQ(channel.events, expected);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), content.begin() + 1000));

    // Exactly 64 bytes is a single, last piece.
    FakeEepromChannel single(content);
    // A piece of exactly 64 bytes counts as the last one, so it also gets the pause.
    EXPECT_EQ(TEepromAccess::ReadEepromBlock(&single, 9, out.data(), 64), 64u);
    EXPECT_EQ(single.events,
              (std::vector<TEvent>{{TEvent::Request, 9, 64}, {TEvent::Sleep, 0, 5}, {TEvent::Read, 64, 64}}));
}

// A closed channel, a length of zero and a null channel all return 0 without any traffic, and the
// destination keeps its 0xCC filler.
TEST(EepromBlockRead, NothingWithoutOpenChannelOrLength)
{
    const auto content = RampContent();
    std::vector<std::uint8_t> out(16, 0xCC);
    FakeEepromChannel closed(content);
    closed.open = false;
    EXPECT_EQ(TEepromAccess::ReadEepromBlock(&closed, 0, out.data(), 16), 0u);
    EXPECT_TRUE(closed.events.empty());
    FakeEepromChannel open(content);
    EXPECT_EQ(TEepromAccess::ReadEepromBlock(&open, 0, out.data(), 0), 0u);
    EXPECT_TRUE(open.events.empty());
    EXPECT_EQ(TEepromAccess::ReadEepromBlock(nullptr, 0, out.data(), 16), 0u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xCC; }));
}

// Needs a read that ends early to return what arrived, and to leave the rest of the destination
// untouched.
TEST(EepromBlockRead, SilentOrShortPiecesEndTheReadWithoutOverrun)
{
    const auto content = RampContent();
    // A device that stops answering after two pieces: the read ends at once with what arrived.
    FakeEepromChannel silent(content);
    silent.readsUntilSilence = 2;
    std::vector<std::uint8_t> out(4000 + 8, 0xCC);
    // Two full pieces answer (128 bytes), then the third read is empty. Six events means three
    // requests and three reads and no pause, since with 4000 bytes asked the third piece is not
    // the last.
    EXPECT_EQ(TEepromAccess::ReadEepromBlock(&silent, 0, out.data(), 4000), 128u);
    EXPECT_EQ(silent.events.size(), 6u);
    EXPECT_EQ(out[128], 0xCC);

    // Short pieces advance the address by what came, and never write past the destination.
    FakeEepromChannel halves(content);
    halves.shortPieces = true;
    // Five full-size requests bring 32 bytes each, the last piece (40) brings 20.
    EXPECT_EQ(TEepromAccess::ReadEepromBlock(&halves, 100, out.data(), 200), 180u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 180, content.begin() + 100));
    EXPECT_EQ(out[180], 0xCC);
    EXPECT_EQ(halves.RequestsAt(260), std::vector<std::size_t>{40});
    EXPECT_EQ(halves.RequestsAt(132), std::vector<std::size_t>{64});  // second piece at 100 + 32
}

// ---------------------------------------------------------------------------------------
// Copies

TEepromOptions SmallOptions()
{
    // Per the size table in the builder test, an image of at most 503 bytes gets all eight copies;
    // the password here must match the one the tests pass to ReadEepromImage.
    TEepromOptions o;  // single-ended, byte-wide DAC tables: fits all eight copies
    o.Password = "Qv7";
    return o;
}

TEST(EepromImageRead, AcceptsTheFirstCopyAfterTwoReads)
{
    const auto image = qv7emu::BuildEepromImage(SmallOptions());
    // Keeps the image inside the size that still fits eight copies, so the first copy is read
    // alone and the offsets below hold.
    ASSERT_LE(image.size(), 503u);
    const auto content = qv7emu::BuildEepromContent(SmallOptions());
    FakeEepromChannel channel(content);
    TEeprom eeprom;
    TEepromAccess::ReadEepromImage(&channel, eeprom, "Qv7");

    // The header alone, then the whole copy in pieces of 64; each read pauses once, before its
    // last piece.
    std::vector<TEvent> expected = {{TEvent::Request, 9, 10}, {TEvent::Sleep, 0, 5}, {TEvent::Read, 10, 10}};
    std::size_t address = 9;
    // The strict < leaves a remainder of exactly 64 as the last piece. For a 400-byte image ending
    // at 409, full pieces go at 9, 73, ... 329, and 393 is the last with 16 bytes.
    for (; address + 64 < 9 + image.size(); address += 64) {
        expected.push_back({TEvent::Request, static_cast<std::uint16_t>(address), 64});
        expected.push_back({TEvent::Read, 64, 64});
    }
    const std::size_t last = 9 + image.size() - address;
    expected.push_back({TEvent::Request, static_cast<std::uint16_t>(address), last});
    expected.push_back({TEvent::Sleep, 0, 5});
    expected.push_back({TEvent::Read, static_cast<std::uint16_t>(last), last});
    EXPECT_EQ(channel.events, expected);

    // The accepted image is the deciphered copy: the plain encoding of the builder's tree with
    // the CRC and size words of the stored copy.
    auto plain = qv7emu::EncodeField(qv7emu::BuildFieldTree(SmallOptions()));
    // Apart from these eight bytes at 14 to 21, the accepted image must equal the plain tree
    // encoding byte for byte.
    std::copy_n(image.begin() + 14, 8, plain.begin() + 14);
    EXPECT_EQ(eeprom.GetImage(), plain);
}

// For each fault and each count of bad copies, it corrupts the first `bad` copies in
// EepromCopyOffsets order. It then checks which copies the reader tried and whether it throws once
// none is left.
TEST(EepromImageRead, SkipsBadCopiesInOrder)
{
    struct {
        TCopyFault fault;
        // Only a CRC fault leaves a header that passes the checks, so only then does the reader go
        // on to fetch the whole first copy.
        bool readsWholeCopy;  // a plausible header makes the reader fetch the copy for its CRC
    } const faults[] = {
        {TCopyFault::Crc, true},           {TCopyFault::Version, false}, {TCopyFault::SizeTooSmall, false},
        {TCopyFault::SizeTooLarge, false}, {TCopyFault::Erased, false},
    };
    const std::vector<std::uint16_t> order(EepromCopyOffsets.begin(), EepromCopyOffsets.end());
    for (const auto& f : faults) {
        for (std::size_t bad = 1; bad <= order.size(); ++bad) {
            auto content = qv7emu::BuildEepromContent(SmallOptions());
            for (std::size_t i = 0; i < bad; ++i)
                qv7emu::CorruptCopy(content, order[i], f.fault);
            FakeEepromChannel channel(content);
            TEeprom eeprom;
            const std::string label =
                "fault " + std::to_string(static_cast<int>(f.fault)) + ", bad " + std::to_string(bad);
            // With every copy bad, the reader must throw EBadEpromCRC and leave the image empty,
            // not half filled.
            if (bad == order.size()) {
                try {
                    TEepromAccess::ReadEepromImage(&channel, eeprom, "Qv7");
                    ADD_FAILURE() << label << ": no exception";
                } catch (const EBadEpromCRC& e) {
                    EXPECT_STREQ(e.what(), "Bad Eprom CRC, cannot open QV7");
                }
                EXPECT_TRUE(eeprom.GetImage().empty()) << label;
            } else {
                TEepromAccess::ReadEepromImage(&channel, eeprom, "Qv7");
                EXPECT_FALSE(eeprom.GetImage().empty()) << label;
            }
            // The reader tries each bad copy and then the next good one. With eight copies and bad
            // = 3 that is offsets 0 to 3; with bad = 8 it is all eight and no more.
            const std::vector<std::uint16_t> tried(order.begin(), order.begin() + std::min(bad + 1, order.size()));
            EXPECT_EQ(channel.HeaderReads(), tried) << label;
            const auto firstTries = channel.RequestsAt(order[0]);
            // More than one request at the first offset means the whole copy was fetched after its
            // header.
            EXPECT_EQ(firstTries.size() > 1, f.readsWholeCopy) << label;
        }
    }
}

TEST(EepromImageRead, RejectsCopiesWithSoundCrcButBrokenContent)
{
    // Sealed images (correct CRC) whose content the parser must refuse.
    const auto good = qv7emu::BuildEepromImage(SmallOptions());
    auto brokenTree = qv7emu::EncodeField(qv7emu::BuildFieldTree(SmallOptions()));
    brokenTree[22] = 0xFF;  // size of the information field, enciphered region: now beyond the root
    brokenTree[23] = 0x7F;
    // Sealing gives the broken tree a correct CRC, so only the parser can refuse it.
    const auto broken = qv7emu::SealImage(brokenTree, "Qv7");
    // A root that claims children but whose CRC word would lie beyond its size.
    std::vector<std::uint8_t> tiny = {12, 0, 0, 0, 1, 0, 0, 0, 0, 1, 14, 0};
    const std::vector<std::vector<std::uint8_t>> badImages = {broken, tiny};
    for (const auto& bad : badImages) {
        std::vector<std::uint16_t> first = {9};
        // Only the bad image is placed at 9; the good one is copied by hand to 2048, which the
        // expected header reads show is the next offset the reader tries.
        auto content = qv7emu::PlaceCopies(bad, first);
        std::copy(good.begin(), good.end(), content.begin() + 2048);
        FakeEepromChannel channel(content);
        TEeprom eeprom;
        TEepromAccess::ReadEepromImage(&channel, eeprom, "Qv7");
        EXPECT_EQ(channel.HeaderReads(), (std::vector<std::uint16_t>{9, 2048}));
        // The accepted image is the good copy in full, so nothing of the refused copy is left in
        // the image.
        EXPECT_EQ(eeprom.GetImage().size(), good.size());
    }

    // A wrong password deciphers to garbage: every copy is refused, none is half accepted.
    FakeEepromChannel channel(qv7emu::BuildEepromContent(SmallOptions()));
    TEeprom eeprom;
    EXPECT_THROW(TEepromAccess::ReadEepromImage(&channel, eeprom, "Xx1"), EBadEpromCRC);
    // Eight header reads show that every copy was tried before the reader gave up.
    EXPECT_EQ(channel.HeaderReads().size(), 8u);
}

TEST(EepromImageRead, SilentOrClosedDeviceEndsInBadCrc)
{
    const auto content = qv7emu::BuildEepromContent(SmallOptions());
    FakeEepromChannel closed(content);
    closed.open = false;
    TEeprom eeprom;
    // A closed channel makes the reader give up before sending anything and throw the same
    // exception as bad copies.
    EXPECT_THROW(TEepromAccess::ReadEepromImage(&closed, eeprom, "Qv7"), EBadEpromCRC);
    EXPECT_TRUE(closed.events.empty());

    // The device goes quiet in the middle of the first copy: that copy is refused, and every
    // further attempt ends at its first empty piece.
    FakeEepromChannel silent(content);
    // Three answered reads cover the header and two pieces of the first copy, then the device goes
    // quiet. The bound of 40 events leaves room for those plus one empty header attempt at each
    // later offset.
    silent.readsUntilSilence = 3;
    EXPECT_THROW(TEepromAccess::ReadEepromImage(&silent, eeprom, "Qv7"), EBadEpromCRC);
    EXPECT_LT(silent.events.size(), 40u);

    // A null channel also ends in EBadEpromCRC, not in a crash.
    EXPECT_THROW(TEepromAccess::ReadEepromImage(nullptr, eeprom, "Qv7"), EBadEpromCRC);
}

// ---------------------------------------------------------------------------------------
// Readers

// An instrument as identification sees it: TEeprom wired to the fake device.
struct TInstrumentEeprom {
    // Members are built in the order they are declared, so eeprom exists before access binds to
    // it. The handler captures this, so the object has to stay where it was built.
    explicit TInstrumentEeprom(const TEepromOptions& o) : channel(qv7emu::BuildEepromContent(o)), access(eeprom)
    {
        // The image is read only when a reader first needs it, which is why one header read serves
        // every reader in the test below.
        eeprom.SetReadHandler([this](TEeprom& e) { TEepromAccess::ReadEepromImage(&channel, e, "Qv7"); });
    }
    FakeEepromChannel channel;
    TEeprom eeprom;
    TEepromAccess access;
};

// An already deciphered tree, for layouts the builder would not produce.
struct TTreeEeprom {
    // Encodes the tree once and copies it into the image on each read request, so no channel, CRC
    // or password is involved.
    explicit TTreeEeprom(const TEepromField& root) : access(eeprom)
    {
        eeprom.SetReadHandler([image = qv7emu::EncodeField(root)](TEeprom& e) { e.GetImage() = image; });
    }
    TEeprom eeprom;
    TEepromAccess access;
};

// Sets every option that reaches the readers, then checks each reader against it through one
// device read.
TEST(EepromReaders, ReadEverythingFromABuilderImage)
{
    TEepromOptions o = SmallOptions();
    o.Model = qv7emu::TModel::Differential;
    o.Variant = 32;
    o.SerialNumber = 4711;
    o.Capabilities = 0x2;
    o.CalibrationDate = {2011, 3, 24, 9, 41};
    o.Resolutions = {12, 14, 16};
    o.MaxSampleFrequencyHz = 12.5e6;
    o.DacWidth = 2;
    o.Channels = 2;
    // Two channels of calibration, the second with DAC words but no gain corrections, so the
    // tables must also grow for a channel that is missing.
    o.Calibration = {{{0x8000, 0x8001, 0x7FFF}, {0, 100, 65535}}, {{1, 2}, {}}};
    o.Network = std::vector<TNetworkConstants>{{3.5, 1000, 47000, 1026280}};
    o.IoData = {7, 8, 9};
    TInstrumentEeprom dev(o);

    TInfoData info;
    dev.access.ReadInfoField(info);
    EXPECT_EQ(info.Model, kModelDifferential);
    EXPECT_EQ(info.Variant, 32);
    EXPECT_EQ(info.SerialNumber, 4711u);
    EXPECT_EQ(info.EffectiveCapabilities(), 2u);
    EXPECT_EQ(DecodeCalibrationDate(info.CalibrationDate), (TCalendarDate{2011, 3, 24, 9, 41}));

    TFrequencyData frequency;
    TResolutions resolutions;
    EXPECT_TRUE(dev.access.ReadFrequencyField(frequency, resolutions));
    EXPECT_FLOAT_EQ(frequency.MaxSampleFrequency(), 12.5e6f);
    EXPECT_EQ(resolutions.Count, 3);
    EXPECT_EQ(resolutions.Bits, (std::array<std::uint16_t, 3>{12, 14, 16}));

    TCalibrationTables cal;
    dev.access.ReadCalibrationFields(cal);
    EXPECT_EQ(cal.DacWidth, 2);
    ASSERT_EQ(cal.WordDac.size(), 3u);  // grown for the channel found missing, too
    EXPECT_EQ(cal.WordDac[0], (std::vector<std::uint16_t>{0x8000, 0x8001, 0x7FFF}));
    EXPECT_EQ(cal.GainCorrection[0], (std::vector<std::uint16_t>{0, 100, 65535}));
    EXPECT_EQ(cal.WordDac[1], (std::vector<std::uint16_t>{1, 2}));
    EXPECT_TRUE(cal.GainCorrection[1].empty());
    EXPECT_TRUE(cal.WordDac[2].empty());
    EXPECT_TRUE(cal.ByteDac[0].empty());

    TNetworkTables net;
    dev.access.ReadNetworkFields(net);
    EXPECT_TRUE(net.NetworkFound);
    ASSERT_EQ(net.Channels.size(), 1u);
    // K0 only has to be within 1/65536, while K1 to K3 must match exactly.
    EXPECT_NEAR(net.Channels[0].K0, 3.5, 1.0 / 65536);
    EXPECT_DOUBLE_EQ(net.Channels[0].K1, 1000);
    EXPECT_DOUBLE_EQ(net.Channels[0].K2, 47000);
    EXPECT_DOUBLE_EQ(net.Channels[0].K3, 1026280);

    TIOData io;
    dev.access.ReadIoField(io);
    EXPECT_EQ(io, (TIOData{7, 8, 9}));

    // One read of the device served all of it; a Reset makes the next lookup read again.
    EXPECT_EQ(dev.channel.HeaderReads().size(), 1u);
    dev.eeprom.Reset();
    dev.access.ReadInfoField(info);
    EXPECT_EQ(dev.channel.HeaderReads().size(), 2u);
    EXPECT_EQ(info.SerialNumber, 4711u);
}

TEST(EepromReaders, DefaultsOfTheBuilderAreUnitGainMidScale)
{
    TInstrumentEeprom dev(SmallOptions());
    TInfoData info;
    dev.access.ReadInfoField(info);
    EXPECT_EQ(info.Model, kModelSingleEnded);
    // The builder stores the capabilities equal to the serial number by default, and the effective
    // value then reads as all bits set.
    EXPECT_EQ(info.EffectiveCapabilities(), 0xFFFFFFFFu);  // stored equal to the serial number
    TCalibrationTables cal;
    dev.access.ReadCalibrationFields(cal);
    EXPECT_EQ(cal.DacWidth, 1);
    // Four channels of defaults plus the one found missing gives five tables. A byte of 0x80 in
    // each slot and a gain correction of 0 are what this test calls unit gain at mid-scale.
    ASSERT_EQ(cal.ByteDac.size(), 5u);
    for (unsigned c = 0; c < 4; ++c) {
        EXPECT_EQ(cal.ByteDac[c], std::vector<std::uint8_t>(qv7emu::kCalibrationSlots, 0x80)) << c;
        EXPECT_EQ(cal.GainCorrection[c], std::vector<std::uint16_t>(qv7emu::kCalibrationSlots, 0)) << c;
    }
    TNetworkTables net;
    dev.access.ReadNetworkFields(net);
    // The single-ended defaults carry no network field.
    EXPECT_FALSE(net.NetworkFound);
}

// The channel number goes in the first of two data bytes; a channel field without data is never
// matched (see MissingAndShortFields).
TEepromField ChannelField(std::uint8_t channel, std::vector<TEepromField> children)
{
    return TEepromField{kFieldChannel, 0, {channel, 0}, std::move(children)};
}

TEepromField CalField(std::vector<std::uint8_t> data)
{
    return TEepromField{kFieldCalibration, 0, std::move(data), {}};
}

// Root (8 zero bytes), then an info field of 33 bytes, holding the frequency field with the given
// channel fields and then the I/O field. Each channel holds its calibration, the same paths the
// version test walks through Children.
TEepromField Tree(std::vector<std::uint8_t> frequencyData, std::vector<TEepromField> channels,
                  std::vector<std::uint8_t> ioData = {0, 0, 0})
{
    return TEepromField{kFieldRoot,
                        0,
                        std::vector<std::uint8_t>(8),
                        {TEepromField{kFieldInfo,
                                      0,
                                      std::vector<std::uint8_t>(33, 0x11),
                                      {TEepromField{kFieldFrequency, 0, std::move(frequencyData), std::move(channels)},
                                       TEepromField{kFieldIo, 0, std::move(ioData), {}}}}}};
}

std::vector<std::uint8_t> FrequencyData(std::uint8_t count, std::vector<std::uint8_t> list)
{
    // A 10-byte record: byte 9 holds the resolution count and the listed resolutions follow from
    // byte 10, so count and list can disagree on purpose.
    std::vector<std::uint8_t> d(10 + list.size());
    d[7] = 0x03;  // a little over 3.7 Hz x 2^56 / 2^24: any recognisable value
    d[9] = count;
    std::copy(list.begin(), list.end(), d.begin() + 10);
    return d;
}

// Channels 0, 1 and 3 exist but 2 does not. Tables are filled up to the gap and grown by one empty
// entry, while the field of channel 3 can still be found but is not read into the tables.
TEST(EepromReaders, CalibrationStopsAtTheFirstChannelWithoutField)
{
    const std::vector<std::uint8_t> cal = {2, 0, 1, 0, 1, 2, 0x10, 0x20, 5, 0};  // g=2, k=1, width 1
    TTreeEeprom dev(Tree(FrequencyData(1, {12}), {ChannelField(0, {CalField(cal)}), ChannelField(1, {CalField(cal)}),
                                                  ChannelField(3, {CalField(cal)})}));
    TCalibrationTables tables;
    dev.access.ReadCalibrationFields(tables);
    ASSERT_EQ(tables.ByteDac.size(), 3u);
    EXPECT_EQ(tables.ByteDac[0], (std::vector<std::uint8_t>{0x10, 0x20}));
    EXPECT_EQ(tables.ByteDac[1], (std::vector<std::uint8_t>{0x10, 0x20}));
    EXPECT_TRUE(tables.ByteDac[2].empty());
    EXPECT_EQ(tables.GainCorrection[1], std::vector<std::uint16_t>{5});
    EXPECT_NE(dev.access.GetChannelField(3), nullptr);
    EXPECT_EQ(dev.access.GetChannelField(2), nullptr);
    EXPECT_NE(dev.access.GetCalibrationField(3), nullptr);
    EXPECT_EQ(dev.access.GetCalibrationField(2), nullptr);
}

TEST(EepromReaders, CountsBeyondTheirFieldCountAsMissingButLongListsAreCut)
{
    const std::vector<std::uint8_t> goodCal = {1, 0, 1, 0, 2, 2, 0x34, 0x12, 7, 0};  // width 2: word 0x1234, gain 7
    struct {
        const char* name;
        std::vector<std::uint8_t> frequency;
        std::vector<std::uint8_t> secondCal;
        std::vector<std::uint8_t> io;
    } const cases[] = {
        {"four resolutions", FrequencyData(4, {8, 12, 14, 16}), goodCal, {0, 0, 0}},
        {"255 resolutions listed, three present", FrequencyData(255, {12, 14, 16}), goodCal, {0, 0, 0}},
        {"no resolution", FrequencyData(0, {}), goodCal, {0, 0, 0}},
        {"frequency field shorter than its record", {1, 2, 3}, goodCal, {0, 0, 0}},
        {"DAC count beyond the field", FrequencyData(1, {12}), {200, 0, 0, 0, 2, 2, 1, 2}, {0, 0, 0}},
        {"gain count beyond the field", FrequencyData(1, {12}), {0, 0, 9, 0, 1, 2, 1, 0}, {0, 0, 0}},
        {"calibration header cut short", FrequencyData(1, {12}), {1, 0, 1}, {0, 0, 0}},
        {"I/O count beyond the field", FrequencyData(1, {12}), goodCal, {0, 50, 0, 1, 2}},
        {"I/O field without count", FrequencyData(1, {12}), goodCal, {0}},
    };
    for (const auto& c : cases) {
        TTreeEeprom dev(
            Tree(c.frequency, {ChannelField(0, {CalField(goodCal)}), ChannelField(1, {CalField(c.secondCal)})}, c.io));
        TFrequencyData frequency;
        frequency.MaxFrequencyFixed = 99;
        TResolutions resolutions;
        resolutions.Count = 1;
        resolutions.Bits[0] = 12;
        const bool frequencyRead = dev.access.ReadFrequencyField(frequency, resolutions);
        // A list longer than three is cut to three, an empty one taken as it is.
        const std::size_t kept = c.frequency.size() >= 10 ? std::min<std::size_t>(c.frequency[9], 3) : 0;
        const bool frequencySound = c.frequency.size() >= 10 && c.frequency.size() >= 10u + kept;
        EXPECT_EQ(frequencyRead, frequencySound) << c.name;
        // When the field is refused, the reader returns false and leaves both outputs as the test
        // set them (99 and one resolution).
        if (!frequencySound) {
            EXPECT_EQ(frequency.MaxFrequencyFixed, 99u) << c.name;
            EXPECT_EQ(resolutions.Count, 1) << c.name;
        } else {
            EXPECT_EQ(frequency.MaxFrequencyFixed, TFrequencyData::FromBytes(c.frequency.data()).MaxFrequencyFixed)
                << c.name;
            ASSERT_EQ(resolutions.Count, kept) << c.name;
            for (std::size_t i = 0; i < kept; ++i)
                EXPECT_EQ(resolutions.Bits[i], c.frequency[10 + i]) << c.name;
        }

        TCalibrationTables tables;
        dev.access.ReadCalibrationFields(tables);
        EXPECT_EQ(tables.WordDac[0], std::vector<std::uint16_t>{0x1234}) << c.name;
        // A refused calibration field empties all three tables of its channel, while the good
        // first channel is still read.
        if (c.secondCal != goodCal) {
            EXPECT_TRUE(tables.WordDac[1].empty() && tables.ByteDac[1].empty() && tables.GainCorrection[1].empty())
                << c.name;
        }

        TIOData io = {42};
        dev.access.ReadIoField(io);
        // The count sits in bytes 1 and 2, little-endian. {0, 50, 0, 1, 2} claims 3 + 50 bytes in
        // a field of 5, so io keeps its 42; {0, 0, 0} is sound and empties it; {0} has no count at
        // all.
        if (c.io.size() >= 3 && 3u + c.io[1] + 256u * c.io[2] <= c.io.size()) {
            EXPECT_TRUE(io.empty()) << c.name;
        } else {
            EXPECT_EQ(io, TIOData{42}) << c.name;
        }
    }
}

TEST(EepromReaders, MissingAndShortFields)
{
    // No information field at all.
    TTreeEeprom empty(TEepromField{kFieldRoot, 0, std::vector<std::uint8_t>(8), {}});
    TInfoData info;
    info.SerialNumber = 5;
    empty.access.ReadInfoField(info);
    // Without an information field, the reader zeroes the record instead of leaving the old
    // values.
    EXPECT_EQ(info.SerialNumber, 0u);
    EXPECT_EQ(info.Model, 0);
    TFrequencyData frequency;
    frequency.ResolutionCount = 9;
    TResolutions resolutions;
    // The frequency reader, in contrast, returns false and leaves its output untouched.
    EXPECT_FALSE(empty.access.ReadFrequencyField(frequency, resolutions));
    EXPECT_EQ(frequency.ResolutionCount, 9);
    TIOData io = {1};
    empty.access.ReadIoField(io);
    EXPECT_EQ(io, TIOData{1});
    EXPECT_EQ(empty.access.GetChannelField(0), nullptr);

    // An information field too short for its record reads as zeros, not past its end.
    TTreeEeprom shortInfo(TEepromField{kFieldRoot,
                                       0,
                                       std::vector<std::uint8_t>(8),
                                       {TEepromField{kFieldInfo, 0, std::vector<std::uint8_t>(32, 0x38), {}}}});
    info.SerialNumber = 5;
    shortInfo.access.ReadInfoField(info);
    EXPECT_EQ(info.SerialNumber, 0u);

    // A channel field without data is never the channel asked for.
    TTreeEeprom noData(
        Tree(FrequencyData(1, {12}), {TEepromField{kFieldChannel, 0, {}, {CalField({0, 0, 0, 0, 1, 2})}}}));
    EXPECT_EQ(noData.access.GetChannelField(0), nullptr);
}

// Bumps the version of one field in a builder tree and expects the matching reader to throw
// EUnknownFieldVersion with this exact text.
TEST(EepromReaders, UnknownFieldVersionIsRefusedByEveryReader)
{
    struct {
        const char* name;
        std::function<void(TEepromField&)> bump;
        std::function<void(TEepromAccess&)> read;
    } const cases[] = {
        {"info", [](TEepromField& r) { r.Children[0].Version = 1; },
         [](TEepromAccess& a) {
             TInfoData i;
             a.ReadInfoField(i);
         }},
        {"frequency", [](TEepromField& r) { r.Children[0].Children[0].Version = 2; },
         [](TEepromAccess& a) {
             TFrequencyData f;
             TResolutions l;
             a.ReadFrequencyField(f, l);
         }},
        {"calibration", [](TEepromField& r) { r.Children[0].Children[0].Children[0].Children[0].Version = 1; },
         [](TEepromAccess& a) {
             TCalibrationTables t;
             a.ReadCalibrationFields(t);
         }},
        {"network", [](TEepromField& r) { r.Children[0].Children[0].Children[0].Children[1].Version = 1; },
         [](TEepromAccess& a) {
             TNetworkTables t;
             a.ReadNetworkFields(t);
         }},
        {"io", [](TEepromField& r) { r.Children[0].Children[1].Version = 255; },
         [](TEepromAccess& a) {
             TIOData io;
             a.ReadIoField(io);
         }},
    };
    TEepromOptions o = SmallOptions();
    // The single-ended defaults carry no network field, so the differential model is used to give
    // the network case a field at the path it bumps.
    o.Model = qv7emu::TModel::Differential;
    for (const auto& c : cases) {
        TEepromField root = qv7emu::BuildFieldTree(o);
        c.bump(root);
        TTreeEeprom dev(root);
        try {
            c.read(dev.access);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const EUnknownFieldVersion& e) {
            EXPECT_STREQ(e.what(), "Unknown field verion found in eprom. Please install new software.") << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Builder placement

TEST(EepromBuilder, CopiesAsManyAsFitAndEveryOneReadsBack)
{
    // Copies halve as the image grows: 503 bytes still fit eight, 504 only four, and so on down to
    // 4087, which fits none.
    struct {
        std::size_t size;
        std::size_t copies;
    } const sizes[] = {{503, 8}, {504, 4}, {1015, 4}, {1016, 2}, {2039, 2}, {2040, 1}, {4086, 1}, {4087, 0}};
    for (const auto& s : sizes)
        EXPECT_EQ(qv7emu::DefaultCopyOffsets(s.size).size(), s.copies) << s.size;

    // The differential model with network constants needs more than one eighth of the memory.
    TEepromOptions o = SmallOptions();
    o.Model = qv7emu::TModel::Differential;
    o.DacWidth = 2;
    const auto image = qv7emu::BuildEepromImage(o);
    ASSERT_GT(image.size(), 503u);
    const auto offsets = qv7emu::DefaultCopyOffsets(image.size());
    ASSERT_EQ(offsets.size(), 4u);
    auto content = qv7emu::BuildEepromContent(o);
    // Each pass reads with a fresh channel after the earlier copies got a CRC fault, so the last
    // header read must land on the next offset in turn.
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        FakeEepromChannel channel(content);
        TEeprom eeprom;
        TEepromAccess::ReadEepromImage(&channel, eeprom, "Qv7");
        EXPECT_EQ(channel.HeaderReads().back(), offsets[i]);
        EXPECT_EQ(eeprom.GetImage().size(), image.size());
        qv7emu::CorruptCopy(content, offsets[i], TCopyFault::Crc);
    }
    // Placing this image at 3584 is refused with std::invalid_argument.
    EXPECT_THROW(qv7emu::PlaceCopies(image, std::vector<std::uint16_t>{3584}), std::invalid_argument);
}

}  // namespace
}  // namespace qv7

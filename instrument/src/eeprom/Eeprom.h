#pragma once
// The oscilloscope's EEPROM image: the field tree, the stored copies, the records the
// identification takes out of it, and the readers that fill those records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv7 {

// ---------------------------------------------------------------------------------------
// Layout constants

inline constexpr std::size_t kEepromSize = 4096;
// The offsets at which copies of the image are stored, in the order they are tried.
inline constexpr std::array<std::uint16_t, 8> EepromCopyOffsets = {9, 2048, 1024, 3072, 512, 2560, 1536, 3584};

inline constexpr std::size_t kFieldHeaderSize = 10;  // size (4), id (4), version (1), child count (1)
inline constexpr std::size_t kEepromPieceSize = 64;  // largest piece of one EEPROM read command
inline constexpr int kEepromLastPieceSleepMs = 5;
inline constexpr std::uint8_t kEepromReadCommand = 0x12;
inline constexpr int kCommandPipe = 0;
inline constexpr int kAnswerPipe = 3;

// Field ids.
enum : std::uint32_t {
    kFieldRoot = 1,
    kFieldInfo = 2,
    kFieldFrequency = 3,
    kFieldChannel = 4,
    kFieldCalibration = 5,
    kFieldIo = 6,
    kFieldNetwork = 7,
};

// Model bytes of the information record.
inline constexpr std::uint8_t kModelSingleEnded = 0x38;
inline constexpr std::uint8_t kModelDifferential = 0x39;

// ---------------------------------------------------------------------------------------
// Records

// Five 16-bit words as stored: year, month, day, hour, minute.
struct TDateRecord {
    std::uint16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
};

// A decoded calendar date and time.
struct TCalendarDate {
    int Year = 1980;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    friend bool operator==(const TCalendarDate&, const TCalendarDate&) = default;
};

// The record as a date and time; a record that is no valid date and time reads as 1980-01-01 00:00.
TCalendarDate DecodeCalibrationDate(const TDateRecord& record);

// Instrument information, 33 bytes as stored.
struct TInfoData {
    static constexpr std::size_t kSize = 33;

    std::uint8_t Model = 0;  // 0x38 single-ended, 0x39 differential, else not accepted
    std::uint8_t Unused1 = 0;
    std::uint16_t Variant = 0;  // as stored; see EffectiveVariant
    std::uint32_t SerialNumber = 0;
    std::uint32_t Capabilities = 0;  // as stored; see EffectiveCapabilities
    std::uint8_t Unused12 = 0;
    TDateRecord CalibrationDate;  // bytes 13..22
    TDateRecord SecondDate;       // bytes 23..32, kept but unused

    // Variant 0 is taken as 2.
    std::uint16_t EffectiveVariant() const { return Variant == 0 ? 2 : Variant; }
    // A capability word equal to the serial number stands for all capabilities.
    std::uint32_t EffectiveCapabilities() const { return Capabilities == SerialNumber ? 0xFFFFFFFFu : Capabilities; }

    static TInfoData FromBytes(const std::uint8_t* bytes);  // reads kSize bytes
    void ToBytes(std::uint8_t* bytes) const;                // writes kSize bytes
};

// Maximum sample frequency and resolution count, the first 10 bytes of the frequency field.
struct TFrequencyData {
    static constexpr std::size_t kSize = 10;

    std::uint64_t MaxFrequencyFixed = 0;  // Hz with 24 fraction bits
    std::uint8_t Unused8 = 0;
    std::uint8_t ResolutionCount = 0;

    // The maximum sample frequency in Hz, as the instrument keeps it.
    float MaxSampleFrequency() const { return static_cast<float>(static_cast<double>(MaxFrequencyFixed) / 16777216.0); }
    static std::uint64_t ToFixed(double hz);

    static TFrequencyData FromBytes(const std::uint8_t* bytes);
    void ToBytes(std::uint8_t* bytes) const;
};

// The resolutions in bits listed by the frequency field; room for three entries.
struct TResolutions {
    static constexpr std::size_t kCapacity = 3;
    std::array<std::uint16_t, kCapacity> Bits{};
    std::uint16_t Count = 0;
};

// Calibration tables of all channels (index 0 = channel 1). A channel's range uses the entry at
// its calibration index + 3; the tables hold what the EEPROM lists, which may be fewer entries,
// so users must check the index against the table size.
struct TCalibrationTables {
    std::vector<std::vector<std::uint8_t>> ByteDac;          // DAC tables of width 1
    std::vector<std::vector<std::uint16_t>> WordDac;         // DAC tables of width 2
    std::vector<std::vector<std::uint16_t>> GainCorrection;  // c scales samples by (65536 + c) / 65536
    std::uint8_t DacWidth = 1;                               // width of the last calibration field read: 1 or 2
};

// Input-network constants of one channel.
struct TNetworkConstants {
    double K0 = 0, K1 = 0, K2 = 0, K3 = 0;
};

struct TNetworkTables {
    // index 0 = channel 1; the reader sets the entries of the channels that have the field,
    // growing the list as needed and leaving other entries as they are
    std::vector<TNetworkConstants> Channels;
    bool NetworkFound = false;
};

// I/O description bytes.
using TIOData = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------------
// Field tree

struct TFieldNode {
    std::uint32_t Offset = 0;  // of the field within the image
    TFieldNode* Parent = nullptr;
    TFieldNode* FirstChild = nullptr;
    TFieldNode* NextSibling = nullptr;
};

// One image and its parsed tree. The tree owns its nodes; the object owns tree and image.
class TEeprom {
public:
    using THandler = std::function<void(TEeprom&)>;

    TEeprom();  // empty image, no tree, read pending
    virtual ~TEeprom();
    TEeprom(const TEeprom&) = delete;
    TEeprom& operator=(const TEeprom&) = delete;

    // Frees the tree, empties the image, sets read pending.
    void Reset();
    // Takes an image read from the same device a moment ago as the read would have taken it:
    // parsed, no read pending.
    void Adopt(std::vector<std::uint8_t> image);
    // Reads (through the read handler) and parses when a read is pending, then answers the root.
    // The read handler's exception passes through and leaves the read pending.
    TFieldNode* GetRoot();
    // Rebuilds the tree from the image. Answers false, and leaves no tree, when the fields do not
    // nest inside the image and inside each other (such an image has no fields at all).
    bool Parse();
    // Parses the field at start whose extent must lie within [start, limit). Answers the node, or
    // null when the field or one of its descendants does not fit; nodes are added to the tree.
    TFieldNode* ParseEepromField(std::size_t start, std::size_t limit, TFieldNode* parent);

    // Among the children of parent (the root when null), from position index on, the first with
    // the id; index is left on the answer. Null when there is none.
    TFieldNode* FindEepromField(TFieldNode* parent, std::uint32_t id, std::uint32_t& index);
    // Shorthand for the first match (index 0).
    TFieldNode* FindEepromField(TFieldNode* parent, std::uint32_t id);

    std::vector<std::uint8_t>& GetImage() { return image_; }
    const std::vector<std::uint8_t>& GetImage() const { return image_; }
    const std::uint8_t* GetFieldHeader(const TFieldNode* node) const;
    std::uint32_t GetFieldSize(const TFieldNode* node) const;
    std::uint32_t GetFieldId(const TFieldNode* node) const;
    std::uint8_t GetFieldVersion(const TFieldNode* node) const;
    std::uint8_t GetFieldChildCount(const TFieldNode* node) const;
    const std::uint8_t* GetFieldData(const TFieldNode* node) const;
    std::uint32_t GetFieldDataSize(const TFieldNode* node) const;

    void SetReadHandler(THandler handler) { readHandler_ = std::move(handler); }
    void SetWriteHandler(THandler handler) { writeHandler_ = std::move(handler); }
    bool IsReadPending() const { return readPending_; }

protected:
    virtual void DoRead();
    virtual void DoWrite();

private:
    void ClearTree();

    std::vector<std::uint8_t> image_;
    std::deque<TFieldNode> nodes_;  // stable addresses; owns every node of the tree
    TFieldNode* root_ = nullptr;
    bool readPending_ = true;
    THandler readHandler_;
    THandler writeHandler_;
};

// ---------------------------------------------------------------------------------------
// Device access and readers

// What the EEPROM reader needs of the USB channel.
struct IEepromChannel {
    virtual ~IEepromChannel() = default;
    virtual bool IsOpen() const = 0;                                                  // channel exists and is open
    virtual void WritePipe(int pipe, const std::uint8_t* data, std::size_t len) = 0;  // bulk write, result ignored
    virtual std::size_t ReadPipe(int pipe, std::uint8_t* data,
                                 std::size_t len) = 0;  // bulk read, bytes read (0 on failure)
    virtual void SleepMs(int ms) = 0;
};

// The EEPROM operations of the instrument object, on its TEeprom.
class TEepromAccess {
public:
    explicit TEepromAccess(TEeprom& eeprom) : eeprom_(eeprom) {}

    // Reads length bytes at address with command 0x12 in pieces of 64, pausing 5 ms before the
    // last piece. Reads nothing when the channel is null or closed. Stops early when a piece
    // returns no bytes. Answers the number of bytes read.
    static std::size_t ReadEepromBlock(IEepromChannel* channel, std::uint16_t address, std::uint8_t* destination,
                                       std::uint16_t length);
    // The read handler: fills the (empty) image of eeprom from the first copy that passes its
    // checks (header, CRC, field structure), deciphered. Raises EBadEpromCRC when none does.
    static void ReadEepromImage(IEepromChannel* channel, TEeprom& eeprom, std::string_view password);
    static void ReadEepromImage(IEepromChannel* channel, TEeprom& eeprom);  // with EepromPassword()

    // Lookups; each walks from the root and may trigger the pending read (and its exception).
    TFieldNode* GetInfoField();
    TFieldNode* GetFrequencyField();
    TFieldNode* GetChannelField(unsigned channel);  // 0-based
    TFieldNode* GetCalibrationField(unsigned channel);
    TFieldNode* GetNetworkField(unsigned channel);
    TFieldNode* GetIoField();

    // Readers. Each raises EUnknownFieldVersion for a field of a version other than 0. A field
    // whose data is too short for what it declares counts as missing.
    void ReadInfoField(TInfoData& info);  // zeros when missing
    // Leaves both outputs unchanged when the field is missing or lists no, or more than three,
    // resolutions; answers whether it changed them.
    bool ReadFrequencyField(TFrequencyData& frequency, TResolutions& resolutions);
    void ReadCalibrationFields(TCalibrationTables& tables);
    void ReadNetworkFields(TNetworkTables& tables);
    void ReadIoField(TIOData& io);  // unchanged when missing

    TEeprom& Eeprom() { return eeprom_; }

private:
    TEeprom& eeprom_;
};

}  // namespace qv7

#include "eeprom/Eeprom.h"

#include "base/ByteOrder.h"

#include <cmath>
#include <utility>

namespace qv7 {

// ---------------------------------------------------------------------------------------
// Records

namespace {

TDateRecord ReadDate(const std::uint8_t* p)
{
    return TDateRecord{GetLe16(p), GetLe16(p + 2), GetLe16(p + 4), GetLe16(p + 6), GetLe16(p + 8)};
}

void WriteDate(std::uint8_t* p, const TDateRecord& d)
{
    PutLe16(p, d.Year);
    PutLe16(p + 2, d.Month);
    PutLe16(p + 4, d.Day);
    PutLe16(p + 6, d.Hour);
    PutLe16(p + 8, d.Minute);
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

TCalendarDate DecodeCalibrationDate(const TDateRecord& r)
{
    const bool valid = r.Year >= 1 && r.Year <= 9999 && r.Month >= 1 && r.Month <= 12 && r.Day >= 1 &&
                       r.Day <= DaysInMonth(r.Year, r.Month) && r.Hour < 24 && r.Minute < 60;
    if (!valid)
        return TCalendarDate{};  // 1980-01-01 00:00
    return TCalendarDate{r.Year, r.Month, r.Day, r.Hour, r.Minute};
}

TInfoData TInfoData::FromBytes(const std::uint8_t* b)
{
    TInfoData d;
    d.Model = b[0];
    d.Unused1 = b[1];
    d.Variant = GetLe16(b + 2);
    d.SerialNumber = GetLe32(b + 4);
    d.Capabilities = GetLe32(b + 8);
    d.Unused12 = b[12];
    d.CalibrationDate = ReadDate(b + 13);
    d.SecondDate = ReadDate(b + 23);
    return d;
}

void TInfoData::ToBytes(std::uint8_t* b) const
{
    b[0] = Model;
    b[1] = Unused1;
    PutLe16(b + 2, Variant);
    PutLe32(b + 4, SerialNumber);
    PutLe32(b + 8, Capabilities);
    b[12] = Unused12;
    WriteDate(b + 13, CalibrationDate);
    WriteDate(b + 23, SecondDate);
}

std::uint64_t TFrequencyData::ToFixed(double hz)
{
    return static_cast<std::uint64_t>(std::llround(hz * 16777216.0));
}

TFrequencyData TFrequencyData::FromBytes(const std::uint8_t* b)
{
    TFrequencyData d;
    d.MaxFrequencyFixed = GetLe64(b);
    d.Unused8 = b[8];
    d.ResolutionCount = b[9];
    return d;
}

void TFrequencyData::ToBytes(std::uint8_t* b) const
{
    PutLe64(b, MaxFrequencyFixed);
    b[8] = Unused8;
    b[9] = ResolutionCount;
}

// ---------------------------------------------------------------------------------------
// TEeprom

namespace {
// Real images nest five levels deep; the cap keeps a hostile image from exhausting the stack.
constexpr int kMaxFieldDepth = 32;
}  // namespace

TEeprom::TEeprom() = default;
TEeprom::~TEeprom() = default;

void TEeprom::ClearTree()
{
    root_ = nullptr;
    nodes_.clear();
}

void TEeprom::Reset()
{
    ClearTree();
    image_.clear();
    readPending_ = true;
}

void TEeprom::DoRead()
{
    if (readHandler_)
        readHandler_(*this);
}

void TEeprom::DoWrite()
{
    if (writeHandler_)
        writeHandler_(*this);
}

void TEeprom::Adopt(std::vector<std::uint8_t> image)
{
    image_ = std::move(image);
    if (image_.size() >= kFieldHeaderSize)
        Parse();
    else
        ClearTree();
    readPending_ = false;
}

TFieldNode* TEeprom::GetRoot()
{
    if (readPending_) {
        ClearTree();
        image_.clear();
        try {
            DoRead();
        } catch (...) {
            image_.clear();  // the read stays pending, so a later lookup tries again
            throw;
        }
        if (image_.size() >= kFieldHeaderSize)
            Parse();
        readPending_ = false;
    }
    return root_;
}

bool TEeprom::Parse()
{
    ClearTree();
    if (image_.size() < kFieldHeaderSize)
        return false;
    TFieldNode* root = ParseEepromField(0, image_.size(), nullptr);
    if (root == nullptr) {
        ClearTree();
        return false;
    }
    root_ = root;
    return true;
}

namespace {

struct TFieldParser {
    const std::vector<std::uint8_t>& image;
    std::deque<TFieldNode>& nodes;

    TFieldNode* Parse(std::size_t start, std::size_t limit, TFieldNode* parent, int depth)
    {
        if (depth > kMaxFieldDepth || limit > image.size() || start > limit || limit - start < kFieldHeaderSize)
            return nullptr;
        const std::uint8_t* header = image.data() + start;
        const std::uint32_t size = GetLe32(header);
        const std::size_t childCount = header[9];
        const std::size_t tableEnd = kFieldHeaderSize + 4 * childCount;
        if (size < tableEnd || size > limit - start)
            return nullptr;

        TFieldNode& node = nodes.emplace_back();
        node.Offset = static_cast<std::uint32_t>(start);
        node.Parent = parent;
        if (childCount == 0)
            return &node;

        // Only the first child offset counts; it must leave the header and offset table intact.
        const std::uint32_t firstChild = GetLe32(header + kFieldHeaderSize);
        if (firstChild < tableEnd || firstChild > size)
            return nullptr;
        const std::size_t end = start + size;
        std::size_t position = start + firstChild;
        TFieldNode* previous = nullptr;
        for (std::size_t i = 0; i < childCount; ++i) {
            TFieldNode* child = Parse(position, end, &node, depth + 1);
            if (child == nullptr)
                return nullptr;
            (previous == nullptr ? node.FirstChild : previous->NextSibling) = child;
            previous = child;
            position += GetLe32(image.data() + child->Offset);
        }
        return &node;
    }
};

}  // namespace

TFieldNode* TEeprom::ParseEepromField(std::size_t start, std::size_t limit, TFieldNode* parent)
{
    int depth = 0;
    for (const TFieldNode* p = parent; p != nullptr; p = p->Parent)
        ++depth;
    return TFieldParser{image_, nodes_}.Parse(start, limit, parent, depth);
}

TFieldNode* TEeprom::FindEepromField(TFieldNode* parent, std::uint32_t id, std::uint32_t& index)
{
    if (parent == nullptr)
        parent = GetRoot();
    if (parent == nullptr)
        return nullptr;
    TFieldNode* child = parent->FirstChild;
    for (std::uint32_t skipped = 0; skipped < index && child != nullptr; ++skipped)
        child = child->NextSibling;
    for (; child != nullptr; child = child->NextSibling) {
        if (GetFieldId(child) == id)
            return child;
        ++index;
    }
    return nullptr;
}

TFieldNode* TEeprom::FindEepromField(TFieldNode* parent, std::uint32_t id)
{
    std::uint32_t index = 0;
    return FindEepromField(parent, id, index);
}

const std::uint8_t* TEeprom::GetFieldHeader(const TFieldNode* node) const
{
    return image_.data() + node->Offset;
}

std::uint32_t TEeprom::GetFieldSize(const TFieldNode* node) const
{
    return GetLe32(GetFieldHeader(node));
}

std::uint32_t TEeprom::GetFieldId(const TFieldNode* node) const
{
    return GetLe32(GetFieldHeader(node) + 4);
}

std::uint8_t TEeprom::GetFieldVersion(const TFieldNode* node) const
{
    return GetFieldHeader(node)[8];
}

std::uint8_t TEeprom::GetFieldChildCount(const TFieldNode* node) const
{
    return GetFieldHeader(node)[9];
}

const std::uint8_t* TEeprom::GetFieldData(const TFieldNode* node) const
{
    return GetFieldHeader(node) + kFieldHeaderSize + 4 * GetFieldChildCount(node);
}

std::uint32_t TEeprom::GetFieldDataSize(const TFieldNode* node) const
{
    // The parser admitted the node only when these bounds hold, so nothing underflows.
    const std::uint8_t* header = GetFieldHeader(node);
    const std::uint32_t dataStart = static_cast<std::uint32_t>(kFieldHeaderSize + 4 * header[9]);
    const std::uint32_t dataEnd = header[9] > 0 ? GetLe32(header + kFieldHeaderSize) : GetLe32(header);
    return dataEnd - dataStart;
}

}  // namespace qv7

#include "exports/Qv7Library.h"

#include <cmath>
#include <map>
#include <mutex>

namespace qv7 {

std::uint32_t RegisterWindowMessage(const std::string& name)
{
    static std::mutex lock;
    static std::map<std::string, std::uint32_t> ids;
    std::lock_guard<std::mutex> g(lock);
    const auto it = ids.find(name);
    if (it != ids.end())
        return it->second;
    const auto id = static_cast<std::uint32_t>(0xC000 + ids.size());
    ids.emplace(name, id);
    return id;
}

TQv7Library::TQv7Library(TEnvironmentFactory environment)
    : environment_(std::move(environment)), queue_(std::make_shared<TMessageQueue>()),
      owner_(std::this_thread::get_id())
{
}

TQv7Library::~TQv7Library()
{
    ExitInstrument();
}

void TQv7Library::ProcessMessages()
{
    if (processing_ || std::this_thread::get_id() != owner_)
        return;
    processing_ = true;
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{processing_};
    queue_->ProcessMessages();
}

TQv7* TQv7Library::OpenInstrument()
{
    ProcessMessages();
    return instrument_ && instrument_->IsOpen() ? instrument_.get() : nullptr;
}

void TQv7Library::FreeInstrument()
{
    instrument_.reset();
    // No block measurement of the freed instrument is pending any more; its
    // successor, on the same device back from a removal or on another, must
    // not take its first read for a fetch.
    dataRead_ = true;
    fetchFailed_ = false;
}

// The port address has no use on this instrument, which is found by its
// device path.
std::uint16_t TQv7Library::InitInstrument(std::uint16_t /*portAddress*/)
{
    ProcessMessages();
    if (instrument_) {
        // A removed device leaves its object closed for good; it is replaced so
        // that the device is found again once it is back.
        if (!instrument_->DeviceRemoved())
            return instrument_->IsOpen() ? resOk : resNoInstrument;
        FreeInstrument();
    }
    // The queue belongs to the thread that creates the instrument.
    owner_ = std::this_thread::get_id();
    try {
        instrument_ = TQv7::CreateLibrary(environment_(queue_), std::string());
    } catch (...) {
        instrument_.reset();
        return resIdentificationError;
    }

    for (int c = 1; c <= Qv7ChannelCount; ++c) {
        instrument_->SetAutoRanging(c, false);
        voltFactor_[static_cast<std::size_t>(c - 1)] = instrument_->GetSensitivity(c) / 32768.0;
    }
    instrument_->SetamAcquisitionMode(TAcquisitionMode::amHold);

    // The object identified its device when it opened it; identifying it
    // again would load the firmware a second time, for nothing.
    if (initCompleted_ || !instrument_->IsOpen())
        return instrument_->IsOpen() ? resOk : resNoInstrument;
    initCompleted_ = true;
    dataRead_ = true;
    static const char* const names[4] = {"Felmar: MeasurementReady", "Felmar: TransUpdate", "Felmar: TransReady",
                                         "Felmar: SettingChanged"};
    for (std::size_t i = 0; i < 4; ++i)
        messageIds_[i] = RegisterWindowMessage(names[i]);
    TQv7::SetMessageId(4, messageIds_[1]);
    TQv7::SetMessageId(5, messageIds_[2]);
    return resOk;
}

std::int32_t TQv7Library::ExitInstrument()
{
    ProcessMessages();
    if (instrument_ && instrument_->IsOpen())
        instrument_->ResetFrontEnds();
    FreeInstrument();
    return 0;
}

namespace {

bool NoCalibrationKind(std::uint8_t kind)
{
    return kind >= 2 && kind <= 4;
}

}  // namespace

std::uint16_t TQv7Library::GetCalibrationDate(std::uint32_t* date)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (NoCalibrationKind(q->KindCode()))
        return resNotAvailable;
    TCalendarDate d;
    try {
        d = q->GetCalibrationDateTime();
    } catch (...) {
        d = TCalendarDate{};
    }
    if (date)
        *date = (static_cast<std::uint32_t>(d.Day) << 24) + (static_cast<std::uint32_t>(d.Month) << 16) +
                static_cast<std::uint16_t>(d.Year);
    return resOk;
}

std::uint16_t TQv7Library::GetSerialNumber(std::uint32_t* serial)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (NoCalibrationKind(q->KindCode())) {
        if (serial)
            *serial = 0;
        return resNotAvailable;
    }
    if (serial)
        *serial = q->SerialNumber();
    return resOk;
}

std::int32_t TQv7Library::GetMaxSampleFrequency()
{
    TQv7* q = OpenInstrument();
    if (!q)
        return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const auto rounded = static_cast<std::int64_t>(std::nearbyint(q->MaxFrequency()));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(rounded));
}

double TQv7Library::GetMaxSampleFrequencyF()
{
    TQv7* q = OpenInstrument();
    return q ? q->MaxFrequency() : 0.0;
}

std::int32_t TQv7Library::GetMaxRecordLength()
{
    TQv7* q = OpenInstrument();
    return q ? static_cast<std::int32_t>(q->MaxRecordLength()) : 0;
}

std::uint16_t TQv7Library::GetNrChannels(std::uint16_t* count)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (count)
        *count = static_cast<std::uint16_t>(q->ChannelCount());
    return resOk;
}

std::uint16_t TQv7Library::GetAvailableSensitivities(double* list)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (list) {
        std::fill(list, list + ListEntries, 0.0);
        std::size_t n = 0;
        for (int i = q->RangeCount() - 1; i >= 0 && n < ListEntries; --i)
            list[n++] = q->GetRangeValue(i);
    }
    return resOk;
}

std::uint16_t TQv7Library::GetAvailableResolutions(double* list)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (list) {
        std::fill(list, list + ListEntries, 0.0);
        std::size_t n = 0;
        for (const std::uint16_t bits : q->Resolutions()) {
            if (n >= ListEntries)
                break;
            list[n++] = bits;
        }
    }
    return resOk;
}

std::uint16_t TQv7Library::GetSquareWaveGenStatus()
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::GetFunctionGenStatus()
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::GetFuncGenMaxAmplitude(double*)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::int32_t TQv7Library::GetDCLevelStatus()
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

}  // namespace qv7

// The acquisition-control exports (arm, poll, read one block record) and the
// older measurement interface (one synchronous record, reads of the buffers).
// Every copy out of the sample buffers is taken under the instrument's record
// lock, all channels of one call at once, so that a record the streaming
// thread publishes meanwhile is never half copied.

#include "exports/Qv7Library.h"

#include "device/FrequencyTable.h"
#include "device/SampleCorrection.h"

#include <algorithm>

namespace qv7 {

namespace {

void CopyRaw(const TQv7& q, int ch, std::uint16_t* data)
{
    if (data)
        std::copy_n(q.RawBuffer(ch), q.Timebase().RecordLength, data);
}

bool ValidIndex(const TQv7& q, std::int32_t index)
{
    return index >= 0 && static_cast<std::uint32_t>(index) < q.Timebase().RecordLength;
}

}  // namespace

std::uint16_t TQv7Library::ChannelTests(TQv7*& q, unsigned ch)
{
    q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (ch < 1 || ch > Qv7ChannelCount)
        return resInvalidChannel;
    return resOk;
}

std::uint16_t TQv7Library::AcquisitionTests(TQv7*& q)
{
    q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (!initCompleted_)
        return resNotInitialised;
    return resOk;
}

bool TQv7Library::FetchOnce(TQv7& q, std::uint16_t& result)
{
    if (dataRead_) {
        result = fetchFailed_ ? resFetchFailed : resOk;
        return false;
    }
    // One attempt per arming: a second one could hand the later channels of a
    // record to a caller whose earlier channels never got it. A failed fetch
    // leaves every enabled channel at 0 V, and the reads of this arming copy
    // that and say so.
    dataRead_ = true;
    fetchFailed_ = !q.FetchData();
    result = fetchFailed_ ? resFetchFailed : resOk;
    return true;
}

void TQv7Library::RefreshVoltFactorFromRecord(TQv7& q, int ch)
{
    // The range the record was taken in: the auto ranging may already have
    // chosen another one for the next measurement.
    voltFactor_[static_cast<std::size_t>(ch - 1)] = q.RecordFullScale(ch) / 32768.0;
}

void TQv7Library::CopyVolts(TQv7& q, int ch, double* data)
{
    // Every volt read uses the range of the record it converts: a range set or
    // read since the fetch belongs to the next record.
    RefreshVoltFactorFromRecord(q, ch);
    if (data)
        WordsToVolts(q.RawBuffer(ch), data, q.Timebase().RecordLength, voltFactor_[static_cast<std::size_t>(ch - 1)]);
}

std::uint16_t TQv7Library::DoMeasure(std::int32_t mode)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = AcquisitionTests(q); r != resOk)
        return r;
    if (mode == 0) {
        q->SetbEnableMeasurements(false);
        return resOk;
    }
    q->SetamAcquisitionMode(mode == -1 ? TAcquisitionMode::amContinuous : TAcquisitionMode::amOneShot);
    q->SetbEnableMeasurements(true);
    return resOk;
}

std::uint16_t TQv7Library::ADC_Start()
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = AcquisitionTests(q); r != resOk)
        return r;
    fetchFailed_ = false;
    if (q->TransferMode() == TransferBlock) {
        q->StartBlock();
        dataRead_ = false;
        // Arming sends commands without answers: only the channel can tell
        // that they never reached a device, which is then no instrument.
        return q->DeviceAnswers() ? resOk : resNoInstrument;
    }
    {
        const auto lock = q->LockRecords();
        for (int ch = 1; ch <= 2; ++ch)
            std::fill_n(q->RawBuffer(ch), q->Timebase().RecordLength, ZeroVoltWord);
    }
    dataRead_ = true;
    return DoMeasure(-1);
}

std::uint16_t TQv7Library::ADC_Running()
{
    TQv7* q = OpenInstrument();
    return q && q->IsRunning() ? 1 : 0;
}

std::uint16_t TQv7Library::ADC_Abort()
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = AcquisitionTests(q); r != resOk)
        return r;
    if (q->TransferMode() == TransferBlock) {
        q->AbortBlock();
        return resOk;
    }
    return DoMeasure(0);
}

std::uint16_t TQv7Library::ADC_Triggered()
{
    TQv7* q = OpenInstrument();
    return q ? q->GetTriggeredSource() : 0;
}

std::uint16_t TQv7Library::ADC_Ready()
{
    TQv7* q = OpenInstrument();
    return q ? q->IsDataReady() : 0;
}

std::uint16_t TQv7Library::ADC_ForceTrig()
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = AcquisitionTests(q); r != resOk)
        return r;
    q->ForceTrigger();
    return resOk;
}

std::uint16_t TQv7Library::ADC_GetDataCh(std::uint16_t ch, std::uint16_t* data)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    std::uint16_t result;
    FetchOnce(*q, result);
    const auto lock = q->LockRecords();
    CopyRaw(*q, ch, data);
    return result;
}

std::uint16_t TQv7Library::ADC_GetDataVoltCh(std::uint16_t ch, double* data)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    std::uint16_t result;
    if (FetchOnce(*q, result))
        RefreshVoltFactorFromRecord(*q, ch);
    const auto lock = q->LockRecords();
    CopyVolts(*q, ch, data);
    return result;
}

std::uint16_t TQv7Library::ADC_GetData(std::uint16_t* ch1, std::uint16_t* ch2)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    std::uint16_t result;
    FetchOnce(*q, result);
    const auto lock = q->LockRecords();
    CopyRaw(*q, 1, ch1);
    CopyRaw(*q, 2, ch2);
    return result;
}

std::uint16_t TQv7Library::ADC_GetDataVolt(double* ch1, double* ch2)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    std::uint16_t result;
    if (FetchOnce(*q, result)) {
        RefreshVoltFactorFromRecord(*q, 1);
        RefreshVoltFactorFromRecord(*q, 2);
    }
    const auto lock = q->LockRecords();
    CopyVolts(*q, 1, ch1);
    CopyVolts(*q, 2, ch2);
    return result;
}

std::uint16_t TQv7Library::StartMeasurement()
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = AcquisitionTests(q); r != resOk)
        return r;
    const bool complete = q->MeasureBlocking();
    dataRead_ = true;
    fetchFailed_ = false;
    // A removal during the measurement is reported as such. The pump may run
    // a data-ready callback that ends the instrument: the object is looked up
    // again, never used from before the pump.
    q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (!complete)
        return resInvalidValue;  // no record within the time limit
    for (int ch = 1; ch <= Qv7ChannelCount; ++ch)
        RefreshVoltFactorFromRecord(*q, ch);
    return resOk;
}

std::uint16_t TQv7Library::GetMeasurement(double* ch1, double* ch2)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    RefreshVoltFactorFromRecord(*q, 1);
    RefreshVoltFactorFromRecord(*q, 2);
    const auto lock = q->LockRecords();
    CopyVolts(*q, 1, ch1);
    CopyVolts(*q, 2, ch2);
    return resOk;
}

std::uint16_t TQv7Library::GetOneMeasurement(std::int32_t index, double* sample1, double* sample2)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (!ValidIndex(*q, index))
        return resInvalidValue;
    RefreshVoltFactorFromRecord(*q, 1);
    RefreshVoltFactorFromRecord(*q, 2);
    const auto i = static_cast<std::size_t>(index);
    const auto lock = q->LockRecords();
    if (sample1)
        WordsToVolts(q->RawBuffer(1) + i, sample1, 1, voltFactor_[0]);
    if (sample2)
        WordsToVolts(q->RawBuffer(2) + i, sample2, 1, voltFactor_[1]);
    return resOk;
}

std::uint16_t TQv7Library::GetMeasurementRaw(std::uint16_t* ch1, std::uint16_t* ch2)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    const auto lock = q->LockRecords();
    CopyRaw(*q, 1, ch1);
    CopyRaw(*q, 2, ch2);
    return resOk;
}

std::uint16_t TQv7Library::GetOneMeasurementRaw(std::int32_t index, std::uint16_t* word1, std::uint16_t* word2)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (!ValidIndex(*q, index))
        return resInvalidValue;
    const auto lock = q->LockRecords();
    if (word1)
        *word1 = q->RawBuffer(1)[index];
    if (word2)
        *word2 = q->RawBuffer(2)[index];
    return resOk;
}

std::uint16_t TQv7Library::GetOneMeasurementRawCh(std::uint16_t ch, std::int32_t index, std::uint16_t* word)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    if (!ValidIndex(*q, index))
        return resInvalidValue;
    const auto lock = q->LockRecords();
    if (word)
        *word = q->RawBuffer(ch)[index];
    return resOk;
}

}  // namespace qv7

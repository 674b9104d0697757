// The streaming hooks: the transfer mode, the data-ready callback and event.
// The streaming itself starts and stops with the measurements (DoMeasure,
// ADC_Start, ADC_Abort).

#include "exports/Qv7Library.h"

#include "device/FrequencyTable.h"

namespace qv7 {

namespace {

// The kinds whose instruments stream: both models this library drives.
bool StreamingKind(std::uint8_t kind)
{
    return kind == KindSingleEnded || kind == KindDifferential;
}

}  // namespace

std::uint16_t TQv7Library::SetDataReadyCallback(TDataReadyCallback callback)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (!StreamingKind(q->KindCode()))
        return resNotAvailable;
    q->SetDataReadyCallback(callback);
    return resOk;
}

std::uint16_t TQv7Library::SetDataReadyEvent(std::uint32_t eventHandle)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (!StreamingKind(q->KindCode()))
        return resNotAvailable;
    const int fd = eventHandle == 0 || eventHandle > 0x7FFFFFFFu ? -1 : static_cast<int>(eventHandle);
    if (eventHandle != 0 && fd < 0)
        return resInvalidValue;
    return q->SetDataReadyEvent(fd) ? resOk : resInvalidValue;
}

// The transfer-mode exports ask for the kind code before the open flag.
std::uint16_t TQv7Library::SetTransferMode(std::uint8_t mode)
{
    ProcessMessages();
    if (!instrument_)
        return resNoInstrument;
    if (!StreamingKind(instrument_->KindCode()))
        return resNotAvailable;
    if (!instrument_->IsOpen())
        return resNoInstrument;
    if (mode != TransferBlock && mode != TransferStreaming)
        return resInvalidValue;
    instrument_->SetTransferMode(mode);
    return resOk;
}

std::uint16_t TQv7Library::GetTransferMode(std::uint32_t* mode)
{
    ProcessMessages();
    if (!instrument_)
        return resNoInstrument;
    if (!StreamingKind(instrument_->KindCode()))
        return resNotAvailable;
    if (!instrument_->IsOpen())
        return resNoInstrument;
    if (mode)
        *mode = instrument_->TransferMode();
    return resOk;
}

}  // namespace qv7

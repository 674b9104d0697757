#include "device/Adqv7.h"

#include "base/Qv7Errors.h"
#include "device/FrequencyTable.h"
#include "device/I2C.h"
#include "firmware/Firmware.h"
#include "usb/EnumDeviceQv7.h"
#include "usb/Qv7Commands.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace qv7 {

const TGuid Qv7InterfaceGuid = {0x1F1E0A9C, 0x3498, 0x4820, {0xA0, 0xAD, 0x69, 0x56, 0x45, 0xBF, 0xB2, 0x30}};

namespace {

// The instrument has a single memory variant; the firmware file names still
// carry one.
constexpr int FirmwareMemoryVariant = 0;

// The EEPROM reader's view of the driver channel.
class TUsbEepromChannel final : public IEepromChannel {
public:
    TUsbEepromChannel(TUsbIo& usb, IClock& clock) : usb_(usb), clock_(clock) {}
    bool IsOpen() const override { return usb_.IsOpen(); }
    void WritePipe(int pipe, const std::uint8_t* data, std::size_t len) override
    {
        usb_.WritePipe(static_cast<std::uint32_t>(pipe), data, static_cast<std::uint32_t>(len));
    }
    std::size_t ReadPipe(int pipe, std::uint8_t* data, std::size_t len) override
    {
        std::uint32_t n = static_cast<std::uint32_t>(len);
        return usb_.ReadPipe(static_cast<std::uint32_t>(pipe), data, n) ? n : 0;
    }
    void SleepMs(int ms) override { clock_.SleepMs(ms); }

private:
    TUsbIo& usb_;
    IClock& clock_;
};

// Message ids handed over by InitInstrument, kept for the library as a whole:
// any thread may read them while another initialises.
std::atomic<std::uint32_t> g_transUpdateId{0};
std::atomic<std::uint32_t> g_transReadyId{0};

}  // namespace

std::string FrequencyMHzText(float maxSampleFrequencyHz)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", static_cast<double>(maxSampleFrequencyHz) / 1e6);
    return text;
}

TModelNames ModelNamesFor(std::uint8_t modelByte, std::uint16_t variant, float maxSampleFrequencyHz,
                          const TModelNames& current)
{
    TModelNames n = current;
    if (modelByte != 0x38 && modelByte != 0x39) {
        n.Known = false;
        return n;
    }
    const bool diff = modelByte == 0x39;
    n.Known = true;
    n.KindCode = diff ? KindDifferential : KindSingleEnded;
    const std::string mhz = FrequencyMHzText(maxSampleFrequencyHz);
    switch (variant) {
    case 1: n.ModelName = n.ShortName = diff ? "BXR6217D" : "BXR6217"; break;
    case 2:
        n.ModelName = (diff ? "Quintavox QV7 DIFF-" : "Quintavox QV7-") + mhz;
        n.ShortName = diff ? "QV7D" : "QV7";
        break;
    case 32:
        n.ModelName = (diff ? "Travimeter 4 DIFF-" : "Travimeter 4-") + mhz;
        n.ShortName = diff ? "TV7D" : "TV7";
        break;
    default: break;
    }
    return n;
}

TQv7::TQv7(const TQv7Environment& env) : env_(env)
{
    if (!env_.Clock)
        env_.Clock = SystemClock();
    if (!env_.Priority)
        env_.Priority = SystemThreadPriority();
}

std::unique_ptr<TQv7> TQv7::CreateLibrary(const TQv7Environment& env, const std::string& devicePath)
{
    std::unique_ptr<TQv7> q(new TQv7(env));
    q->InitInstrumentObject(devicePath);
    return q;
}

std::unique_ptr<TQv7> TQv7::CreateForPath(const TQv7Environment& env, const std::string& devicePath)
{
    return CreateLibrary(env, devicePath);
}

std::unique_ptr<TQv7> TQv7::CreateProbe(const TQv7Environment& env, const std::string& devicePath)
{
    std::unique_ptr<TQv7> q(new TQv7(env));
    q->probe_ = true;
    try {
        q->InitInstrumentObject(devicePath);
    } catch (const std::exception&) {
        // A device that stopped answering (or went) leaves the EEPROM read
        // empty, which the identification takes for a bad CRC: the search's
        // log line names the real cause.
        if (q->usb_ && q->usb_->IsOpen() && !q->usb_->Alive())
            throw std::runtime_error("the device does not answer");
        throw;
    }
    return q;
}

std::vector<std::uint8_t> TQv7::TakeEepromImage()
{
    if (eeprom_->IsReadPending())
        return {};
    std::vector<std::uint8_t> image = std::move(eeprom_->GetImage());
    eeprom_->Reset();
    return image;
}

void TQv7::InitInstrumentObject(const std::string& devicePath)
{
    if (!env_.Queue)
        env_.Queue = std::make_shared<TMessageQueue>();
    window_ = std::make_unique<TMessageWindow>(env_.Queue,
                                               [this](std::uint32_t m, std::uintptr_t p) { DeviceWindowProc(m, p); });
    usb_ = std::make_unique<TUsbIo>(env_.Queue, env_.Opener);
    usb_->OnRemoved = [this](TUsbIo&) { UsbRemoved(); };
    eepromChannel_ = std::make_unique<TUsbEepromChannel>(*usb_, *env_.Clock);
    eeprom_ = std::make_unique<TEeprom>();
    eeprom_->SetReadHandler(
        [this](TEeprom& e) { TEepromAccess::ReadEepromImage(eepromChannel_.get(), e, env_.EepromPassword); });

    // A probe only identifies its device and is gone again: the sample
    // buffers (megabytes, on the device search's path at every start) are
    // left to the object that measures.
    if (!probe_) {
        for (auto& b : rawBuffers_)
            b = TZeroedBuffer<std::uint16_t>(maxRecordLength_ + RawBufferExtraWords);
        for (auto& b : voltBuffers_)
            b = TZeroedBuffer<double>(maxRecordLength_);
        receiveArea_.assign(2 * SamplePieceBytes, 0);
    }
    resolution_ = 12;
    resolutionIndex_ = static_cast<int>(std::find(resolutions_.begin(), resolutions_.end(), 12) - resolutions_.begin());
    InitChannelTables(channelCount_);

    acquisitionMode_ = TAcquisitionMode::amHold;
    timebase_.RecordLength = 512;
    timebase_.PreSamples = 256;
    SetrTrigTimeOut(1.0);
    measureMode_ = TMeasureMode::mNone;
    SetmMeasureMode(TMeasureMode::mCh1234);
    pollTimer_ = std::make_unique<TPollTimer>(env_.Queue, env_.Clock, PollIntervalMs, [this] { TimerTick(); });

    if (OpenDevice(devicePath))
        IdentifyInstrument();
    CreateI2C();

    SetrSampleFreq(25000000.0);
    trigger_.Source = TTrigSource::tsUnknown;
    SettsTriggerSource(TTrigSource::tsCh1);
}

TQv7::~TQv7()
{
    // Whether or not the device is still there, the thread that reads it ends first.
    StopStreaming();
    if (usb_ && usb_->IsOpen())
        StopMeasurements();
    pollTimer_.reset();
    if (usb_) {
        usb_->OnRemoved = nullptr;
        usb_->Close();
    }
    eeprom_.reset();
    eepromChannel_.reset();
    i2c_.reset();  // it uses the channel
    usb_.reset();
    window_.reset();
}

bool TQv7::OpenDevice(const std::string& devicePath)
{
    if (usb_->IsOpen())
        return false;
    if (!devicePath.empty())
        return usb_->Open(devicePath);
    std::shared_ptr<TEnumDeviceQv7> devices = CreateDeviceEnumerator(env_);
    for (;;) {
        std::vector<std::uint8_t> records;
        if (devices->Next(1, records, nullptr) != S_OK)
            return false;
        const std::string path = RecordDevicePath(RecordAt(records, 0));
        if (usb_->Open(path)) {
            // The search read this device's EEPROM a moment ago; reading it
            // again would bring the same image, after the same pauses.
            std::vector<std::uint8_t> image = devices->TakeEepromImage(path);
            if (!image.empty())
                eeprom_->Adopt(std::move(image));
            return true;
        }
    }
}

bool TQv7::IdentifyInstrument()
{
    if (!usb_->IsOpen()) {
        open_ = false;
        return false;
    }
    usb_->Configure();
    LoadCalibration();
    SelectFirmwareResolution();
    BuildFrequencyTable();
    usbSpeed_ = qv7::GetUsbSpeed(*usb_);
    qv7::ReadVersion(*usb_, versions_[0], versions_[1]);

    const TModelNames names =
        ModelNamesFor(modelByte_, variant_, maxSampleFrequency_, {false, kindCode_, modelName_, shortName_});
    if (names.Known) {
        kindCode_ = names.KindCode;
        modelName_ = names.ModelName;
        shortName_ = names.ShortName;
    }
    // The firmware goes in whether or not the model is known; a device whose
    // download failed is not usable and stays closed.
    const bool firmware = LoadFirmwareFor(resolution_);
    open_ = names.Known && (capabilities_ & 2u) != 0 && firmware && usb_->IsOpen();
    notUsable_ = NotUsableReason(names.Known, firmware);
    return open_;
}

std::string TQv7::NotUsableReason(bool knownModel, bool firmware) const
{
    if (!usb_->IsOpen())
        return {};
    char text[80];
    if (!knownModel)
        std::snprintf(text, sizeof text, "model byte 0x%02x, variant %u: no instrument of this library", modelByte_,
                      static_cast<unsigned>(variant_));
    else if ((capabilities_ & 2u) == 0)
        std::snprintf(text, sizeof text, "capabilities 0x%08x lack the oscilloscope's (bit 1)",
                      static_cast<unsigned>(capabilities_));
    else if (!firmware)
        std::snprintf(text, sizeof text, "its firmware could not be loaded");
    else
        return {};
    return text;
}

void TQv7::LoadCalibration()
{
    TEepromAccess access(*eeprom_);
    TInfoData info;
    access.ReadInfoField(info);
    modelByte_ = info.Model;
    variant_ = info.EffectiveVariant();
    SetSerialNumber(info.SerialNumber);
    capabilities_ = info.EffectiveCapabilities();

    TFrequencyData frequency;
    TResolutions listed;
    if (access.ReadFrequencyField(frequency, listed)) {
        // A maximum of 0 would make every sample frequency the smallest one
        // and a measurement wait for months: it counts as not given.
        if (frequency.MaxSampleFrequency() > 0)
            maxSampleFrequency_ = frequency.MaxSampleFrequency();
        resolutions_.assign(listed.Bits.begin(), listed.Bits.begin() + listed.Count);
    }
    access.ReadCalibrationFields(calibration_);
    // Nothing uses the input networks and the I/O description, but a field
    // of the wrong version still fails the identification.
    TNetworkTables network;
    access.ReadNetworkFields(network);
    TIOData io;
    access.ReadIoField(io);
    // Every channel is corrected with its own calibration from the start, not
    // only after its first coupling change.
    LoadGainCorrections();
    DoSettingsChanged();
}

void TQv7::SelectFirmwareResolution()
{
    // The current resolution keeps its bits when the instrument lists them;
    // an instrument without them starts at the first resolution it lists.
    auto it = std::find(resolutions_.begin(), resolutions_.end(), static_cast<std::uint16_t>(resolution_));
    if (it == resolutions_.end() && !resolutions_.empty()) {
        it = resolutions_.begin();
        resolution_ = *it;
    }
    resolutionIndex_ = static_cast<int>(it - resolutions_.begin());
}

void TQv7::BuildFrequencyTable()
{
    const double f0 = timebase_.SampleFrequency;
    maxFrequency_ = MaxFrequencyFor(transferMode_, resolution_);
    if (!removed_) {
        // Applied again so that the new limits hold and a divider is searched anew.
        timebase_.SampleFrequency = -1;
        SetrSampleFreq(f0);
        if (timebase_.SampleFrequency < 0)
            timebase_.SampleFrequency = f0;
    }
    settingsChangedWhileMeasuring_ = true;
    DoSettingsChanged();
}

TCalendarDate TQv7::GetCalibrationDateTime()
{
    TInfoData info;
    TEepromAccess(*eeprom_).ReadInfoField(info);
    return DecodeCalibrationDate(info.CalibrationDate);
}

bool TQv7::LoadFirmwareFor(int resolutionBits)
{
    const std::string file = FirmwareFileName(FirmwareMemoryVariant, resolutionBits);
    if (file.empty())
        throw EMissingHexFile("Missing file: " + env_.FirmwareFolder + "(no firmware for " +
                              std::to_string(resolutionBits) + " bits)");
    // A probe raises what a download would raise about the file, and finds a
    // file without data as unusable, but sends nothing.
    if (probe_) {
        bool hasRecords = false;
        return !ReadFirmwareFile(env_.FirmwareFolder + file, hasRecords).empty() && usb_->IsOpen();
    }
    return LoadFirmware(*usb_, *env_.Clock, env_.FirmwareFolder, file);
}

double TQv7::GetRangeValue(int index) const
{
    return index >= 0 && index < VoltageRangeCount ? VoltageRanges[static_cast<std::size_t>(index)] : 0.0;
}

void TQv7::UsbRemoved()
{
    open_ = false;
    StopMeasurements();
    removed_ = true;
    eeprom_->Reset();
    DoDeviceRemoved();
}

void TQv7::DoDeviceRemoved()
{
    if (OnDeviceRemoved)
        OnDeviceRemoved(*this);
}

void TQv7::WriteRegister(std::uint16_t reg, std::uint16_t value)
{
    qv7::WriteRegister(*usb_, reg, value);
}

std::uint8_t TQv7::ReadRegister(std::uint16_t reg)
{
    return qv7::ReadRegister(*usb_, reg);
}

void TQv7::ReadPositionRegister(std::uint32_t& position, std::uint8_t& status)
{
    qv7::ReadPositionRegister(*usb_, position, status);
}

void TQv7::WriteFrontEnd(std::uint8_t address, std::uint8_t length, const std::uint8_t* data)
{
    qv7::WriteFrontEnd(usb_.get(), address, length, data);
}

bool TQv7::SetMessageId(int kind, std::uint32_t id)
{
    if (kind == 4) {
        g_transUpdateId.store(id, std::memory_order_relaxed);
        return true;
    }
    if (kind == 5) {
        g_transReadyId.store(id, std::memory_order_relaxed);
        return true;
    }
    return false;
}

std::uint32_t TQv7::MessageId(int kind)
{
    return kind == 4   ? g_transUpdateId.load(std::memory_order_relaxed)
           : kind == 5 ? g_transReadyId.load(std::memory_order_relaxed)
                       : 0;
}

void TQv7::CreateI2C()
{
    i2c_ = CreateInstrumentI2C(*usb_, versions_[1]);
}

}  // namespace qv7

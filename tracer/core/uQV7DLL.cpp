/*
 * Loads the instrument library named in the settings with dlopen, binds its exports by name, and
 * opens and configures the three-channel instrument through them. Load sets present_ and exports_
 * together, and only after InitInstrument succeeds; every other method tests present_ before it
 * calls an export. ConfigureAcquisition re-opens the instrument if needed, sets triggers,
 * channels, resolution and record layout, and arms it. GetInstrumentState polls that arming, and
 * ReadShot fetches each channel's record and converts it with the pre-trigger count and sample
 * rate the last arming set. fetchFailed_ marks a record whose fetch failed until the next arming
 * clears it.
 */
#include "tracer/core/uQV7DLL.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"
#include "applib/ZVLib_Translator.h"
#include "platform/MemIniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <exception>

namespace gx514 {

// Each name is looked up into TExports::Table at the same index, whether or not the program calls
// it; a name missing from this table alone fails nothing.
const std::array<const char*, 69> Qv7ExportNames = {"InitInstrument",
                                                    "ExitInstrument",
                                                    "GetCalibrationDate",
                                                    "GetSerialNumber",
                                                    "GetAvailableSensitivities",
                                                    "GetAvailableResolutions",
                                                    "GetNrChannels",
                                                    "GetMaxSampleFrequencyF",
                                                    "GetMaxRecordLength",
                                                    "GetDCLevelStatus",
                                                    "ADC_Start",
                                                    "ADC_Running",
                                                    "ADC_Abort",
                                                    "ADC_ForceTrig",
                                                    "ADC_Triggered",
                                                    "ADC_Ready",
                                                    "ADC_GetDataCh",
                                                    "ADC_GetDataVoltCh",
                                                    "GetDigitalInputValues",
                                                    "GetOneDigitalValue",
                                                    "SetDataReadyCallback",
                                                    "SetDataReadyEvent",
                                                    "SetTransferMode",
                                                    "GetTransferMode",
                                                    "SetResolution",
                                                    "GetResolution",
                                                    "SetInstrumentConfig",
                                                    "GetInstrumentConfig",
                                                    "GetMeasureMode",
                                                    "SetMeasureMode",
                                                    "GetRecordLength",
                                                    "SetRecordLength",
                                                    "GetPostSamples",
                                                    "SetPostSamples",
                                                    "GetSampleFrequencyF",
                                                    "SetSampleFrequencyF",
                                                    "GetExternalClock",
                                                    "SetExternalClock",
                                                    "GetSensitivity",
                                                    "SetSensitivity",
                                                    "GetAutoRanging",
                                                    "SetAutoRanging",
                                                    "GetCoupling",
                                                    "SetCoupling",
                                                    "GetDcLevel",
                                                    "SetDcLevel",
                                                    "GetTriggerSource",
                                                    "SetTriggerSource",
                                                    "GetTriggerMode",
                                                    "SetTriggerMode",
                                                    "GetTriggerModeCh",
                                                    "SetTriggerModeCh",
                                                    "GetTriggerLevel",
                                                    "SetTriggerLevel",
                                                    "GetTriggerHys",
                                                    "SetTriggerHys",
                                                    "GetMaxSampleFrequency",
                                                    "StartMeasurement",
                                                    "GetMeasurement",
                                                    "GetMeasurementRaw",
                                                    "GetOneMeasurement",
                                                    "GetOneMeasurementRaw",
                                                    "GetOneMeasurementRawCh",
                                                    "ADC_GetData",
                                                    "ADC_GetDataVolt",
                                                    "GetSampleFrequency",
                                                    "SetSampleFrequency",
                                                    "GetTriggerTimeOut",
                                                    "SetTriggerTimeOut"};

namespace {

// Where the settings name the instrument library.
const QString LibrarySection = QStringLiteral("PROGRAMM");
// Its value is a file name or path, which LibraryPath resolves against the program's folder.
const QString LibraryKey = QStringLiteral("Quintavox_dll");

// The library numbers channels 1 to 3; arrays indexed by them subtract FirstChannel to get 0 to 2.
constexpr std::uint8_t FirstChannel = 1;
constexpr std::uint8_t ChannelCount = 3;  // voltage, current, gate voltage
// Passed unchanged by SetUpInstrument after every successful InitInstrument.
constexpr std::uint8_t MeasureModeChannels123 = 7;
constexpr std::uint16_t InstrumentConfig = 0;
constexpr std::uint8_t CouplingDc = 1;

}  // namespace

// The exports the program calls, typed as the interface declares them. The
// other names of the table are looked up too, but never called.
struct TQv7Binding::TExports {
// Each member has the exact pointer type of the declared function, so a call through it is checked
// like a direct call; it stays null until Bind.
#define GX514_EXPORT(name) decltype(&::name) name = nullptr;
    GX514_EXPORT(InitInstrument)
    GX514_EXPORT(GetCalibrationDate)
    GX514_EXPORT(GetSerialNumber)
    GX514_EXPORT(SetInstrumentConfig)
    GX514_EXPORT(SetMeasureMode)
    GX514_EXPORT(GetAvailableResolutions)
    GX514_EXPORT(GetAvailableSensitivities)
    GX514_EXPORT(ADC_Abort)
    GX514_EXPORT(SetTriggerSource)
    GX514_EXPORT(SetTriggerMode)
    GX514_EXPORT(SetAutoRanging)
    GX514_EXPORT(SetCoupling)
    GX514_EXPORT(SetSensitivity)
    GX514_EXPORT(SetDcLevel)
    GX514_EXPORT(GetMaxSampleFrequency)
    GX514_EXPORT(GetMaxRecordLength)
    GX514_EXPORT(SetSampleFrequency)
    GX514_EXPORT(GetSampleFrequency)
    GX514_EXPORT(SetPostSamples)
    GX514_EXPORT(GetPostSamples)
    GX514_EXPORT(SetRecordLength)
    GX514_EXPORT(GetRecordLength)
    GX514_EXPORT(SetResolution)
    GX514_EXPORT(GetResolution)
    GX514_EXPORT(ADC_Start)
    GX514_EXPORT(ADC_Running)
    GX514_EXPORT(ADC_Ready)
    GX514_EXPORT(ADC_GetDataCh)
    GX514_EXPORT(GetNrChannels)
    GX514_EXPORT(ExitInstrument)
#undef GX514_EXPORT

    std::array<void*, Qv7ExportNames.size()> Table{};

    // Looks up every name; answers the first called one that is missing, or nothing.
    const char* Bind(void* library)
    {
        // Table receives null wherever the library lacks a name, since dlsym answers null for a
        // missing symbol.
        for (std::size_t i = 0; i < Qv7ExportNames.size(); ++i)
            Table[i] = ::dlsym(library, Qv7ExportNames[i]);
        const char* missing = nullptr;
        // Looks the name up again and casts it to the member's own pointer type. Only the first
        // name that failed is remembered, so the report names one function.
        const auto take = [&](auto& entry, const char* name) {
            void* p = ::dlsym(library, name);
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(p);
            if (!p && !missing)
                missing = name;
        };
#define GX514_TAKE(name) take(name, #name);
        GX514_TAKE(InitInstrument)
        GX514_TAKE(GetCalibrationDate)
        GX514_TAKE(GetSerialNumber)
        GX514_TAKE(SetInstrumentConfig)
        GX514_TAKE(SetMeasureMode)
        GX514_TAKE(GetAvailableResolutions)
        GX514_TAKE(GetAvailableSensitivities)
        GX514_TAKE(ADC_Abort)
        GX514_TAKE(SetTriggerSource)
        GX514_TAKE(SetTriggerMode)
        GX514_TAKE(SetAutoRanging)
        GX514_TAKE(SetCoupling)
        GX514_TAKE(SetSensitivity)
        GX514_TAKE(SetDcLevel)
        GX514_TAKE(GetMaxSampleFrequency)
        GX514_TAKE(GetMaxRecordLength)
        GX514_TAKE(SetSampleFrequency)
        GX514_TAKE(GetSampleFrequency)
        GX514_TAKE(SetPostSamples)
        GX514_TAKE(GetPostSamples)
        GX514_TAKE(SetRecordLength)
        GX514_TAKE(GetRecordLength)
        GX514_TAKE(SetResolution)
        GX514_TAKE(GetResolution)
        GX514_TAKE(ADC_Start)
        GX514_TAKE(ADC_Running)
        GX514_TAKE(ADC_Ready)
        GX514_TAKE(ADC_GetDataCh)
        GX514_TAKE(GetNrChannels)
        GX514_TAKE(ExitInstrument)
#undef GX514_TAKE
        return missing;
    }
};

// Deleter of the library handles: a null handle is passed over, so resetting an empty holder
// closes nothing.
void TQv7Binding::TLibraryCloser::operator()(void* handle) const
{
    if (handle)
        ::dlclose(handle);
}

// Defaulted here, where TExports is a complete type.
TQv7Binding::TQv7Binding() = default;
TQv7Binding::~TQv7Binding() = default;

// Example: the configured name lib\x.so with surrounding spaces and program folder /opt/app become
// /opt/app/lib/x.so. An absolute name is kept as it stands after trimming.
QString TQv7Binding::LibraryPath(const QString& configuredName, const QString& programFolder)
{
    // Settings written on Windows name folders with backslashes.
    const QString name = QString(configuredName.trimmed()).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(name).isAbsolute())
        return name;
    return QDir(programFolder).filePath(name);
}

bool TQv7Binding::LoadInstrumentLibrary(const TBindingReports& reports)
{
    const QString name = zv::ReadSettingString(LibrarySection, LibraryKey, QLatin1String(DefaultLibraryName));
    const QString path = LibraryPath(name, QCoreApplication::applicationDirPath());
    // Only Ready counts as loaded. Offline and NameMissing also answer false, but they do not end
    // the program.
    return Load(path, name, zv::DebugModus, reports) == TLoadOutcome::Ready;
}

void TQv7Binding::PreloadInstrumentLibrary()
{
    // The stored name as it stands: the reader of the start-up may write the
    // key back or run an update script, which is the start-up's to do.
    if (!zv::SettingsIni)
        return;
    // Runs only when a settings file is open; otherwise nothing is preloaded.
    const QString name = zv::SettingsIni->ReadString(LibrarySection, LibraryKey, QLatin1String(DefaultLibraryName));
    Preload(LibraryPath(name, QCoreApplication::applicationDirPath()));
}

void TQv7Binding::Preload(const QString& libraryPath)
{
    // A library that is already loaded or preloaded is not opened again.
    if (library_ || preloaded_)
        return;
    // RTLD_NOW resolves every symbol at once, so a library with unresolved dependencies fails here
    // rather than at a later call.
    preloaded_.reset(::dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL));
    if (!preloaded_)
        ::dlerror();  // the load tells its own reason
}

TLoadOutcome TQv7Binding::Load(const QString& libraryPath, const QString& shownName, bool debugMode,
                               const TBindingReports& reports)
{
    // Both are cleared before anything can fail, so a failed load leaves no instrument for other
    // methods to call into. The old exports are also dropped before the dlopen below closes the
    // old library.
    present_ = false;
    exports_.reset();
    const auto error = [&](const QString& text) {
        if (reports.ShowError)
            reports.ShowError(text);
    };
    // No instrument ends the program; the start-up shuts it down.
    const auto endProgram = [](TLoadOutcome outcome) {
        zv::ProgramTerminating = true;
        return outcome;
    };

    library_.reset(::dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL));
    // The preload is dropped only after the new handle is taken. When both name the same file, the
    // loader's reference count keeps it mapped instead of unloading and loading it again.
    preloaded_.reset();
    if (!library_) {
        // A file that is there but no usable library is not "not found": the
        // loader's reason tells the operator which it is.
        const char* reason = ::dlerror();
        if (QFileInfo::exists(libraryPath) && reason)
            error(zv::Translate(shownName + QStringLiteral(" kann nicht geladen werden")) + QStringLiteral("<BR>") +
                  QString::fromLocal8Bit(reason));
        else
            error(zv::Translate(shownName + QStringLiteral(" nicht gefunden")));
        // LibraryMissing sets ProgramTerminating, which RunStartup reads right after loading in
        // order to shut down.
        return endProgram(TLoadOutcome::LibraryMissing);
    }

    auto exports = std::make_unique<TExports>();
    // On a missing export the new exports are discarded and present_ stays false, while library_
    // stays open.
    if (const char* missing = exports->Bind(library_.get())) {
        // Calling through a missing entry would crash at the first use; a
        // library without it is treated like one whose instrument failed.
        error(zv::Translate(QStringLiteral("Funktion fehlt in der Instrumentenbibliothek: ")) + shownName +
              QStringLiteral(": ") + QLatin1String(missing));
        return TLoadOutcome::NameMissing;
    }

    // Three answers other than resOk are told apart. An identification error returns Offline with
    // no message and the program going on. No instrument is reported and ends the program, and any
    // other answer ends it without a message.
    const TQv7Result answer = exports->InitInstrument(0);
    if (answer == resIdentificationError)
        return TLoadOutcome::Offline;
    if (answer == resNoInstrument) {
        error(zv::Translate(QStringLiteral("Kein QV7 gefunden.")));
        return endProgram(TLoadOutcome::NoInstrument);
    }
    if (answer != resOk)
        return endProgram(TLoadOutcome::InstrumentRefused);

    // Read through the local exports before they are stored.
    exports->GetCalibrationDate(&calibrationDate_);
    exports->GetSerialNumber(&serialNumber_);
    // exports_ and present_ become valid together, and SetUpInstrument below calls through
    // exports_, so it must follow.
    exports_ = std::move(exports);
    present_ = true;

    SetUpInstrument();
    TResolutionList resolutions{};
    exports_->GetAvailableResolutions(resolutions);
    TSensitivityList sensitivities{};
    exports_->GetAvailableSensitivities(sensitivities);
    if (debugMode && reports.ShowInfo) {
        const std::uint32_t d = calibrationDate_;
        // The date is split into its top byte, next byte and low 16 bits, so 0x01020003 shows as
        // 1.2.3.
        reports.ShowInfo(QStringLiteral("QV7 sn: %1 Cal.date: %2.%3.%4")
                             .arg(serialNumber_)
                             .arg(d >> 24)
                             .arg((d >> 16) & 0xFF)
                             .arg(d & 0xFFFF));
    }
    return TLoadOutcome::Ready;
}

void TQv7Binding::SetUpInstrument()
{
    // Both settings are applied again after every successful InitInstrument, in Load and in
    // ReopenInstrument.
    exports_->SetInstrumentConfig(InstrumentConfig);
    exports_->SetMeasureMode(MeasureModeChannels123);
}

bool TQv7Binding::InstrumentOpen()
{
    std::uint16_t channels = 0;
    // present_ is tested first, so exports_ is never dereferenced after a failed load; a channel
    // count read with resOk is taken as an open instrument.
    return present_ && exports_->GetNrChannels(&channels) == resOk;
}

bool TQv7Binding::ReopenInstrument()
{
    if (!present_)
        return false;
    if (InstrumentOpen())
        return true;
    // After a removal the library looks for the device again and opens it
    // as a new instrument, its settings at their defaults. A search that
    // found nothing leaves an instrument that is neither open nor removed,
    // which a later call would keep: it is let go, so the next arming
    // searches again.
    if (exports_->InitInstrument(0) != resOk) {
        exports_->ExitInstrument();
        return false;
    }
    // The re-opened instrument starts from its defaults, so configuration and mode are set again,
    // and the answer rests on a fresh open check.
    SetUpInstrument();
    return InstrumentOpen();
}

bool TQv7Binding::ConfigureAcquisition(TAcquisitionSettings& settings, TActiveCalibration& active,
                                       const TChannelLevels& levels)
{
    // Fails before any setting is touched when the instrument cannot be opened.
    if (!ReopenInstrument())
        return false;
    TExports& q = *exports_;
    // Any running acquisition is stopped before its parameters change. Clearing fetchFailed_ lets
    // the record of this arming be read.
    q.ADC_Abort();
    fetchFailed_ = false;
    try {
        q.SetTriggerSource(settings.Triggersource);
        q.SetTriggerMode(settings.TriggerMode);
        // Each of these loops runs over channels 1 to 3; the DC levels come from levels.Dc at
        // index 0 to 2.
        for (std::uint8_t ch = FirstChannel; ch < FirstChannel + ChannelCount; ++ch)
            q.SetAutoRanging(ch, 0);
        for (std::uint8_t ch = FirstChannel; ch < FirstChannel + ChannelCount; ++ch)
            q.SetCoupling(ch, CouplingDc);
        q.SetSensitivity(1, &active.VoltageSensitivity);
        q.SetSensitivity(2, &active.CurrentSensitivity);
        q.SetSensitivity(3, &active.GateSensitivity);
        for (std::uint8_t ch = FirstChannel; ch < FirstChannel + ChannelCount; ++ch)
            q.SetDcLevel(ch, double(levels.Dc[ch - FirstChannel]));

        // The resolution first: it bounds the sample frequencies the
        // instrument offers, which the record's layout depends on.
        q.SetResolution(settings.ADCResolution);
        // Read back into settings, so the stored resolution is the one the instrument took.
        q.GetResolution(&settings.ADCResolution);

        TGeometryRequest request;
        request.RequestedHz = settings.Samplerate_Hz;
        // A negative maximum from the library is taken as 0 rather than wrapped into a huge
        // unsigned value.
        request.MaxSampleHz = std::uint32_t(std::max<std::int32_t>(q.GetMaxSampleFrequency(), 0));
        request.SampleTimeNs = settings.SampleTime_ns;
        request.TriggerOffsetPercent = settings.TriggerOffset;
        request.MaxRecordLength = std::max<std::int32_t>(q.GetMaxRecordLength(), 0);
        // The probe asks for a frequency and answers the one the instrument reports after setting
        // it, with negative answers taken as 0.
        const auto geometry = FitGeometry(request, [&q](std::uint32_t hz) {
            std::uint32_t f = hz;
            q.SetSampleFrequency(&f);
            return std::uint32_t(std::max<std::int32_t>(q.GetSampleFrequency(), 0));
        });
        if (!geometry)
            return false;
        // The operator's setting stays as set: the fitted frequency holds
        // for this record layout only and is taken again at every arming.
        sampleHz_ = geometry->SampleHz;

        q.SetPostSamples(0);
        q.SetRecordLength(std::uint32_t(geometry->RecordLength));
        q.SetPostSamples(std::uint32_t(geometry->PostSamples));
        // Example: a record of 10000 with 9000 post samples leaves 1000 pre-trigger samples.
        // ReadShot passes that as PreTrigger, so sample 1000 converts to time 0.
        recordSamples_ = q.GetRecordLength();
        // What the instrument really set, not what was asked for.
        preTriggerSamples_ = recordSamples_ - q.GetPostSamples();
        // A zero or negative length leaves the instrument unarmed and the arming failed.
        if (recordSamples_ <= 0)
            return false;

        // Armed only when ADC_Start answers resOk; an exception from any call above answers false
        // as well.
        return q.ADC_Start() == resOk;
    } catch (const std::exception&) {
        return false;
    }
}

int TQv7Binding::GetInstrumentState()
{
    if (!present_)
        return StateNoInstrument;
    // A stopped acquisition is Idle while the instrument still answers, and no instrument
    // otherwise.
    if (exports_->ADC_Running() != 1)
        return InstrumentOpen() ? StateIdle : StateNoInstrument;
    // A record whose fetch failed is spent: reading it again would only fail again.
    if (fetchFailed_)
        return StateIdle;
    // Running and ready means a record is waiting to be read.
    return exports_->ADC_Ready() == 1 ? StateDataReady : StateMeasuring;
}

TReadOutcome TQv7Binding::ReadShot(TSchuss& shot, TConversion conversion, const TBindingReports& reports)
{
    // Without an instrument the error is reported and the shot is left as it is.
    if (!present_) {
        if (reports.ShowError)
            reports.ShowError(zv::Translate(QStringLiteral("Quintavox nicht gefunden")));
        return TReadOutcome::InstrumentLost;
    }
    TExports& q = *exports_;
    // A read that gets no data tells whether the instrument is still there: FetchFailed if it
    // answers, InstrumentLost if not.
    const auto notRead = [this] { return InstrumentOpen() ? TReadOutcome::FetchFailed : TReadOutcome::InstrumentLost; };
    try {
        // Reads only a ready record of a running acquisition whose fetch has not already failed.
        if (fetchFailed_ || q.ADC_Running() != 1 || q.ADC_Ready() != 1)
            return notRead();
        // The instrument writes as many words as its record holds.
        const std::int32_t length = q.GetRecordLength();
        if (length <= 0)
            return notRead();
        for (std::uint16_t ch = FirstChannel; ch < FirstChannel + ChannelCount; ++ch) {
            auto& buffer = raw_[ch - FirstChannel];
            // Each buffer is sized to the record before the library writes into it.
            buffer.resize(std::size_t(length));
            // A failed fetch fills the buffer with 0 V, which would convert
            // into a point at the offsets: the record is no shot.
            if (q.ADC_GetDataCh(ch, buffer.data()) != resOk) {
                fetchFailed_ = true;
                return notRead();
            }
        }
        // conversion is taken by value, so the arming's pre-trigger count and rate are added here
        // without changing the caller's.
        conversion.PreTrigger = preTriggerSamples_;
        conversion.SampleHz = sampleHz_;
        // Read when the measuring window held a point, NoPoint when the shot converted without
        // one.
        return ConvertShot(raw_[0], raw_[1], raw_[2], conversion, shot) ? TReadOutcome::Read : TReadOutcome::NoPoint;
    } catch (const std::exception&) {
        // What the shot holds now is nothing to show.
        return TReadOutcome::FetchFailed;
    }
}

void TQv7Binding::AbortAcquisition()
{
    // present_ guarantees that exports_ is set; without an instrument nothing is aborted.
    if (present_)
        exports_->ADC_Abort();
}

}  // namespace gx514

#pragma once
// The binding to the oscilloscope library: loads libqv7.so at run time, looks
// up its exports by name, initialises the instrument, configures a block
// acquisition of three channels (collector voltage, load current, gate
// voltage), reports its state and reads a finished record into a TSchuss.
//
// The instrument counts as present only when every export the program calls
// has been found and InitInstrument answered 0. Every call below is skipped
// while it is not present.

#include "tracer/core/AcquisitionGeometry.h"
#include "tracer/core/Calibration.h"
#include "tracer/core/Schuss.h"

#include "qv7.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace gx514 {

// The 69 names the program binds, in the order it looks them up.
extern const std::array<const char*, 69> Qv7ExportNames;

enum class TLoadOutcome {
    Ready,              // instrument initialised and set up
    LibraryMissing,     // "<name> nicht gefunden"; the program ends
    NoInstrument,       // InitInstrument answered 1: "Kein QV7 gefunden."; the program ends
    InstrumentRefused,  // any other answer of InitInstrument: no message; the program ends
    NameMissing,        // an export the program calls is missing: message, the program runs offline
    Offline,            // identification failed inside InitInstrument: no message, the program runs offline
};

// Where the binding's messages go (the main window passes ShowError and
// ShowInfo); texts arrive translated.
struct TBindingReports {
    std::function<void(const QString&)> ShowError;
    std::function<void(const QString&)> ShowInfo;
};

// What one read of a finished record gave.
enum class TReadOutcome {
    Read,            // converted, with a point in the measuring window
    NoPoint,         // converted; the measuring window held no point
    FetchFailed,     // nothing of the record was read (gone before the read, or its fetch failed)
    InstrumentLost,  // no instrument answered the read
};

// Instrument states of GetInstrumentState.
enum TInstrumentState { StateNoInstrument = 0, StateIdle = 1, StateMeasuring = 2, StateDataReady = 3 };

class TQv7Binding {
public:
    // Name of the library when Programm/Quintavox_dll is not set.
    static constexpr char DefaultLibraryName[] = "libqv7.so";

    TQv7Binding();
    ~TQv7Binding();
    TQv7Binding(const TQv7Binding&) = delete;
    TQv7Binding& operator=(const TQv7Binding&) = delete;

    // A relative name is looked up beside the program.
    static QString LibraryPath(const QString& configuredName, const QString& programFolder);

    // Reads Programm/Quintavox_dll and loads it; when the outcome ends the
    // program, sets ProgramTerminating. True when the instrument is ready.
    bool LoadInstrumentLibrary(const TBindingReports& reports);

    // Maps the library file that LoadInstrumentLibrary will load (the one
    // Programm/Quintavox_dll names as the file holds it now), so that its
    // load finds the file and the libraries it needs in memory. Nothing is
    // reported, no setting is written, no export is called; a file that
    // does not load is left to LoadInstrumentLibrary.
    void PreloadInstrumentLibrary();
    void Preload(const QString& libraryPath);

    // Loads the library file and brings up the instrument. `shownName` is the
    // name the messages use (the configured one). Call once.
    TLoadOutcome Load(const QString& libraryPath, const QString& shownName, bool debugMode,
                      const TBindingReports& reports);

    bool InstrumentPresent() const { return present_; }
    std::uint32_t CalibrationDate() const { return calibrationDate_; }
    std::uint32_t SerialNumber() const { return serialNumber_; }

    // Sets up and starts a block acquisition; true when ADC_Start answered 0.
    // The sensitivities of `active` get the ranges the instrument chose; the
    // settings get the resolution in force. Their sample frequency stays the
    // operator's: the one the record was fitted to is SampleHz().
    bool ConfigureAcquisition(TAcquisitionSettings& settings, TActiveCalibration& active, const TChannelLevels& levels);

    // StateNoInstrument also while the instrument is gone (removed, not yet
    // opened again); StateIdle for a record whose fetch failed.
    int GetInstrumentState();
    // The instrument answers (not removed).
    bool InstrumentOpen();
    // Opens the instrument again after a removal and sets it up as at
    // loading; true when it is open.
    bool ReopenInstrument();

    // Reads the finished record and converts it with `conversion` (whose
    // pre-trigger and sample frequency are replaced by those the instrument
    // set). `shot` is changed only when the answer is Read or NoPoint. A
    // record whose fetch failed is spent until the next arming.
    TReadOutcome ReadShot(TSchuss& shot, TConversion conversion, const TBindingReports& reports);

    void AbortAcquisition();

    // The record as the instrument set it at the last configuration.
    std::int64_t RecordSamples() const { return recordSamples_; }
    std::int64_t PreTriggerSamples() const { return preTriggerSamples_; }
    std::uint32_t SampleHz() const { return sampleHz_; }
    // The record's time after the trigger, ms: how long a shot takes to be recorded.
    double PostTriggerMs() const
    {
        return sampleHz_ ? double(recordSamples_ - preTriggerSamples_) * 1000.0 / sampleHz_ : 0;
    }

private:
    struct TExports;
    void SetUpInstrument();
    struct TLibraryCloser {
        void operator()(void* handle) const;
    };

    std::unique_ptr<void, TLibraryCloser> library_;
    // The preloaded file's reference, given back once Load holds its own.
    std::unique_ptr<void, TLibraryCloser> preloaded_;
    std::unique_ptr<TExports> exports_;
    bool present_ = false;
    bool fetchFailed_ = false;
    std::uint32_t calibrationDate_ = 0;
    std::uint32_t serialNumber_ = 0;
    std::int64_t recordSamples_ = 0;
    std::int64_t preTriggerSamples_ = 0;
    std::uint32_t sampleHz_ = 0;
    // One buffer per channel, following the record length the instrument reports.
    std::array<std::vector<std::uint16_t>, 3> raw_;
};

}  // namespace gx514

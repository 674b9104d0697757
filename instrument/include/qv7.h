/*
 * QV7 oscilloscope library: the exported C interface.
 *
 * Load libqv7.so, call InitInstrument once, use the instrument, call
 * ExitInstrument. Every function runs on the caller's thread; call them from
 * one thread, the one that called InitInstrument (device-removal notices and
 * the streaming callback are handled when that thread calls into the
 * library). No function allocates memory for the caller or keeps a caller's
 * pointer beyond the call, except the streaming callback.
 *
 * Devices: the socket paths listed in QV7_DEVICES (colon-separated); when
 * that is unset or empty, the USB devices whose ids QV7_USB_IDS lists
 * (vvvv:pppp in hexadecimal, comma-separated), through libusb. Every device
 * the library passes over is named once, with why, in a line on standard
 * error that begins with "qv7: ".
 * Firmware: the files qv7.hex, qv7r14.hex, qv7r16.hex beside libqv7.so, or
 * in QV7_FIRMWARE_DIR when that is set. QV7_EEPROM_PASSWORD overrides the
 * compiled-in EEPROM password; QV7_TRANSFER_TIMEOUT_MS the time limit of one
 * USB transfer (default 3000 ms).
 */
#ifndef QV7_H
#define QV7_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: single values, never combined. Only the low 16 bits of a code
 * carry meaning. */
typedef uint16_t TQv7Result;

enum {
    resOk = 0,
    resNoInstrument = 1,    /* no instrument object, or it is not open */
    resNotInitialised = 2,  /* InitInstrument has never completed (acquisition control only) */
    resNotAvailable = 4,    /* not available on this instrument, or not implemented */
    resNoGenerator = 8,     /* the instrument has no generator of the kind addressed */
    resInvalidChannel = 16, /* channel 0 or above the number of channels */
    resInvalidValue = 32,   /* a value outside its range, or a setting that did not take */
    resI2CRefused = 64,
    resI2CAccessDenied = 128,
    resI2CInvalidLength = 256,
    resI2CFailed = 512,
    /* InitInstrument only. The device search identifies every listed device
     * and passes over one whose identification raises an error (a bad EEPROM
     * CRC, a wrong EEPROM password, an EEPROM field of an unknown version, a
     * missing firmware folder or firmware file, a broken HEX file): with no
     * other device InitInstrument then answers resNoInstrument. This code
     * comes when the device chosen by the search raised such an error while
     * the instrument was opened on it (its firmware files changed in
     * between; the instrument takes the EEPROM image the search read), or on
     * an unforeseen internal error. The caller
     * treats it as a failure inside InitInstrument and goes on without an
     * instrument. */
    resIdentificationError = 1024,
    /* Block read exports only: the record of the last arming could not be
     * read from the instrument, which is still open. */
    resFetchFailed = 2048
};

/* Caller-owned buffers. */
#define QV7_LIST_ENTRIES 20
typedef double TSensitivityList[QV7_LIST_ENTRIES]; /* full-scale volts, largest first, then zeros */
typedef double TResolutionList[QV7_LIST_ENTRIES];  /* bits per sample, list order, then zeros */

/* Life cycle. */
/* Looks for the instrument and opens it; while it is open a second call
 * changes nothing. After the device was removed, the call looks for it again
 * and opens it once it is back, as a new instrument: its settings at their
 * defaults and no block measurement pending. */
TQv7Result InitInstrument(uint16_t portAddress); /* address unused on this instrument */
int32_t ExitInstrument(void);                    /* always 0 */

/* Information. */
/* day * 2^24 + month * 2^16 + year; an invalid stored date reads as 1980-01-01 */
TQv7Result GetCalibrationDate(uint32_t* date);
TQv7Result GetSerialNumber(uint32_t* serial);
int32_t GetMaxSampleFrequency(void); /* Hz, rounded to nearest (ties to even); 0 without instrument */
double GetMaxSampleFrequencyF(void); /* Hz; 0.0 without instrument */
int32_t GetMaxRecordLength(void);    /* samples; 0 without instrument */
TQv7Result GetNrChannels(uint16_t* count);
TQv7Result GetAvailableSensitivities(double* list); /* TSensitivityList */
TQv7Result GetAvailableResolutions(double* list);   /* TResolutionList */
TQv7Result GetSquareWaveGenStatus(void);
TQv7Result GetFunctionGenStatus(void);
TQv7Result GetFuncGenMaxAmplitude(double* amplitude);
int32_t GetDCLevelStatus(void); /* a result code as 32 bits */

/* Settings. Channels are 1-4. */
TQv7Result GetResolution(uint8_t* bits); /* writes the resolution in bits */
TQv7Result SetResolution(uint8_t bits);  /* one of the listed resolutions, else 32; 32 also when its firmware cannot be
                                            loaded (the previous resolution stays) */
TQv7Result SetInstrumentConfig(uint16_t config);   /* 4 on this instrument */
TQv7Result GetInstrumentConfig(uint16_t* config);  /* 4 on this instrument */
TQv7Result GetMeasureMode(uint8_t* mode);          /* TMeasureMode ordinal 0-16 */
TQv7Result SetMeasureMode(uint8_t mode);           /* above 16: 32 */
int32_t GetRecordLength(void);                     /* samples; 0 without instrument */
TQv7Result SetRecordLength(uint32_t samples);      /* above the maximum record length: 32 */
int32_t GetPostSamples(void);                      /* record length - pre-samples; 0 without instrument */
TQv7Result SetPostSamples(uint32_t samples);       /* above the record length: 32 */
double GetSampleFrequencyF(void);                  /* Hz; 0.0 without instrument */
TQv7Result SetSampleFrequencyF(double* frequency); /* writes back the frequency obtained; NaN or infinity: 32 */
int32_t GetSampleFrequency(void);                  /* Hz rounded to nearest (ties to even); 0 without instrument */
TQv7Result SetSampleFrequency(
    uint32_t* frequency); /* writes back the frequency obtained, rounded; unchanged when the answer is not 0 */
TQv7Result GetExternalClock(uint16_t* on); /* writes 0 and answers 4 unless the single-ended model of 50 MHz or more */
TQv7Result SetExternalClock(uint16_t on);  /* 0 off, 1 on, other: off and 32; not available: off and 4 */
TQv7Result GetSensitivity(uint8_t channel, double* range); /* full-scale volts */
TQv7Result SetSensitivity(uint8_t channel,
                          double* range); /* selects the nearest range and writes it back; NaN or infinity: 32 */
TQv7Result GetAutoRanging(uint8_t channel, uint8_t* on);
TQv7Result SetAutoRanging(uint8_t channel, uint8_t on); /* 0 off, 1 on, other: 32 */
TQv7Result GetCoupling(uint8_t channel, uint8_t* coupling);
TQv7Result SetCoupling(uint8_t channel, uint8_t coupling); /* 0 or 1, other: 32 */
TQv7Result GetDcLevel(uint8_t channel, double* level);     /* 4 on this instrument */
TQv7Result SetDcLevel(uint8_t channel, double level);      /* 4 on this instrument */

/* Trigger. Level words: 32767 is 0 V; hysteresis words: 32768 is one range. */
TQv7Result GetTriggerSource(uint8_t* source); /* TTrigSource ordinal 0-15 */
TQv7Result SetTriggerSource(uint8_t source);  /* sources this instrument lacks: 4; above 14: 32 */
TQv7Result GetTriggerMode(uint8_t* mode);     /* by the trigger source; sources 9-15 answer 0 and write nothing */
TQv7Result SetTriggerMode(uint8_t mode);      /* channels 1-4, and the external input for modes 0 and 1 */
TQv7Result GetTriggerModeCh(uint8_t channel, uint8_t* mode);   /* channel 0 is the external input; above 4: 16 */
TQv7Result SetTriggerModeCh(uint8_t channel, uint8_t mode);    /* modes 0-3; 4-11: 4; above 11: 32 */
TQv7Result GetTriggerLevel(uint8_t channel, double* level);    /* volts */
TQv7Result SetTriggerLevel(uint8_t channel, double level);     /* volts within the range, else 32 */
TQv7Result GetTriggerHys(uint8_t channel, double* hysteresis); /* volts */
TQv7Result
SetTriggerHys(uint8_t channel,
              double hysteresis); /* volts; negative, NaN, infinity or beyond the range for the mode of channel 1: 32 */
int32_t GetTriggerTimeOut(void);  /* ms; -1 waits for ever; 1 without instrument */
TQv7Result SetTriggerTimeOut(uint32_t milliseconds); /* 0xFFFFFFFF waits for ever; at most 2000000 s */

/* Acquisition control (block transfer). ADC_Start arms; ADC_Ready answers 1
 * once the record is complete; the first read export after ADC_Start fetches
 * the record of every enabled channel, later ones copy it again. A fetch that
 * fails is not tried again: that read and every later read of the same
 * arming answer resFetchFailed and write 0 V (raw 32768) for every enabled
 * channel, so that no read mixes channels of two records and none passes off
 * an earlier record as this one; ADC_Running stays 1 until ADC_Start or
 * ADC_Abort. Volt exports convert with the range the record was taken in.
 * DoMeasure runs its 6 ms poll when the thread that called InitInstrument
 * calls into the library (any export will do). Buffers hold at least
 * GetRecordLength() elements. */
TQv7Result DoMeasure(int32_t mode); /* -1 continuous, other non-zero one shot, 0 stop */
TQv7Result ADC_Start(void);         /* arms one block measurement */
uint16_t ADC_Running(void);         /* 1 while an armed measurement is neither read nor aborted */
TQv7Result ADC_Abort(void);
uint16_t ADC_Triggered(void);   /* trigger-source bits 0-3, bit 4 for the external input; 0 before the trigger */
uint16_t ADC_Ready(void);       /* 1 when the record is complete */
TQv7Result ADC_ForceTrig(void); /* forces a trigger unless one has occurred */
TQv7Result ADC_GetDataCh(uint16_t channel, uint16_t* data);   /* record-length raw words; resFetchFailed as above */
TQv7Result ADC_GetDataVoltCh(uint16_t channel, double* data); /* record-length volts */
TQv7Result ADC_GetData(uint16_t* ch1, uint16_t* ch2);         /* channels 1 and 2, raw */
TQv7Result ADC_GetDataVolt(double* ch1, double* ch2);         /* channels 1 and 2, volts */
TQv7Result StartMeasurement(void); /* one record, synchronously; 32 when none completed within the time limit */
TQv7Result GetMeasurement(double* ch1, double* ch2); /* buffers of channels 1 and 2 in volts, no transfer */
TQv7Result GetOneMeasurement(int32_t index, double* sample1, double* sample2); /* index outside the record: 32 */
TQv7Result GetMeasurementRaw(uint16_t* ch1, uint16_t* ch2); /* buffers of channels 1 and 2, no transfer */
TQv7Result GetOneMeasurementRaw(int32_t index, uint16_t* word1, uint16_t* word2);   /* index outside the record: 32 */
TQv7Result GetOneMeasurementRawCh(uint16_t channel, int32_t index, uint16_t* word); /* index outside the record: 32 */
/* Streaming. SetTransferMode(1) selects streaming (sample frequencies up to
 * 10 kHz; the record length becomes a whole number of stream blocks and the
 * pre-samples 0); DoMeasure(-1) or ADC_Start then starts the stream and
 * DoMeasure(0), ADC_Abort or SetTransferMode(0) ends it. A thread of the
 * library reads the instrument continuously and publishes each completed
 * record of every enabled channel into the buffers the read exports copy
 * (ADC_GetDataCh and the others read the latest whole record, never a mix of
 * two). Per record it signals the data-ready event at once and queues the
 * callback, which runs on the thread that called InitInstrument when that
 * thread next calls into the library (any export will do; the event tells
 * when). A call runs the callbacks queued before it began, not those of
 * records published meanwhile; records that replace one whose callback has
 * not run yet add no callback of their own (the callback reads the latest
 * record). A failed read ends the stream: the callback stops and DoMeasure or
 * ADC_Start must start it again. */
typedef void (*TDataReadyCallback)(void);
TQv7Result SetDataReadyCallback(TDataReadyCallback callback); /* NULL: none */
/* An eventfd (the library signals a duplicate of it); 0: none; any other
 * descriptor: resInvalidValue and nothing changes. */
TQv7Result SetDataReadyEvent(uint32_t eventHandle);
TQv7Result SetTransferMode(uint8_t mode); /* 0 block, 1 streaming; other: 32, mode unchanged */
TQv7Result GetTransferMode(uint32_t* mode);

/* Capabilities this instrument does not have: after the instrument test they
 * answer resNotAvailable (digital I/O, ohm measurement, PXI trigger bus,
 * SetFuncGenEnable, FuncGenBurst, the generator trigger source) or
 * resNoGenerator (square-wave and function generator). The exports of other
 * models and the generator modes and ranges answer resNotAvailable without
 * any test. Out-arguments are left alone, except that GetFuncGenOutputOn and
 * GetFuncGenEnable write 0 first. */
TQv7Result GetDigitalInputValues(uint16_t* values);
TQv7Result GetOneDigitalValue(uint32_t bit, uint16_t* value);
TQv7Result SetDigitalOutputs(uint32_t value);
TQv7Result GetDigitalOutputs(uint32_t value);
int32_t GetSquareWaveGenFrequency(void); /* 0 on this instrument, also without one */
TQv7Result SetSquareWaveGenFrequency(uint32_t* frequency);
TQv7Result GetFuncGenFrequency(double* frequency);
TQv7Result SetFuncGenFrequency(double* frequency);
TQv7Result GetFuncGenAmplitude(double* amplitude);
TQv7Result SetFuncGenAmplitude(double amplitude);
TQv7Result GetFuncGenSignalType(uint16_t* type);
TQv7Result SetFuncGenSignalType(uint16_t type);
TQv7Result GetFuncGenDCOffset(double* offset);
TQv7Result SetFuncGenDCOffset(double offset);
TQv7Result GetFuncGenSymmetry(double* symmetry);
TQv7Result SetFuncGenSymmetry(double symmetry);
TQv7Result GetFuncGenOutputOn(uint16_t* on);
TQv7Result SetFuncGenOutputOn(uint16_t on);
TQv7Result FillFuncGenMemory(uint32_t count, const void* data);
TQv7Result SetFuncGenEnable(uint16_t enable);
TQv7Result GetFuncGenEnable(uint16_t* enable);
TQv7Result FuncGenBurst(uint16_t count);
TQv7Result SetFuncGenTrigSource(uint8_t source);
TQv7Result GetFuncGenTrigSource(uint8_t* source);
TQv7Result SetFuncGenMode(uint32_t mode);
TQv7Result GetFuncGenMode(uint32_t mode);
TQv7Result SetFuncGenAmplitudeRange(uint32_t range);
TQv7Result GetFuncGenAmplitudeRange(uint32_t range);
TQv7Result SetupOhmMeasurements(uint32_t setup);
TQv7Result GetOhmValues(uint32_t first, uint32_t second);
TQv7Result GetPXITriggerSlopes(uint8_t* slopes);
TQv7Result SetPXITriggerSlopes(uint8_t slopes);
TQv7Result GetPXITriggerEnables(uint8_t* enables);
TQv7Result SetPXITriggerEnables(uint8_t enables);
TQv7Result GetActiveQV3(uint32_t value);
TQv7Result SetActiveQV3(uint32_t value);
TQv7Result SetDAC1451(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
TQv7Result SetMotorOn(uint32_t a, uint32_t b);

/* I2C bus of the instrument (present when the instrument reports it).
 * Addresses are 7-bit (0 to 127); 0x51 is refused. A write carries 1 to 61
 * bytes, a read 1 to 63. Results: resOk; resI2CRefused and resI2CFailed, the
 * instrument's two failure answers; resI2CAccessDenied for a refused address;
 * resI2CInvalidLength for a length out of range or a null data pointer;
 * resNotAvailable without a bus or when the transfer itself failed. A read
 * that does not answer resOk leaves the caller's bytes untouched. The NoStop
 * forms end the transfer without a stop condition. */
TQv7Result I2CWrite(uint32_t address, const uint8_t* data, uint32_t length);
TQv7Result I2CWriteNoStop(uint32_t address, const uint8_t* data, uint32_t length);
TQv7Result I2CRead(uint32_t address, uint8_t* data, uint32_t length);
TQv7Result I2CReadNoStop(uint32_t address, uint8_t* data, uint32_t length);
/* Hz: 100000 or 400000, 0 when unknown; 0 and resNotAvailable without a bus. */
TQv7Result I2CGetSpeed(uint32_t* speed);
/* Below 400000 selects 100 kHz, anything else 400 kHz; the speed then in
 * effect is written back. A null speed answers resInvalidValue. */
TQv7Result I2CSetSpeed(uint32_t* speed);

#ifdef __cplusplus
}
#endif

#endif /* QV7_H */

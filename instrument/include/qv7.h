/*
 * QV7 oscilloscope library: the exported C interface.
 *
 * Load libqv7.so, call InitInstrument once, use the instrument, call
 * ExitInstrument. Every function runs on the caller's thread; call them from
 * one thread, the one that called InitInstrument (device-removal notices are
 * handled when that thread calls into the library). No function allocates
 * memory for the caller or keeps a caller's pointer beyond the call.
 *
 * Devices: the socket paths listed in QV7_DEVICES (colon-separated).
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
    /* InitInstrument only: the instrument was opened but identifying it raised
     * an error (a bad EEPROM CRC, an EEPROM field of an unknown version, a
     * missing or unreadable firmware file). The caller treats it as a failure
     * inside InitInstrument and goes on without an instrument. */
    resIdentificationError = 1024
};

/* Caller-owned buffers. */
#define QV7_LIST_ENTRIES 20
typedef double TSensitivityList[QV7_LIST_ENTRIES]; /* full-scale volts, largest first, then zeros */
typedef double TResolutionList[QV7_LIST_ENTRIES];  /* bits per sample, list order, then zeros */

/* Life cycle. */
TQv7Result InitInstrument(uint16_t portAddress); /* address unused on this instrument */
int32_t ExitInstrument(void);                    /* always 0 */

/* Information. */
/* day * 2^24 + month * 2^16 + year; an invalid stored date reads as 1980-01-01 */
TQv7Result GetCalibrationDate(uint32_t* date);
TQv7Result GetSerialNumber(uint32_t* serial);
int32_t GetMaxSampleFrequency(void);   /* Hz, rounded to nearest (ties to even); 0 without instrument */
double GetMaxSampleFrequencyF(void);   /* Hz; 0.0 without instrument */
int32_t GetMaxRecordLength(void);      /* samples; 0 without instrument */
TQv7Result GetNrChannels(uint16_t* count);
TQv7Result GetAvailableSensitivities(double* list); /* TSensitivityList */
TQv7Result GetAvailableResolutions(double* list);   /* TResolutionList */
TQv7Result GetSquareWaveGenStatus(void);
TQv7Result GetFunctionGenStatus(void);
TQv7Result GetFuncGenMaxAmplitude(double* amplitude);
int32_t GetDCLevelStatus(void);        /* a result code as 32 bits */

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

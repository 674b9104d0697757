/*
 * An instrument library as a broken build might ship it: every name the
 * program calls but ADC_GetDataCh. InitInstrument counts its calls, so a
 * test can see that the program never touched the instrument through it.
 */
#include "qv7.h"

/* Incremented by each InitInstrument call. A test reads it to confirm that the program never
   initialised the instrument through this library. */
int qv7_lacking_name_init_calls = 0;

/* Every stub that returns TQv7Result reports resOk, whatever its arguments. */
TQv7Result InitInstrument(uint16_t portAddress) { (void)portAddress; ++qv7_lacking_name_init_calls; return resOk; }
/* The getters with an output pointer write 0, and GetResolution below writes 12. */
TQv7Result GetCalibrationDate(uint32_t* date) { *date = 0; return resOk; }
TQv7Result GetSerialNumber(uint32_t* serial) { *serial = 0; return resOk; }
TQv7Result SetInstrumentConfig(uint16_t config) { (void)config; return resOk; }
TQv7Result SetMeasureMode(uint8_t mode) { (void)mode; return resOk; }
/* The list stubs leave their buffers untouched. */
TQv7Result GetAvailableResolutions(double* list) { (void)list; return resOk; }
TQv7Result GetAvailableSensitivities(double* list) { (void)list; return resOk; }
TQv7Result ADC_Abort(void) { return resOk; }
TQv7Result SetTriggerSource(uint8_t source) { (void)source; return resOk; }
TQv7Result SetTriggerMode(uint8_t mode) { (void)mode; return resOk; }
TQv7Result SetAutoRanging(uint8_t channel, uint8_t on) { (void)channel; (void)on; return resOk; }
TQv7Result SetCoupling(uint8_t channel, uint8_t coupling) { (void)channel; (void)coupling; return resOk; }
TQv7Result SetSensitivity(uint8_t channel, double* range) { (void)channel; (void)range; return resOk; }
TQv7Result SetDcLevel(uint8_t channel, double level) { (void)channel; (void)level; return resOk; }
/* The maximum sample frequency and the current one are both 50000000 Hz. The maximum record length
   is 131072 samples. */
int32_t GetMaxSampleFrequency(void) { return 50000000; }
int32_t GetMaxRecordLength(void) { return 131072; }
TQv7Result SetSampleFrequency(uint32_t* frequency) { (void)frequency; return resOk; }
int32_t GetSampleFrequency(void) { return 50000000; }
TQv7Result SetPostSamples(uint32_t samples) { (void)samples; return resOk; }
/* The post-sample and record-length getters report 0, whatever was set before. */
int32_t GetPostSamples(void) { return 0; }
TQv7Result SetRecordLength(uint32_t samples) { (void)samples; return resOk; }
int32_t GetRecordLength(void) { return 0; }
TQv7Result SetResolution(uint8_t bits) { (void)bits; return resOk; }
TQv7Result GetResolution(uint8_t* bits) { *bits = 12; return resOk; }
TQv7Result ADC_Start(void) { return resOk; }
/* The status calls report 0. */
uint16_t ADC_Running(void) { return 0; }
uint16_t ADC_Ready(void) { return 0; }

/*
 * A stand-in instrument library whose answers a test sets through the
 * qv7_stub_* variables, for the cases the emulated oscilloscope never shows
 * (it takes any sample frequency asked for):
 * a sample frequency of 0, post samples other than asked for, a record longer
 * than the instrument's own maximum. Built a second time without
 * ADC_GetDataCh (QV7_STUB_LACKS_GETDATA), as a broken build might ship it;
 * InitInstrument counts its calls, so a test can see that the program never
 * touched the instrument through that one; QV7_STUB_INIT_RESULT in the
 * environment is what it answers (the instrument failing inside its start).
 */
#include "qv7.h"

#include <stdlib.h>

int qv7_stub_init_calls = 0;
int qv7_stub_no_frequency = 0;        /* the instrument sets no sample frequency: 0 Hz */
int32_t qv7_stub_max_record = 131072; /* SetRecordLength refuses more */
int32_t qv7_stub_post_shortfall = 0;  /* SetPostSamples keeps this many fewer */
int32_t qv7_stub_forced_record = 0;   /* when set, GetRecordLength answers it */
uint16_t qv7_stub_word = 0x8000;      /* every sample read */
uint16_t qv7_stub_ready = 1;          /* ADC_Running and ADC_Ready */

static uint32_t sampleHz = 25000000;
static uint32_t record = 512;
static uint32_t post = 256;

TQv7Result InitInstrument(uint16_t portAddress)
{
    (void)portAddress;
    ++qv7_stub_init_calls;
    const char* result = getenv("QV7_STUB_INIT_RESULT");
    return result ? (TQv7Result)atoi(result) : resOk;
}
TQv7Result GetCalibrationDate(uint32_t* date)
{
    *date = (15u << 24) | (3u << 16) | 2019u;
    return resOk;
}
TQv7Result GetSerialNumber(uint32_t* serial)
{
    *serial = 4711;
    return resOk;
}
TQv7Result SetInstrumentConfig(uint16_t config)
{
    (void)config;
    return resOk;
}
TQv7Result SetMeasureMode(uint8_t mode)
{
    (void)mode;
    return resOk;
}
TQv7Result GetAvailableResolutions(double* list)
{
    list[0] = 12;
    return resOk;
}
TQv7Result GetAvailableSensitivities(double* list)
{
    list[0] = 8;
    return resOk;
}
TQv7Result ADC_Abort(void)
{
    return resOk;
}
TQv7Result SetTriggerSource(uint8_t source)
{
    (void)source;
    return resOk;
}
TQv7Result SetTriggerMode(uint8_t mode)
{
    (void)mode;
    return resOk;
}
TQv7Result SetAutoRanging(uint8_t channel, uint8_t on)
{
    (void)channel;
    (void)on;
    return resOk;
}
TQv7Result SetCoupling(uint8_t channel, uint8_t coupling)
{
    (void)channel;
    (void)coupling;
    return resOk;
}
TQv7Result SetSensitivity(uint8_t channel, double* range)
{
    (void)channel;
    *range = 8;
    return resOk;
}
TQv7Result SetDcLevel(uint8_t channel, double level)
{
    (void)channel;
    (void)level;
    return resNotAvailable;
}
int32_t GetMaxSampleFrequency(void)
{
    return 50000000;
}
int32_t GetMaxRecordLength(void)
{
    return qv7_stub_max_record;
}
TQv7Result SetSampleFrequency(uint32_t* frequency)
{
    sampleHz = qv7_stub_no_frequency ? 0 : *frequency;
    *frequency = sampleHz;
    return resOk;
}
int32_t GetSampleFrequency(void)
{
    return (int32_t)sampleHz;
}
TQv7Result SetPostSamples(uint32_t samples)
{
    if (samples > record)
        return resInvalidValue;
    post = samples > (uint32_t)qv7_stub_post_shortfall ? samples - (uint32_t)qv7_stub_post_shortfall : 0;
    return resOk;
}
int32_t GetPostSamples(void)
{
    return (int32_t)post;
}
TQv7Result SetRecordLength(uint32_t samples)
{
    if (samples > (uint32_t)qv7_stub_max_record)
        return resInvalidValue;
    record = samples;
    return resOk;
}
int32_t GetRecordLength(void)
{
    return qv7_stub_forced_record ? qv7_stub_forced_record : (int32_t)record;
}
TQv7Result SetResolution(uint8_t bits)
{
    (void)bits;
    return resOk;
}
TQv7Result GetResolution(uint8_t* bits)
{
    *bits = 12;
    return resOk;
}
TQv7Result ADC_Start(void)
{
    return resOk;
}
uint16_t ADC_Running(void)
{
    return qv7_stub_ready;
}
int32_t ExitInstrument(void)
{
    return 0;
}
TQv7Result GetNrChannels(uint16_t* count)
{
    *count = 4;
    return resOk;
}
uint16_t ADC_Ready(void)
{
    return qv7_stub_ready;
}
#ifndef QV7_STUB_LACKS_GETDATA
TQv7Result ADC_GetDataCh(uint16_t channel, uint16_t* data)
{
    (void)channel;
    const int32_t n = GetRecordLength();
    for (int32_t i = 0; i < n; ++i)
        data[i] = qv7_stub_word;
    return resOk;
}
#endif

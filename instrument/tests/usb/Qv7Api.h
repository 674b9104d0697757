#pragma once
// libqv7.so loaded with dlopen, as a program loads it, its exports bound by
// name with the types of qv7.h.

#include "qv7.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace qv7usbtest {

class TQv7Api {
    // First: the bindings below need it.
    void* handle_ = ::dlopen(LIBQV7_PATH, RTLD_NOW | RTLD_LOCAL);

public:
    // Loaded once per process and never unloaded, as by the program.
    static TQv7Api& Get()
    {
        static TQv7Api api;
        return api;
    }

#define QV7_EXPORT_FN(name) decltype(&::name) name = Bind<decltype(&::name)>(#name)
    QV7_EXPORT_FN(InitInstrument);
    QV7_EXPORT_FN(ExitInstrument);
    QV7_EXPORT_FN(GetSerialNumber);
    QV7_EXPORT_FN(GetResolution);
    QV7_EXPORT_FN(SetResolution);
    QV7_EXPORT_FN(SetSensitivity);
    QV7_EXPORT_FN(SetTriggerSource);
    QV7_EXPORT_FN(SetSampleFrequency);
    QV7_EXPORT_FN(SetSampleFrequencyF);
    QV7_EXPORT_FN(SetRecordLength);
    QV7_EXPORT_FN(GetRecordLength);
    QV7_EXPORT_FN(ADC_Start);
    QV7_EXPORT_FN(ADC_ForceTrig);
    QV7_EXPORT_FN(ADC_Ready);
    QV7_EXPORT_FN(ADC_GetDataCh);
    QV7_EXPORT_FN(ADC_GetDataVoltCh);
    QV7_EXPORT_FN(SetTransferMode);
    QV7_EXPORT_FN(GetTransferMode);
    QV7_EXPORT_FN(SetDataReadyCallback);
    QV7_EXPORT_FN(DoMeasure);
    QV7_EXPORT_FN(I2CWrite);
    QV7_EXPORT_FN(I2CWriteNoStop);
    QV7_EXPORT_FN(I2CRead);
#undef QV7_EXPORT_FN

private:
    TQv7Api() = default;
    template <typename F>
    F Bind(const char* name)
    {
        if (!handle_)
            throw std::runtime_error(std::string("cannot load " LIBQV7_PATH ": ") + ::dlerror());
        auto f = reinterpret_cast<F>(::dlsym(handle_, name));
        if (!f)
            throw std::runtime_error(std::string("libqv7.so has no export ") + name);
        return f;
    }
};

}  // namespace qv7usbtest

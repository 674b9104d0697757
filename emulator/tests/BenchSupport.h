#pragma once
// The bench as a program (testsupport::TBenchProcess): its device line opened
// with QSerialPort, and libqv7.so loaded with dlopen against its oscilloscope,
// as the curve tracer uses them.

#include "qv7.h"

#include "testsupport/BenchProcess.h"

#include <QSerialPort>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace benchtest {

using Clock = std::chrono::steady_clock;
using testsupport::TBenchProcess;

// The device line as the program opens it.
class TDeviceLine {
public:
    explicit TDeviceLine(const std::string& link)
    {
        port.setPortName(QString::fromStdString(link));
        port.setBaudRate(57600);
        open = port.open(QIODevice::ReadWrite);
    }
    void Send(const std::string& frame)
    {
        port.write(frame.data(), static_cast<qint64>(frame.size()));
        port.waitForBytesWritten(1000);
    }
    // The next reply frame as received (up to and with its "#"), or nothing
    // within the time limit.
    std::optional<std::string> Frame(int timeoutMs = 3000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (const auto end = buffer.find('#'); end != std::string::npos) {
                std::string frame = buffer.substr(0, end + 1);
                buffer.erase(0, end + 1);
                return frame;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            if (port.bytesAvailable() > 0 || port.waitForReadyRead(static_cast<int>(left))) {
                const QByteArray b = port.readAll();
                buffer.append(b.constData(), static_cast<std::size_t>(b.size()));
                ++batches;
            }
        }
    }
    // A frame's text without CR and LF, as the program reads it.
    static std::string Clean(std::string frame)
    {
        std::erase(frame, '\r');
        std::erase(frame, '\n');
        return frame;
    }
    // The comma-separated integers after "<letter>:" up to the "#".
    static std::vector<long> Fields(const std::string& frame, char letter)
    {
        std::vector<long> v;
        const std::string s = Clean(frame);
        std::size_t at = s.find(letter);
        if (at == std::string::npos)
            return v;
        at += 2;
        while (at < s.size() && s[at] != '#') {
            const std::size_t comma = s.find(',', at);
            if (comma == std::string::npos)
                break;
            v.push_back(std::stol(s.substr(at, comma - at)));
            at = comma + 1;
        }
        return v;
    }

    QSerialPort port;
    bool open = false;
    std::string buffer;
    int batches = 0;
};

// libqv7.so, loaded as a program loads it, pointed at one oscilloscope.
class TQv7Api {
public:
    explicit TQv7Api(const std::string& socket)
    {
        ::setenv("QV7_DEVICES", socket.c_str(), 1);
        ::unsetenv("QV7_FIRMWARE_DIR");
        handle = ::dlopen(LIBQV7_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        Bind(InitInstrument, "InitInstrument");
        Bind(ExitInstrument, "ExitInstrument");
        Bind(SetSensitivity, "SetSensitivity");
        Bind(SetTriggerSource, "SetTriggerSource");
        Bind(SetMeasureMode, "SetMeasureMode");
        Bind(SetSampleFrequency, "SetSampleFrequency");
        Bind(GetSampleFrequency, "GetSampleFrequency");
        Bind(SetRecordLength, "SetRecordLength");
        Bind(GetRecordLength, "GetRecordLength");
        Bind(SetPostSamples, "SetPostSamples");
        Bind(ADC_Start, "ADC_Start");
        Bind(ADC_Abort, "ADC_Abort");
        Bind(ADC_Ready, "ADC_Ready");
        Bind(ADC_GetDataCh, "ADC_GetDataCh");
        Bind(SetTransferMode, "SetTransferMode");
        Bind(SetDataReadyEvent, "SetDataReadyEvent");
    }
    ~TQv7Api()
    {
        if (ExitInstrument)
            ExitInstrument();
        // Not unloaded: a library is loaded once per process, as by the program.
    }
    bool Loaded() const { return handle && ADC_GetDataCh; }

    TQv7Result (*InitInstrument)(uint16_t) = nullptr;
    int32_t (*ExitInstrument)() = nullptr;
    TQv7Result (*SetSensitivity)(uint8_t, double*) = nullptr;
    TQv7Result (*SetTriggerSource)(uint8_t) = nullptr;
    TQv7Result (*SetMeasureMode)(uint8_t) = nullptr;
    TQv7Result (*SetSampleFrequency)(uint32_t*) = nullptr;
    int32_t (*GetSampleFrequency)() = nullptr;
    TQv7Result (*SetRecordLength)(uint32_t) = nullptr;
    int32_t (*GetRecordLength)() = nullptr;
    TQv7Result (*SetPostSamples)(uint32_t) = nullptr;
    TQv7Result (*ADC_Start)() = nullptr;
    TQv7Result (*ADC_Abort)() = nullptr;
    uint16_t (*ADC_Ready)() = nullptr;
    TQv7Result (*ADC_GetDataCh)(uint16_t, uint16_t*) = nullptr;
    TQv7Result (*SetTransferMode)(uint8_t) = nullptr;
    TQv7Result (*SetDataReadyEvent)(uint32_t) = nullptr;

private:
    template <typename F>
    void Bind(F& f, const char* name)
    {
        f = reinterpret_cast<F>(::dlsym(handle, name));
        if (!f)
            ADD_FAILURE() << "missing export " << name;
    }
    void* handle = nullptr;
};

}  // namespace benchtest

// The settings the link and the binding read: stored values, defaults, and
// the keys a fresh file gets.
#include "tracer/core/AcquisitionGeometry.h"
#include "tracer/core/Calibration.h"
#include "tracer/core/PortSettings.h"
#include "tracer/core/uQV7DLL.h"

#include "applib/tests/AppFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gx514;

class TracerSettings : public zvtest::AppFixture {};

TEST_F(TracerSettings, StoredValuesAreTaken)
{
    // Every group the link and the binding read is stored here, with some values out of range and
    // some keys left out.
    Start("[PROGRAMM]\r\n"
          "[COMPORT]\r\nPort=/dev/"
          "ttyUSB1\r\nBaudrate=12345\r\nDatenbits=7\r\nStopbits=2\r\nParity=even\r\nMGAdresse=b\r\n"
          "[FEHLERCODES]\r\nE4=Gatespannung zu hoch\r\n"
          "[ADC_A]\r\nDC=300\r\nScale_02=3\r\n"
          "[ADC_V]\r\nScale_00=0\r\n"
          "[BETRIEBSART]\r\nTriggersource=2\r\nSamplerate_Hz=25000000\r\nSampleTime_ns=2000000\r\nOversampling=16\r\n");
    const TPortSettings port = ReadPortSettings();
    EXPECT_EQ(port.Port, QStringLiteral("/dev/ttyUSB1"));
    // A stored rate of 12345 comes back as 57600, the same value a fresh file gets.
    EXPECT_EQ(port.BaudRate, 57600);
    EXPECT_EQ(port.DataBits, QSerialPort::Data7);
    EXPECT_EQ(port.StopBits, QSerialPort::TwoStop);
    EXPECT_EQ(port.Parity, QSerialPort::EvenParity);
    EXPECT_EQ(port.MGAdresse, QStringLiteral("b"));

    const TErrorTexts texts = ReadErrorTexts();
    EXPECT_EQ(texts[4], QStringLiteral("Gatespannung zu hoch"));
    // Codes without a key get the text "Fehlertext_" followed by the code.
    EXPECT_EQ(texts[0], QStringLiteral("Fehlertext_0"));
    EXPECT_EQ(texts[9], QStringLiteral("Fehlertext_9"));

    TCalibrationTables tables;
    TChannelLevels levels;
    ReadCalibrationSettings(tables, levels);
    EXPECT_EQ(levels.Dc[1], 300 & 0xFF);  // kept in 8 bits
    // Channel 0 has no DC key in the file and gets 1.
    EXPECT_EQ(levels.Dc[0], 1);
    EXPECT_EQ(tables.ADC_A[2].ScaleRow, 3);
    // Rows without a key take their defaults: ADC_A index 3 gets 11 and ADC_V index 3 gets 4.
    EXPECT_EQ(tables.ADC_A[3].ScaleRow, 11);
    // A stored 0 is kept, not replaced by the default.
    EXPECT_EQ(tables.ADC_V[0].ScaleRow, 0);
    EXPECT_EQ(tables.ADC_V[3].ScaleRow, 4);

    const TAcquisitionSettings acq = ReadAcquisitionSettings();
    EXPECT_EQ(acq.Triggersource, 2);
    // TriggerMode and Messpunkt_Offset are absent from the file and come back as 0 and 10.
    EXPECT_EQ(acq.TriggerMode, 0);
    EXPECT_EQ(acq.Samplerate_Hz, 25000000u);
    EXPECT_EQ(acq.SampleTime_ns, 2000000);
    EXPECT_EQ(acq.Oversampling, 16);  // more than the scope setup offers
    EXPECT_EQ(acq.Messpunkt_Offset, 10);
}

// A stored sample frequency of 0 asks for the highest one the instrument
// offers: the record is laid out there, and the setting stays 0.
TEST_F(TracerSettings, FrequencyZeroAsksForTheHighest)
{
    Start("[BETRIEBSART]\r\nSamplerate_Hz=0\r\nSampleTime_ns=1000000\r\n");
    const TAcquisitionSettings acq = ReadAcquisitionSettings();
    EXPECT_EQ(acq.Samplerate_Hz, 0u);
    TGeometryRequest request;
    // The request is filled from the settings just read, with a maximum of 40000000 Hz standing in
    // for the instrument's.
    request.RequestedHz = acq.Samplerate_Hz;
    request.MaxSampleHz = 40000000;
    request.SampleTimeNs = acq.SampleTime_ns;
    request.TriggerOffsetPercent = acq.TriggerOffset;
    std::vector<std::uint32_t> asked;
    // The callback records each frequency the fitting asks for and accepts it unchanged.
    const auto geometry = FitGeometry(request, [&](std::uint32_t hz) {
        asked.push_back(hz);
        return hz;
    });
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->SampleHz, 40000000u);
    // With a setting of 0, the fitting asks exactly once, at the maximum.
    EXPECT_EQ(asked, std::vector<std::uint32_t>{40000000u});
    zv::CloseSettings();
    // Closing the settings flushes the file, which still holds the 0.
    EXPECT_TRUE(IniText().contains(QLatin1String("Samplerate_Hz=0\r\n")));
}

TEST_F(TracerSettings, AFreshFileGetsEveryKeyWithItsDefault)
{
    // Each read below, run on an empty file, writes its keys with their defaults.
    Start();
    ReadPortSettings();
    ReadErrorTexts();
    TCalibrationTables tables;
    TChannelLevels levels;
    ReadCalibrationSettings(tables, levels);
    ReadAcquisitionSettings();
    // The file is closed first so that IniText sees the written keys.
    zv::CloseSettings();
    const QString ini = IniText();
    for (const char* line : {"Port=COM1", "Baudrate=57600", "Datenbits=8", "Stopbits=1", "Parity=n", "MGAdresse=a",
                             "E0=Fehlertext_0", "E9=Fehlertext_9", "Scale_00=8", "Scale_03=11", "DC=1",
                             "TriggerOffset=10", "Triggersource=4", "ADCResolution=12", "SampleTime_ns=10000000",
                             "Samplerate_Hz=50000000", "Oversampling=1", "Messpunkt_Offset=10"})
        EXPECT_TRUE(ini.contains(QLatin1String(line))) << line;
    // A later read gives the default rate that was just written.
    EXPECT_EQ(ReadPortSettings().BaudRate, 57600);
}

TEST_F(TracerSettings, InstrumentLibraryNamedInTheSettings)
{
    Start("[PROGRAMM]\r\nQuintavox_dll=/nonexistent/qv7.so\r\n");
    zv::ProgramTerminating = false;
    QStringList errors;
    TQv7Binding binding;
    // The library at the configured path is missing: loading returns false and reports "<path>
    // nicht gefunden" through the first callback.
    EXPECT_FALSE(binding.LoadInstrumentLibrary({[&](const QString& t) { errors << t; }, {}}));
    EXPECT_EQ(errors, QStringList{QStringLiteral("/nonexistent/qv7.so nicht gefunden")});
    // A failed load also marks the program as ending.
    EXPECT_TRUE(zv::ProgramTerminating);
    // The global flag is reset so that later tests start with it cleared.
    zv::ProgramTerminating = false;
}

TEST_F(TracerSettings, InstrumentLibraryByDefaultBesideTheProgram)
{
    Start();
    zv::ProgramTerminating = false;
    QStringList errors;
    TQv7Binding binding;
    // No libqv7.so lies beside the test program.
    EXPECT_FALSE(binding.LoadInstrumentLibrary({[&](const QString& t) { errors << t; }, {}}));
    // With no path in the settings, the default name is looked up and reported as missing.
    EXPECT_EQ(errors, QStringList{QStringLiteral("libqv7.so nicht gefunden")});
    zv::ProgramTerminating = false;
    zv::CloseSettings();
    // The default name is written back to the file under Quintavox_dll.
    EXPECT_TRUE(IniText().contains(QLatin1String("Quintavox_dll=libqv7.so")));
}

#pragma once
// The program's core objects, made by the program's main before the main
// window and ended after it. The window takes them by reference: it fills the
// settings when it is created, sets the hooks through which the link, the
// cycle, the poll and the parameter send act on its controls, and takes the
// hooks back when it ends. Each object has its one owner here; what one needs
// of another it gets by reference at construction.

#include "tracer/core/AcquisitionPoll.h"
#include "tracer/core/AxisScaling.h"
#include "tracer/core/CurveFamily.h"
#include "tracer/core/DeviceLink.h"
#include "tracer/core/MainSettings.h"
#include "tracer/core/MeasurementCycle.h"
#include "tracer/core/MeasuringRanges.h"
#include "tracer/core/ParamSender.h"
#include "tracer/core/Schuss.h"
#include "tracer/core/uQV7DLL.h"

namespace gx514 {

struct TTracerCore {
    TTracerCore() = default;
    // The members refer to each other: the core stays where it was made.
    TTracerCore(const TTracerCore&) = delete;
    TTracerCore& operator=(const TTracerCore&) = delete;

    TMainSettings Settings;
    TDeviceLink Link;
    // Rows and limits of the chart's axes, from the settings' tables and the link's calibration.
    TChartAxes Axes{Settings.Scales, Link.Calibration()};
    // The active calibration and the axes' rows, from the present ranges.
    TMeasuringRanges Ranges{Link, Axes};
    // The records the acquisition poll converts into, and the one read last.
    TShotRecords Shots;
    TQv7Binding Binding;
    // Titles, colours, visibility and points of the working characteristic
    // and the curves, and the stored set: the chart and the curve list follow it.
    TCurveFamily Family;
    // Steps through the link's pulse values and waits for its replies.
    TMeasurementCycle Cycle{Link};
    // Hands the cycle every finished record.
    TAcquisitionPoll Poll{Cycle, Shots};
    // Edits a device reply changes schedule no send.
    TParamSender ParamSender{[this] { return Link.UpdatingFromDevice(); }};
};

}  // namespace gx514

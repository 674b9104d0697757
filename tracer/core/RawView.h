#pragma once
// The rules of the raw-waveform window that need no widget: its settings
// (section Urwertchart), the time axis for a shot and whether the shot's
// measuring point gets a marker.

#include "tracer/core/Schuss.h"

namespace gx514 {

// Section Urwertchart: margins of the chart and the place of the gate-voltage
// axis, pixels (negative: left of the plot area).
struct TRawViewSettings {
    int RandUnten = 10;
    int RandLinks = 65;
    int RandRechts = 10;
    int RandOben = 10;
    int PosGateachse = -60;
    bool operator==(const TRawViewSettings&) const = default;
};

// Reads the five keys in the order the window applies them, each with the
// present value as default (a missing key is created with it).
TRawViewSettings ReadRawViewSettings(const TRawViewSettings& present = {});

struct TTimeAxis {
    double Minimum = 0;  // ms after the trigger
    double Maximum = 0;
    double Increment = 0;  // between labels
    bool operator==(const TTimeAxis&) const = default;
};

// From 0.0505 ms before the trigger to 0.0505 ms after the last point, a
// label every tenth of the last point's time. A record that ends at or
// before the trigger (or carries no time) would give no label step and an
// axis that runs backwards: it gets the axis around the trigger instead.
TTimeAxis TimeAxisFor(double lastTimeMs);

// The measuring point is marked only for 0 < index < number of points.
bool HasMeasureMarker(const TSchuss& shot);

}  // namespace gx514

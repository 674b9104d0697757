#pragma once
// The raw-waveform window's components as the tests reach them: the window
// shows none of them to the program. Check boxes and menu entries are found
// by their object names, the series by their titles (as the window binds
// them itself), the gate-voltage axis as the axis its channel is drawn on.

#include "tracer/forms/uFoOriginal.h"
#include "tracer/tests/support/FindComponent.h"

#include "platform/widgets/Chart.h"

#include <QAction>
#include <QCheckBox>

#include <stdexcept>
#include <string>

namespace gx514 {

struct TFoOriginalComponents {
    explicit TFoOriginalComponents(TFoOriginal& window) : window_(window) {}

    // The series of that title; a missing one fails the test that asks for it.
    int Series(const char* title) const
    {
        const platform::TChart& chart = window_.UrwertChart();
        for (int s = 0; s < chart.SeriesCount(); ++s)
            if (chart.SeriesStyle(s).Title == QLatin1String(title))
                return s;
        throw std::logic_error(std::string("the raw-waveform window has no series ") + title);
    }

private:
    TFoOriginal& window_;

public:
    int ChannelV = Series("ChannelV"), ChannelA = Series("ChannelA"), ChannelVg = Series("ChannelGate"),
        MPa = Series("MP A"), MPv = Series("MP V"), MPVg = Series("MP Gate");
    platform::TAxisId GateAxis = window_.UrwertChart().SeriesStyle(ChannelVg).VerticalAxis;

    QCheckBox *Invert_Vg = FindComponent<QCheckBox>(window_, "Invert_Vg"),
              *Marks_Vg = FindComponent<QCheckBox>(window_, "Marks_Vg"),
              *Invert_V = FindComponent<QCheckBox>(window_, "Invert_V"),
              *Marks_V = FindComponent<QCheckBox>(window_, "Marks_V"),
              *marks_A = FindComponent<QCheckBox>(window_, "marks_A"),
              *Invert_A = FindComponent<QCheckBox>(window_, "Invert_A");
    QAction *N1001 = FindComponent<QAction>(window_, "N1001"),
            *ZeigStrom = FindComponent<QAction>(window_, "ZeigStrom"),
            *ZeigSpannung = FindComponent<QAction>(window_, "ZeigSpannung"),
            *Grafiksetup1 = FindComponent<QAction>(window_, "Grafiksetup1");
};

}  // namespace gx514

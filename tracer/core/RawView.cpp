/*
 * Reads the raw-view chart's margins from settings section Urwertchart, builds the time axis from
 * a shot's last time, and decides whether a shot's measuring index can be marked.
 */
#include "tracer/core/RawView.h"

#include "applib/ZVLIB_INI.h"

#include <cmath>

namespace gx514 {

namespace {

const QString Section = QStringLiteral("Urwertchart");
// Space left and right of the record on the time axis, ms.
constexpr double TimeMargin = 0.0505;
constexpr int TimeLabels = 10;

}  // namespace

TRawViewSettings ReadRawViewSettings(const TRawViewSettings& present)
{
    TRawViewSettings s;
    s.RandUnten = zv::ReadSettingInt(Section, QStringLiteral("Rand_Unten"), present.RandUnten);
    s.RandLinks = zv::ReadSettingInt(Section, QStringLiteral("Rand_Links"), present.RandLinks);
    s.RandRechts = zv::ReadSettingInt(Section, QStringLiteral("Rand_Rechts"), present.RandRechts);
    s.RandOben = zv::ReadSettingInt(Section, QStringLiteral("Rand_Oben"), present.RandOben);
    s.PosGateachse = zv::ReadSettingInt(Section, QStringLiteral("Pos_Gateachse"), present.PosGateachse);
    return s;
}

TTimeAxis TimeAxisFor(double lastTimeMs)
{
    // The negated comparison also catches NaN, which fails every comparison, and isfinite rejects
    // infinity. Example: 2.0 ms gives -0.0505 to 2.0505 with a label every 0.2 ms, while 0 or NaN
    // gives -0.0505 to 0.0505 every 0.0101 ms.
    if (!(lastTimeMs > 0) || !std::isfinite(lastTimeMs))
        return {-TimeMargin, TimeMargin, TimeMargin / 5};
    return {-TimeMargin, lastTimeMs + TimeMargin, lastTimeMs / TimeLabels};
}

bool HasMeasureMarker(const TSchuss& shot)
{
    // Each array is checked as well as Points, so a shot whose arrays are shorter than its point
    // count is never indexed past their end.
    return shot.MeasureIndex > 0 && shot.MeasureIndex < shot.Points &&
           std::size_t(shot.MeasureIndex) < shot.TimeData.size() &&
           std::size_t(shot.MeasureIndex) < shot.VoltageData.size() &&
           std::size_t(shot.MeasureIndex) < shot.CurrentData.size() &&
           std::size_t(shot.MeasureIndex) < shot.GateData.size();
}

}  // namespace gx514

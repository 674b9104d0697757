#include "tracer/core/CurveFamily.h"

#include "applib/ZVLib_Translator.h"

#include <algorithm>

namespace gx514 {

QString DefaultCurveTitle(int curve)
{
    return QStringLiteral("trace%1").arg(curve, 2, 10, QLatin1Char('0'));
}

TDeleteOutcome DeleteCurve(TCurveFamily& family, bool curveFamilyOn, int number)
{
    TDeleteOutcome out;
    if (!curveFamilyOn)
        return out;
    if (family.StoredCurves.Contains(number)) {
        family.StoredCurves.Remove(number);
        out.Deleted = true;
        out.Number = number;
        // The next store proposes the deleted number again.
        family.CurrentCurveNo = number - 1;
    }
    if (family.StoredCurves.Empty()) {
        family.CurrentCurveNo = 0;
        out.DisableNewSeries = true;
    }
    return out;
}

bool DataWouldBeLost(const TCurveFamily& family, const TNewSeriesInputs& in)
{
    if (in.EndeOhneSpeichern || in.Saved)
        return false;
    return in.ShotShown || in.WorkingHoldsPoints || !family.StoredCurves.Empty();
}

bool NewSeries(TCurveFamily& family, const TNewSeriesInputs& in, const std::function<bool(const QString&)>& askYesNo)
{
    if (DataWouldBeLost(family, in)) {
        if (!askYesNo || !askYesNo(zv::Translate(QStringLiteral("Alle Daten löschen ?"))))
            return false;
    }
    family.CurrentCurveNo = 0;
    family.StoredCurves.Clear();
    return true;
}

TStoreRequest ProposeStore(const TCurveFamily& family, const TStoreTitleInputs& in)
{
    const int next = std::max(family.CurrentCurveNo + 1, 1);
    TStoreRequest p;
    p.Number = std::min(next, CurveCount);
    if (family.StoredCurves.Contains(next) && in.CurveTitle)
        p.Title = in.CurveTitle(next);
    else if (in.Mode == TOperatingMode::Transfer)
        p.Title = zv::Translate(QStringLiteral("Uce = ")) + in.SpannungTText + QStringLiteral(" V");
    else
        p.Title = zv::Translate(QStringLiteral("Ugate = ")) + in.GateSpannungText + QStringLiteral(" V");
    return p;
}

int ConfirmStore(TCurveFamily& family, int number)
{
    const int k = std::clamp(number, 1, CurveCount);
    family.CurrentCurveNo = k;
    family.StoredCurves.Add(k);
    return k;
}

double SpinStep(double value)
{
    if (value >= 800)
        return 10;
    if (value >= 200)
        return 1;
    return 0.1;
}

TModeControls ModeControls(TOperatingMode mode, const TModeControlValues& v)
{
    TModeControls c;
    const bool output = mode == TOperatingMode::Output;
    const bool transfer = mode == TOperatingMode::Transfer;
    c.EditStartwert_A = c.EditIncwert_A = c.Autoinc_A = c.EditMaxStrom_A = output;
    c.EditStartwert_T = c.EditIncwert_T = c.EditMaxStrom_T = c.EditSpannung_T = transfer;
    c.loeschenbeimstart = mode != TOperatingMode::Manual;
    c.editlaststrom = mode == TOperatingMode::Manual;
    c.EditGateSpannung = !transfer;
    c.outputbox = output;
    c.transferbox = transfer;
    // The transfer bisection assumes the 20 V range; other modes leave the range where it stands.
    c.MessbereichV = !transfer;
    c.ForcedVoltageRange = transfer ? 3 : -1;
    c.StepLaststrom = SpinStep(v.LastStrom);
    c.StepMaxStrom_A = SpinStep(v.MaxStromA);
    c.StepStartwert_A = SpinStep(v.StartwertA);
    c.StepMaxStrom_T = SpinStep(v.MaxStromT);
    c.StepStartwert_T = SpinStep(v.StartwertT);
    return c;
}

}  // namespace gx514

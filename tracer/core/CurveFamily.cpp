/*
 * Holds the working characteristic in row 0 and curves 1..CurveCount as one list model, whose
 * setters emit dataChanged for a single row and role, and only when something changed. SetPoints
 * is the exception and always notifies. Shots grow the working arrays through AppendWorkingPoint,
 * and StoreWorking copies them into a numbered curve, recording the slot in stored_ and
 * workingCopies_. stored_ and currentCurveNo_ drive the store proposal, deletion and the save
 * check, and NewSeries resets them together with every curve's points. SpinStep and ModeControls
 * derive the operator panel's state from the mode and the spin values alone.
 */
#include "tracer/core/CurveFamily.h"

#include "applib/ZVLib_Translator.h"

#include <algorithm>
#include <cmath>

namespace gx514 {

// Pads to two digits with zeros: curve 3 gives "trace03", curve 12 gives "trace12".
QString DefaultCurveTitle(int curve)
{
    return QStringLiteral("trace%1").arg(curve, 2, 10, QLatin1Char('0'));
}

// Only row 0 starts visible; rows 1..CurveCount get default titles, while row 0 keeps an empty
// title.
TCurveFamily::TCurveFamily(QObject* parent) : QAbstractListModel(parent)
{
    curves_[WorkingCurve].Visible = true;
    for (int k = 1; k <= CurveCount; ++k)
        curves_[std::size_t(k)].Title = DefaultCurveTitle(k);
}

// A flat list: CurveCount + 1 rows at the top level and none below any valid parent.
int TCurveFamily::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(curves_.size());
}

QVariant TCurveFamily::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TCurve& c = curves_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return c.Title;
    case Qt::DecorationRole: return c.Color;
    case Qt::CheckStateRole: return c.Visible ? Qt::Checked : Qt::Unchecked;
    // Only the point count, as qulonglong; the arrays themselves are read through Points().
    case PointsRole: return qulonglong(c.Points.Count);
    default: return {};
    }
}

bool TCurveFamily::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the check mark is editable. It goes through SetVisible, so an unchanged state emits
    // nothing but still answers true.
    if (role != Qt::CheckStateRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    SetVisible(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags TCurveFamily::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Titles are edited in the title field, never in the list.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void TCurveFamily::Notify(int first, int last, int role)
{
    emit dataChanged(index(first), index(last), {role});
}

void TCurveFamily::SetTitle(int curve, const QString& title)
{
    // at() throws std::out_of_range for a curve outside 0..CurveCount before anything is changed.
    QString& t = curves_.at(std::size_t(curve)).Title;
    if (t == title)
        return;
    t = title;
    Notify(curve, curve, Qt::DisplayRole);
}

void TCurveFamily::SetColor(int curve, const QColor& color)
{
    QColor& c = curves_.at(std::size_t(curve)).Color;
    if (c == color)
        return;
    c = color;
    Notify(curve, curve, Qt::DecorationRole);
}

void TCurveFamily::SetVisible(int curve, bool visible)
{
    bool& v = curves_.at(std::size_t(curve)).Visible;
    if (v == visible)
        return;
    v = visible;
    Notify(curve, curve, Qt::CheckStateRole);
}

void TCurveFamily::SetPoints(int curve, TCurvePoints points)
{
    // No comparison here: replacing the points always notifies, even with the same arrays.
    curves_.at(std::size_t(curve)).Points = std::move(points);
    Notify(curve, curve, PointsRole);
}

void TCurveFamily::AppendWorkingPoint(double x, double y)
{
    // Grows when there are no arrays yet or the reserved space is full. The first point reserves
    // 64, the 65th copies the 64 into new arrays of 128, and the 129th into arrays of 256.
    if (!workingX_ || workingX_->size() == workingX_->capacity()) {
        // New arrays of twice the size: the old ones stay with whoever holds them.
        const std::size_t capacity = std::max<std::size_t>(64, 2 * (workingX_ ? workingX_->size() : 0));
        auto grownX = std::make_shared<std::vector<double>>();
        auto grownY = std::make_shared<std::vector<double>>();
        grownX->reserve(capacity);
        grownY->reserve(capacity);
        if (workingX_) {
            grownX->assign(workingX_->begin(), workingX_->end());
            grownY->assign(workingY_->begin(), workingY_->end());
        }
        workingX_ = std::move(grownX);
        workingY_ = std::move(grownY);
    }
    // Within the reserved capacity: the values before stay where they are.
    workingX_->push_back(x);
    workingY_->push_back(y);
    // A new point makes the working characteristic differ from every stored curve that copied it,
    // and SavedBy depends on that.
    workingCopies_.Clear();
    // Holders of an earlier TCurvePoints keep their smaller Count and so see only their own
    // points.
    SetPoints(WorkingCurve, {workingX_, workingY_, workingX_->size()});
}

void TCurveFamily::ClearWorking()
{
    workingX_.reset();
    workingY_.reset();
    workingCopies_.Clear();
    // Notifies only when there was something to clear.
    if (curves_[WorkingCurve].Points.Count != 0)
        SetPoints(WorkingCurve, {});
}

TStoreRequest TCurveFamily::ProposeStore(const TStoreTitleInputs& in) const
{
    // Example: after curve 3 was stored last, the offer is 4, titled as curve 4 if that one is
    // stored, else from the transfer or gate voltage text. After 16, the number offered stays 16.
    const int next = currentCurveNo_ + 1;
    TStoreRequest p;
    p.Number = std::min(next, CurveCount);
    if (stored_.Contains(next))
        p.Title = Title(next);
    else if (in.Mode == TOperatingMode::Transfer)
        p.Title = zv::Translate(QStringLiteral("Uce = ")) + in.SpannungTText + QStringLiteral(" V");
    else
        p.Title = zv::Translate(QStringLiteral("Ugate = ")) + in.GateSpannungText + QStringLiteral(" V");
    return p;
}

int TCurveFamily::StoreWorking(int number, const QString& title)
{
    // Clamped first, so 0 stores as 1 and 20 stores as 16.
    const int k = std::clamp(number, 1, CurveCount);
    currentCurveNo_ = k;
    stored_.Add(k);
    SetTitle(k, title);
    SetVisible(k, true);

    const TCurvePoints& working = Points(WorkingCurve);
    const auto xs = working.XValues();
    const auto ys = working.YValues();
    std::vector<std::size_t> order(xs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A point without a voltage goes last.
    if (CurveKeptSorted(k))
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            // stable_sort keeps equal voltages, and the NaN points, in measured order; xs {2, NaN,
            // 1, 2} gives the order 2, 0, 3, 1.
            return !std::isnan(xs[a]) && (std::isnan(xs[b]) || xs[a] < xs[b]);
        });
    // Fresh arrays, so later shots appending to the working arrays never reach the stored curve.
    auto x = std::make_shared<std::vector<double>>();
    auto y = std::make_shared<std::vector<double>>();
    x->reserve(order.size());
    y->reserve(order.size());
    for (std::size_t i : order) {
        x->push_back(xs[i]);
        y->push_back(ys[i]);
    }
    const std::size_t n = x->size();
    SetPoints(k, {std::move(x), std::move(y), n});
    // Saving curve k from now on also counts as saving the working characteristic.
    workingCopies_.Add(k);
    return k;
}

TDeleteOutcome TCurveFamily::DeleteCurve(bool curveFamilyOn, int number)
{
    TDeleteOutcome out;
    if (!curveFamilyOn)
        return out;
    if (stored_.Contains(number)) {
        stored_.Remove(number);
        out.Deleted = true;
        out.Number = number;
        // The next store proposes the deleted number again.
        currentCurveNo_ = number - 1;
        // Points cleared and hidden as two notices, and the curve stops counting as a copy of the
        // working characteristic.
        SetPoints(number, {});
        SetVisible(number, false);
        workingCopies_.Remove(number);
    }
    // Checked even when nothing was deleted, so a delete in an empty family still reports
    // DisableNewSeries.
    if (stored_.Empty()) {
        currentCurveNo_ = 0;
        out.DisableNewSeries = true;
    }
    return out;
}

bool TCurveFamily::SavedBy(const TSaveReport& report) const
{
    if (!report.EveryFileWritten)
        return false;
    // An empty working characteristic needs no file. Example: stored {2}, curve 2 a working copy,
    // CurvesWritten {2}, WorkingWritten false: the loop finds the copy and answers true.
    bool workingWritten = report.WorkingWritten || Points(WorkingCurve).Count == 0;
    for (int k = 1; k <= CurveCount; ++k) {
        if (stored_.Contains(k) && !report.CurvesWritten.Contains(k))
            return false;
        workingWritten = workingWritten || (workingCopies_.Contains(k) && report.CurvesWritten.Contains(k));
    }
    return workingWritten;
}

bool TCurveFamily::DataWouldBeLost(const TNewSeriesInputs& in) const
{
    if (in.EndeOhneSpeichern || in.Saved)
        return false;
    return in.ShotShown || Points(WorkingCurve).Count != 0 || !stored_.Empty();
}

bool TCurveFamily::NewSeries(const TNewSeriesInputs& in, const std::function<bool(const QString&)>& askYesNo)
{
    // Without a question function, or on No, nothing is reset and false is answered.
    if (DataWouldBeLost(in)) {
        if (!askYesNo || !askYesNo(zv::Translate(QStringLiteral("Alle Daten löschen ?"))))
            return false;
    }
    // stored_ emptied before ShowStoredCurves, so that call hides every visible curve
    // 1..CurveCount; row 0 keeps its visibility.
    currentCurveNo_ = 0;
    stored_.Clear();
    ClearWorking();  // also forgets the working characteristic's copy
    for (int k = 1; k <= CurveCount; ++k)
        if (curves_[std::size_t(k)].Points.Count != 0)
            SetPoints(k, {});
    ShowStoredCurves();
    return true;
}

void TCurveFamily::ShowStoredCurves()
{
    // If curves 2 and 5 flip, one notice covers rows 2..5, the unchanged rows between included.
    int first = -1, last = -1;
    for (int k = 1; k <= CurveCount; ++k) {
        bool& v = curves_[std::size_t(k)].Visible;
        if (v == stored_.Contains(k))
            continue;
        v = !v;
        if (first < 0)
            first = k;
        last = k;
    }
    if (first >= 0)
        Notify(first, last, Qt::CheckStateRole);
}

double SpinStep(double value)
{
    // Boundaries take the larger step: 800 gives 10, 250 gives 1, 199.9 gives 0.1.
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
    // Output enables only the _A edits and transfer only the _T edits; manual enables neither
    // group.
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
    // With the default values 100, 10, 10, 400 and 100, the steps come out 0.1, 0.1, 0.1, 1 and
    // 0.1.
    c.StepLaststrom = SpinStep(v.LastStrom);
    c.StepMaxStrom_A = SpinStep(v.MaxStromA);
    c.StepStartwert_A = SpinStep(v.StartwertA);
    c.StepMaxStrom_T = SpinStep(v.MaxStromT);
    c.StepStartwert_T = SpinStep(v.StartwertT);
    return c;
}

}  // namespace gx514

#pragma once
// The curve family: the working characteristic (curve 0) and the 16 curve
// slots, each with its title, colour, visibility and points, and which
// slots hold a stored characteristic. It is the one owner of that state:
// the chart's curve series and the curve list follow its change notices,
// the curve files are written from it, the settings take its titles and
// colours at shutdown. Also here: the operator panel's state for an
// operating mode.

#include "tracer/core/ChartSeries.h"
#include "tracer/core/DeviceProtocol.h"

#include <QAbstractListModel>
#include <QColor>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace gx514 {

// "trace01" .. "trace16".
QString DefaultCurveTitle(int curve);

// Curves 1..4 keep their points in ascending voltage, a point going after
// the points of equal voltage; the others keep them in the order measured.
constexpr bool CurveKeptSorted(int curve)
{
    return curve >= 1 && curve <= 4;
}

// A curve's points as shared arrays: the chart shows them and the files are
// written from them without a copy. The first Count values never change
// while anybody holds the arrays.
struct TCurvePoints {
    std::shared_ptr<const std::vector<double>> X, Y;
    std::size_t Count = 0;

    std::span<const double> XValues() const { return X ? std::span(X->data(), Count) : std::span<const double>(); }
    std::span<const double> YValues() const { return Y ? std::span(Y->data(), Count) : std::span<const double>(); }
};

// What the delete command did; the window disables the buttons named.
struct TDeleteOutcome {
    bool Deleted = false;  // curve `Number` removed, its points cleared and hidden: disable Datenloeschen
    int Number = 0;
    bool DisableNewSeries = false;  // the family became (or was) empty
    bool operator==(const TDeleteOutcome&) const = default;
};

struct TNewSeriesInputs {
    bool ShotShown = false;
    bool EndeOhneSpeichern = false;  // Programm/EndeOhneSpeichern
    bool Saved = false;
};

// A curve number (1..16) and title, as the store dialog offers and returns them.
struct TStoreRequest {
    int Number = 1;
    QString Title;
};

// What one save of the series wrote: the curves whose text file it wrote,
// whether it wrote the working characteristic's own file, and whether any
// file it meant to write was declined by the operator or failed.
struct TSaveReport {
    bool WorkingWritten = false;
    TCurveSet CurvesWritten;
    bool EveryFileWritten = true;
};

struct TStoreTitleInputs {
    TOperatingMode Mode = TOperatingMode::Manual;
    QString SpannungTText;     // text of EditSpannung_T
    QString GateSpannungText;  // text of EditGateSpannung
};

// One row per curve number, row 0 the working characteristic: the title as
// display role, the colour as decoration role (the list's colour mark), the
// visibility as check state, which the list's check mark sets. A change
// notice (dataChanged) names the roles that changed; PointsRole stands for
// the points.
class TCurveFamily : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int PointsRole = Qt::UserRole;

    explicit TCurveFamily(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Curve numbers 0 (the working characteristic) .. CurveCount; another
    // number throws std::out_of_range.
    const QString& Title(int curve) const { return curves_.at(std::size_t(curve)).Title; }
    const QColor& Color(int curve) const { return curves_.at(std::size_t(curve)).Color; }
    bool Visible(int curve) const { return curves_.at(std::size_t(curve)).Visible; }
    const TCurvePoints& Points(int curve) const { return curves_.at(std::size_t(curve)).Points; }
    // Each notifies once, and only when the value changes.
    void SetTitle(int curve, const QString& title);
    void SetColor(int curve, const QColor& color);
    void SetVisible(int curve, bool visible);

    // The working characteristic grows by one operating point per shot.
    void AppendWorkingPoint(double x, double y);
    void ClearWorking();

    const TCurveSet& StoredCurves() const { return stored_; }
    int CurrentCurveNo() const { return currentCurveNo_; }  // the number stored last; 0: none
    // Datenloeschen is enabled exactly when the shown number holds a curve.
    bool DeleteEnabled(int shownNumber) const { return stored_.Contains(shownNumber); }

    // The store dialog's offer: the number after the one stored last (the
    // field holds at most 16); the title of that curve when it holds one,
    // else the voltage the series ran at. Nothing changes until the dialog
    // is confirmed.
    TStoreRequest ProposeStore(const TStoreTitleInputs& inputs) const;
    // The dialog was confirmed: curve `number` (limited to 1..16) takes the
    // title and every point of the working characteristic, is shown, is
    // stored and becomes the number stored last. Answers the number taken.
    int StoreWorking(int number, const QString& title);
    // DatenloeschenClick for KennlinienNr = number; nothing without the curve family.
    TDeleteOutcome DeleteCurve(bool curveFamilyOn, int number);

    // Whether the save leaves every point shown on disk, so that ending the
    // program or a new series loses nothing: no file of it declined or
    // failed, every stored curve written, and the working characteristic
    // written in its own file or as the stored curve that holds its points.
    // Only the files of this save count: a file of that name written before
    // may hold another series.
    bool SavedBy(const TSaveReport& report) const;

    // Whether ending the program or starting a new series would discard data
    // not saved since the last shot: a shot shown, a point of the working
    // characteristic or a stored curve. The shot display flags decide only
    // what is drawn, so a series measured with them off counts as well.
    bool DataWouldBeLost(const TNewSeriesInputs& inputs) const;
    // NeueMessreiheClick: asks "Alle Daten löschen ?" (translated) when data
    // would be lost; on Yes, or without question, empties the family (the
    // working characteristic and every curve's points; titles and colours
    // stay) and answers true.
    bool NewSeries(const TNewSeriesInputs& inputs, const std::function<bool(const QString&)>& askYesNo);

    // Every curve shown exactly when it is stored, in one notice.
    void ShowStoredCurves();

private:
    struct TCurve {
        QString Title;
        QColor Color;
        bool Visible = false;
        TCurvePoints Points;
    };
    void Notify(int first, int last, int role);
    void SetPoints(int curve, TCurvePoints points);

    std::array<TCurve, CurveCount + 1> curves_;
    // The working characteristic's arrays, written here at their end only
    // (their capacity is reserved ahead), so the points already handed out
    // stay where they are: a shot appends without copying the series.
    std::shared_ptr<std::vector<double>> workingX_, workingY_;
    TCurveSet stored_;
    int currentCurveNo_ = 0;
    // The stored curves that hold the working characteristic's present
    // points; a new point ends that for all, a deletion for one.
    TCurveSet workingCopies_;
};

// The operator panel for an operating mode (UpdateModeControls).
struct TModeControlValues {  // present values of the current spin edits
    double LastStrom = 100, MaxStromA = 10, StartwertA = 10, MaxStromT = 400, StartwertT = 100;
};

struct TModeControls {
    // Enabled.
    bool EditStartwert_A = false, EditIncwert_A = false, Autoinc_A = false, EditMaxStrom_A = false;
    bool EditStartwert_T = false, EditIncwert_T = false, EditMaxStrom_T = false, EditSpannung_T = false;
    bool loeschenbeimstart = false, editlaststrom = false, EditGateSpannung = false;
    bool MessbereichV = false;
    // Visible.
    bool outputbox = false, transferbox = false;
    // Transfer mode sets the range to this item (20 V) first, as a range change.
    int ForcedVoltageRange = -1;  // -1: left as it is
    // Steps of the spin edits.
    double StepLaststrom = 0.1, StepMaxStrom_A = 0.1, StepStartwert_A = 0.1, StepMaxStrom_T = 0.1,
           StepStartwert_T = 0.1;
    bool operator==(const TModeControls&) const = default;
};

// 10 from 800 on, 1 from 200 on, else 0.1.
double SpinStep(double value);

TModeControls ModeControls(TOperatingMode mode, const TModeControlValues& values);

}  // namespace gx514

/*
 * Runs the main window's save and print commands: text files come from the family's points, and
 * images come from the chart with one series shown alone. Each command holds a TNoticeHold, and
 * through the shared held_ record the outermost hold shows the collected notices joined. Image and
 * print commands change the chart's series behind the family's back, so local TRestore objects put
 * them back on every return. SaveSeries runs SaveAllTexts, then SaveAllImages, into one
 * TSaveReport, and family_.SavedBy decides from that report whether the series counts as saved.
 */
#include "tracer/forms/CurveCommands.h"
#include "tracer/core/MainSettings.h"

#include "applib/ZVLIB_INI.h"
#include "applib/ZVLib_Translator.h"
#include "platform/widgets/Chart.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>

namespace gx514 {

namespace {

// The hourglass for the time of a command, also when it fails.
class TBusyCursor {
public:
    // Qt stacks override cursors, so each one set here is paired with exactly one restore in the
    // destructor, also on early returns.
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

bool ValidCurve(int curve)
{
    // Stored curves are numbered 1..CurveCount; any other number, 0 included, makes the
    // single-curve commands do nothing in family mode.
    return curve >= 1 && curve <= CurveCount;
}

// Curve `curve`'s series as the family says; `roles` as a change notice
// names them, none for everything.
void ShowCurve(platform::TChart& chart, const TCurveFamily& family, int curve, const QList<int>& roles)
{
    const int series = CurveSeries(curve);
    // An empty role list means a full refresh, as ShowFamily passes; a notice naming only
    // Qt::CheckStateRole updates the style but sends no points.
    const auto changed = [&roles](int role) { return roles.isEmpty() || roles.contains(role); };
    if (changed(TCurveFamily::PointsRole)) {
        const TCurvePoints& p = family.Points(curve);
        chart.SetValues(series, p.X, p.Y, p.Count);
    }
    if (changed(Qt::DisplayRole) || changed(Qt::DecorationRole) || changed(Qt::CheckStateRole)) {
        // The style is read back from the chart first, so fields not set here keep their values.
        platform::TSeriesStyle style = chart.SeriesStyle(series);
        style.Title = family.Title(curve);
        style.Color = family.Color(curve);
        style.Active = family.Visible(curve);
        chart.SetSeriesStyle(series, style);
    }
}

void ShowFamily(platform::TChart& chart, const TCurveFamily& family)
{
    // Every curve series from WorkingCurve up is refreshed with all roles.
    for (int curve = WorkingCurve; curve <= CurveCount; ++curve)
        ShowCurve(chart, family, curve, {});
}

}  // namespace

void FollowCurveFamily(platform::TChart& chart, const TCurveFamily& family)
{
    ShowFamily(chart, family);
    // The chart is the context object, so the connection ends when the chart or the family is
    // destroyed; rows of a notice are taken as curve numbers.
    QObject::connect(&family, &QAbstractItemModel::dataChanged, &chart,
                     [&chart, &family](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                         for (int curve = first.row(); curve <= last.row(); ++curve)
                             ShowCurve(chart, family, curve, roles);
                     });
    QObject::connect(&family, &QAbstractItemModel::modelReset, &chart,
                     [&chart, &family] { ShowFamily(chart, family); });
}

QImage ChartJpegImage(const platform::TChart& chart)
{
    // The size is fixed, so the JPEG does not depend on the window's size or colours.
    return chart.RenderImage(QSize(800, 600), Qt::white);
}

QImage ChartBitmapImage(const platform::TChart& chart)
{
    return chart.RenderImage(chart.size(), chart.Look().PanelColor);
}

bool TakeDataFolder(const QString& chosen, const QString& testNameTyped, int curveNumberShown,
                    const TSaveQuestions& questions)
{
    // An empty choice is a cancelled dialog: no message, no setting written.
    if (chosen.isEmpty())
        return false;
    // A path that does not exist, or names a file, is reported, and neither setting is written.
    if (!QFileInfo(chosen).isDir()) {
        questions.ShowError(zv::Translate(QStringLiteral("Pfad ")) + chosen +
                            zv::Translate(QStringLiteral(" konnte nicht erstellt werden")));
        return false;
    }
    zv::WriteSettingString(QStringLiteral("PATH"), QStringLiteral("DataPath"), chosen);
    // The last test path is the chosen folder plus the test name as typed, e.g. "D:/data" and "T1"
    // give "D:/data/T1".
    WriteLastTest(chosen + u'/' + testNameTyped, curveNumberShown);
    return true;
}

TCurveCommands::TCurveCommands(platform::TChart& chart, TCurveFamily& family, TCurveFileSettings settings,
                               TSaveQuestions questions)
    : chart_(chart), family_(family), settings_(std::move(settings)), questions_(std::move(questions)),
      showNotice_(std::move(questions_.ShowInfo))
{
    // questions_ is declared before showNotice_, so its ShowInfo has already been moved out. The
    // collector captures the shared record by value, so copies of questions_ handed to the save
    // functions stay valid, and a text already waiting is not added twice.
    questions_.ShowInfo = [held = held_](const QString& text) {
        if (!held->Texts.contains(text))
            held->Texts.push_back(text);
    };
}

TCurveCommands::TNoticeHold::TNoticeHold(TCurveCommands& commands) : commands_(commands)
{
    // Holds nest: SaveCurve holds, then SaveCurveAsImage and SaveCurveAsText hold in turn, so
    // Commands goes 1, 2, 1, 2, 1, 0.
    ++commands_.held_->Commands;
}

TCurveCommands::TNoticeHold::~TNoticeHold()
{
    THeldNotices& held = *commands_.held_;
    // Only the outermost hold shows anything; two waiting notices "a" and "b" show once as
    // "a<BR>b". The list is cleared before the call.
    if (--held.Commands > 0 || held.Texts.isEmpty())
        return;
    const QString text = held.Texts.join(QStringLiteral("<BR>"));
    held.Texts.clear();
    if (commands_.showNotice_)
        commands_.showNotice_(text);
}

QString TCurveCommands::TestFolder(const TCurveView& view) const
{
    return TestFolderPath(settings_.DataPath, view.TestName);
}

void TCurveCommands::SetActive(int series, bool active)
{
    // The style is written back only when the flag actually changes.
    platform::TSeriesStyle style = chart_.SeriesStyle(series);
    if (style.Active != active) {
        style.Active = active;
        chart_.SetSeriesStyle(series, style);
    }
}

void TCurveCommands::ShowOnly(int series)
{
    // Every series of the chart is included, the shot series too, so only `series` stays active.
    for (int s = 0; s < chart_.SeriesCount(); ++s)
        SetActive(s, s == series);
}

void TCurveCommands::RestoreSeries(const TCurveView& view)
{
    // The family's own visibility is reset first, then pushed to the chart with all roles, then
    // the shot series is set from the view.
    family_.ShowStoredCurves();
    family_.SetVisible(WorkingCurve, true);
    // An image showed one series alone, behind the family's back.
    ShowFamily(chart_, family_);
    SetActive(ShotSeries, view.ShotShown);
}

QStringList TCurveCommands::LinesOf(int curve) const
{
    const TCurvePoints& p = family_.Points(curve);
    // The field separator depends on both separators, so a list separator that clashes with the
    // decimal comma can be replaced.
    return CurveLines(p.XValues(), p.YValues(), settings_.DecimalSeparator,
                      CurveFieldSeparator(settings_.ListSeparator, settings_.DecimalSeparator));
}

bool TCurveCommands::MakeTestFolder(const TCurveView& view) const
{
    const QString folder = TestFolder(view);
    // mkpath also answers true when the folder already exists.
    if (QDir().mkpath(folder))
        return true;
    questions_.ShowError(zv::Translate(QStringLiteral("Pfad ")) + folder +
                         zv::Translate(QStringLiteral(" konnte nicht erstellt werden")));
    return false;
}

bool TCurveCommands::SaveAllCurvesAsText(const TCurveView& view)
{
    // The report is not needed here and is dropped.
    const TNoticeHold hold(*this);
    TSaveReport report;
    return SaveAllTexts(view, report);
}

bool TCurveCommands::SaveAllTexts(const TCurveView& view, TSaveReport& report)
{
    const TBusyCursor busy;
    if (!MakeTestFolder(view))
        return false;
    const QString folder = TestFolder(view);
    // An outcome that is neither Written nor Failed, such as a declined file, keeps the answer
    // true but clears EveryFileWritten.
    if (!view.CurveFamily) {
        const TSaveOutcome outcome = SaveTextFile(
            LinesOf(WorkingCurve), folder, WorkingCurveBaseName(view.WorkingTitle), settings_.CsvExtension, questions_);
        report.WorkingWritten = outcome == TSaveOutcome::Written;
        report.EveryFileWritten = report.EveryFileWritten && report.WorkingWritten;
        return outcome != TSaveOutcome::Failed;
    }
    bool noneFailed = true;
    // Curves not stored are skipped; a failure does not stop the loop, so every stored curve gets
    // its attempt.
    for (int k = 1; k <= CurveCount; ++k) {
        if (!family_.StoredCurves().Contains(k))
            continue;
        const TSaveOutcome outcome =
            SaveTextFile(LinesOf(k), folder, CurveBaseName(k, family_.Title(k)), settings_.CsvExtension, questions_);
        if (outcome == TSaveOutcome::Written)
            report.CurvesWritten.Add(k);
        else
            report.EveryFileWritten = false;
        noneFailed = noneFailed && outcome != TSaveOutcome::Failed;
    }
    return noneFailed;
}

void TCurveCommands::SaveCurveAsText(const TCurveView& view, int curve)
{
    const TNoticeHold hold(*this);
    // Without the curve family the number is ignored and the working characteristic is written.
    if (view.CurveFamily && !ValidCurve(curve))
        return;
    const TBusyCursor busy;
    if (!MakeTestFolder(view))
        return;
    if (view.CurveFamily)
        SaveTextFile(LinesOf(curve), TestFolder(view), CurveBaseName(curve, family_.Title(curve)),
                     settings_.CsvExtension, questions_);
    else
        SaveTextFile(LinesOf(WorkingCurve), TestFolder(view), WorkingCurveBaseName(view.WorkingTitle),
                     settings_.CsvExtension, questions_);
}

TSaveOutcome TCurveCommands::SaveImage(const TCurveView& view, int series, const QString& name)
{
    // This changes the chart behind the family's back; every caller restores the series
    // afterwards.
    ShowOnly(series);
    return settings_.SaveAsJpeg
               ? SaveImageFile(ChartJpegImage(chart_), TestFolder(view), name, TImageKind::Jpeg, questions_)
               : SaveImageFile(ChartBitmapImage(chart_), TestFolder(view), name, TImageKind::Bitmap, questions_);
}

bool TCurveCommands::SaveAllCurvesAsImages(const TCurveView& view)
{
    const TNoticeHold hold(*this);
    TSaveReport report;
    return SaveAllImages(view, report);
}

bool TCurveCommands::SaveAllImages(const TCurveView& view, TSaveReport& report)
{
    const TBusyCursor busy;
    if (!MakeTestFolder(view))
        return false;
    // Built only once the folder exists, so a failed folder leaves the chart untouched; every
    // later return restores it.
    struct TRestore {
        TCurveCommands& self;
        const TCurveView& view;
        ~TRestore() { self.RestoreSeries(view); }
    } restore{*this, view};
    // An image holds no points, but one declined or failed leaves the series unsaved all the same.
    bool noneFailed = true;
    // One declined image clears EveryFileWritten, but only a Failed outcome makes the answer
    // false.
    const auto take = [&](TSaveOutcome outcome) {
        report.EveryFileWritten = report.EveryFileWritten && outcome == TSaveOutcome::Written;
        noneFailed = noneFailed && outcome != TSaveOutcome::Failed;
    };
    if (!view.CurveFamily) {
        take(SaveImage(view, WorkingSeries, WorkingCurveBaseName(view.WorkingTitle)));
        return noneFailed;
    }
    for (int k = 1; k <= CurveCount; ++k)
        if (family_.StoredCurves().Contains(k))
            take(SaveImage(view, CurveSeries(k), CurveBaseName(k, family_.Title(k))));
    return noneFailed;
}

void TCurveCommands::SaveCurveAsImage(const TCurveView& view, int curve)
{
    const TNoticeHold hold(*this);
    if (view.CurveFamily && !ValidCurve(curve))
        return;
    const TBusyCursor busy;
    if (!MakeTestFolder(view))
        return;
    struct TRestore {
        TCurveCommands& self;
        const TCurveView& view;
        ~TRestore() { self.RestoreSeries(view); }
    } restore{*this, view};
    if (view.CurveFamily)
        SaveImage(view, CurveSeries(curve), CurveBaseName(curve, family_.Title(curve)));
    else
        SaveImage(view, WorkingSeries, WorkingCurveBaseName(view.WorkingTitle));
}

TSeriesSave TCurveCommands::SaveSeries(const TCurveView& view, TSaveAllStart start, int curveNumberShown)
{
    const TNoticeHold hold(*this);
    const QString folder = TestFolder(view);
    // Only the button asks, only in family mode, and only when the folder exists; a "no" returns
    // Kept before anything is made or written.
    if (start == TSaveAllStart::Button && view.CurveFamily && QFileInfo(folder).isDir() &&
        !questions_.AskYesNo(
            zv::Translate(QStringLiteral("Messreihe existiert bereits,<BR>Vorhandene Daten überschreiben ?"))))
        return TSeriesSave::Kept;
    // A folder that cannot be made is reported once; a file that failed is
    // reported where it failed, and the series does not count as saved.
    if (!MakeTestFolder(view))
        return TSeriesSave::Unsaved;
    TSaveReport report;
    // Both are evaluated before the check, so images are attempted even when a text file failed.
    const bool textsWritten = SaveAllTexts(view, report);
    const bool imagesWritten = SaveAllImages(view, report);
    if (!textsWritten || !imagesWritten)
        return TSeriesSave::Unsaved;
    if (start == TSaveAllStart::Button) {
        // Only the button remembers the folder; the key leaves the settings as they were.
        WriteLastTest(folder, curveNumberShown);
    }
    // Even when no file failed, the family decides whether every point shown is in a file written
    // now.
    return family_.SavedBy(report) ? TSeriesSave::Saved : TSeriesSave::Unsaved;
}

void TCurveCommands::SaveCurve(const TCurveView& view, int curve)
{
    const TNoticeHold hold(*this);
    // The outer hold keeps the notices of both saves until the image and the text file are done.
    SaveCurveAsImage(view, curve);
    SaveCurveAsText(view, curve);
}

bool TCurveCommands::PrintCurves(const TCurveView& view, const std::function<bool(QString& title)>& askTitle,
                                 const std::function<void(platform::TChart&)>& preview)
{
    platform::TChartLook look = chart_.Look();
    if (settings_.AskPrintTitle) {
        QString title;
        // A cancelled title question returns before the chart's look is changed.
        if (!askTitle(title))
            return false;
        // Only the first line of the answer becomes the title, e.g. "A\nB" gives "A".
        look.Title = title.section(u'\n', 0, 0);
    }
    look.Legend = true;
    chart_.SetLook(look);
    struct TRestore {
        TCurveCommands& self;
        const TCurveView& view;
        // Title and legend are cleared whatever they held before; the stored curves stay shown,
        // and the shot series follows the view again.
        ~TRestore()
        {
            platform::TChartLook after = self.chart_.Look();
            after.Title.clear();
            after.Legend = false;
            self.chart_.SetLook(after);
            self.SetActive(ShotSeries, view.ShotShown);
        }
    } restore{*this, view};
    family_.ShowStoredCurves();
    family_.SetVisible(WorkingCurve, true);
    // The shot series is hidden for the preview and comes back through TRestore.
    SetActive(ShotSeries, false);
    preview(chart_);
    return true;
}

}  // namespace gx514

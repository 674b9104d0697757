#pragma once
// The saving and printing commands of the main window: curve files written
// from the curve family, images and print-outs made of the chart, whose
// curve series follow the family. The window keeps the widgets (test name,
// title field, check boxes) and passes what they show in a TCurveView; it
// runs SetDefaultTestName before it builds the view.

#include "tracer/core/CurveFamily.h"
#include "tracer/core/CurveFiles.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class TChart;
}

namespace gx514 {

// The chart's curve series (the working characteristic and curves 1..16,
// laid out as ChartSeries.h says) show the family's titles, colours,
// visibility and points: now, and after every change notice of the family,
// for as long as both live.
void FollowCurveFamily(platform::TChart& chart, const TCurveFamily& family);

// The program's settings for these commands, read at start-up.
struct TCurveFileSettings {
    QString DataPath;
    QString CsvExtension = QStringLiteral(".csv");
    bool SaveAsJpeg = true;     // Programm/SpeichernalsJPG
    bool AskPrintTitle = true;  // Programm/Kommentareingeben
    QChar DecimalSeparator = u',';
    QChar ListSeparator = u';';
};

// What the window shows when a command starts.
struct TCurveView {
    bool CurveFamily = false;  // KLSchar
    QString TestName;          // editTestname, never empty (SetDefaultTestName ran)
    QString WorkingTitle;      // EditKennlinientitle
    bool ShotShown = true;     // Schussbild
};

// Where the save-all command comes from: the button asks about an existing
// series and remembers the folder, the F3 key does neither.
enum class TSaveAllStart { Button, Key };

// What a save of the whole series leaves: Kept, the operator kept an
// existing series and nothing was written (the saved state stays as it
// was); Saved, every point shown is in a file this save wrote; Unsaved,
// something shown is on no disk (a file declined or failed, or the working
// characteristic not written), and ending asks again.
enum class TSeriesSave { Kept, Saved, Unsaved };

class TCurveCommands {
public:
    // `chart` holds the series in the order of ChartSeries.h and follows `family`.
    TCurveCommands(platform::TChart& chart, TCurveFamily& family, TCurveFileSettings settings,
                   TSaveQuestions questions);

    const TCurveFileSettings& Settings() const { return settings_; }

    QString TestFolder(const TCurveView& view) const;

    // Text files of every stored curve (with the curve family) or of the
    // working characteristic; of one curve. The save-all forms answer false
    // when the folder could not be made or a file failed (each reported).
    bool SaveAllCurvesAsText(const TCurveView& view);
    void SaveCurveAsText(const TCurveView& view, int curve);
    // The same as images; the series shown afterwards follow the view.
    bool SaveAllCurvesAsImages(const TCurveView& view);
    void SaveCurveAsImage(const TCurveView& view, int curve);
    // The store command's save of one curve: its image, then its text file.
    void SaveCurve(const TCurveView& view, int curve);

    // Text files and images of the whole series, and whether that saved it
    // (the window's Saved follows). When no file failed, the button also
    // writes Programm/LetzterVersuchsPfad and LetzteVersuchsNr
    // (`curveNumberShown`).
    TSeriesSave SaveSeries(const TCurveView& view, TSaveAllStart start, int curveNumberShown);

    // The print command: the title question (when asked for; false when the
    // operator cancels it), legend and stored curves shown, `preview` run on
    // the chart, then title and legend hidden again.
    bool PrintCurves(const TCurveView& view, const std::function<bool(QString& title)>& askTitle,
                     const std::function<void(platform::TChart&)>& preview);

    // Every curve shown exactly when stored, the working characteristic
    // shown, the shot series as Schussbild says.
    void RestoreSeries(const TCurveView& view);

private:
    // Held by every command while it runs. A notice of a file the operator
    // kept, shown between two questions, sat behind the next one and was gone
    // before it could be read: the notices wait until the outermost command
    // asks nothing more, and show then together, each once.
    class TNoticeHold {
    public:
        explicit TNoticeHold(TCurveCommands& commands);
        ~TNoticeHold();
        TNoticeHold(const TNoticeHold&) = delete;
        TNoticeHold& operator=(const TNoticeHold&) = delete;

    private:
        TCurveCommands& commands_;
    };
    struct THeldNotices {
        QStringList Texts;
        int Commands = 0;
    };

    void SetActive(int series, bool active);
    void ShowOnly(int series);
    QStringList LinesOf(int curve) const;
    bool MakeTestFolder(const TCurveView& view) const;
    TSaveOutcome SaveImage(const TCurveView& view, int series, const QString& name);
    // The save-all commands, adding what they wrote to `report`; false when a file or the folder failed.
    bool SaveAllTexts(const TCurveView& view, TSaveReport& report);
    bool SaveAllImages(const TCurveView& view, TSaveReport& report);

    platform::TChart& chart_;
    TCurveFamily& family_;
    TCurveFileSettings settings_;
    TSaveQuestions questions_;
    std::function<void(const QString&)> showNotice_;  // the information questions_ came with
    std::shared_ptr<THeldNotices> held_ = std::make_shared<THeldNotices>();
};

// The data folder chosen by the operator (`chosen`; empty: the dialog was
// cancelled, nothing happens). An existing folder becomes PATH/DataPath and,
// with the test name as typed, Programm/LetzterVersuchsPfad; true then, and
// the window takes it as Datapath and into its folder field. Otherwise the
// error is shown and nothing changes.
bool TakeDataFolder(const QString& chosen, const QString& testNameTyped, int curveNumberShown,
                    const TSaveQuestions& questions);

// The chart as the JPEG image is made of it: 800 x 600 on white.
QImage ChartJpegImage(const platform::TChart& chart);
// The chart at its on-screen size and colours.
QImage ChartBitmapImage(const platform::TChart& chart);

}  // namespace gx514

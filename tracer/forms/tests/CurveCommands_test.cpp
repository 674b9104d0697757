// The saving and printing commands on a chart that follows the curve
// family: which files they write, what the images show, which series are
// shown afterwards, the print preview rendered to a PDF file, and the chart
// showing the family's curves.
#include "tracer/forms/CurveCommands.h"
#include "tracer/forms/PrintPreview.h"
#include "tracer/tests/support/RecordedQuestions.h"

#include "applib/ZVLIB_INI.h"
#include "applib/tests/AppFixture.h"
#include "platform/widgets/Chart.h"

#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace gx514;
using gx514test::FileBytes;
using gx514test::TRecordedQuestions;

namespace {

const QColor kCurveColors[] = {Qt::blue, Qt::magenta};  // curves 1 and 3

// A chart laid out as the main window's (the shot, the working
// characteristic, the 16 curves; axes 0..10 V and 0..100 A without grid),
// its curve series following a family.
struct TChartSetup {
    TCurveFamily family;
    platform::TChart chart;

    TChartSetup()
    {
        chart.resize(400, 300);
        platform::TChartLook look = chart.Look();
        look.BackWallColor = Qt::white;
        chart.SetLook(look);
        for (const platform::TAxisId axis : {platform::LeftAxis, platform::BottomAxis}) {
            platform::TAxisSettings a = chart.Axis(axis);
            a.Minimum = 0;
            a.Maximum = axis == platform::LeftAxis ? 100 : 10;
            a.Grid = false;
            chart.SetAxis(axis, a);
        }
        platform::TSeriesStyle shot;
        shot.Title = QStringLiteral("Schuss");
        shot.Color = Qt::red;
        EXPECT_EQ(chart.AddSeries(shot), ShotSeries);
        for (int curve = WorkingCurve; curve <= CurveCount; ++curve)
            chart.AddSeries({});
        family.SetTitle(WorkingCurve, QStringLiteral("Kennwerte"));
        family.SetColor(WorkingCurve, Qt::yellow);
        for (int k = 1; k <= CurveCount; ++k) {
            family.SetTitle(k, QStringLiteral("Kurve %1").arg(k));
            family.SetColor(k, k == 1 ? kCurveColors[0] : k == 3 ? kCurveColors[1] : QColor(Qt::darkCyan));
        }
        FollowCurveFamily(chart, family);
    }

    static int Curve(int k) { return CurveSeries(k); }
    bool Active(int s) const { return chart.SeriesStyle(s).Active; }
    std::vector<double> ChartX(int s) const
    {
        const auto x = chart.XValues(s);
        return {x.begin(), x.end()};
    }
    void FillWorking(std::initializer_list<std::pair<double, double>> points)
    {
        family.ClearWorking();
        for (const auto& [x, y] : points)
            family.AppendWorkingPoint(x, y);
    }
    // Curve k stored with these points; the working characteristic is empty afterwards.
    void Store(int k, std::initializer_list<std::pair<double, double>> points, const QString& title = {})
    {
        FillWorking(points);
        family.StoreWorking(k, title.isEmpty() ? family.Title(k) : title);
        family.ClearWorking();
    }
    void FillShot(std::initializer_list<std::pair<double, double>> points)
    {
        chart.Clear(ShotSeries);
        for (const auto& [x, y] : points)
            chart.AddXY(ShotSeries, x, y);
    }
};

// Pixels of a pure colour's hue: its full channels stand out from its empty
// ones (a thin JPEG line keeps its hue, not its exact colour).
int CountOfHue(const QImage& image, QColor colour)
{
    const int ref[3] = {colour.red(), colour.green(), colour.blue()};
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            const int c[3] = {p.red(), p.green(), p.blue()};
            int full = 255, empty = 0;
            for (int i = 0; i < 3; ++i) {
                if (ref[i] > 127)
                    full = std::min(full, c[i]);
                else
                    empty = std::max(empty, c[i]);
            }
            if (full - empty >= 50)
                ++n;
        }
    return n;
}

bool AllWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 245)
                return false;
    return true;
}

}  // namespace

class CurveCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.DataPath = data.path() + QStringLiteral("/Daten");
        settings.DecimalSeparator = u',';
        settings.ListSeparator = u',';  // the same as the decimal separator: ";" is taken
        view.TestName = QStringLiteral("Serie 1");
        view.ShotShown = true;
    }
    TCurveCommands Commands() { return TCurveCommands(setup.chart, setup.family, settings, questions.Functions()); }
    QString InFolder(const QString& file) const { return settings.DataPath + QStringLiteral("/SERIE1/") + file; }
    QStringList FolderFiles() const
    {
        return QDir(settings.DataPath + QStringLiteral("/SERIE1")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    void ExpectSeriesRestored()
    {
        for (int k = 1; k <= CurveCount; ++k)
            EXPECT_EQ(setup.Active(setup.Curve(k)), setup.family.StoredCurves().Contains(k)) << "curve " << k;
        EXPECT_TRUE(setup.Active(WorkingSeries));
        EXPECT_EQ(setup.Active(ShotSeries), view.ShotShown);
    }

    QTemporaryDir data;
    TChartSetup setup;
    TCurveFileSettings settings;
    TCurveView view;
    TRecordedQuestions questions;
};

TEST_F(CurveCommandsTest, StoredCurvesAreWrittenWholeEvenBeyondTheAxis)
{
    view.CurveFamily = true;
    // Curve 1 keeps its points sorted; two of them lie right of the 10 V axis end.
    setup.Store(1, {{12.5, 90}, {1.5, 100}, {-0.25, 3}, {11, 95}});
    setup.Store(2, {{1, 1}});
    setup.family.DeleteCurve(true, 2);  // no longer stored: no file
    setup.Store(3, {{2, 5}, {1, 4}}, QStringLiteral("Ugate = 12,5 V"));

    Commands().SaveAllCurvesAsText(view);
    EXPECT_EQ(FolderFiles(), (QStringList{"K01 (KURVE1).csv", "K03 (UGATE125V).csv"}));
    EXPECT_EQ(FileBytes(InFolder("K01 (KURVE1).csv")),
              QByteArray("-0,250;3,000\r\n1,500;100,000\r\n11,000;95,000\r\n12,500;90,000\r\n"));
    EXPECT_EQ(FileBytes(InFolder("K03 (UGATE125V).csv")), QByteArray("1,000;4,000\r\n2,000;5,000\r\n"));
    EXPECT_TRUE(questions.Asked.empty());
}

TEST_F(CurveCommandsTest, WithoutTheCurveFamilyTheWorkingCharacteristicAlone)
{
    view.CurveFamily = false;
    view.WorkingTitle = QString();  // empty title: the files are named by their extension alone
    setup.FillWorking({{3, 30}, {1, 10}});
    settings.SaveAsJpeg = false;
    TCurveCommands commands = Commands();
    commands.SaveAllCurvesAsText(view);
    commands.SaveAllCurvesAsImages(view);
    EXPECT_EQ(FolderFiles(), (QStringList{".bmp", ".csv"}));
    EXPECT_EQ(FileBytes(InFolder(".csv")), QByteArray("3,000;30,000\r\n1,000;10,000\r\n"));
    // The bitmap at the chart's size and colours.
    const QImage bmp(InFolder(".bmp"), "BMP");
    EXPECT_EQ(bmp.size(), setup.chart.size());
    EXPECT_EQ(bmp.pixelColor(1, 1), setup.chart.Look().PanelColor);
    EXPECT_GT(CountOfHue(bmp, Qt::yellow), 0);
    ExpectSeriesRestored();
}

TEST_F(CurveCommandsTest, EachImageShowsItsCurveAloneAndTheSeriesComeBack)
{
    view.CurveFamily = true;
    view.ShotShown = false;
    setup.Store(1, {{0, 0}, {10, 100}});
    setup.Store(3, {{0, 100}, {10, 0}});
    setup.FillWorking({{0, 50}, {10, 50}});
    setup.FillShot({{0, 20}, {10, 20}});
    Commands().SaveAllCurvesAsImages(view);
    EXPECT_EQ(FolderFiles(), (QStringList{"K01 (KURVE1).jpg", "K03 (KURVE3).jpg"}));
    const QImage k1(InFolder("K01 (KURVE1).jpg"), "JPG");
    const QImage k3(InFolder("K03 (KURVE3).jpg"), "JPG");
    ASSERT_EQ(k1.size(), QSize(800, 600));
    ASSERT_EQ(k3.size(), QSize(800, 600));
    EXPECT_TRUE(AllWhite(k1.copy(0, 0, 8, 8)));  // white background
    EXPECT_GT(CountOfHue(k1, kCurveColors[0]), 50);
    EXPECT_EQ(CountOfHue(k1, kCurveColors[1]), 0);
    EXPECT_GT(CountOfHue(k3, kCurveColors[1]), 50);
    EXPECT_EQ(CountOfHue(k3, kCurveColors[0]), 0);
    for (const QImage* image : {&k1, &k3}) {
        EXPECT_EQ(CountOfHue(*image, Qt::yellow), 0);  // working characteristic hidden
        EXPECT_EQ(CountOfHue(*image, Qt::red), 0);     // shot hidden
    }
    ExpectSeriesRestored();

    // One curve's image is written whether or not it is stored.
    Commands().SaveCurveAsImage(view, 2);
    EXPECT_TRUE(QFileInfo::exists(InFolder("K02 (KURVE2).jpg")));
    ExpectSeriesRestored();
}

TEST_F(CurveCommandsTest, AFailedImageIsReportedAndTheOthersStillWritten)
{
    view.CurveFamily = true;
    setup.Store(1, {{0, 0}, {10, 100}});
    setup.Store(3, {{0, 100}, {10, 0}});
    // A folder in the way of the first image: it exists, the operator agrees
    // to replace it, and the write fails.
    ASSERT_TRUE(QDir().mkpath(InFolder("K01 (KURVE1).jpg/x")));
    EXPECT_FALSE(Commands().SaveAllCurvesAsImages(view));
    EXPECT_EQ(questions.Asked.size(), 1u);
    EXPECT_EQ(questions.Errors.size(), 1u);
    EXPECT_TRUE(QFileInfo(InFolder("K01 (KURVE1).jpg")).isDir());
    EXPECT_EQ(QImage(InFolder("K03 (KURVE3).jpg")).size(), QSize(800, 600));
    ExpectSeriesRestored();
}

TEST_F(CurveCommandsTest, NoStoredCurveWritesNothingButMakesTheFolder)
{
    view.CurveFamily = true;
    TCurveCommands commands = Commands();
    EXPECT_EQ(commands.SaveSeries(view, TSaveAllStart::Key, 0), TSeriesSave::Saved);
    EXPECT_TRUE(QFileInfo(settings.DataPath + "/SERIE1").isDir());
    EXPECT_TRUE(FolderFiles().isEmpty());
}

TEST_F(CurveCommandsTest, AnExistingFileIsAskedForAndSkippedOnNo)
{
    view.CurveFamily = true;
    setup.Store(1, {{1, 1}});
    setup.Store(3, {{3, 3}});
    QDir().mkpath(settings.DataPath + "/SERIE1");
    {
        QFile old(InFolder("K01 (KURVE1).csv"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    questions.Answer = false;
    Commands().SaveAllCurvesAsText(view);
    EXPECT_EQ(questions.Asked.size(), 1u);
    EXPECT_EQ(questions.Infos, std::vector<QString>{QStringLiteral("K01 (KURVE1) bitte umbenennen!")});
    EXPECT_EQ(FileBytes(InFolder("K01 (KURVE1).csv")), QByteArray("old\r\n"));
    EXPECT_EQ(FileBytes(InFolder("K03 (KURVE3).csv")), QByteArray("3,000;3,000\r\n"));  // the others still written
}

// The chart shows what the family holds, on the family's own arrays: a
// stored curve's title, colour, visibility and points, each change as it
// comes.
TEST_F(CurveCommandsTest, TheChartFollowsTheFamilyWithoutCopies)
{
    setup.Store(2, {{9, 9}, {8, 8}, {7, 7}});
    setup.FillWorking({{3, 30}, {1, 10}, {2, 20}});
    EXPECT_EQ(setup.ChartX(WorkingSeries), (std::vector<double>{3, 1, 2}));
    setup.family.StoreWorking(2, QStringLiteral("Ugate = 10 V"));
    EXPECT_EQ(setup.chart.SeriesStyle(setup.Curve(2)).Title, QStringLiteral("Ugate = 10 V"));
    EXPECT_TRUE(setup.Active(setup.Curve(2)));
    EXPECT_EQ(setup.ChartX(setup.Curve(2)), (std::vector<double>{1, 2, 3}));  // curves 1..4 sorted
    setup.family.StoreWorking(6, QStringLiteral("x"));
    EXPECT_EQ(setup.ChartX(setup.Curve(6)), (std::vector<double>{3, 1, 2}));  // in the order added
    for (int curve : {WorkingCurve, 2, 6})
        EXPECT_EQ(setup.chart.XValues(CurveSeries(curve)).data(), setup.family.Points(curve).X->data()) << curve;

    setup.family.SetColor(6, Qt::green);
    setup.family.SetVisible(6, false);
    setup.family.SetTitle(WorkingCurve, QStringLiteral("Arbeitskennlinie"));
    EXPECT_EQ(setup.chart.SeriesStyle(setup.Curve(6)).Color, QColor(Qt::green));
    EXPECT_FALSE(setup.Active(setup.Curve(6)));
    EXPECT_EQ(setup.chart.SeriesStyle(WorkingSeries).Title, QStringLiteral("Arbeitskennlinie"));
    setup.family.DeleteCurve(true, 2);
    EXPECT_TRUE(setup.chart.XValues(setup.Curve(2)).empty());
    EXPECT_FALSE(setup.Active(setup.Curve(2)));
    setup.family.AppendWorkingPoint(4, 40);
    EXPECT_EQ(setup.ChartX(WorkingSeries), (std::vector<double>{3, 1, 2, 4}));
    EXPECT_EQ(setup.chart.SeriesStyle(ShotSeries).Title, QStringLiteral("Schuss"));  // not the family's
}

TEST_F(CurveCommandsTest, PrintShowsTitleLegendAndStoredCurvesAndRendersAPdfPage)
{
    view.ShotShown = true;
    setup.Store(3, {{1, 10}, {5, 50}});
    // Shown and hidden against what printing shows.
    setup.family.SetVisible(WorkingCurve, false);
    setup.family.SetVisible(1, true);
    const QString pdf = data.path() + QStringLiteral("/print.pdf");
    bool previewed = false;
    TCurveCommands commands = Commands();
    const bool printed = commands.PrintCurves(
        view,
        [](QString& title) {
            title = QStringLiteral("Diode 7\nzweite Zeile");
            return true;
        },
        [&](platform::TChart& chart) {
            previewed = true;
            EXPECT_EQ(chart.Look().Title, QStringLiteral("Diode 7"));
            EXPECT_TRUE(chart.Look().Legend);
            EXPECT_FALSE(setup.Active(ShotSeries));
            EXPECT_TRUE(setup.Active(WorkingSeries));
            EXPECT_TRUE(setup.Active(setup.Curve(3)));
            EXPECT_FALSE(setup.Active(setup.Curve(1)));
            // The preview's own print path, to a PDF file instead of a printer.
            const auto dialog = MakeChartPreview(chart);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Druckvorschau - Durchlasskennlinie"));
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            auto* widget = dialog->findChild<QPrintPreviewWidget*>();
            ASSERT_NE(widget, nullptr);
            widget->updatePreview();
            EXPECT_EQ(widget->pageCount(), 1);
            widget->print();
        });
    EXPECT_TRUE(printed);
    EXPECT_TRUE(previewed);
    const QByteArray bytes = FileBytes(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_TRUE(bytes.contains("/Page"));
    EXPECT_TRUE(setup.chart.Look().Title.isEmpty());
    EXPECT_FALSE(setup.chart.Look().Legend);
    EXPECT_TRUE(setup.Active(ShotSeries));
}

TEST_F(CurveCommandsTest, PrintWithoutTitleQuestionOrCancelled)
{
    settings.AskPrintTitle = false;
    int previews = 0;
    const auto askNever = [](QString&) -> bool {
        ADD_FAILURE() << "title asked";
        return false;
    };
    EXPECT_TRUE(Commands().PrintCurves(view, askNever, [&](platform::TChart& chart) {
        ++previews;
        EXPECT_TRUE(chart.Look().Title.isEmpty());
    }));
    EXPECT_EQ(previews, 1);

    settings.AskPrintTitle = true;
    view.ShotShown = false;  // would hide the shot if anything changed
    EXPECT_FALSE(Commands().PrintCurves(
        view, [](QString&) { return false; }, [&](platform::TChart&) { ++previews; }));
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(setup.Active(ShotSeries));
    EXPECT_FALSE(setup.chart.Look().Legend);
}

// The button's save-all: the question about an existing series and the
// settings it writes; the F3 key asks nothing and writes no settings.
class SaveSeriesTest : public zvtest::AppFixture {
protected:
    TChartSetup setup;
    TRecordedQuestions questions;
};

TEST_F(SaveSeriesTest, ButtonAsksAboutAnExistingSeriesAndRemembersTheFolder)
{
    Start();
    QTemporaryDir data;
    TCurveFileSettings settings;
    settings.DataPath = data.path();
    TCurveView view;
    view.CurveFamily = true;
    view.TestName = QStringLiteral("20261214");
    setup.Store(2, {{1, 2}});
    const QString folder = data.path() + QStringLiteral("/20261214");
    const QString csv = folder + QStringLiteral("/K02 (KURVE2).csv");

    // A new series: no question.
    TCurveCommands commands(setup.chart, setup.family, settings, questions.Functions());
    EXPECT_EQ(commands.SaveSeries(view, TSaveAllStart::Button, 2), TSeriesSave::Saved);
    EXPECT_TRUE(questions.Asked.empty());
    EXPECT_TRUE(QFileInfo::exists(csv));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/K02 (KURVE2).jpg")));
    EXPECT_EQ(zv::ReadSettingString("Programm", "LetzterVersuchsPfad", "-"), folder);
    EXPECT_EQ(zv::ReadSettingInt("Programm", "LetzteVersuchsNr", -1), 2);

    // The series exists now: No keeps it, nothing is asked per file.
    QFile::remove(csv);
    questions.Answer = false;
    EXPECT_EQ(commands.SaveSeries(view, TSaveAllStart::Button, 5), TSeriesSave::Kept);
    ASSERT_EQ(questions.Asked.size(), 1u);
    EXPECT_EQ(questions.Asked[0],
              QString::fromUtf8("Messreihe existiert bereits,<BR>Vorhandene Daten überschreiben ?"));
    EXPECT_FALSE(QFileInfo::exists(csv));
    EXPECT_EQ(zv::ReadSettingInt("Programm", "LetzteVersuchsNr", -1), 2);

    // The F3 key: no question about the series, no settings written.
    questions = {};
    questions.Answer = true;
    zv::WriteSettingString("Programm", "LetzterVersuchsPfad", "unchanged");
    EXPECT_EQ(commands.SaveSeries(view, TSaveAllStart::Key, 7), TSeriesSave::Saved);
    EXPECT_TRUE(QFileInfo::exists(csv));
    EXPECT_EQ(questions.Asked.size(), 1u);  // only the existing image
    EXPECT_EQ(zv::ReadSettingString("Programm", "LetzterVersuchsPfad", "-"), QStringLiteral("unchanged"));
    EXPECT_EQ(zv::ReadSettingInt("Programm", "LetzteVersuchsNr", -1), 2);
}

// A series whose folder cannot be made or one of whose files fails is not
// saved: the window keeps Saved clear and the button remembers no folder.
TEST_F(SaveSeriesTest, AFailedFolderOrFileLeavesTheSeriesUnsaved)
{
    Start();
    QTemporaryDir data;
    TCurveView view;
    view.CurveFamily = true;
    view.TestName = QStringLiteral("Lauf");
    setup.Store(2, {{1, 2}});
    zv::WriteSettingString("Programm", "LetzterVersuchsPfad", "unchanged");

    // The data folder lies below a file.
    QFile blocker(data.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TCurveFileSettings settings;
    settings.DataPath = blocker.fileName();
    TCurveCommands noFolder(setup.chart, setup.family, settings, questions.Functions());
    EXPECT_EQ(noFolder.SaveSeries(view, TSaveAllStart::Button, 2), TSeriesSave::Unsaved);
    EXPECT_EQ(questions.Errors.size(), 1u);

    // A folder in the way of the image; the operator agrees to replace it.
    settings.DataPath = data.path();
    const QString folder = data.path() + QStringLiteral("/LAUF");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/K02 (KURVE2).jpg/x")));
    questions = {};
    questions.Answer = true;
    TCurveCommands imageFails(setup.chart, setup.family, settings, questions.Functions());
    EXPECT_EQ(imageFails.SaveSeries(view, TSaveAllStart::Key, 2), TSeriesSave::Unsaved);
    EXPECT_EQ(questions.Errors.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/K02 (KURVE2).csv")));

    EXPECT_EQ(zv::ReadSettingString("Programm", "LetzterVersuchsPfad", "-"), QStringLiteral("unchanged"));
}

TEST_F(SaveSeriesTest, DataFolderTakenOnlyWhenItExists)
{
    Start();
    QTemporaryDir data;
    const QString before = zv::ReadSettingString("PATH", "DataPath", "-");
    EXPECT_FALSE(TakeDataFolder(QString(), "x", 1, questions.Functions()));  // cancelled
    EXPECT_FALSE(TakeDataFolder(data.path() + "/fehlt", "Serie 2", 3, questions.Functions()));
    EXPECT_EQ(questions.Errors, std::vector<QString>{"Pfad " + data.path() + "/fehlt konnte nicht erstellt werden"});
    EXPECT_EQ(zv::ReadSettingString("PATH", "DataPath", "-"), before);

    EXPECT_TRUE(TakeDataFolder(data.path(), "Serie 2", 3, questions.Functions()));
    EXPECT_EQ(zv::ReadSettingString("PATH", "DataPath", "-"), data.path());
    EXPECT_EQ(zv::ReadSettingString("Programm", "LetzterVersuchsPfad", "-"), data.path() + "/Serie 2");
    EXPECT_EQ(zv::ReadSettingInt("Programm", "LetzteVersuchsNr", -1), 3);
}

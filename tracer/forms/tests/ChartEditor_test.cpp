// The chart editor on a small chart: what OK takes over, what a refused
// range and Cancel leave alone.
#include "tracer/forms/uChartEditor.h"

#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/ZvTranslatorForm.h"
#include "applib/forms/uFoMsg.h"
#include "applib/tests/AppFixture.h"
#include "platform/widgets/Chart.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace gx514;

namespace {

// Each test gets one chart with two red series, "Schussbild" at index 0 and "Kennwerte" at index
// 1, plus the two axis ranges set below; editors are built on this chart and the checks read it
// back.
class ChartEditorTest : public zvtest::AppFixture {
protected:
    void SetUp() override
    {
        zvtest::AppFixture::SetUp();
        Start();
        // EditAll changes only series 1, so series 0 serves as the series an OK must leave as it
        // was.
        for (const char* title : {"Schussbild", "Kennwerte"}) {
            platform::TSeriesStyle s;
            s.Title = QString::fromLatin1(title);
            s.Color = Qt::red;
            chart.AddSeries(s);
        }
        // Not representable in the editor's decimals: an axis left alone must keep it.
        SetRange(platform::BottomAxis, -0.12345678901, 22.2, 2);
        // These three left-axis values are what ExpectUnchanged compares against after a refused
        // range or Cancel.
        SetRange(platform::LeftAxis, -22, 222, 20);
    }

    void TearDown() override
    {
        // What the program's end would free: the message window and the translator form.
        zv::FinalizeMsgUnit();
        zv::DestroyZvTranslator();
        zvtest::AppFixture::TearDown();
    }

    // Reads the axis's whole settings and changes only the range fields, so its other settings are
    // written back as they were.
    void SetRange(platform::TAxisId axis, double minimum, double maximum, double increment)
    {
        platform::TAxisSettings a = chart.Axis(axis);
        a.Minimum = minimum;
        a.Maximum = maximum;
        a.Increment = increment;
        chart.SetAxis(axis, a);
    }

    // Looks rows up by axis rather than by position, because the editor lists only visible axes;
    // an axis it does not offer throws out_of_range.
    static const TChartEditor::TAxisRow& Row(const TChartEditor& e, platform::TAxisId axis)
    {
        for (const auto& r : e.AxisRows)
            if (r.Axis == axis)
                return r;
        throw std::out_of_range("axis not listed");
    }

    // Edits series 1 (hidden, renamed, recoloured) and the left axis.
    static void EditAll(TChartEditor& e, double minimum, double maximum, double ticks)
    {
        e.SeriesRows[1].Visible->setChecked(false);
        e.SeriesRows[1].Title->setText(QStringLiteral("neu"));
        // The colour button opens a modal QColorDialog, and click() does not return until it
        // closes. A zero-delay timer queued before the click runs inside that dialog's event loop,
        // sets blue and accepts it.
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            d->setCurrentColor(Qt::blue);
            d->accept();
        });
        e.SeriesRows[1].Color->click();
        const auto& left = Row(e, platform::LeftAxis);
        left.Minimum->setValue(minimum);
        left.Maximum->setValue(maximum);
        left.Increment->setValue(ticks);
    }

    void ExpectUnchanged() const
    {
        EXPECT_TRUE(chart.SeriesStyle(1).Active);
        EXPECT_EQ(chart.SeriesStyle(1).Title, "Kennwerte");
        EXPECT_EQ(chart.SeriesStyle(1).Color, QColor(Qt::red));
        EXPECT_EQ(chart.Axis(platform::LeftAxis).Minimum, -22);
        EXPECT_EQ(chart.Axis(platform::LeftAxis).Maximum, 222);
        EXPECT_EQ(chart.Axis(platform::LeftAxis).Increment, 20);
    }

    // Empty when the message window has not been created yet, so a test with no message compares
    // against an empty string.
    static QString MessageShown() { return zv::FoMsg ? zv::FoMsg->MsgLabel->text() : QString(); }

    platform::TChart chart;
};

TEST_F(ChartEditorTest, OkTakesSeriesAndEditedAxesAndLeavesTheOthersExact)
{
    TChartEditor editor(chart);
    // Only the visible axes are offered.
    ASSERT_EQ(editor.AxisRows.size(), 2u);
    ASSERT_EQ(editor.SeriesRows.size(), 2u);
    EXPECT_EQ(editor.SeriesRows[0].Title->text(), "Schussbild");
    EditAll(editor, 0, 100, 10);
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);

    EXPECT_TRUE(chart.SeriesStyle(0).Active);
    EXPECT_EQ(chart.SeriesStyle(0).Title, "Schussbild");
    EXPECT_FALSE(chart.SeriesStyle(1).Active);
    EXPECT_EQ(chart.SeriesStyle(1).Title, "neu");
    EXPECT_EQ(chart.SeriesStyle(1).Color, QColor(Qt::blue));
    EXPECT_EQ(chart.Axis(platform::LeftAxis).Minimum, 0);
    EXPECT_EQ(chart.Axis(platform::LeftAxis).Maximum, 100);
    EXPECT_EQ(chart.Axis(platform::LeftAxis).Increment, 10);
    // Exact equality: the bottom axis was never edited, so its value with more decimals than the
    // editor shows must come through OK untouched.
    EXPECT_EQ(chart.Axis(platform::BottomAxis).Minimum, -0.12345678901);
    EXPECT_EQ(chart.Axis(platform::BottomAxis).Maximum, 22.2);
}

TEST_F(ChartEditorTest, RangesThatCannotScaleAreRefusedAndNothingChanges)
{
    struct Case {
        double Minimum, Maximum, Ticks;
        const char* Message;
    };
    const char* ticks = "Der Abstand der Teilstriche muss größer als 0 sein.";
    const char* range = "Das Minimum muss kleiner als das Maximum sein.";
    // Two cases give the tick spacing as zero or negative over a valid range, and two give equal
    // or reversed bounds. Each is expected to be refused with its own message.
    const Case cases[] = {
        {0, 100, 0, ticks},
        {0, 100, -5, ticks},
        {100, 100, 10, range},
        {100, 0, 10, range},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Minimum << ".." << c.Maximum << " by " << c.Ticks);
        // Clears the label so a message left over from the previous case cannot make this case
        // pass.
        if (zv::FoMsg)
            zv::FoMsg->MsgLabel->clear();
        TChartEditor editor(chart);
        // open() shows the editor without blocking, so after a refused accept() the test can check
        // that it is still visible.
        editor.open();
        EditAll(editor, c.Minimum, c.Maximum, c.Ticks);
        editor.accept();
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(MessageShown(), QString::fromUtf8(c.Message));
        ExpectUnchanged();
    }
}

TEST_F(ChartEditorTest, CancelChangesNothing)
{
    TChartEditor editor(chart);
    EditAll(editor, 0, 100, 10);
    // reject() after the same edits that OK applied in the first test: none of them may reach the
    // chart.
    editor.reject();
    ExpectUnchanged();
}

}  // namespace

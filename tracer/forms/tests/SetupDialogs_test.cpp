// The setup dialog's conversions (stored values against shown values), its
// OK and close, the settings written after it, and the store dialog.
#include "tracer/core/ScopeSetup.h"
#include "tracer/forms/UFoScopeSetup.h"
#include "tracer/forms/ufoTrace.h"

#include "applib/ZVLIB_INI.h"
#include "applib/tests/AppFixture.h"
#include "applib/tests/ModalDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <vector>

using namespace gx514;

TEST(ScopeSetupFields, StoredValuesAsShown)
{
    // Each case pairs settings as stored (nanoseconds, hertz) with the fields the setup dialog
    // shows (milliseconds, megahertz), so 10000000 ns shows as 10 and 12500000 Hz as 12.5.
    struct Case {
        int sampleTimeNs;
        std::uint32_t rateHz;
        int triggerOffset, oversampling;
        TScopeSetupFields shown;
    };
    // The last two cases clamp to the field limits. 500000 ns is 0.5 ms and 200000 Hz is 0.2 MHz,
    // and both rise to 1, as do trigger offset and oversampling at 0. 200 ms falls to 100, trigger
    // offset 50 to 10 and oversampling 16 to 10.
    for (const Case& c : std::vector<Case>{
             {10000000, 50000000, 10, 1, {10, 20, 10, 1}},  // 50 MHz beyond the field: its maximum
             {2500000, 12500000, 5, 4, {2.5, 12.5, 5, 4}},
             {500000, 200000, 0, 0, {1, 1, 1, 1}},  // below the ranges: their minimum
             {200000000, 20000000, 50, 16, {100, 20, 10, 10}},
         }) {
        TAcquisitionSettings v;
        v.SampleTime_ns = c.sampleTimeNs;
        v.Samplerate_Hz = c.rateHz;
        v.TriggerOffset = c.triggerOffset;
        v.Oversampling = c.oversampling;
        // The streamed values name the failing case, because a row of the table has no other
        // label.
        EXPECT_EQ(ShownFields(v), c.shown) << c.sampleTimeNs << " ns, " << c.rateHz << " Hz";
    }
}

TEST(ScopeSetupFields, ShownValuesTakenBack)
{
    // This is the reverse direction: shown fields are scaled back to whole nanoseconds and hertz,
    // and the rounding is the point of the check.
    struct Case {
        TScopeSetupFields fields;
        int sampleTimeNs;
        std::uint32_t rateHz;
        int triggerOffset, oversampling;
    };
    // 1.2345675 ms is 1234567.5 ns and goes to the even 1234568, while 7.0000005 MHz is 7000000.5
    // Hz and goes to the even 7000000. The trigger field drops its fraction, so 9.9 gives 9 and
    // 1.5 gives 1.
    for (const Case& c : std::vector<Case>{
             {{10, 20, 10, 1}, 10000000, 20000000, 10, 1},
             {{1.2345675, 7.0000005, 9.9, 3}, 1234568, 7000000, 9, 3},  // halves to even
             {{3.0000025, 1.0000015, 1.5, 10}, 3000002, 1000002, 1, 10},
         }) {
        TAcquisitionSettings v;
        TakeFields(c.fields, v);
        EXPECT_EQ(v.SampleTime_ns, c.sampleTimeNs) << c.fields.TBase_ms;
        EXPECT_EQ(v.Samplerate_Hz, c.rateHz) << c.fields.SampleRate_MHz;
        EXPECT_EQ(v.TriggerOffset, c.triggerOffset);
        EXPECT_EQ(v.Oversampling, c.oversampling);
    }
}

// The fixture provides the application that the dialog and settings tests need. Stored() builds
// one set of settings that each test compares against.
class SetupDialogs : public zvtest::AppFixture {
protected:
    // The settings the dialog edits; the others as the file gave them.
    static TMainSettings Stored()
    {
        TMainSettings v;
        v.Acquisition.SampleTime_ns = 10000000;
        // 50 MHz lies above the shown field's limit of 20, so an OK writes back 20000000 Hz even
        // when that field was not touched.
        v.Acquisition.Samplerate_Hz = 50000000;
        v.Acquisition.TriggerOffset = 10;
        v.Acquisition.Oversampling = 2;
        v.Acquisition.Triggersource = 2;
        v.Colors.Farbeansteigend = 0x0000FF;
        v.Colors.Farbeabfallend = 0x123456;  // no named colour: an entry of its own
        v.Colors.FarbeWall = 0xFF00000F;     // a system colour
        v.Colors.Schussanzeige_tc = true;
        v.Colors.FarbeaKennlinie = 0x0000FF;
        v.Colors.Transfer_abbrechen_STrom = true;
        return v;
    }
};

TEST_F(SetupDialogs, OkTakesTheFieldsBackAndClosingKeepsTheValues)
{
    TFoScopeSetup dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("GX514 Setup"));
    EXPECT_GE(dialog.minimumWidth(), 640);

    // Closing the window: nothing changes, whatever was edited.
    TMainSettings values = Stored();
    // The driver acts on the next modal run of a TFoScopeSetup; the handler runs while the dialog
    // is open.
    zvtest::ModalDriver closing;
    closing.Then<TFoScopeSetup>([](TFoScopeSetup& d) {
        d.findChild<QCheckBox*>("checkT")->setChecked(false);
        d.reject();
    });
    // Rejecting returns false, and the checkbox cleared inside the handler must leave both
    // structures equal to Stored().
    EXPECT_FALSE(RunScopeSetupDialog(dialog, values.Acquisition, values.Colors));
    EXPECT_EQ(values.Acquisition, Stored().Acquisition);
    EXPECT_EQ(values.Colors, Stored().Colors);

    // OK: the fields as shown, with checkT cleared and TBase edited.
    zvtest::ModalDriver ok;
    ok.Then<TFoScopeSetup>([](TFoScopeSetup& d) {
        EXPECT_DOUBLE_EQ(d.findChild<QDoubleSpinBox*>("EditTBase")->value(), 10);
        EXPECT_DOUBLE_EQ(d.findChild<QDoubleSpinBox*>("EditSampleRate")->value(), 20);
        // checkT was cleared in the rejected run, so this being checked again shows the fields are
        // reloaded from the values on each run.
        EXPECT_TRUE(d.findChild<QCheckBox*>("checkT")->isChecked());  // refilled from the values
        d.findChild<QCheckBox*>("checkT")->setChecked(false);
        d.findChild<QDoubleSpinBox*>("EditTBase")->setValue(2.5);
        d.accept();
    });
    // After OK only the edited fields and the clamped sample rate differ. 2.5 ms becomes 2500000
    // ns, the shown 20 becomes 20000000 Hz, and checkT maps to Schussanzeige_tc.
    EXPECT_TRUE(RunScopeSetupDialog(dialog, values.Acquisition, values.Colors));
    TMainSettings expected = Stored();
    expected.Acquisition.Samplerate_Hz = 20000000;
    expected.Acquisition.SampleTime_ns = 2500000;
    expected.Colors.Schussanzeige_tc = false;
    EXPECT_EQ(values.Acquisition, expected.Acquisition);
    // The colours, named or not, come back unchanged, and so does what the dialog does not edit.
    EXPECT_EQ(values.Colors, expected.Colors);
}

TEST(ScopeSetupColors, StoredValuesAreBlueGreenRed)
{
    // Stored colours hold red in the low byte, so 0x0000FF is red and 0xFF0000 is blue.
    EXPECT_EQ(ColorOfValue(0x0000FF), QColor(Qt::red));
    EXPECT_EQ(ColorOfValue(0xFF0000), QColor(Qt::blue));
    // A value with a set high byte such as 0xFF00000F is not read as RGB; it gives a colour from
    // the application palette.
    EXPECT_EQ(ColorOfValue(0xFF00000F), QApplication::palette().color(QPalette::Button));
    // A colour shown on screen back into the value to keep.
    struct {
        const char* name;
        QColor shown;
        TColorValue stored;
        TColorValue kept;
    } const cases[] = {
        {"a colour picked on screen", QColor(0x12, 0x34, 0x56), 0, 0x563412u},
        {"shown as stored", ColorOfValue(0x123456), 0x123456u, 0x123456u},
        {"a system colour keeps its name", ColorOfValue(0xFF00000F), 0xFF00000Fu, 0xFF00000Fu},
        {"a system colour changed on screen", QColor(1, 2, 3), 0xFF00000Fu, 0x030201u},
    };
    // ColorValueOf packs a picked colour as 0x00BBGGRR, so (0x12,0x34,0x56) gives 0x563412. It
    // keeps the stored value, including a system colour, when the shown colour still equals what
    // that value produces.
    for (const auto& c : cases)
        EXPECT_EQ(ColorValueOf(c.shown, c.stored), c.kept) << c.name;
}

TEST_F(SetupDialogs, SettingsWrittenAfterTheDialog)
{
    Start();
    TMainSettings v = Stored();
    v.Colors.FarbeCursor = 0x00FFFF;
    v.Colors.FarbeTSkala = 0x00FF00;
    // Reads go through the settings file that Start() prepared, so the expected values come from
    // what this call wrote.
    WriteScopeSetupSettings(v);
    EXPECT_EQ(zv::ReadSettingInt("Betriebsart", "SampleTime_ns", 0), 10000000);
    EXPECT_EQ(zv::ReadSettingInt("Betriebsart", "Samplerate_Hz", 0), 50000000);
    EXPECT_EQ(zv::ReadSettingInt("Betriebsart", "TriggerOffset", 0), 10);
    EXPECT_EQ(zv::ReadSettingInt("Betriebsart", "Oversampling", 0), 2);
    EXPECT_EQ(zv::ReadSettingInt("Charteinstellungen", "Farbeansteigend", -1), 0x0000FF);
    EXPECT_EQ(zv::ReadSettingInt("Charteinstellungen", "Farbeabfallend", -1), 0x123456);
    EXPECT_EQ(std::uint32_t(zv::ReadSettingInt("Charteinstellungen", "FarbeWall", 0)), 0xFF00000Fu);
    EXPECT_EQ(zv::ReadSettingInt("Charteinstellungen", "FarbeCursor", -1), 0x00FFFF);
    // FarbeCursor is written but FarbeTSkala is not: the -7 default comes back for a key that
    // stays absent.
    EXPECT_EQ(zv::ReadSettingInt("Charteinstellungen", "FarbeTSkala", -7), -7);  // kept for shutdown
    EXPECT_TRUE(zv::ReadSettingBool("Charteinstellungen", "Schussanzeige_tc", false));
    // Reading with a default of true and getting false shows this key was written too.
    EXPECT_FALSE(zv::ReadSettingBool("Charteinstellungen", "Schussanzeige_oc", true));
}

TEST_F(SetupDialogs, StoreDialogSaysWhenTheNumberHoldsACurve)
{
    TFoTrace dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kennlinie speichern"));
    // The set holds the curve numbers that already have data, 2 and 5; the label warns whenever
    // the number field shows one of them.
    const TCurveSet stored{2, 5};
    dialog.SetRequest({2, "Ugate = 5 V"}, stored);
    auto* label = dialog.findChild<QLabel*>("Label1");
    auto* number = dialog.findChild<QSpinBox*>("edittracenr");
    EXPECT_EQ(label->text(), QStringLiteral("Daten sind vorhanden"));
    number->setValue(3);
    EXPECT_EQ(label->text(), QString());
    number->setValue(5);
    EXPECT_EQ(label->text(), QStringLiteral("Daten sind vorhanden"));
    // The spin box clamps its input, so 40 becomes its maximum of 16.
    number->setValue(40);  // the field holds 1..16
    EXPECT_EQ(number->value(), 16);

    zvtest::ModalDriver driver;
    // Ask is called at (300, 200), and the dialog is expected to stand 20 pixels left of and above
    // that point. Its accepted fields come back as the result.
    driver.Then<TFoTrace>([](TFoTrace& d) {
        EXPECT_EQ(d.pos(), QPoint(280, 180));
        d.findChild<QLineEdit*>("edittracename")->setText("Diode");
        d.findChild<QSpinBox*>("edittracenr")->setValue(7);
        d.accept();
    });
    // Handlers apply to successive modal runs in order, so the second Ask is rejected and yields
    // no value.
    driver.Then<TFoTrace>([](TFoTrace& d) { d.reject(); });
    const auto confirmed = dialog.Ask({4, "Ugate = 9 V"}, stored, QPoint(300, 200));
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(confirmed->Number, 7);
    EXPECT_EQ(confirmed->Title, QStringLiteral("Diode"));
    EXPECT_FALSE(dialog.Ask({4, "x"}, stored, QPoint(300, 200)).has_value());
}

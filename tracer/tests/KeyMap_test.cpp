// The main window's key map as a table: key, modifiers, focus, operating mode
// and pause against command, focus move, pause panel, debug text and whether
// the key is consumed.
#include "tracer/core/KeyMap.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace gx514;

namespace {

using Mode = TOperatingMode;
using Cmd = TKeyCommand;

// One table row holds a name printed on failure, the input, and the expected fields of TKeyAction.
// An empty panel optional means the action must leave the pause panel's visibility unset.
struct KeyCase {
    const char* name;
    TKeyInput in;
    Cmd command;
    bool consumed;
    bool focusChart;
    std::optional<bool> panel;
    const char* debug;
};

// The defaults are no modifiers, focus elsewhere, output mode and not paused, so each row spells
// out only the inputs it varies.
TKeyInput In(int key, Qt::KeyboardModifiers mods = {}, TKeyFocus focus = TKeyFocus::Other, Mode mode = Mode::Output,
             bool paused = false)
{
    return {key, mods, focus, mode, paused};
}

}  // namespace

// The table pins down these rules. Space is always consumed. It starts or stops only when not
// paused, and it moves focus to the chart only from the Other focus. Delete clears only with
// Control, with or without Shift. P toggles the pause outside manual mode, and the panel becomes
// visible exactly when the series was not paused. In manual mode P passes on and the panel is
// hidden. F2 yields a command yet is not consumed, and F1 is consumed without any debug text.
TEST(KeyMap, Table)
{
    const std::vector<KeyCase> cases{
        {"space starts or stops", In(Qt::Key_Space), Cmd::StartStop, true, true, {}, "Start/Stop"},
        {"space in the test name: no focus move, still started",
         In(Qt::Key_Space, {}, TKeyFocus::TestName),
         Cmd::StartStop,
         true,
         false,
         {},
         "Start/Stop"},
        {"space in the curve title",
         In(Qt::Key_Space, {}, TKeyFocus::CurveTitle),
         Cmd::StartStop,
         true,
         false,
         {},
         "Start/Stop"},
        {"space while paused: focus only",
         In(Qt::Key_Space, {}, TKeyFocus::Other, Mode::Output, true),
         Cmd::None,
         true,
         true,
         {},
         ""},
        {"space paused in a text field",
         In(Qt::Key_Space, {}, TKeyFocus::TestName, Mode::Transfer, true),
         Cmd::None,
         true,
         false,
         {},
         ""},
        {"end", In(Qt::Key_End), Cmd::ShutDown, true, false, {}, "Progend"},
        {"insert", In(Qt::Key_Insert), Cmd::StoreCurve, true, false, {}, "Trace"},
        {"ctrl+delete", In(Qt::Key_Delete, Qt::ControlModifier), Cmd::ClearShot, true, false, {}, "Clear"},
        {"ctrl+shift+delete",
         In(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier),
         Cmd::ClearShot,
         true,
         false,
         {},
         "Clear"},
        {"delete alone passes on", In(Qt::Key_Delete), Cmd::None, false, false, {}, ""},
        {"shift+delete passes on", In(Qt::Key_Delete, Qt::ShiftModifier), Cmd::None, false, false, {}, ""},
        {"P pauses a series", In(Qt::Key_P), Cmd::TogglePause, true, false, true, "Pause on/off"},
        {"P resumes a series", In(Qt::Key_P, {}, TKeyFocus::Other, Mode::Transfer, true), Cmd::TogglePause, true, false,
         false, "Pause on/off"},
        {"P in manual: panel hidden", In(Qt::Key_P, {}, TKeyFocus::Other, Mode::Manual), Cmd::None, false, false, false,
         ""},
        {"F1", In(Qt::Key_F1), Cmd::ToggleDebugMemo, true, false, {}, ""},
        {"F2 passes on", In(Qt::Key_F2), Cmd::ToggleRawWindow, false, false, {}, ""},
        {"F3", In(Qt::Key_F3), Cmd::SaveAll, true, false, {}, "Speichern"},
        {"F4", In(Qt::Key_F4), Cmd::Print, true, false, {}, "Drucken"},
        {"F5", In(Qt::Key_F5), Cmd::Setup, true, false, {}, "Setup"},
        {"F6 passes on", In(Qt::Key_F6), Cmd::None, false, false, {}, ""},
        {"letter passes on", In(Qt::Key_A), Cmd::None, false, false, {}, ""},
        {"return passes on", In(Qt::Key_Return), Cmd::None, false, false, {}, ""},
    };
    // Every field is compared for every row, including an empty debug text and an unset panel
    // value.
    for (const KeyCase& c : cases) {
        const TKeyAction a = MapKey(c.in);
        EXPECT_EQ(a.Command, c.command) << c.name;
        EXPECT_EQ(a.Consumed, c.consumed) << c.name;
        EXPECT_EQ(a.FocusChart, c.focusChart) << c.name;
        // A std::optional that is empty compares unequal to one holding false, so rows with "{}"
        // and rows with false test different results.
        EXPECT_EQ(a.PausePanelVisible, c.panel) << c.name;
        EXPECT_EQ(a.DebugText, QString::fromLatin1(c.debug)) << c.name;
    }
}

#pragma once
// The main window's keys: its form sees every key before its controls and
// turns function keys and a few others into commands. A table, so the window
// only carries out what it answers.

#include "tracer/core/DeviceProtocol.h"

#include <QString>
#include <Qt>

#include <optional>

namespace gx514 {

// Where the keyboard focus is; the two text fields keep Space from moving
// the focus to the chart.
enum class TKeyFocus { Other, TestName, CurveTitle };

enum class TKeyCommand {
    None,
    StartStop,        // StartStop
    ShutDown,         // ShutDown
    StoreCurve,       // StoreCurve
    ClearShot,        // ClearShot
    TogglePause,      // Paused := not Paused
    ToggleDebugMemo,  // Debugmemo shown / hidden
    ToggleRawWindow,  // raw-waveform window hidden / shown with the shot
    SaveAll,          // SaveAllCurvesAsText, SaveAllCurvesAsImages, Saved as the save leaves it
    Print,            // PrintCurves
    Setup,            // RunSetupDialog
};

struct TKeyInput {
    int Key = 0;  // Qt::Key
    Qt::KeyboardModifiers Modifiers;
    TKeyFocus Focus = TKeyFocus::Other;
    TOperatingMode Mode = TOperatingMode::Manual;
    bool Paused = false;
};

struct TKeyAction {
    TKeyCommand Command = TKeyCommand::None;
    bool Consumed = false;    // the key does not reach the focused control
    bool FocusChart = false;  // the focus moves to the chart first
    // After the P key: the pause panel is visible exactly when this is true.
    std::optional<bool> PausePanelVisible;
    QString DebugText;  // for DebugLog, through Translate; empty: nothing logged
    bool operator==(const TKeyAction&) const = default;
};

TKeyAction MapKey(const TKeyInput& input);

// The pause panel's caption bar and text (HTML).
inline constexpr char16_t kPausePanelCaption[] = u"<P align=\"center\">Unterbrechung</P>";
inline constexpr char16_t kPausePanelText[] =
    u"<P align=\"center\"><FONT size=\"18\"></P>Messreihe durch betätigen der [Pause]-Taste fortsetzen</FONT>";

}  // namespace gx514

/*
 * Maps one key press, with the focus, operating mode and pause state, to the command the main
 * window carries out and whether the control keeps the key. The Command helper marks keys as
 * consumed unless told otherwise. Keys not listed return the default action: no command, not
 * consumed.
 */
#include "tracer/core/KeyMap.h"

namespace gx514 {

namespace {

TKeyAction Command(TKeyCommand command, const char* debugText, bool consumed = true)
{
    TKeyAction a;
    a.Command = command;
    a.Consumed = consumed;
    a.DebugText = QString::fromLatin1(debugText);
    return a;
}

}  // namespace

TKeyAction MapKey(const TKeyInput& in)
{
    switch (in.Key) {
    case Qt::Key_Space: {
        // Space always reaches the measurement, even typed into a text field.
        TKeyAction a = in.Paused ? Command(TKeyCommand::None, "") : Command(TKeyCommand::StartStop, "Start/Stop");
        // While paused, Space gives no command but is still consumed. The focus moves to the chart
        // only from controls other than the two text fields.
        a.FocusChart = in.Focus == TKeyFocus::Other;
        return a;
    }
    case Qt::Key_End: return Command(TKeyCommand::ShutDown, "Progend");
    case Qt::Key_Insert: return Command(TKeyCommand::StoreCurve, "Trace");
    case Qt::Key_Delete:
        // Plain Delete returns the default action, so it still reaches the focused control.
        if (in.Modifiers.testFlag(Qt::ControlModifier))
            return Command(TKeyCommand::ClearShot, "Clear");
        return {};
    case Qt::Key_P: {
        const bool series = in.Mode == TOperatingMode::Output || in.Mode == TOperatingMode::Transfer;
        TKeyAction a = series ? Command(TKeyCommand::TogglePause, "Pause on/off") : TKeyAction{};
        // In a series the panel shows the state after the toggle. In manual mode the key gives no
        // command and is not consumed, and the panel keeps its current visibility.
        a.PausePanelVisible = series ? !in.Paused : in.Paused;
        return a;
    }
    // The empty debug text keeps this toggle out of the debug log.
    case Qt::Key_F1: return Command(TKeyCommand::ToggleDebugMemo, "");
    // F2 is not consumed, so the focused control still gets it.
    case Qt::Key_F2: return Command(TKeyCommand::ToggleRawWindow, "", false);
    case Qt::Key_F3: return Command(TKeyCommand::SaveAll, "Speichern");
    case Qt::Key_F4: return Command(TKeyCommand::Print, "Drucken");
    case Qt::Key_F5: return Command(TKeyCommand::Setup, "Setup");
    default: return {};
    }
}

}  // namespace gx514

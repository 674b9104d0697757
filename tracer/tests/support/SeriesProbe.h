#pragma once
// The main window measuring against the bench, in a helper process (the test
// binary again, child mode "series"), printing what it saw as "KEY value"
// lines for the parent:
//
//   series APPFOLDER SCENARIO
//
// The window starts in APPFOLDER (settings prepared by the parent), waits
// until the start-up has armed the acquisition, then runs SCENARIO through
// the window's own commands and shuts down:
//   manual  three manual shots with the raw-waveform window open
//   nopoint one manual shot, until a message came and the acquisition is armed again
//   series  one output or transfer series (the mode of the settings), started
//           with a click on the status LED and run to its end
//   pause   an output series paused after its first point, resumed, then stopped
//   firstshot a series started, until its first point or a "Keine Antwort" message
//   space   the Space key: a manual shot or a series, until it is over (at most 5 s)
//   restart an output series started with Space, during which the device restarts
//           (the bench's --restart-after-parameters), until it ended (at most
//           5 s); then Space starts it again and it runs to its end
//   outage LINE SOCKET  an output series during which the bench (started here on
//           LINE and SOCKET) ends and starts again; the series is started again
//   scopeoutage PROXY SOCKET  an output series during which the oscilloscope's
//           connection (through a proxy on PROXY in front of SOCKET) is cut and
//           restored; the series is started again

#include <QString>
#include <QStringList>

namespace gx514test {

int RunSeriesChild(const QStringList& args);

}  // namespace gx514test

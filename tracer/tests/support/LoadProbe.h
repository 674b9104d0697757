#pragma once
// The helper modes of the test binary: each loads the instrument library
// through the binding in a fresh process and prints what happened, one
// "KEY value" line each, for the parent test to check (Probe.h).
//
//   load  LIBRARY            loading alone
//   preload LIBRARY          the file preloaded, then loaded, then the binding ended
//   shot  LIBRARY START END  loading, the default acquisition, one record
//                            read with the measuring window START..END ms
//   bench LIBRARY TTY AMPS VOLTS  one shot against the pulse test bench:
//                            "K", "P" in manual mode (AMPS load current,
//                            500 us, 100 mA, VOLTS gate), "G", the
//                            acquisition armed with the device's calibration,
//                            "S", the record read at the end of the pulse

#include <QString>
#include <QStringList>

#include <functional>

namespace gx514test {

int RunChildMode(const QString& mode, const QStringList& args);

// Runs `step` with the waits of the port's opening and closing (the line's
// settling time) on virtual time; replies still arrive on real time.
void SettleOnVirtualTime(const std::function<void()>& step);

}  // namespace gx514test

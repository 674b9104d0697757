#pragma once
// The device link as the measurement cycle sees it, with the state its
// replies would leave set by the test.

#include "tracer/core/DeviceLink.h"

namespace gx514test {

struct TCycleLinkStub final : gx514::TCycleLink {
    bool calibrationReceived = false;
    bool parametersReceived = false;
    bool lineLost = false;
    gx514::TPulseState pulse;

    bool CalibrationReceived() const override { return calibrationReceived; }
    bool LineLost() const override { return lineLost; }
    bool ParametersReceived() const override { return parametersReceived; }
    void ExpectParameterReply() override { parametersReceived = false; }
    const gx514::TPulseState& Pulse() const override { return pulse; }
    void SetPulse(const gx514::TPulseState& p) override { pulse = p; }
};

}  // namespace gx514test

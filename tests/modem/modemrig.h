// A fresh context wired to fake time, a fake port and a recording view.
#pragma once

#include "context.h"
#include "fakeserialport.h"
#include "recordingview.h"
#include "scriptedtime.h"

namespace tocksmith::test {

struct ModemRig {
    ModemRig()
    {
        ctx.view = &view;
        ctx.port = &port;
        ctx.pump = &time;
        ctx.clock = &time;
    }

    qint64 nowMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(time.monotonic()).count();
    }

    ScriptedTime time;
    FakeSerialPort port{time};
    RecordingView view;
    Context ctx;
};

} // namespace tocksmith::test

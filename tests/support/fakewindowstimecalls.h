// A fake of the Windows calls that set the clock (windowstimecalls.h): it
// sets nothing, notes each call in order, answers as told, and plays the UAC
// prompt and the elevated helper, which answer after a given number of looks
// (the time the user spends at the prompt, on the pump of the test).
#pragma once

#include "windowstimecalls.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace tocksmith::test {

class FakeWindowsTimeCalls final : public WindowsTimeCalls {
public:
    Privilege enableSystemTimePrivilege(std::string &error) override
    {
        calls << QStringLiteral("enable");
        error = privilegeError;
        return privilege;
    }
    void restoreSystemTimePrivilege() override { calls << QStringLiteral("restore"); }
    Outcome setSystemTime(const UtcClockTime &time) override
    {
        calls << QStringLiteral("set");
        setTimes.push_back(time);
        return setAnswer;
    }
    void startElevated(const std::wstring &program, const std::wstring &parameters) override
    {
        calls << QStringLiteral("elevate");
        elevatedProgram = QString::fromStdWString(program);
        elevatedParameters = QString::fromStdWString(parameters);
        looks = 0;
        if (onElevate)
            onElevate();
    }
    Elevation elevation() override
    {
        if (looks++ < looksWhileRunning)
            return {};
        return elevationAnswer;
    }

    // What to answer.
    Privilege privilege = Privilege::Enabled;
    std::string privilegeError;
    Outcome setAnswer{true, false, {}};
    Elevation elevationAnswer{Elevation::State::Ended, 0, {}};
    int looksWhileRunning = 0; // the prompt and the helper are under way this many looks
    std::function<void()> onElevate;

    // What was asked.
    QStringList calls;
    std::vector<UtcClockTime> setTimes;
    QString elevatedProgram;
    QString elevatedParameters;
    int looks = 0;
};

} // namespace tocksmith::test

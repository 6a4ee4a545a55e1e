// A SessionView that records what the engine showed, and can run a callback
// when a message box would be shown (to answer it, or to act meanwhile).
#pragma once

#include "sessionview.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tocksmith::test {

class RecordingView : public SessionView {
public:
    void setStatusText(const QString &text) override
    {
        status = text;
        statuses << text;
        events << QStringLiteral("status:") + text;
    }
    void setToolbarEnabled(const ToolbarRow &row) override
    {
        toolbar = row;
        ++toolbarUpdates;
    }
    void showMessage(const QString &text) override
    {
        messages << text;
        events << QStringLiteral("message:") + text;
        if (onMessage)
            onMessage(text);
    }
    void setSystemTimeText(const QString &text) override { systemTime = text; }
    void setReceivedTimeText(const QString &text) override { receivedTime = text; }
    void setCallSummaryText(const QString &text) override { callSummary = text; }
    void beep() override
    {
        ++beeps;
        events << QStringLiteral("beep");
    }

    bool ask(Question question, const QString &fact, const QString &text) override
    {
        questions << fact + QLatin1Char(' ') + text;
        questionKinds << question;
        events << QStringLiteral("question:") + fact;
        return onQuestion ? onQuestion(question) : answer;
    }

    QString status;
    QString callSummary;
    QStringList statuses;
    QStringList messages;
    QStringList events;
    ToolbarRow toolbar{};
    int toolbarUpdates = 0;
    QString systemTime;
    QString receivedTime;
    int beeps = 0;
    std::function<void(const QString &)> onMessage;
    QStringList questions;
    QList<Question> questionKinds;
    bool answer = false; // to every question, unless onQuestion answers
    std::function<bool(Question)> onQuestion;
};

} // namespace tocksmith::test

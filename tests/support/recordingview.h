// A SessionView that records what the engine showed, and can run a callback
// when a message box would be shown (to answer it, or to act meanwhile) or
// when the status first shows a text. Given its context, it also notes the
// session.state at every toolbar update.
#pragma once

#include "context.h"
#include "sessionview.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace tocksmith::test {

class RecordingView : public SessionView {
public:
    void setStatusText(const QString &text) override
    {
        status = text;
        statuses << text;
        events << QStringLiteral("status:") + text;
        if (auto hook = onStatus.find(text); hook != onStatus.end()) {
            auto fn = std::move(hook->second);
            onStatus.erase(hook);
            fn();
        }
    }
    void setToolbarEnabled(const ToolbarRow &row) override
    {
        toolbar = row;
        ++toolbarUpdates;
        if (ctx)
            states << ctx->session.state;
    }
    void showMessage(const QString &text) override
    {
        messages << text;
        events << QStringLiteral("message:") + text;
        if (onMessage)
            onMessage(text);
    }
    void showMessageWithReason(const QString &text, const QString &reason) override
    {
        reasons << reason;
        showMessage(text);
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
    QStringList reasons; // of the messages that came with one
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
    // Runs once, the first time the status shows the text.
    std::map<QString, std::function<void()>> onStatus;
    const Context *ctx = nullptr;
    QList<SessionState> states; // session.state at each toolbar update, given ctx
};

} // namespace tocksmith::test

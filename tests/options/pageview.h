// The "Auto Configure" page without widgets, for the tests of
// auto-configuration on the scripted modem.
#pragma once

#include "autoconfig.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace tocksmith::test {

class PageView : public AutoConfigView {
public:
    void showMessage(const QString &text) override
    {
        messages << text;
        if (onMessage)
            onMessage(text);
    }
    void setProgressText(const QString &text) override { progress = text; }
    void addListEntry(List list, const QString &text) override { entries(list) << text; }
    int listCount(List list) const override { return int(entries(list).size()); }
    QString listEntry(List list, int index) const override { return entries(list).value(index); }
    void selectListEntry(List list, int index) override { selected(list) = index; }
    QString selectedListText(List list) const override
    {
        return entries(list).value(list == List::Speeds ? speedSelected : stringSelected);
    }
    QString startPortText() const override { return startPort; }
    void setStartPortText(const QString &text) override { startPort = text; }
    bool forceStartPort() const override { return force; }
    void setButtonsEnabled(bool enabled) override { buttons << enabled; }
    void setBusyPointer(bool on) override { busy << on; }
    void setCurrentPage(int index) override { page = index; }
    void setPortSettingsText(const QString &text) override { portSettings = text; }
    void setInitStringText(const QString &text) override { initString = text; }
    void selectPortOption(int port) override { portOption = port; }

    QStringList &entries(List list) { return list == List::Speeds ? speedList : stringList; }
    const QStringList &entries(List list) const { return list == List::Speeds ? speedList : stringList; }
    int &selected(List list) { return list == List::Speeds ? speedSelected : stringSelected; }

    QStringList messages;
    std::function<void(const QString &)> onMessage;
    QString progress;
    QStringList speedList, stringList;
    int speedSelected = -1, stringSelected = -1;
    QString startPort = QStringLiteral("1");
    bool force = false;
    QList<bool> buttons, busy;
    int page = 2;
    QString portSettings = QStringLiteral("(unchanged)");
    QString initString = QStringLiteral("(unchanged)");
    int portOption = -1;
};

} // namespace tocksmith::test

// Modem auto-configuration: find the port a modem answers on, learn which of
// three speeds it answers at, then try a fixed list of initialisation strings
// at the first speed that answered. A run happens inside the button's click on
// the user-interface thread; the waits it uses process window events, so the
// page stays usable (lists, boxes, the force check box) while it goes on, and
// a change to the forced port takes effect at the next speed.
//
// A modem that starts with a fast modulation may not meet a service that
// answers only at 1200 bit/s. What gives it away is the speed the last
// call's CONNECT named: above what the chosen service answers, the run also
// tries the first string it accepted held to the service's line by each of
// the service's hold commands ("+MS=V22", "B0"), lists those the modem takes
// after the others, and selects the first of them.
//
// The dialog's widgets are reached only through AutoConfigView, so a run can
// be driven against a recording view and a scripted modem.
#pragma once

#include "context.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tocksmith {

class AutoConfigView {
public:
    // List2 holds the serial settings that answered, List1 the accepted
    // initialisation strings.
    enum class List { Speeds, Strings };

    virtual ~AutoConfigView() = default;

    // Modal message: the text, an OK button, no icon, title "Tocksmith".
    virtual void showMessage(const QString &text) = 0;
    // Text6, the progress line.
    virtual void setProgressText(const QString &text) = 0;

    virtual void addListEntry(List list, const QString &text) = 0;
    virtual int listCount(List list) const = 0;
    virtual QString listEntry(List list, int index) const = 0;
    virtual void selectListEntry(List list, int index) = 0;
    // Empty when no entry is selected.
    virtual QString selectedListText(List list) const = 0;

    // Text7 ("Comm Port:") and Check1 ("Force Starting Comm Port").
    virtual QString startPortText() const = 0;
    virtual void setStartPortText(const QString &text) = 0;
    virtual bool forceStartPort() const = 0;

    // Auto-Configure, Apply, OK, Cancel and Defaults together.
    virtual void setButtonsEnabled(bool enabled) = 0;
    // The busy pointer for the whole program.
    virtual void setBusyPointer(bool busy) = 0;
    // 0 "&Time", 1 "&Modem", 2 "Auto Configure".
    virtual void setCurrentPage(int index) = 0;

    // The "&Modem" page: Text5 ("Port Settings:"), Text1 ("Init String:") and
    // the port options (0 Auto, 1-4 Com1-Com4).
    virtual void setPortSettingsText(const QString &text) = 0;
    virtual void setInitStringText(const QString &text) = 0;
    virtual void selectPortOption(int port) = 0;
};

class AutoConfig {
public:
    AutoConfig(Context &ctx, AutoConfigView &view);

    // The Auto-Configure button.
    void run();
    // The Apply button.
    void apply();
    // Copies the selected speed and string and the port found into the
    // "&Modem" page; an empty selection copies an empty text.
    void takeOverResults();

    // True (-1) while a run accepted strings that were not applied.
    VbBool pendingValues() const { return m_pendingValues; }
    void setPendingValues(VbBool value) { m_pendingValues = value; }
    // The port of the last speed that answered in this showing; 0 before.
    qint16 foundPort() const { return m_foundPort; }

    static const QStringList &speeds();
    // The strings tried after the current initString, in order.
    static const QStringList &fixedInitStrings();

private:
    enum class StringTest { Accepted, Refused, ModemLost };

    void closePort();
    void endRun();
    void endRunWithoutModem();
    // Sends one string at these settings to the modem found from portNumber
    // on, and lists it when it answers.
    StringTest testInitString(const QString &settings, qint16 &portNumber, const QString &initString);
    // When the last call connected faster than the chosen service answers,
    // tries the first listed string held to the service's line. Returns the
    // row to select (the first held string taken, else 0); nothing when the
    // modem was lost.
    std::optional<int> offerHeldStrings(const QString &settings, qint16 &portNumber);
    // A forced start port: false when the run must end.
    bool readForcedPort(qint16 &port);

    Context &m_ctx;
    AutoConfigView &m_view;
    VbBool m_pendingValues = False;
    qint16 m_foundPort = 0;
};

} // namespace tocksmith

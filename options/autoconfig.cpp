#include "autoconfig.h"

#include "modemlink.h"
#include "serialport.h"
#include "servicechoice.h"
#include "timeservice.h"
#include "waits.h"

#include <cmath>

namespace tocksmith {

namespace {

const QString kMustSelectPort = QStringLiteral("Must select a Comm Port between 1 and 4");
const QString kNoModem = QStringLiteral("Unable To Find Modem, Check Connections.");
const QString kTestingComplete = QStringLiteral("Testing Complete");
const QString kLineInUse = QStringLiteral(
    "Hang up first: the modem is still in use by a session.  Close Options, wait until the line is down, "
    "then run Auto-Configure again.");

// An initialisation string with a command that holds the modem to the
// service's line. An extended command ("+FCLASS=0") runs to the end of the
// line or a ';', so a command after one needs the ';'.
QString HeldString(const QString &plain, const char *hold)
{
    const bool afterExtended = plain.mid(2).contains(u'+') && !plain.endsWith(u';');
    return plain + (afterExtended ? QStringLiteral(";") : QString()) + QLatin1String(hold);
}

// A string list longer than this ends the string tests.
constexpr int kEnoughStrings = 8;
// The modem settles this long before an initialisation string is tried, and
// has this long to answer it "OK".
constexpr qint16 kTestPauseSeconds = 1;
constexpr qint16 kTestReplySeconds = 4;

// Text7 as a number the way a user means it ("2", " 3 ", "2.0"); nullopt
// when it is no number at all.
std::optional<double> portNumberIn(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return std::nearbyint(value); // halves to the even neighbour
}

// A session running or hanging up owns the port even while this modal dialog
// is open nested inside one of its pauses: a run would close its line under
// it, and in code 30 every wait returns at once, so the run would "find" the
// first port that opens and accept every string.
bool SessionHoldsPort(const Context &ctx)
{
    return ctx.session.state == StateRunning || ctx.session.state == StateHangingUp
        || ctx.session.state == StateUserHangup;
}

} // namespace

AutoConfig::AutoConfig(Context &ctx, AutoConfigView &view)
    : m_ctx(ctx),
      m_view(view)
{
}

const QStringList &AutoConfig::speeds()
{
    static const QStringList list{
        QStringLiteral("9600,n,8,1"),
        QStringLiteral("2400,n,8,1"),
        QStringLiteral("1200,n,8,1"),
    };
    return list;
}

const QStringList &AutoConfig::fixedInitStrings()
{
    static const QStringList list{
        QStringLiteral("AT&F2L0"),
        QStringLiteral("AT&F0&K0N1B1S37=5"),
        QStringLiteral("AT&F&C1&D2&Q0&K4"),
        QStringLiteral("AT&F&C1&D2&Q6S37=5N0"),
        QStringLiteral("AT&FE0&H0&I0&K0&M0&B0"),
        QStringLiteral("AT&F&C1&D2"),
        QStringLiteral("ATQ0K0%C0"),
        QStringLiteral("AT&F"),
        QStringLiteral("ATZ"),
        QStringLiteral("AT&F1S7=90S95=47"),
        QStringLiteral("AT&FE1L1V1&C1&D2S0=0S7=90"),
        QStringLiteral("AT&F&C1&D2S95=2"),
        QStringLiteral("AT&F0&K0N1B1S37=5&C1&D2X4"),
    };
    return list;
}

void AutoConfig::closePort()
{
    m_ctx.devices.port.setPortOpen(false);
}

void AutoConfig::endRun()
{
    m_view.setButtonsEnabled(true);
    m_view.setBusyPointer(false);
}

bool AutoConfig::readForcedPort(qint16 &port)
{
    const QString text = m_view.startPortText();
    if (text.isEmpty()) {
        m_view.showMessage(kMustSelectPort);
        return false;
    }
    const auto number = portNumberIn(text);
    if (!number)
        return true; // not a number: the search starts where it would anyway
    if (*number < 1 || *number > 4) {
        m_view.showMessage(kMustSelectPort);
        return false;
    }
    port = qint16(*number);
    return true;
}

void AutoConfig::run()
{
    using List = AutoConfigView::List;

    if (SessionHoldsPort(m_ctx)) {
        m_view.showMessage(kLineInUse);
        return;
    }

    m_pendingValues = False;
    m_view.showMessage(
        QStringLiteral("Before Continuing, Please Verify That Your Modem Is Connected And Powered On."));
    m_view.setBusyPointer(true);
    m_view.setButtonsEnabled(false);

    SerialPort &port = m_ctx.devices.port;

    qint16 portNumber = 0;
    for (const QString &speed : speeds()) {
        // Read afresh: the user may tick the box or edit the port meanwhile.
        if (m_view.forceStartPort() && !readForcedPort(portNumber)) {
            endRun();
            return;
        }
        m_view.setProgressText(QStringLiteral("Testing Speed: ") + speed);
        FindModem(m_ctx, port, speed, portNumber);
        if (portNumber != 0) {
            m_view.setStartPortText(QString::number(portNumber));
            m_foundPort = portNumber;
            closePort();
            m_view.addListEntry(List::Speeds, speed);
        } else {
            closePort();
        }
    }

    // Judged by the last speed alone: a modem that stopped answering by then
    // is not one to test strings on.
    if (portNumber == 0) {
        m_view.showMessage(kNoModem);
        m_view.setButtonsEnabled(true);
        m_view.setProgressText(kTestingComplete);
        m_view.setBusyPointer(false);
        return;
    }

    const QString settings = m_view.listEntry(List::Speeds, 0);
    m_view.selectListEntry(List::Speeds, 0);

    // The current string first; when it is one of the list's too (the
    // built-in AT&F2L0 is), it is tried, and listed, once.
    QStringList strings{m_ctx.modemSettings.initString};
    for (const QString &fixed : fixedInitStrings()) {
        if (!strings.contains(fixed))
            strings << fixed;
    }
    for (const QString &initString : std::as_const(strings)) {
        const StringTest result = testInitString(settings, portNumber, initString);
        if (result == StringTest::ModemLost)
            return endRunWithoutModem();
        if (result == StringTest::Accepted && m_view.listCount(List::Strings) > kEnoughStrings)
            break;
        port.clearInBuffer();
        closePort();
    }

    port.clearInBuffer();
    closePort();
    const std::optional<int> held = offerHeldStrings(settings, portNumber);
    if (!held)
        return endRunWithoutModem();
    m_view.setProgressText(kTestingComplete);
    endRun();
    if (m_view.listCount(List::Strings) > 0)
        m_view.selectListEntry(List::Strings, *held);
}

AutoConfig::StringTest AutoConfig::testInitString(const QString &settings, qint16 &portNumber,
                                                  const QString &initString)
{
    using List = AutoConfigView::List;
    SerialPort &port = m_ctx.devices.port;
    FindModem(m_ctx, port, settings, portNumber);
    if (portNumber == 0)
        return StringTest::ModemLost;
    port.setInputLen(0);
    port.setHandshaking(HandshakeXonXoff);
    Pause(m_ctx.devices.pump, m_ctx.devices.clock, kTestPauseSeconds);
    m_view.setProgressText(QStringLiteral("Testing Init String: ") + initString);
    port.output(initString.toLatin1() + '\r');

    // Only a string the modem left unanswered for the whole wait is dropped.
    const WaitOutcome answer = WaitForReply(m_ctx, port, QByteArrayLiteral("OK"), kTestReplySeconds).outcome;
    if (answer == WaitOutcome::TimedOut) {
        closePort();
        return StringTest::Refused;
    }
    m_view.addListEntry(List::Strings, initString);
    m_pendingValues = True;
    return StringTest::Accepted;
}

std::optional<int> AutoConfig::offerHeldStrings(const QString &settings, qint16 &portNumber)
{
    using List = AutoConfigView::List;
    const TimeService &service = ServiceFor(m_ctx.timeSettings);
    const int plainCount = m_view.listCount(List::Strings);
    if (m_ctx.session.connectSpeed <= service.lineSpeed() || plainCount == 0)
        return 0;
    const QString plain = m_view.listEntry(List::Strings, 0);
    std::optional<int> firstHeld;
    for (const char *hold : service.holdCommands) {
        if (!hold || plain.contains(QLatin1String(hold), Qt::CaseInsensitive))
            continue;
        const StringTest result = testInitString(settings, portNumber, HeldString(plain, hold));
        if (result == StringTest::ModemLost)
            return std::nullopt;
        if (result == StringTest::Accepted && !firstHeld)
            firstHeld = m_view.listCount(List::Strings) - 1;
        m_ctx.devices.port.clearInBuffer();
        closePort();
    }
    return firstHeld.value_or(0);
}

void AutoConfig::endRunWithoutModem()
{
    m_view.showMessage(kNoModem);
    closePort();
    endRun();
}

void AutoConfig::takeOverResults()
{
    using List = AutoConfigView::List;
    m_view.setPortSettingsText(m_view.selectedListText(List::Speeds));
    m_view.setInitStringText(m_view.selectedListText(List::Strings));
    m_view.selectPortOption(m_foundPort >= 1 && m_foundPort <= 4 ? m_foundPort : 0);
}

void AutoConfig::apply()
{
    using List = AutoConfigView::List;
    if (m_view.selectedListText(List::Speeds).isEmpty()) {
        m_view.showMessage(QStringLiteral("Select A Transmission Speed"));
        return;
    }
    if (m_view.selectedListText(List::Strings).isEmpty()) {
        m_view.showMessage(QStringLiteral("Select An Initialization String"));
        return;
    }
    takeOverResults();
    m_pendingValues = False;
    m_view.setCurrentPage(1);
    m_view.showMessage(QStringLiteral(
        "Auto-Configure complete.  If you experience problems connecting to time source, please "
        "re-run the auto-configure and select a different init string. Make any other changes "
        "required and click the OK button."));
}

} // namespace tocksmith

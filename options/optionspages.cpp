// The options dialog's controls, built where the dialog's drawing puts them:
// positions in twips, on a page relative to the tab control, inside a frame
// relative to the frame. Nothing here but construction; what the controls
// show and do is the dialog's.
#include "optionsdialog.h"

#include "onelineedit.h"
#include "optionvalues.h"
#include "tabcontrol.h"
#include "timeservice.h"
#include "twips.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace tocksmith {

namespace controls = optionsdialog::controls;

namespace {

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *newLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = named(new QLabel(text, parent), name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton *newButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = named(new QPushButton(text, parent), name);
    // No button answers Enter: a text box's Enter must not close the dialog
    // or start a run.
    button->setAutoDefault(false);
    return button;
}

// The options inside a frame form one group: selecting one clears the rest.
QRadioButton *newOption(const QString &text, const char *name, QGroupBox *frame, QRect rect,
                        QButtonGroup *group)
{
    auto *option = named(new QRadioButton(text, frame), name);
    option->setGeometry(rect);
    group->addButton(option);
    return option;
}

// The places of the services' options in the Source frame (twips, in the
// frame), numbered down the first column, then down the second, above the
// phone number: the classic page's USNO and NIST in the first column, with
// their drawn sizes.
QRect ServiceOptionPlace(int place)
{
    static constexpr int kColumns[] = {120, 1605};
    static constexpr int kRows[] = {375, 600};
    static constexpr int kFirstColumnWidths[] = {1215, 975};
    constexpr int kSecondColumnWidth = 2295;
    constexpr int kHeight = 255;
    const int row = place % 2;
    const int column = std::clamp(place / 2, 0, 1);
    return TwipsRect(kColumns[column], kRows[row], column == 0 ? kFirstColumnWidths[row] : kSecondColumnWidth,
                     kHeight);
}

} // namespace

void OptionsDialog::buildControls()
{
    const QRect tabRect = TwipsRect(120, 120, 5295, 4215);
    m_tabs = named(new TabControl(tabRect.width(), Px(300), this), controls::Tabs);
    m_tabs->setGeometry(tabRect);

    auto *timePage = new TabPage(m_tabs);
    auto *modemPage = new TabPage(m_tabs);
    auto *autoPage = new TabPage(m_tabs);
    m_tabs->addTab(timePage, QStringLiteral("&Time"));
    m_tabs->addTab(modemPage, QStringLiteral("&Modem"));
    m_tabs->addTab(autoPage, QStringLiteral("Auto Configure"));
    buildTimePage(timePage);
    buildModemPage(modemPage);
    buildAutoConfigPage(autoPage);
    m_tabs->setCurrentIndex(2);

    m_okButton = newButton(QStringLiteral("&OK"), controls::Ok, this);
    m_okButton->setGeometry(TwipsRect(840, 4560, 1095, 375));
    m_cancelButton = newButton(QStringLiteral("&Cancel"), controls::Cancel, this);
    m_cancelButton->setGeometry(TwipsRect(2040, 4560, 1095, 375));
    m_defaultsButton = newButton(QStringLiteral("&Defaults"), controls::Defaults, this);
    m_defaultsButton->setGeometry(TwipsRect(3240, 4560, 1335, 375));
}

void OptionsDialog::buildTimePage(TabPage *page)
{
    page->place(newLabel(QStringLiteral("Time Zone:"), controls::ZoneLabel, page),
                TwipsRect(645, 825, 990, 255));
    m_zone = page->place(named(new QComboBox(page), controls::Zone), TwipsRect(1710, 765, 1815, 315));
    const QStringList &entries = ZoneEntries();
    for (int i = 0; i < entries.size(); ++i)
        m_zone->addItem(entries.at(i), i - 12);
    m_zone->setMaxVisibleItems(entries.size());
    m_daylight = page->place(named(new QCheckBox(QStringLiteral("Daylight Savings Time"), page),
                                   controls::DaylightSaving),
                             TwipsRect(615, 1335, 2175, 375));

    auto *frame = page->place(named(new QGroupBox(QStringLiteral("Source"), page), controls::SourceFrame),
                              TwipsRect(480, 2040, 4215, 1455));
    auto *group = new QButtonGroup(frame);
    for (const TimeService &service : TimeServices()) {
        const QRect place = ServiceOptionPlace(service.optionPlace);
        m_serviceOptions.push_back(
            {newOption(QString::fromUtf8(service.optionText), service.optionName, frame, place, group),
             &service});
    }
    auto *label = newLabel(QStringLiteral("Phone Number:"), controls::PhoneLabel, frame);
    label->setGeometry(TwipsRect(120, 960, 1335, 255));
    m_phone = named(new OneLineEdit(frame, OneLineEdit::Content::DialNumber), controls::Phone);
    m_phone->setGeometry(TwipsRect(1605, 930, 2295, 285));
    // Below the frame, which keeps its drawn size.
    page->place(newLabel(QStringLiteral("More Numbers:"), controls::MoreNumbersLabel, page),
                TwipsRect(600, 3630, 1335, 255));
    m_moreNumbers =
        page->place(named(new OneLineEdit(page, OneLineEdit::Content::DialNumbers), controls::MoreNumbers),
                    TwipsRect(2085, 3600, 2295, 285));
    m_moreNumbers->setToolTip(QStringLiteral("Tried in turn when the number above is busy or does not "
                                             "answer; separate them with \";\""));

    // Each caption names its box to the keyboard and assistive technology.
    page->findChild<QLabel *>(controls::ZoneLabel)->setBuddy(m_zone);
    frame->findChild<QLabel *>(controls::PhoneLabel)->setBuddy(m_phone);
    page->findChild<QLabel *>(controls::MoreNumbersLabel)->setBuddy(m_moreNumbers);
    // The keyboard reads the services' options row by row.
    std::vector<ServiceOption> reading = m_serviceOptions;
    std::stable_sort(reading.begin(), reading.end(), [](const ServiceOption &a, const ServiceOption &b) {
        const QRect pa = a.button->geometry();
        const QRect pb = b.button->geometry();
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    for (std::size_t i = 1; i < reading.size(); ++i)
        setTabOrder(reading[i - 1].button, reading[i].button);
}

void OptionsDialog::buildModemPage(TabPage *page)
{
    auto *dial = page->place(named(new QGroupBox(QStringLiteral("Dial"), page), controls::DialFrame),
                             TwipsRect(240, 600, 1455, 975));
    auto *dialGroup = new QButtonGroup(dial);
    // clang-format off
    m_tone = newOption(QStringLiteral("Tone"), controls::Tone, dial, TwipsRect(225, 255, 975, 255), dialGroup);
    m_pulse = newOption(QStringLiteral("Pulse"), controls::Pulse, dial, TwipsRect(225, 600, 975, 255), dialGroup);

    page->place(newLabel(QStringLiteral("Init String:"), controls::InitStringLabel, page), TwipsRect(1920, 720, 735, 255));
    m_initString = page->place(named(new OneLineEdit(page), controls::InitString), TwipsRect(3120, 720, 1935, 285));
    page->place(newLabel(QStringLiteral("Hangup:"), controls::HangupLabel, page), TwipsRect(1920, 1080, 615, 255));
    m_hangupString = page->place(named(new OneLineEdit(page), controls::HangupString), TwipsRect(3120, 1080, 1935, 285));
    page->place(newLabel(QStringLiteral("Port Settings:"), controls::PortSettingsLabel, page), TwipsRect(1920, 1440, 1095, 255));
    m_portSettings = page->place(named(new OneLineEdit(page), controls::PortSettings), TwipsRect(3120, 1440, 1935, 285));

    auto *ports = page->place(named(new QGroupBox(QStringLiteral("&Com Port"), page), controls::PortFrame),
                              TwipsRect(240, 1920, 1455, 1815));
    auto *portGroup = new QButtonGroup(ports);
    m_comPort[1] = newOption(QStringLiteral("Com1"), controls::ComPort1, ports, TwipsRect(240, 240, 852, 252), portGroup);
    m_comPort[2] = newOption(QStringLiteral("Com2"), controls::ComPort2, ports, TwipsRect(240, 555, 852, 252), portGroup);
    m_comPort[3] = newOption(QStringLiteral("Com3"), controls::ComPort3, ports, TwipsRect(240, 840, 852, 252), portGroup);
    m_comPort[4] = newOption(QStringLiteral("Com4"), controls::ComPort4, ports, TwipsRect(240, 1155, 852, 252), portGroup);
    m_comPort[0] = newOption(QStringLiteral("Auto"), controls::AutoPort, ports, TwipsRect(240, 1455, 855, 255), portGroup);
    // clang-format on

    m_calibrate =
        page->place(named(new QCheckBox(CalibrationCheckText(), page), controls::CalibrateLineDelay),
                    TwipsRect(1920, 1920, 3135, 375));

    page->findChild<QLabel *>(controls::InitStringLabel)->setBuddy(m_initString);
    page->findChild<QLabel *>(controls::HangupLabel)->setBuddy(m_hangupString);
    page->findChild<QLabel *>(controls::PortSettingsLabel)->setBuddy(m_portSettings);
}

void OptionsDialog::buildAutoConfigPage(TabPage *page)
{
    auto *instructions =
        page->place(newLabel(QStringLiteral("Click the Auto-Configure button to locate modem and test "
                                            "initialization strings.  When test complete, choose a rate and "
                                            "an Init string, then click the Apply button."),
                             controls::Instructions, page),
                    TwipsRect(240, 480, 4695, 855));
    instructions->setWordWrap(true);
    m_progress =
        page->place(named(new OneLineEdit(page), controls::Progress), TwipsRect(240, 1440, 4815, 285));
    m_speedList =
        page->place(named(new QListWidget(page), controls::Speeds), TwipsRect(240, 1800, 2295, 1230));
    m_stringList =
        page->place(named(new QListWidget(page), controls::Strings), TwipsRect(2760, 1800, 2295, 1230));
    for (QListWidget *list : {m_speedList, m_stringList})
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_startPortLabel = page->place(newLabel(QStringLiteral("Comm Port:"), controls::StartPortLabel, page),
                                   TwipsRect(240, 3270, 975, 255));
    m_startPort =
        page->place(named(new OneLineEdit(page), controls::StartPort), TwipsRect(1440, 3240, 1095, 285));
    m_startPort->setText(QStringLiteral("1"));
    m_forcePort = page->place(named(new QCheckBox(QStringLiteral("Force Starting Comm Port"), page),
                                    controls::ForceStartPort),
                              TwipsRect(2760, 3240, 2295, 255));
    m_autoButton = page->place(newButton(QStringLiteral("Auto-Configure"), controls::AutoConfigure, page),
                               TwipsRect(960, 3720, 1575, 375));
    m_applyButton = page->place(newButton(QStringLiteral("&Apply"), controls::Apply, page),
                                TwipsRect(2640, 3720, 1575, 375));

    // Boxes without a caption of their own are named for what they hold.
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_speedList->setAccessibleName(QStringLiteral("Speeds that answered"));
    m_stringList->setAccessibleName(QStringLiteral("Init strings the modem took"));
    m_startPortLabel->setBuddy(m_startPort);
}

} // namespace tocksmith

#include "optionsdialog.h"

#include "centrewindow.h"
#include "messagebox.h"
#include "onelineedit.h"
#include "portdevice.h"
#include "resources.h"
#include "settingsfile.h"
#include "tabcontrol.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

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

} // namespace

const QStringList &OptionsDialog::zoneEntries()
{
    static const QStringList entries{
        QStringLiteral("Greenwich  -12"),
        QStringLiteral("Nome"),
        QStringLiteral("Alaska/Hawaii"),
        QStringLiteral("Yukon"),
        QStringLiteral("Pacific"),
        QStringLiteral("Mountain"),
        QStringLiteral("Central"),
        QStringLiteral("Eastern"),
        QStringLiteral("Atlantic"),
        QStringLiteral("Greenwich   -3"),
        QStringLiteral("Greenwich   -2"),
        QStringLiteral("Greenwich   -1"),
        QStringLiteral("Greenwich    0"),
        QStringLiteral("Greenwich  +1"),
        QStringLiteral("Greenwich  +2"),
        QStringLiteral("Greenwich  +3"),
        QStringLiteral("Greenwich  +4"),
        QStringLiteral("Greenwich  +5"),
        QStringLiteral("Greenwich  +6"),
        QStringLiteral("Greenwich  +7"),
        QStringLiteral("Greenwich  +8"),
        QStringLiteral("Greenwich  +9"),
        QStringLiteral("Greenwich  +10"),
        QStringLiteral("Greenwich  +11"),
    };
    return entries;
}

OptionsDialog::OptionsDialog(Context &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_autoConfig(ctx, *this)
{
    setObjectName(QLatin1String(optionsdialog::Name));
    setWindowTitle(QStringLiteral("Options"));
    setWindowIcon(DialogIcon());
    // A fixed frame with a title and nothing else: no close box, no window
    // menu, no minimise or maximise; left only through OK or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(Px(5550), Px(5130));

    // The controls' sizes are drawn for a small, narrow dialog font.
    QFont small = font();
    small.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
                       QStringLiteral("Liberation Sans Narrow"), small.family()});
    small.setPixelSize(11);
    setFont(small);
    // Frames with their caption set into the top line, the children placed
    // from the frame's outer corner.
    setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; padding: 0 2px; }"));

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

    connect(m_okButton, &QPushButton::clicked, this, &OptionsDialog::ok);
    connect(m_cancelButton, &QPushButton::clicked, this, &OptionsDialog::reject);
    connect(m_defaultsButton, &QPushButton::clicked, this, &OptionsDialog::defaults);
    connect(m_autoButton, &QPushButton::clicked, this, [this] { m_autoConfig.run(); });
    connect(m_applyButton, &QPushButton::clicked, this, [this] { m_autoConfig.apply(); });
    connect(m_nist, &QRadioButton::clicked, this,
            [this] { m_phone->setText(m_ctx.timeSettings.nistPhoneNumber); });
    connect(m_usno, &QRadioButton::clicked, this,
            [this] { m_phone->setText(m_ctx.timeSettings.usnoPhoneNumber); });

    // Themes give labels, frames and tabs fonts of their own, which would
    // outweigh the dialog's; every control takes the dialog font itself.
    for (QWidget *w : findChildren<QWidget *>())
        w->setFont(small);

    setPortToolTips();
    load();
}

OptionsDialog::~OptionsDialog()
{
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

void OptionsDialog::buildTimePage(TabPage *page)
{
    page->place(newLabel(QStringLiteral("Time Zone:"), controls::ZoneLabel, page), TwipsRect(645, 825, 990, 255));
    m_zone = page->place(named(new QComboBox(page), controls::Zone), TwipsRect(1710, 765, 1815, 315));
    const QStringList &entries = zoneEntries();
    for (int i = 0; i < entries.size(); ++i)
        m_zone->addItem(entries.at(i), i - 12);
    m_zone->setMaxVisibleItems(entries.size());
    m_daylight = page->place(named(new QCheckBox(QStringLiteral("Daylight Savings Time"), page), controls::DaylightSaving),
                             TwipsRect(615, 1335, 2175, 375));

    auto *frame = page->place(named(new QGroupBox(QStringLiteral("Source"), page), controls::SourceFrame),
                              TwipsRect(480, 2040, 4215, 1455));
    auto *group = new QButtonGroup(frame);
    m_usno = newOption(QStringLiteral("USNO"), controls::Usno, frame, TwipsRect(120, 375, 1215, 255), group);
    m_nist = newOption(QStringLiteral("NIST"), controls::Nist, frame, TwipsRect(120, 600, 975, 255), group);
    auto *label = newLabel(QStringLiteral("Phone Number:"), controls::PhoneLabel, frame);
    label->setGeometry(TwipsRect(120, 960, 1335, 255));
    m_phone = named(new OneLineEdit(frame), controls::Phone);
    m_phone->setGeometry(TwipsRect(1605, 930, 2295, 285));
}

void OptionsDialog::buildModemPage(TabPage *page)
{
    auto *dial = page->place(named(new QGroupBox(QStringLiteral("Dial"), page), controls::DialFrame),
                             TwipsRect(240, 600, 1455, 975));
    auto *dialGroup = new QButtonGroup(dial);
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
}

void OptionsDialog::buildAutoConfigPage(TabPage *page)
{
    auto *instructions = page->place(
        newLabel(QStringLiteral("Click the Auto-Configure button to locate modem and test "
                                "initialization strings.  When test complete, choose a rate and "
                                "an Init string, then click the Apply button."),
                 controls::Instructions, page),
        TwipsRect(240, 480, 4695, 855));
    instructions->setWordWrap(true);
    m_progress = page->place(named(new OneLineEdit(page), controls::Progress), TwipsRect(240, 1440, 4815, 285));
    m_speedList = page->place(named(new QListWidget(page), controls::Speeds), TwipsRect(240, 1800, 2295, 1230));
    m_stringList = page->place(named(new QListWidget(page), controls::Strings), TwipsRect(2760, 1800, 2295, 1230));
    for (QListWidget *list : {m_speedList, m_stringList})
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_startPortLabel = page->place(newLabel(QStringLiteral("Comm Port:"), controls::StartPortLabel, page),
                                   TwipsRect(240, 3270, 975, 255));
    m_startPort = page->place(named(new OneLineEdit(page), controls::StartPort), TwipsRect(1440, 3240, 1095, 285));
    m_startPort->setText(QStringLiteral("1"));
    m_forcePort = page->place(named(new QCheckBox(QStringLiteral("Force Starting Comm Port"), page), controls::ForceStartPort),
                              TwipsRect(2760, 3240, 2295, 255));
    m_autoButton = page->place(newButton(QStringLiteral("Auto-Configure"), controls::AutoConfigure, page),
                               TwipsRect(960, 3720, 1575, 375));
    m_applyButton = page->place(newButton(QStringLiteral("&Apply"), controls::Apply, page),
                                TwipsRect(2640, 3720, 1575, 375));
}

void OptionsDialog::setPortToolTips()
{
#ifdef Q_OS_LINUX
    // Port numbers stand for devices; show which, so the user can tell where
    // a search will look.
    QStringList lines;
    for (int n = 1; n <= 9; ++n) {
        const QString device = PortDevice(n, m_ctx.settingsDir);
        if (n <= 4)
            m_comPort[n]->setToolTip(device);
        lines << QStringLiteral("%1: %2").arg(n).arg(device);
    }
    const QString portMap = lines.join(QLatin1Char('\n'));
    m_startPort->setToolTip(portMap);
    m_startPortLabel->setToolTip(portMap);
#endif
}

void OptionsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_centred || event->spontaneous())
        return;
    m_centred = true;
    CentreWindow(this);
}

// The records into the controls; the tab control keeps the "Auto Configure"
// page it was built with.
void OptionsDialog::load()
{
    const TimeSettings &time = m_ctx.timeSettings;
    const ModemSettings &modem = m_ctx.modemSettings;
    m_autoConfig.setPendingValues(False);
    showZone(time.zoneOffset);
    m_daylight->setChecked(time.daylightSaving == 1);
    showSource(time.useUsno);
    m_phone->setText(time.phoneNumber);
    showDialling(modem.toneDialling);
    m_initString->setText(modem.initString);
    m_hangupString->setText(modem.hangupString);
    m_portSettings->setText(modem.portSettings);
    showComPort(modem.comPort);
}

// The default values into the controls; the records stay as they are.
void OptionsDialog::defaults()
{
    const TimeSettings &time = m_ctx.timeSettings;
    const ModemSettings &modem = m_ctx.modemSettings;
    showZone(time.zoneOffsetDefault);
    m_daylight->setChecked(time.daylightSavingDefault == 1);
    showSource(time.useUsnoDefault);
    m_phone->setText(time.useUsnoDefault == True ? time.usnoPhoneNumber : time.nistPhoneNumber);
    showDialling(modem.toneDiallingDefault);
    m_initString->setText(modem.initStringDefault);
    m_hangupString->setText(modem.hangupStringDefault);
    m_portSettings->setText(modem.portSettingsDefault);
    showComPort(modem.comPortDefault);
    m_autoConfig.setPendingValues(False);
}

void OptionsDialog::ok()
{
    if (m_autoConfig.pendingValues() == True && askTakeOverPending())
        m_autoConfig.takeOverResults();

    TimeSettings &time = m_ctx.timeSettings;
    ModemSettings &modem = m_ctx.modemSettings;
    // No entry is selected only for an offset outside the list; it is kept.
    if (m_zone->currentIndex() >= 0)
        time.zoneOffset = qint16(m_zone->currentIndex() - 12);
    time.daylightSaving = m_daylight->isChecked() ? 1 : 0;
    time.useUsno = m_usno->isChecked() ? True : False;
    time.phoneNumber = m_phone->text();
    modem.toneDialling = m_tone->isChecked() ? True : False;
    modem.modemValue1 = modem.modemValue1Default;
    modem.modemValue2 = modem.modemValue2Default;
    modem.modemValue3 = modem.modemValue3Default;
    modem.initString = m_initString->text();
    modem.hangupString = m_hangupString->text();
    modem.modemValue4 = modem.modemValue4Default;
    modem.portSettings = m_portSettings->text();
    for (int n = 0; n <= 4; ++n) {
        if (m_comPort[n]->isChecked())
            modem.comPort = qint16(n);
    }

    SaveSettings(m_ctx);
    accept();
}

void OptionsDialog::reject()
{
    if (!m_cancelButton->isEnabled())
        return;
    QDialog::reject();
}

bool OptionsDialog::askTakeOverPending()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("Auto-Configure has chosen new values (but you did not hit "
                                   "Apply).  Do you want the new values to take effect?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void OptionsDialog::showZone(int offset)
{
    // An offset the list does not hold shows no entry.
    const int index = offset + 12;
    m_zone->setCurrentIndex(index >= 0 && index < m_zone->count() ? index : -1);
}

void OptionsDialog::showSource(VbBool useUsno)
{
    (useUsno == True ? m_usno : m_nist)->setChecked(true);
}

void OptionsDialog::showDialling(VbBool toneDialling)
{
    (toneDialling == True ? m_tone : m_pulse)->setChecked(true);
}

void OptionsDialog::showComPort(int comPort)
{
    if (comPort >= 0 && comPort <= 4)
        m_comPort[comPort]->setChecked(true);
}

QListWidget *OptionsDialog::listFor(List list) const
{
    return list == List::Speeds ? m_speedList : m_stringList;
}

void OptionsDialog::showMessage(const QString &text)
{
    ShowProgramMessage(this, text);
}

void OptionsDialog::setProgressText(const QString &text)
{
    m_progress->setText(text);
}

void OptionsDialog::addListEntry(List list, const QString &text)
{
    listFor(list)->addItem(text);
}

int OptionsDialog::listCount(List list) const
{
    return listFor(list)->count();
}

QString OptionsDialog::listEntry(List list, int index) const
{
    const QListWidgetItem *item = listFor(list)->item(index);
    return item ? item->text() : QString();
}

void OptionsDialog::selectListEntry(List list, int index)
{
    listFor(list)->setCurrentRow(index);
}

QString OptionsDialog::selectedListText(List list) const
{
    const QList<QListWidgetItem *> selected = listFor(list)->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

QString OptionsDialog::startPortText() const
{
    return m_startPort->text();
}

void OptionsDialog::setStartPortText(const QString &text)
{
    m_startPort->setText(text);
}

bool OptionsDialog::forceStartPort() const
{
    return m_forcePort->isChecked();
}

void OptionsDialog::setButtonsEnabled(bool enabled)
{
    for (QPushButton *button :
         {m_autoButton, m_applyButton, m_okButton, m_cancelButton, m_defaultsButton})
        button->setEnabled(enabled);
}

void OptionsDialog::setBusyPointer(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void OptionsDialog::setCurrentPage(int index)
{
    m_tabs->setCurrentIndex(index);
}

void OptionsDialog::setPortSettingsText(const QString &text)
{
    m_portSettings->setText(text);
}

void OptionsDialog::setInitStringText(const QString &text)
{
    m_initString->setText(text);
}

void OptionsDialog::selectPortOption(int port)
{
    m_comPort[port >= 1 && port <= 4 ? port : 0]->setChecked(true);
}

} // namespace tocksmith

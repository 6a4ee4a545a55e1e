#include "optionsdialog.h"

#include "centrewindow.h"
#include "messagebox.h"
#include "optionvalues.h"
#include "portdevice.h"
#include "preferences.h"
#include "resources.h"
#include "servicechoice.h"
#include "settingsfile.h"
#include "tabcontrol.h"
#include "timeservice.h"
#include "twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace tocksmith {

OptionsDialog::OptionsDialog(Context &ctx, QWidget *parent)
    : QDialog(parent),
      m_ctx(ctx),
      m_autoConfig(ctx, *this)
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
    setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
                       "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                       " left: 6px; padding: 0 2px; }"));

    buildControls();

    connect(m_okButton, &QPushButton::clicked, this, &OptionsDialog::ok);
    connect(m_cancelButton, &QPushButton::clicked, this, &OptionsDialog::reject);
    connect(m_defaultsButton, &QPushButton::clicked, this, &OptionsDialog::defaults);
    connect(m_autoButton, &QPushButton::clicked, this, [this] { m_autoConfig.run(); });
    connect(m_applyButton, &QPushButton::clicked, this, [this] { m_autoConfig.apply(); });
    for (const ServiceOption &option : m_serviceOptions) {
        connect(option.button, &QRadioButton::clicked, this, [this, service = option.service] {
            m_phone->setText(ServiceNumber(m_ctx.timeSettings, *service));
            showFurtherNumbers(*service);
        });
    }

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

void OptionsDialog::setPortToolTips()
{
    // Port numbers stand for devices (on Windows, port n is COMn); show
    // which, so the user can tell where a search will look.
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
    m_autoConfig.setPendingValues(False);
    showValues(CurrentOptionValues(m_ctx.modemSettings, m_ctx.timeSettings));
    m_calibrate->setChecked(m_ctx.calibrateLineDelay);
}

// The default values into the controls; the records stay as they are.
void OptionsDialog::defaults()
{
    showValues(DefaultOptionValues(m_ctx.modemSettings, m_ctx.timeSettings));
    m_calibrate->setChecked(Preferences{}.calibrateLineDelay);
    m_autoConfig.setPendingValues(False);
}

void OptionsDialog::ok()
{
    if (m_autoConfig.pendingValues() == True && askTakeOverPending())
        m_autoConfig.takeOverResults();
    StoreOptionValues(shownValues(), m_ctx.modemSettings, m_ctx.timeSettings);
    // The values stay in the records for this run either way; a save that
    // failed would otherwise only show as old settings at the next start.
    QString problem;
    if (!SaveSettings(m_ctx.settingsDir, m_ctx.modemSettings, m_ctx.timeSettings, &problem))
        showMessage(problem);
    m_ctx.calibrateLineDelay = m_calibrate->isChecked();
    showFurtherNumbers(ServiceFor(m_ctx.timeSettings)); // takes in the box's line
    m_ctx.timeSettings.furtherNumbers = m_furtherNumbers;
    SavePreferences(m_ctx.settingsDir, PreferencesOf(m_ctx));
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

void OptionsDialog::showFurtherNumbers(const TimeService &service)
{
    if (m_numbersShown) {
        const QString key = QString::fromLatin1(m_numbersShown->key);
        if (const QStringList numbers = SplitNumbers(m_moreNumbers->text()); numbers.isEmpty())
            m_furtherNumbers.remove(key);
        else
            m_furtherNumbers.insert(key, numbers);
    }
    m_numbersShown = &service;
    m_moreNumbers->setText(JoinNumbers(m_furtherNumbers.value(QString::fromLatin1(service.key))));
}

void OptionsDialog::showValues(const OptionValues &values)
{
    m_zone->setCurrentIndex(values.zoneEntry);
    m_daylight->setChecked(values.daylightSaving);
    const TimeService &shown = ServiceChosen(values.useUsno, values.service);
    for (const ServiceOption &option : m_serviceOptions) {
        if (option.service == &shown)
            option.button->setChecked(true);
    }
    m_phone->setText(values.phoneNumber);
    m_furtherNumbers = m_ctx.timeSettings.furtherNumbers;
    m_numbersShown = nullptr;
    showFurtherNumbers(shown);
    (values.toneDialling ? m_tone : m_pulse)->setChecked(true);
    m_initString->setText(values.initString);
    m_hangupString->setText(values.hangupString);
    m_portSettings->setText(values.portSettings);
    // No port to show leaves the options as they are.
    if (values.portOption != kNoPortOption)
        m_comPort[values.portOption]->setChecked(true);
}

OptionValues OptionsDialog::shownValues() const
{
    OptionValues values;
    const int zone = m_zone->currentIndex();
    values.zoneEntry = zone >= 0 ? zone : kNoZoneEntry;
    values.daylightSaving = m_daylight->isChecked();
    // A service the file's line cannot name leaves that line as it was.
    values.useUsno = m_ctx.timeSettings.useUsno == True;
    values.service = m_ctx.timeSettings.service;
    for (const ServiceOption &option : m_serviceOptions) {
        if (option.button->isChecked())
            ChooseService(*option.service, values.useUsno, values.service);
    }
    values.phoneNumber = m_phone->text();
    values.toneDialling = m_tone->isChecked();
    values.initString = m_initString->text();
    values.hangupString = m_hangupString->text();
    values.portSettings = m_portSettings->text();
    for (int n = kAutoPort; n <= kLastPortOption; ++n) {
        if (m_comPort[n]->isChecked())
            values.portOption = n;
    }
    return values;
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
    for (QPushButton *button : {m_autoButton, m_applyButton, m_okButton, m_cancelButton, m_defaultsButton})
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

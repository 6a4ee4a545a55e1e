// The main window's controls, built where the window's drawing puts them
// (twips), with the names, captions and keys that assistive technology and
// the keyboard reach them by. Nothing here but construction; what the
// controls show and do is the window's.
#include "mainwindow.h"

#include "linklabel.h"
#include "resources.h"
#include "toolbarbutton.h"
#include "twips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>

namespace tocksmith {

namespace {

QLabel *TimeLabel(QWidget *parent, const QRect &geometry)
{
    auto *label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setAutoFillBackground(true);
    label->setIndent(2);
    return label;
}

// A caption label for a control, which names it to assistive technology.
QLabel *CaptionLabel(const QString &text, QWidget *buddy, QWidget *parent, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setBuddy(buddy);
    return label;
}

} // namespace

void MainWindow::buildControls()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QLatin1String(mainwindow::controls::Toolbar));
    m_toolbar->setAccessibleName(QStringLiteral("Toolbar"));
    m_toolbar->setGeometry(TwipsRect(0, 0, 5040, 840));
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 6; ++i) {
        const ToolbarButtonText &text = ToolbarButtons()[i];
        auto *button = new ToolbarButton(m_toolbar);
        button->setObjectName(text.caption);
        button->setText(text.caption);
        button->setMnemonic(text.mnemonic);
        button->setToolTip(text.toolTip);
        button->setWhatsThis(text.description);
        button->setAccessibleName(text.caption);
        button->setAccessibleDescription(text.description);
        button->setIcon(SvgIcon(text.picture));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        const QString key = text.caption;
        connect(button, &QToolButton::clicked, this, [this, key] { buttonClick(key); });
        row->addWidget(button);
        m_buttons[i] = button;
    }

    // Between the toolbar and the time labels, where the classic window had
    // nothing.
    m_zoneNotice = new QLabel(this);
    m_zoneNotice->setObjectName(QLatin1String(mainwindow::controls::ZoneNotice));
    m_zoneNotice->setAccessibleName(QStringLiteral("Time zone"));
    m_zoneNotice->setGeometry(TwipsRect(120, 855, 4800, 450));
    m_zoneNotice->setWordWrap(true);
    m_zoneNotice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_systemTime = TimeLabel(this, TwipsRect(1680, 1320, 2025, 255));
    m_systemTime->setObjectName(QLatin1String(mainwindow::controls::SystemTime));
    m_systemTime->setAccessibleName(QStringLiteral("System Date"));
    CaptionLabel(QStringLiteral("System Date:"), m_systemTime, this, TwipsRect(495, 1335, 1095, 255));
    m_receivedTime = TimeLabel(this, TwipsRect(1680, 1755, 2025, 255));
    m_receivedTime->setObjectName(QLatin1String(mainwindow::controls::ReceivedTime));
    m_receivedTime->setAccessibleName(QStringLiteral("New Date"));
    CaptionLabel(QStringLiteral("New Date:"), m_receivedTime, this, TwipsRect(645, 1755, 855, 255));
    m_callSummary = new QLabel(this);
    m_callSummary->setObjectName(QLatin1String(mainwindow::controls::CallSummary));
    m_callSummary->setAccessibleName(QStringLiteral("Last call"));
    m_callSummary->setGeometry(TwipsRect(645, 2025, 4200, 255));
    // In the free space right of New Date, so that the classic controls keep
    // their places and the summary line its whole width.
    m_history = new LinkLabel(QStringLiteral("History…"), QStringLiteral("history"), this);
    m_history->setObjectName(QLatin1String(mainwindow::controls::History));
    m_history->setAccessibleName(QStringLiteral("History"));
    m_history->setGeometry(TwipsRect(3840, 1755, 1080, 255));
    m_history->setToolTip(QStringLiteral("The offsets of past calls and the clock's drift"));
    connect(m_history, &QLabel::linkActivated, this, [this] {
        if (m_commands.history)
            m_commands.history();
    });

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QLatin1String(mainwindow::controls::StatusBar));
    m_statusBar->setAccessibleName(QStringLiteral("Status bar"));
    m_statusBar->setGeometry(TwipsRect(0, 2295, 5040, 255));
    m_statusBar->setSizeGripEnabled(false);
    m_statusPanel = new QLabel(m_statusBar);
    m_statusPanel->setAccessibleName(QStringLiteral("Status"));
    m_statusPanel->setMinimumWidth(Px(3000));
    m_statusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The bar is only 17 pixels high; the bar's own item margins and a full-
    // size font would clip the text at the bottom.
    m_statusBar->setContentsMargins(0, 0, 0, 0);
    m_statusPanel->setContentsMargins(2, 0, 2, 0);
    QFont panelFont = m_statusPanel->font();
    panelFont.setPixelSize(11);
    m_statusPanel->setFont(panelFont);
    m_statusBar->addWidget(m_statusPanel, 1);
    // Beside the panel, whose texts stay as they are.
    m_progress = new QLabel(m_statusBar);
    m_progress->setObjectName(QLatin1String(mainwindow::controls::Progress));
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_progress->setContentsMargins(2, 0, 2, 0);
    m_progress->setFont(panelFont);
    m_progress->setToolTip(QStringLiteral("During a call: the seconds since Dial and the seconds of the time "
                                          "code taken. After it: how long Update may still set the clock."));
    m_statusBar->addPermanentWidget(m_progress);
}

void MainWindow::buildKeys()
{
    for (int i = 0; i < 6; ++i) {
        const QKeySequence::StandardKey standard = ToolbarButtons()[i].standardKey;
        if (standard == QKeySequence::UnknownKey || QKeySequence::keyBindings(standard).isEmpty())
            continue;
        auto *shortcut = new QShortcut(standard, this);
        QToolButton *button = m_buttons[i];
        // A shortcut of a button that is off does nothing, as its click.
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    }
    auto *history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(history, &QShortcut::activated, this, [this] {
        if (m_commands.history)
            m_commands.history();
    });
    // The keyboard walks the window as it reads: the toolbar, then the link.
    QWidget *previous = m_buttons[0];
    for (int i = 1; i < 6; ++i) {
        setTabOrder(previous, m_buttons[i]);
        previous = m_buttons[i];
    }
    setTabOrder(previous, m_history);
}

} // namespace tocksmith

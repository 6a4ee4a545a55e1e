#include "splashwindow.h"

#include "centrewindow.h"
#include "resources.h"

#include <QLabel>

namespace tocksmith {

namespace {

QLabel *textLabel(QWidget *parent, const QString &text, const QRect &geometry, qreal points)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setFont(ProgramFont(points, true));
    return label;
}

} // namespace

QString NoticeLine()
{
    return QStringLiteral("Free software by the Tocksmith developers");
}

SplashWindow::SplashWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QLatin1String(splashwindow::Name));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tocksmith"));
    setWindowIcon(DialogIcon());
    setFixedSize(Px(5265), Px(2010));

    textLabel(this, QStringLiteral("Tocksmith"), TwipsRect(390, 195, 3180, 570), 24);
    textLabel(this, QStringLiteral("Sets System Time"), TwipsRect(390, 930, 3420, 540), 18);
    textLabel(this, NoticeLine(), TwipsRect(420, 1635, 4590, 315), 9.75);

    auto *image = new QLabel(this);
    image->setObjectName(QLatin1String(splashwindow::controls::Picture));
    image->setAccessibleName(QStringLiteral("Tocksmith"));
    const QRect imageRect = TwipsRect(3975, 285, 1125, 1020);
    image->setGeometry(imageRect);
    image->setFrameStyle(QFrame::Box | QFrame::Plain);
    image->setLineWidth(1);
    image->setScaledContents(true);
    image->setPixmap(SvgPixmap(QStringLiteral("splash"), QSize(720, 540)));

    m_timer.setObjectName(QLatin1String(splashwindow::controls::Timer));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
}

void SplashWindow::load()
{
    CentreWindow(this);
    show();
    repaint();
    m_timer.start(3000);
}

} // namespace tocksmith

#include "newinstallationnotice.h"

#include "centrewindow.h"
#include "resources.h"

#include <QLabel>
#include <QPushButton>

namespace tocksmith {

NewInstallationNotice::NewInstallationNotice(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::WindowStaysOnTopHint)
{
    setObjectName(QLatin1String(newinstallationnotice::Name));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Warning!"));
    setWindowIcon(MainWindowIcon());
    setFixedSize(Px(3735), Px(1590));
    setFont(ProgramFont(8.25));

    auto *label = new QLabel(QStringLiteral("Tocksmith Has Detected A New Installation. "
                                            "Please select the Options button, then run Auto-Configure."),
                             this);
    label->setObjectName(QLatin1String(newinstallationnotice::controls::Message));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(TwipsRect(120, 120, 3495, 735));

    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QLatin1String(newinstallationnotice::controls::Ok));
    ok->setGeometry(TwipsRect(1200, 1080, 1215, 375));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
}

void NewInstallationNotice::load()
{
    CentreWindow(this);
    show();
    repaint();
}

} // namespace tocksmith

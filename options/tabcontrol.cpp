#include "tabcontrol.h"

#include <QLabel>
#include <QTabBar>

namespace tocksmith {

namespace {

class FixedRowTabBar : public QTabBar {
public:
    FixedRowTabBar(int rowWidth, int rowHeight)
        : m_rowWidth(rowWidth),
          m_rowHeight(rowHeight)
    {
        setExpanding(false);
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideNone);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        const int n = qMax(1, count());
        return QSize(m_rowWidth / n + (index < m_rowWidth % n ? 1 : 0), m_rowHeight);
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    int m_rowWidth;
    int m_rowHeight;
};

} // namespace

TabControl::TabControl(int width, int rowHeight, QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new FixedRowTabBar(width, rowHeight));
}

TabPage::TabPage(TabControl *tabControl)
    : QWidget(tabControl),
      m_tabControl(tabControl)
{
}

void TabPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TabPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    relayout();
}

void TabPage::relayout()
{
    const QPoint origin = mapTo(m_tabControl, QPoint(0, 0));
    for (const auto &[widget, rect] : m_places) {
        QRect place = rect.translated(-origin);
        // A caption in a font wider than the one the sizes were drawn for
        // may run past its label; let it, rather than cut it off.
        if (auto *label = qobject_cast<QLabel *>(widget); label && !label->wordWrap())
            place.setWidth(qMax(place.width(), label->sizeHint().width()));
        widget->setGeometry(place);
    }
}

} // namespace tocksmith

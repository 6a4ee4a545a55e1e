// The options dialog's tab control: one row of equal tabs of a fixed height,
// and pages whose controls are placed relative to the tab control's top-left
// corner, as the dialog's drawing gives them, although the tab row and the
// frame around the page take room of their own.
#pragma once

#include <QRect>
#include <QTabWidget>
#include <utility>
#include <vector>

namespace tocksmith {

class TabControl : public QTabWidget {
    Q_OBJECT
public:
    // width: the control's width, shared by the tabs; rowHeight: the tab row's.
    TabControl(int width, int rowHeight, QWidget *parent = nullptr);
};

class TabPage : public QWidget {
    Q_OBJECT
public:
    explicit TabPage(TabControl *tabControl);

    // Places a child of this page at rect, given relative to the tab
    // control. A label keeps at least its caption's width.
    template <typename W>
    W *place(W *widget, QRect rect)
    {
        Q_ASSERT(widget->parentWidget() == this);
        m_places.emplace_back(widget, rect);
        return widget;
    }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void relayout();

    TabControl *m_tabControl;
    std::vector<std::pair<QWidget *, QRect>> m_places;
};

} // namespace tocksmith

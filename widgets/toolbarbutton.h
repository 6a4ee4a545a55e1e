// A toolbar button a keyboard can reach: it takes the focus by Tab, Return
// or Enter presses it as Space does, the arrow keys move along the bar, and
// its mnemonic letter is drawn underlined (when the style underlines them)
// while its text stays the plain caption, which is also the button's key.
// Its shortcut presses it at once, as a click does.
#pragma once

#include <QKeySequence>
#include <QToolButton>

namespace tocksmith {

class ToolbarButton : public QToolButton {
    Q_OBJECT
public:
    explicit ToolbarButton(QWidget *parent = nullptr);

    // The caption's letter at `index` becomes the mnemonic (Alt and the
    // letter press the button); -1: none.
    void setMnemonic(int index);
    int mnemonic() const { return m_mnemonic; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_mnemonic = -1;
};

} // namespace tocksmith

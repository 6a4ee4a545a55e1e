// A label that is one link, and one stop for the keyboard: Tab reaches it
// once, Return, Enter or Space follow the link, and a focus frame shows
// that it has the keyboard. (A plain label with keyboard links takes one Tab
// to enter it and another to reach its link.)
#pragma once

#include <QLabel>

namespace tocksmith {

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    // Shows `caption` as a link to `href`, which linkActivated passes on.
    LinkLabel(const QString &caption, const QString &href, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    QString m_href;
};

} // namespace tocksmith

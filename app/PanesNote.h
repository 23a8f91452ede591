#pragma once

#include <QLabel>

class QWindow;

namespace dizerivuz {

// One line over the middle of the panes area, drawn by the toolkit and not in the panes: what to
// do before the first picture, what a load is doing. A native window of its own in the top-level
// window, beside the panes' native surfaces, so that it can lie over them.
class TPanesNote final : public QLabel {
public:
    explicit TPanesNote(QWidget *area);

    // Shows the line, centred over the area; an empty one hides it.
    void Say(const QString &line);
    // A native surface in the area that the line must stay over: the window system stacks it on
    // top as it takes it in, so the line goes over it again whenever it is shown or exposed.
    void StayOver(QWindow *surface);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Centre();
    void StackOnTop();

    QWidget *Area;
};

} // namespace dizerivuz

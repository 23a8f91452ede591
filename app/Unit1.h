#pragma once

#include "Bitmap.h"
#include "BusyCursor.h"
#include "Dialogs.h"
#include "FrameCycle.h"
#include "HeightField.h"
#include "PaneContext.h"
#include "PaneInput.h"
#include "PaneNotice.h"
#include "TickGate.h"

#include <array>
#include <memory>

#include <QMainWindow>
#include <QTimer>

namespace Ui {
class TfrmQuorlex;
}

namespace dizerivuz {

// What the window talks to the user through; tests put recording fakes here.
struct TFormDialogs {
    std::shared_ptr<TMessageBoxes> MessageBoxes = std::make_shared<TQtMessageBoxes>();
    std::shared_ptr<TOpenPictureDialog> OpenPictureDialog1 =
        std::make_shared<TQtOpenPictureDialog>();
};

// The one main window: control strip on the left, four panes on the right. It owns the pane
// contexts, the height-field record and the picture last loaded.
class TfrmQuorlex : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmQuorlex(TFormDialogs dialogs = {}, QWidget *parent = nullptr);
    ~TfrmQuorlex() override;

    // Handlers bound by the layout.
    void Timer1Timer();
    void TrackBar1Change();
    void TrackBar2Change();
    void TrackBar3Change();
    void TrackBar4Change();
    void Panel3Resize();
    void N2Click();
    void N3Click();
    void bmp1Click();

    // The load command after the dialog: reads fileName into the record, or reports why not.
    void LoadPicture(const QString &fileName);

    // The command line once the window is up (QCoreApplication::arguments()): loads the picture
    // it names with the load command.
    void OpenStartArguments(const QStringList &arguments);

    // For tests: the pane table, the record (writable, to put it in any state), the picture and
    // the frame timer.
    TPaneContext &Pane(int i) { return Panes[i - 1]; }
    THeightField &Field() { return HeightField; }
    const TBitmap *Bitmap() const { return SourceBitmap.get(); }
    QTimer *Timer() { return &Timer1; }
    // For tests: what the frame draws through (index 0 is pane 1; the window's own panes until
    // replaced) and the clock that times each frame.
    void SetFramePanes(const std::array<TPaneBinding *, 4> &panes) { FramePanes = panes; }
    void SetFrameClock(TFrameClock clock) { FrameClock = std::move(clock); }

signals:
    // A whole frame of the four panes has been drawn.
    void FrameDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // One local bitmap file dropped anywhere on the window runs the load command with its name.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void InitControls();
    void FormCreate();
    void FormDestroy();
    void InitPaneContexts(bool makeContexts);
    void ReleasePaneContexts();
    QWidget *PanePanel(int i) const;
    int PaneOfSurface(const QObject *object) const;
    TCameraSliders CameraSliders() const;
    bool PictureDragEvent(QEvent *event);
    void ShowBox(const QString &text, const QString &caption, TMessageKind kind,
                 const QString &details = {});

    std::unique_ptr<Ui::TfrmQuorlex> ui;
    QTimer Timer1;
    // Ticks wait for input and repaints to be handled first.
    TTickGate TickGate{[this] { Timer1Timer(); }};
    TFormDialogs Dialogs;
    TBusyCursor Busy;
    TFrameClock FrameClock = [] { return std::chrono::steady_clock::now(); };
    bool Panel3ResizePending = false;
    // Whether the drag in progress carries a picture: its file is read once, when it enters.
    bool DragCarriesPicture = false;

    std::array<TPaneContext, 4> Panes; // pane i is Panes[i - 1]
    TNoOpenGlNotice NoOpenGl;
    std::array<TPaneBinding *, 4> FramePanes{&Panes[0], &Panes[1], &Panes[2], &Panes[3]};
    THeightField HeightField;
    std::unique_ptr<TBitmap> SourceBitmap;
    // What the panes and their drawing take, counted from the create handler on; nothing when
    // no pane could get a context.
    TGraphicsReserve Drawing;
    // Drag, wheel and probe over the panes; made once the sliders are there.
    std::unique_ptr<TPaneInput> PaneInput;
};

// The one instance, while it exists.
extern TfrmQuorlex *frmQuorlex;

} // namespace dizerivuz

#pragma once

#include "Bitmap.h"
#include "BusyCursor.h"
#include "Dialogs.h"
#include "FrameCycle.h"
#include "HeightField.h"
#include "PaneContext.h"
#include "PaneInput.h"
#include "PaneNotice.h"
#include "PanesNote.h"
#include "TickGate.h"
#include "ViewCamera.h"

#include <array>
#include <memory>

#include <QMainWindow>
#include <QTimer>

namespace Ui {
class TfrmQuorlex;
}

namespace dizerivuz {

class TOutputFile;

// What the window talks to the user through; tests put recording fakes here.
struct TFormDialogs {
    std::shared_ptr<TMessageBoxes> MessageBoxes = std::make_shared<TQtMessageBoxes>();
    std::shared_ptr<TOpenPictureDialog> OpenPictureDialog1 =
        std::make_shared<TQtOpenPictureDialog>();
    std::shared_ptr<TSaveFileDialog> SaveDialog = std::make_shared<TQtSaveFileDialog>();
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
    // The viewer's own commands: the height scale, saving the panes and the mesh, the whole
    // picture and the start view.
    void TrackBar5Change();
    void N4Click();
    void N5Click();
    void N6Click();
    void N7Click();

    // The load command after the dialog: reads fileName into the record, or reports why not.
    void LoadPicture(const QString &fileName);

    // The command line once the window is up (Qt's options taken out): loads the picture it
    // names with the load command.
    void OpenStartArguments(const QStringList &arguments);

    // For tests: the pane table, the record (writable, to put it in any state), the picture and
    // the frame timer.
    TPaneContext &Pane(int i) { return Panes[i - 1]; }
    THeightField &Field() { return HeightField; }
    const TBitmap *Bitmap() const { return SourceBitmap.get(); }
    QTimer *Timer() { return &Timer1; }
    // For tests: the camera the next frame draws with, and its range.
    const TViewCamera &View() const { return *ViewCamera; }
    // For tests: what the frame draws through (index 0 is pane 1; the window's own panes until
    // replaced) and the clock that times each frame.
    void SetFramePanes(const std::array<TPaneBinding *, 4> &panes) { FramePanes = panes; }
    void SetFrameClock(TFrameClock clock) { FrameClock = std::move(clock); }

signals:
    // A whole frame of the four panes has been drawn.
    void FrameDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closing during a load stops the load first.
    void closeEvent(QCloseEvent *event) override;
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
    // Pane i's size in pixels as the frame draws it, pane 1 first.
    std::array<TPaneSize, 4> PaneSizes() const;
    bool PictureDragEvent(QEvent *event);
    // The panes area's picture after a frame drawn for it, exactly as the frame shows it.
    QImage DrawShot();
    // Reports a save to this output that failed, for this reason.
    void SaveFailed(const QString &fileName, const QString &reason, const TOutputFile &output);
    // `reason` on standard error, `shown` in the box.
    void SaveFailed(const QString &fileName, const QString &reason, const QString &shown);
    // A load's progress: says what it does over the panes and lets the window answer now and
    // then; stops the load once the window is closing.
    void LoadProgress(TLoadPhase phase, double done);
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
    // A load is running: the window answers from inside it, but draws no frame and starts no
    // other load or save. Closing sets Cancelling, which ends it.
    bool Loading = false;
    bool Cancelling = false;
    std::chrono::steady_clock::time_point LastAnswered;

    std::array<TPaneContext, 4> Panes; // pane i is Panes[i - 1]
    TNoOpenGlNotice NoOpenGl;
    // The line over the panes: what to do first, what a load is doing.
    TPanesNote *Note = nullptr;
    bool PictureShown = false;
    bool NoteGoesWithNextFrame = false;
    std::array<TPaneBinding *, 4> FramePanes{&Panes[0], &Panes[1], &Panes[2], &Panes[3]};
    THeightField HeightField;
    std::unique_ptr<TBitmap> SourceBitmap;
    // The file the record was loaded from: a save never writes over it.
    QString PictureName;
    // What the panes and their drawing take, counted from the create handler on; nothing when
    // no pane could get a context.
    TGraphicsReserve Drawing;
    // The camera, and the drag, wheel and probe over the panes; made once the sliders are there.
    std::unique_ptr<TViewCamera> ViewCamera;
    std::unique_ptr<TPaneInput> PaneInput;
};

// The one instance, while it exists.
extern TfrmQuorlex *frmQuorlex;

} // namespace dizerivuz

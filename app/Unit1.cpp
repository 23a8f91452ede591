#include "Unit1.h"

#include "Controls.h"
#include "FrameCycle.h"
#include "GraphicsMemory.h"
#include "Loader.h"
#include "MeshExport.h"
#include "MeshWriter.h"
#include "ModelSpace.h"
#include "OpenWith.h"
#include "OutputFile.h"
#include "PaneShot.h"
#include "PaneTiles.h"
#include "PngWriter.h"
#include "Process.h"
#include "Startup.h"
#include "Terminal.h"
#include "Texts.h"
#include "ui_Unit1.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QScreen>
#include <QWindow>

namespace dizerivuz {

TfrmQuorlex *frmQuorlex = nullptr;

namespace {

// Gives the first widget of a two-part splitter exactly `first` pixels, the second the rest.
void SetLeadingSize(QSplitter *splitter, int first) {
    const int length =
        splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
    const int rest = std::max(0, length - splitter->handleWidth() - first);
    splitter->setSizes({first, rest});
}

// Like a left- or top-aligned panel beside a client-aligned one: the first part keeps its size
// when the splitter grows or shrinks.
void KeepLeadingSize(QSplitter *splitter) {
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
}

// The viewer only reads a dropped file: a drop it took as a move would let the file manager
// delete the original. False when the source offers neither a copy nor a link.
bool TakeAsCopy(QDropEvent *event) {
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    return true;
}

} // namespace

TfrmQuorlex::TfrmQuorlex(TFormDialogs dialogs, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmQuorlex>()), Dialogs(std::move(dialogs)) {
    ui->setupUi(this);
    InitControls();
    ViewCamera = std::make_unique<TViewCamera>(CameraSliders());
    PaneInput = std::make_unique<TPaneInput>(*ViewCamera, HeightField);
    // Single border: system menu, minimise and close, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(ui->TrackBar1->value());

    for (QSplitter *splitter : {ui->Splitter1, ui->Splitter2, ui->Splitter3, ui->Splitter4})
        KeepLeadingSize(splitter);
    ui->Splitter1->setSizes({200, 493});

    connect(&Timer1, &QTimer::timeout, this, [this] { TickGate.Due(); });
    connect(ui->TrackBar1, &QSlider::valueChanged, this, &TfrmQuorlex::TrackBar1Change);
    connect(ui->TrackBar2, &QSlider::valueChanged, this, &TfrmQuorlex::TrackBar2Change);
    connect(ui->TrackBar3, &QSlider::valueChanged, this, &TfrmQuorlex::TrackBar3Change);
    connect(ui->TrackBar4, &QSlider::valueChanged, this, &TfrmQuorlex::TrackBar4Change);
    connect(ui->TrackBar5, &QSlider::valueChanged, this, &TfrmQuorlex::TrackBar5Change);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TfrmQuorlex::bmp1Click);
    connect(ui->bmp1, &QAction::triggered, this, &TfrmQuorlex::bmp1Click);
    connect(ui->N2, &QAction::triggered, this, &TfrmQuorlex::N2Click);
    connect(ui->N3, &QAction::triggered, this, &TfrmQuorlex::N3Click);
    connect(ui->N4, &QAction::triggered, this, &TfrmQuorlex::N4Click);
    connect(ui->N5, &QAction::triggered, this, &TfrmQuorlex::N5Click);
    connect(ui->N6, &QAction::triggered, this, &TfrmQuorlex::N6Click);
    connect(ui->N7, &QAction::triggered, this, &TfrmQuorlex::N7Click);
    ui->Panel3->installEventFilter(this);
    setAcceptDrops(true);
    KeepRestoredWindowOnScreen(*this);

    FormCreate();
}

// The layout places the controls; their texts and the camera's limits and start have their own
// homes, and the labels show the sliders' start positions. Before any handler is connected.
void TfrmQuorlex::InitControls() {
    CameraSliders().Start();
    setWindowTitle(WindowCaption());
    ui->N1->setTitle(MenuCaption());
    ui->bmp1->setText(LoadMenuCaption());
    ui->N2->setText(AboutCaption());
    ui->N3->setText(ExitCaption());
    ui->N4->setText(SaveShotCaption());
    ui->N5->setText(SaveModelCaption());
    ui->N6->setText(FitViewCaption());
    ui->N7->setText(StartViewCaption());
    ui->SpeedButton1->setText(LoadButtonCaption());
    const QSlider *const sliders[] = {ui->TrackBar1, ui->TrackBar2, ui->TrackBar3, ui->TrackBar4};
    QLabel *const labels[] = {ui->Label1, ui->Label2, ui->Label3, ui->Label4};
    for (int i = 1; i <= 4; ++i)
        labels[i - 1]->setText(TrackBarCaption(i, sliders[i - 1]->value()));
    ui->Label5->setText(HeightScaleCaption(HeightScaleAt(ui->TrackBar5->value())));
}

TfrmQuorlex::~TfrmQuorlex() {
    FormDestroy();
    if (frmQuorlex == this)
        frmQuorlex = nullptr;
}

void TfrmQuorlex::FormCreate() {
    SourceBitmap = std::make_unique<TBitmap>();
    // Under a memory limit the driver gets the threads that fit beside the room drawing bigger
    // pictures takes, or no pane gets a context; whatever fits, small pictures load.
    const auto need = [](int threads) {
        return ViewerGraphicsNeed(threads) + ViewerDrawingReserve();
    };
    const TMemoryRoom room = SystemMemoryRoom();
    const TGraphicsPlan plan = PlanGraphicsStack(need, room, DriverThreads());
    ApplyGraphicsPlan(plan);
    InitPaneContexts(!plan.Refusal);
    if (!plan.Refusal)
        Drawing = {need(plan.Threads), room.InUse};
    Note = new TPanesNote(ui->Panel2);
    for (const TPaneContext &pane : Panes)
        Note->StayOver(pane.DC);
    Note->Say(FirstStartHint());
    if (plan.Refusal) {
        PrintProgramLines(ViewerProgram,
                          QStringLiteral("cannot draw: ") + QString::fromStdString(*plan.Refusal));
        QMetaObject::invokeMethod(
            this, [this] { ShowBox(NoGraphicsMemoryText(), ErrorCaption(), TMessageKind::Error); },
            Qt::QueuedConnection);
    }
    // The screen less its panels, so that the window restored from maximised still fits.
    QScreen *screen = QGuiApplication::primaryScreen();
    setGeometry(
        FittedGeometry(QRect(QPoint(0, 0), screen->size()), {}, screen->availableGeometry()));
    setWindowState(windowState() | Qt::WindowMaximized);
    Timer1.start();
}

void TfrmQuorlex::FormDestroy() {
    Timer1.stop();
    TickGate.Cancel();
    Busy.Clear();
    DoneCurrentPane();
    SourceBitmap.reset();
    ReleaseGrids(HeightField);
    ReleasePaneContexts();
}

QWidget *TfrmQuorlex::PanePanel(int i) const {
    switch (i) {
    case 1:
        return ui->Panel4;
    case 2:
        return ui->Panel6;
    case 3:
        return ui->Panel5;
    default:
        return ui->Panel7;
    }
}

void TfrmQuorlex::InitPaneContexts(bool makeContexts) {
    for (int i = 1; i <= 4; ++i) {
        QWidget *panel = PanePanel(i);
        auto *surface = new QWindow;
        surface->setObjectName(panel->objectName() + QStringLiteral("Surface"));
        // The container owns the surface; it covers the whole panel, bevel included, so
        // nothing of the toolkit's own painting shows over the picture.
        QWidget *container = QWidget::createWindowContainer(surface, panel);
        container->setObjectName(surface->objectName());
        container->setGeometry(panel->rect());
        panel->installEventFilter(this);
        // Mouse input lands on the native surface, not on its container.
        surface->installEventFilter(this);
        if (makeContexts)
            OpenPaneContext(Panes[i - 1], surface);
        else
            Panes[i - 1].DC = surface;
    }
}

void TfrmQuorlex::ReleasePaneContexts() {
    for (TPaneContext &pane : Panes)
        ReleasePaneContext(pane);
}

int TfrmQuorlex::PaneOfSurface(const QObject *object) const {
    for (int i = 1; i <= 4; ++i)
        if (object == Panes[i - 1].DC && object)
            return i;
    return 0;
}

TCameraSliders TfrmQuorlex::CameraSliders() const {
    return {ui->TrackBar2, ui->TrackBar3, ui->TrackBar4, ui->TrackBar5};
}

std::array<TPaneSize, 4> TfrmQuorlex::PaneSizes() const {
    // The panels' sizes, which their surfaces take: the window system may tell a surface its new
    // size only later.
    std::array<TPaneSize, 4> sizes{};
    for (int i = 1; i <= 4; ++i) {
        const QWidget *panel = PanePanel(i);
        const qreal ratio = panel->devicePixelRatioF();
        sizes[i - 1] = {qRound(panel->width() * ratio), qRound(panel->height() * ratio)};
    }
    return sizes;
}

bool TfrmQuorlex::eventFilter(QObject *watched, QEvent *event) {
    if (const int pane = PaneOfSurface(watched)) {
        if (PaneInput->PaneEvent(event, *Panes[pane - 1].DC, PanePanel(pane)))
            return true;
        // Under Wayland a drop over a pane reaches its native surface, not the window.
        if (PictureDragEvent(event))
            return true;
    }
    if (event->type() == QEvent::Resize) {
        if (watched == ui->Panel3) {
            // Later, not inside the splitter's own layout pass that is resizing the panel:
            // changing its sizes from in there would be overwritten by the rest of that pass.
            if (!Panel3ResizePending) {
                Panel3ResizePending = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        Panel3ResizePending = false;
                        Panel3Resize();
                    },
                    Qt::QueuedConnection);
            }
        } else {
            for (int i = 1; i <= 4; ++i) {
                QWidget *panel = PanePanel(i);
                if (watched == panel) {
                    for (QWidget *child :
                         panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                        child->setGeometry(panel->rect());
                    ViewCamera->SetPanes(PaneSizes());
                }
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmQuorlex::Timer1Timer() {
    // The record is being replaced: the panes keep the last frame until the load is done.
    if (Loading)
        return;
    if (NoteGoesWithNextFrame) {
        NoteGoesWithNextFrame = false;
        Note->Say(QString());
    }
    const auto started = FrameClock();
    RunFrame(FramePanes, HeightField, ViewCamera->Camera(),
             [this] { ShowBox(DrawErrorText(), ErrorCaption(), TMessageKind::Error); });
    Busy.FrameDrawn(FrameClock() - started,
                    HeightField.GridWidth > 0 && HeightField.GridHeight > 0);
    if (const QList<int> lost = NoOpenGl.FirstUnusable(Panes); !lost.isEmpty()) {
        PrintProgramLines(ViewerProgram, NoOpenGlLine(lost));
        ShowBox(NoOpenGlText(), ErrorCaption(), TMessageKind::Error);
    }
    emit FrameDrawn();
}

void TfrmQuorlex::TrackBar1Change() {
    ui->Label1->setText(TrackBarCaption(1, ui->TrackBar1->value()));
    Timer1.setInterval(ui->TrackBar1->value());
}

void TfrmQuorlex::TrackBar2Change() {
    ui->Label2->setText(TrackBarCaption(2, ui->TrackBar2->value()));
    // The probe's text was for the old view.
    PaneInput->HideProbe();
}

void TfrmQuorlex::TrackBar3Change() {
    ui->Label3->setText(TrackBarCaption(3, ui->TrackBar3->value()));
    // The probe's text was for the old view.
    PaneInput->HideProbe();
}

void TfrmQuorlex::TrackBar4Change() {
    ui->Label4->setText(TrackBarCaption(4, ui->TrackBar4->value()));
    // The probe's text was for the old view.
    PaneInput->HideProbe();
}

void TfrmQuorlex::TrackBar5Change() {
    ui->Label5->setText(HeightScaleCaption(HeightScaleAt(ui->TrackBar5->value())));
    ViewCamera->HeightScaleChanged();
    // The probe's text was for the old view.
    PaneInput->HideProbe();
}

QImage TfrmQuorlex::DrawShot() {
    const std::array<TPaneBinding *, 4> drawing = FramePanes;
    std::array<TCapturingPane, 4> capturing{
        TCapturingPane(*drawing[0]), TCapturingPane(*drawing[1]), TCapturingPane(*drawing[2]),
        TCapturingPane(*drawing[3])};
    FramePanes = {&capturing[0], &capturing[1], &capturing[2], &capturing[3]};
    Timer1Timer();
    FramePanes = drawing;
    return AreaShot(ui->Panel2, {PanePanel(1), PanePanel(2), PanePanel(3), PanePanel(4)},
                    {capturing[0].Pixels(), capturing[1].Pixels(), capturing[2].Pixels(),
                     capturing[3].Pixels()});
}

void TfrmQuorlex::SaveFailed(const QString &fileName, const QString &reason,
                             const TOutputFile &output) {
    // The system's reasons come in the user's language; the output's own refusal in Russian.
    SaveFailed(fileName, reason, output.IsThePicture() ? SaveOverPictureText() : reason);
}

void TfrmQuorlex::SaveFailed(const QString &fileName, const QString &reason, const QString &shown) {
    PrintProgramLines(ViewerProgram, fileName + QStringLiteral(": ") + reason);
    ShowBox(SaveFailedText(fileName, shown), ErrorCaption(), TMessageKind::Error);
}

void TfrmQuorlex::N4Click() {
    if (Loading || !DrawsRelief(HeightField))
        return;
    std::optional<TSaveChoice> choice;
    {
        const TBusyCursor::TNormal normal(Busy);
        choice = Dialogs.SaveDialog->Execute(this, SaveShotDialogCaption(), {SaveShotFilter()});
    }
    if (!choice)
        return;
    TOutputFile output;
    QString failure = output.Open(choice->FileName, PictureIdentity(PictureName));
    if (failure.isEmpty()) {
        const QImage shot = DrawShot();
        failure = output.Write([&shot](QIODevice &device) { return WritePng(device, shot); });
    }
    if (!failure.isEmpty())
        SaveFailed(choice->FileName, failure, output);
}

void TfrmQuorlex::N5Click() {
    if (Loading || !DrawsRelief(HeightField))
        return;
    // Every format the snapshot writes, as the surface drawn and then as the solid.
    QStringList filters;
    for (const bool solid : {false, true})
        for (const TMeshFormatEntry &row : MeshFormats())
            filters.append(QStringLiteral("%1%2 (*.%3)")
                               .arg(QString::fromLatin1(row.Name),
                                    solid ? QStringLiteral(", ") + SolidFilterNote() : QString(),
                                    QString::fromLatin1(row.Word)));
    std::optional<TSaveChoice> choice;
    {
        const TBusyCursor::TNormal normal(Busy);
        choice = Dialogs.SaveDialog->Execute(this, SaveModelDialogCaption(), filters);
    }
    if (!choice)
        return;
    // A name for a format not written would get another format's bytes under it.
    if (const QString refused = UnwrittenMeshReason(choice->FileName); !refused.isEmpty()) {
        SaveFailed(
            choice->FileName, QStringLiteral("it ") + refused,
            UnwrittenMeshFormatText(QFileInfo(choice->FileName).suffix(), MeshWordList(".")));
        return;
    }
    const std::span<const TMeshFormatEntry> formats = MeshFormats();
    const auto count = static_cast<int>(formats.size());
    const int filter = std::clamp(choice->Filter, 0, 2 * count - 1);
    TSnapshotOptions options;
    options.Picture = PictureName;
    options.Output = choice->FileName;
    // A name that says which format it holds gets that one.
    options.Mesh = MeshFormatNamed(QFileInfo(choice->FileName).suffix());
    if (!options.Mesh)
        options.Mesh = formats[static_cast<std::size_t>(filter % count)].Format;
    options.Solid = filter >= count;
    options.Camera = ViewCamera->Camera();
    TOutputFile output;
    QString failure = output.Open(options.Output, PictureIdentity(options.Picture));
    if (failure.isEmpty()) {
        try {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            failure = WriteMesh(HeightField, options, output);
        } catch (const std::runtime_error &e) {
            failure = QString::fromStdString(e.what());
        }
        QApplication::restoreOverrideCursor();
    }
    if (!failure.isEmpty())
        SaveFailed(options.Output, failure, output);
}

void TfrmQuorlex::N6Click() {
    ViewCamera->SetPanes(PaneSizes());
    ViewCamera->Fit();
    PaneInput->HideProbe();
}

void TfrmQuorlex::N7Click() {
    ViewCamera->Start();
    PaneInput->HideProbe();
}

void TfrmQuorlex::Panel3Resize() {
    // The panes tile Panel3's width and the client area's height, as a snapshot tiles its frame.
    const TTile topLeft = PaneTiles(ui->Panel3->width(), centralWidget()->height())[0];
    SetLeadingSize(ui->Splitter2, topLeft.Height);
    SetLeadingSize(ui->Splitter3, topLeft.Width);
    SetLeadingSize(ui->Splitter4, topLeft.Width);
}

void TfrmQuorlex::N2Click() {
    ShowBox(AboutText(), AboutCaption(), TMessageKind::Information);
}

// Every box with the normal cursor, so that it can be answered.
void TfrmQuorlex::ShowBox(const QString &text, const QString &caption, TMessageKind kind,
                          const QString &details) {
    const TBusyCursor::TNormal normal(Busy);
    Dialogs.MessageBoxes->Show(this, text, caption, kind, details);
}

void TfrmQuorlex::N3Click() {
    close();
}

void TfrmQuorlex::bmp1Click() {
    if (Loading)
        return;
    std::optional<QString> fileName;
    {
        const TBusyCursor::TNormal normal(Busy);
        fileName = Dialogs.OpenPictureDialog1->Execute(this);
    }
    if (fileName)
        LoadPicture(*fileName);
}

void TfrmQuorlex::OpenStartArguments(const QStringList &arguments) {
    // A command line the viewer does not understand never gets this far (see main()).
    const TStartArguments start = ParseStartArguments(arguments);
    if (start.Picture)
        LoadPicture(*start.Picture);
}

bool TfrmQuorlex::PictureDragEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (event->type() == QEvent::DragEnter)
            DragCarriesPicture = DroppedPicture(drag->mimeData()).has_value();
        if (DragCarriesPicture && !Loading && TakeAsCopy(drag))
            drag->accept();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const std::optional<QString> fileName = DroppedPicture(drop->mimeData());
        if (!fileName || Loading || !TakeAsCopy(drop)) {
            drop->ignore();
            return true;
        }
        drop->accept();
        // After the drop has been answered: a message box of the load must not hold up the
        // program the file came from.
        QMetaObject::invokeMethod(
            this, [this, name = *fileName] { LoadPicture(name); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}

void TfrmQuorlex::dragEnterEvent(QDragEnterEvent *event) {
    PictureDragEvent(event);
}

void TfrmQuorlex::dragMoveEvent(QDragMoveEvent *event) {
    PictureDragEvent(event);
}

void TfrmQuorlex::dropEvent(QDropEvent *event) {
    PictureDragEvent(event);
}

void TfrmQuorlex::closeEvent(QCloseEvent *event) {
    if (Loading)
        Cancelling = true;
    QMainWindow::closeEvent(event);
}

void TfrmQuorlex::LoadProgress(TLoadPhase phase, double done) {
    if (Cancelling)
        throw TLoadCancelled();
    // Often enough to answer a key or a close at once, seldom enough to cost nothing.
    constexpr std::chrono::milliseconds answerEvery{50};
    const auto now = std::chrono::steady_clock::now();
    if (now - LastAnswered < answerEvery)
        return;
    LastAnswered = now;
    switch (phase) {
    case TLoadPhase::Reading:
        Note->Say(LoadReadingText(done));
        break;
    case TLoadPhase::Decoding:
        Note->Say(LoadDecodingText(done));
        break;
    case TLoadPhase::Building:
        Note->Say(LoadBuildingText(done));
        break;
    }
    QCoreApplication::processEvents();
    if (Cancelling)
        throw TLoadCancelled();
}

void TfrmQuorlex::LoadPicture(const QString &fileName) {
    // One load at a time: whatever asks for another while one runs is turned away.
    if (Loading)
        return;
    Dialogs.OpenPictureDialog1->PictureChosen(fileName);
    // Busy until the first frame of the new picture is on screen.
    Busy.LoadStarted();
    // The new record is built beside the one drawn and takes its place at the end, in one step;
    // meanwhile the window answers from the progress reports, and no tick draws.
    TLoadPolicy policy;
    policy.Graphics = Drawing;
    policy.Progress = [this](TLoadPhase phase, double done) { LoadProgress(phase, done); };
    Loading = true;
    Cancelling = false;
    LastAnswered = {};
    std::optional<TLoadFailure> error;
    bool cancelled = false;
    try {
        error = LoadPictureFile(fileName, *SourceBitmap, HeightField, SystemMemoryRoom, policy);
    } catch (const TLoadCancelled &) {
        cancelled = true;
    }
    Loading = false;
    // A new picture's first frame may take long: the line says so until that frame begins. It
    // goes then, not after, so that the frame's own drawing covers where it lay.
    const bool loaded = !error && !cancelled;
    Note->Say(loaded ? FirstFrameText() : PictureShown ? QString() : FirstStartHint());
    NoteGoesWithNextFrame = loaded;
    // The old record, or what the failed load took, is freed: give its pages back.
    ReturnFreedMemory();
    if (cancelled) {
        Busy.LoadFailed();
        return;
    }
    if (error) {
        Busy.LoadFailed();
        PrintProgramLines(ViewerProgram, error->Reason);
        ShowBox(error->Text, ErrorCaption(), TMessageKind::Error, error->Details);
    } else {
        PictureName = fileName;
        PictureShown = true;
        PaneInput->HideProbe(); // its text was for the old picture
        ViewCamera->SetRelief(DrawsRelief(HeightField) ? std::optional(DrawnBox(HeightField))
                                                       : std::nullopt);
    }
}

} // namespace dizerivuz

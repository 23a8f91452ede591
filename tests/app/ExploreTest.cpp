// Any picture explored in the window: the whole picture and the distance slider's range, the
// height scale, pan drags, the start view, saving the panes and the mesh, the line over the
// panes, and a load that answers the window while it runs.
#include "Camera.h"
#include "FrameCycle.h"
#include "ImageChecks.h"
#include "MeshExport.h"
#include "MeshFormat.h"
#include "ModelSpace.h"
#include "OutputFile.h"
#include "Probe.h"
#include "TestPictures.h"
#include "Texts.h"
#include "ViewRange.h"
#include "WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace dizerivuz {
namespace {

class ExploreTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        QCursor::setPos(Form->mapToGlobal(QPoint(100, Form->height() - 50)));
        // The window maximised and its panes at their sizes before anything is read back.
        LetTicksRun();
        ASSERT_TRUE(WaitForPaneSurfaces());
    }

    void TearDown() override { QToolTip::hideText(); }

    // Rolling hills in changing colours, written as a bitmap and loaded through the dialog.
    QString LoadHills(int width, int height, const char *name = "hills.bmp") {
        const QString path = Dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(WriteTestPicture(
            path, {{width, height}, [](int x, int y) {
                       const int level = 128 + int(100 * std::sin(x / 6.0) * std::cos(y / 5.0));
                       return qRgb(level, 255 - x % 200, 80 + y % 150);
                   }}));
        Load(path);
        return path;
    }

    void Load(const QString &path) {
        Opener->Answers.push_back(path);
        Child<QAction>("bmp1")->trigger();
    }

    QSlider *Slider(const char *name) const { return Child<QSlider>(name); }
    QWindow *Surface(int i) const { return Form->Pane(i).DC; }

    std::array<TPaneSize, 4> PaneSizes() const {
        std::array<TPaneSize, 4> sizes{};
        for (int i = 1; i <= 4; ++i)
            sizes[i - 1] = {Form->Pane(i).PixelWidth(), Form->Pane(i).PixelHeight()};
        return sizes;
    }

    // The panes after the window's next frame, from their back buffers.
    std::array<QImage, 4> NextFrame() {
        return ReadPanesFromBackBuffers(*Form, [this] { LetTicksRun(1); });
    }

    QString NoteText() const {
        const auto *note = Form->findChild<QLabel *>(QStringLiteral("PanesNote"));
        return note && note->isVisible() ? note->text() : QString();
    }

    QTemporaryDir Dir;
};

// Whether nothing is drawn on a pane's outermost rows and columns.
bool BorderIsBlack(const QImage &pane) {
    for (int x = 0; x < pane.width(); ++x)
        if ((pane.pixel(x, 0) & 0xFFFFFF) || (pane.pixel(x, pane.height() - 1) & 0xFFFFFF))
            return false;
    for (int y = 0; y < pane.height(); ++y)
        if ((pane.pixel(0, y) & 0xFFFFFF) || (pane.pixel(pane.width() - 1, y) & 0xFFFFFF))
            return false;
    return true;
}

// How near the drawn relief comes to the pane's edge, in pixels.
int GapToTheEdge(const QImage &pane) {
    int gap = std::max(pane.width(), pane.height());
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x)
            if (pane.pixel(x, y) & 0xFFFFFF)
                gap = std::min({gap, x, y, pane.width() - 1 - x, pane.height() - 1 - y});
    return gap;
}

// "Весь рисунок" shows the relief whole in every pane and no farther than it must: a small
// picture keeps the sliders' 20 to 600 and the far plane of 10000, and the fit is the snapshot's.
// A level picture, whose drawn corners are its box's.
TEST_F(ExploreTest, TheWholePictureOfASmallPictureIsTheSnapshotsFitWithinTheDesignsRange) {
    const QString path = Dir.filePath(QStringLiteral("level.bmp"));
    ASSERT_TRUE(WriteTestPicture(path, Solid({64, 48}, qRgb(200, 160, 90))));
    Load(path);
    EXPECT_EQ(Slider("TrackBar2")->minimum(), 20);
    EXPECT_EQ(Slider("TrackBar2")->maximum(), 600);
    EXPECT_EQ(Form->View().Range(), TViewRange{});
    EXPECT_EQ(Form->View().Camera().Far, FarPlane);

    Slider("TrackBar3")->setValue(65);
    Slider("TrackBar4")->setValue(30);
    Child<QAction>("N6")->trigger();
    const TCamera camera = Form->View().Camera();
    EXPECT_EQ(camera.Distance,
              FitDistance(DrawnBox(Form->Field()), camera, PaneSizes(), FitMargin));
    EXPECT_EQ(Child<QLabel>("Label2")->text(), TrackBarCaption(2, camera.Distance));
    const std::array<QImage, 4> panes = NextFrame();
    int nearest = INT_MAX;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(BorderIsBlack(panes[i])) << "pane " << i + 1;
        EXPECT_GT(LitPixels(panes[i]), 0) << "pane " << i + 1;
        nearest = std::min(nearest, GapToTheEdge(panes[i]));
    }
    // One unit nearer, a corner would pass the margin; a unit moves it a few pixels here, and a
    // fit a tenth too far would leave tens of pixels.
    EXPECT_LE(nearest, FitMargin + 6) << "the fit is the least distance, not just one that fits";
}

// A picture larger than 600 shows whole: the distance slider reaches as far as any angle's fit
// needs, the far plane behind it. The start view brings back every control and the range of
// height scale 1.
TEST_F(ExploreTest, ALargePictureGrowsTheRangeAndTheStartViewBringsEverythingBack) {
    LoadHills(400, 300);
    const TViewRange range = Form->View().Range();
    EXPECT_GT(range.DistanceMaximum, DistanceRange.Maximum);
    EXPECT_EQ(Slider("TrackBar2")->maximum(), range.DistanceMaximum);
    EXPECT_EQ(range, ViewRangeFor(DrawnBox(Form->Field()), Form->View().Camera(), PaneSizes()));
    EXPECT_EQ(Slider("TrackBar2")->value(), 200) << "the load leaves the distance";

    Child<QAction>("N6")->trigger();
    EXPECT_GT(Slider("TrackBar2")->value(), DistanceRange.Maximum);
    for (const QImage &pane : NextFrame())
        EXPECT_TRUE(BorderIsBlack(pane));

    Slider("TrackBar3")->setValue(100);
    Slider("TrackBar4")->setValue(70);
    Slider("TrackBar5")->setValue(60);
    EXPECT_GT(Form->View().Camera().HeightScale, 1);
    Child<QAction>("N7")->trigger();
    EXPECT_EQ(Slider("TrackBar2")->value(), 200);
    EXPECT_EQ(Slider("TrackBar3")->value(), 20);
    EXPECT_EQ(Slider("TrackBar4")->value(), 40);
    EXPECT_EQ(Slider("TrackBar5")->value(), 0);
    EXPECT_EQ(Child<QLabel>("Label2")->text(), QStringLiteral("Дистанция (200):"));
    EXPECT_EQ(Child<QLabel>("Label5")->text(), QStringLiteral("Масштаб высоты (×1,00):"));
    EXPECT_TRUE(Form->View().Camera().Plain());
    EXPECT_EQ(Form->View().Range(), range);
}

// The height scale slider scales the relief's heights in every pane; back at 1 the frame is the
// design's, pixel for pixel.
TEST_F(ExploreTest, TheHeightScaleRaisesTheReliefAndOneIsTheStartFrameAgain) {
    LoadHills(64, 48);
    const std::array<QImage, 4> start = NextFrame();
    Slider("TrackBar5")->setValue(100);
    EXPECT_EQ(Child<QLabel>("Label5")->text(), QStringLiteral("Масштаб высоты (×10,00):"));
    EXPECT_EQ(Form->View().Camera().HeightScale, 10);
    const std::array<QImage, 4> raised = NextFrame();
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(DifferentPixels(start[i], raised[i]), start[i].width() * start[i].height() / 50)
            << "pane " << i + 1;
    Slider("TrackBar5")->setValue(-100);
    EXPECT_EQ(Child<QLabel>("Label5")->text(), QStringLiteral("Масштаб высоты (×0,10):"));
    Slider("TrackBar5")->setValue(0);
    const std::array<QImage, 4> again = NextFrame();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(again[i], start[i]) << "pane " << i + 1;
}

// A middle-button drag, or a left one with Shift held, moves the point looked at: the grid point
// under the cursor at the press is under it again at the release, as the probe tells, and its
// tooltip gives the height recorded, whatever the height scale.
TEST_F(ExploreTest, PanDragsKeepTheGrabbedPointUnderTheCursor) {
    // A level picture at the look-at point's height, each point's colour its own.
    const QString path = Dir.filePath(QStringLiteral("level.bmp"));
    ASSERT_TRUE(WriteTestPicture(
        path, {{81, 61}, [](int x, int y) { return qRgb(3 * x, 3 * y, 360 - 3 * x - 3 * y); }}));
    Load(path);
    ASSERT_TRUE(Messages->Shown.empty());
    Slider("TrackBar2")->setValue(150);
    Slider("TrackBar4")->setValue(60);
    Slider("TrackBar3")->setValue(30);
    Slider("TrackBar5")->setValue(50);
    ASSERT_GT(Form->View().Camera().HeightScale, 3);
    const struct {
        int Pane;
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Modifiers;
    } drags[] = {{2, Qt::MiddleButton, Qt::NoModifier}, {3, Qt::LeftButton, Qt::ShiftModifier}};
    for (const auto &d : drags) {
        SCOPED_TRACE(d.Pane);
        QWindow *surface = Surface(d.Pane);
        const QPoint from(surface->width() / 2 + 20, surface->height() / 2 + 10);
        const QPoint to = from + QPoint(-45, 30);
        const auto under = [&](QPoint at) {
            return ProbeGridPoint(Form->Field(), Form->View().Camera(), surface->width(),
                                  surface->height(), at.x(), at.y());
        };
        const auto grabbed = under(from);
        ASSERT_TRUE(grabbed);
        const TCamera before = Form->View().Camera();
        QTest::mousePress(surface, d.Button, d.Modifiers, from);
        QTest::mouseMove(surface, from + QPoint(-20, 12));
        QTest::mouseMove(surface, to);
        QTest::mouseRelease(surface, d.Button, d.Modifiers, to);
        const TCamera after = Form->View().Camera();
        EXPECT_NE(std::make_pair(after.PanX, after.PanZ), std::make_pair(before.PanX, before.PanZ));
        EXPECT_EQ(after.AngleX, before.AngleX) << "a pan turns nothing";
        EXPECT_EQ(after.AngleY, before.AngleY);
        const auto found = under(to);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->X, grabbed->X);
        EXPECT_EQ(found->Y, grabbed->Y);
        // The tooltip says so too, with the height as recorded.
        QTest::mouseMove(surface, to);
        EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
        EXPECT_EQ(QToolTip::text(),
                  QStringLiteral("Точка (%1, %2)\nВысота: 12,00\nЦвет: %3, %4, %5")
                      .arg(grabbed->X)
                      .arg(grabbed->Y)
                      .arg(3 * grabbed->X)
                      .arg(3 * grabbed->Y)
                      .arg(360 - 3 * grabbed->X - 3 * grabbed->Y));
    }
    // However far the drag, the look-at point stays over the relief.
    QWindow *surface = Surface(1);
    QTest::mousePress(surface, Qt::MiddleButton, {}, QPoint(10, surface->height() - 10));
    QTest::mouseMove(surface, QPoint(surface->width() - 10, 10));
    QTest::mouseRelease(surface, Qt::MiddleButton, {}, QPoint(surface->width() - 10, 10));
    const TModelBox box = DrawnBox(Form->Field());
    const TCamera far = Form->View().Camera();
    EXPECT_GE(far.PanX, box.Low.X);
    EXPECT_LE(far.PanX, box.High.X);
    EXPECT_GE(far.PanZ, box.Low.Z);
    EXPECT_LE(far.PanZ, box.High.Z);
    Child<QAction>("N7")->trigger();
    EXPECT_TRUE(Form->View().Camera().Plain());
}

// "Сохранить снимок..." writes the panes area as it is on screen: each pane's pixels exactly as
// its frame drew them, at its place in the area.
TEST_F(ExploreTest, SavingThePanesWritesWhatTheFrameShows) {
    LoadHills(64, 48);
    Slider("TrackBar5")->setValue(40);
    const QString shot = Dir.filePath(QStringLiteral("shot.png"));
    Saver->Answers.push_back(TSaveChoice{shot, 0});
    Child<QAction>("N4")->trigger();
    ASSERT_TRUE(Messages->Shown.empty());
    ASSERT_EQ(Saver->Captions.size(), 1u);
    EXPECT_EQ(Saver->Captions[0], QStringLiteral("Сохранить снимок"));
    EXPECT_EQ(Saver->Filters[0], QStringList{QStringLiteral("Рисунок PNG (*.png)")});
    const QImage saved(shot, "PNG");
    ASSERT_FALSE(saved.isNull());
    const QWidget *area = Child<QWidget>("Panel2");
    const qreal ratio = area->devicePixelRatioF();
    EXPECT_EQ(saved.size(), (QSizeF(area->size()) * ratio).toSize());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "the picture and the shot, no part file";

    const std::array<QImage, 4> frame = NextFrame();
    for (int i = 1; i <= 4; ++i) {
        const QPoint at = Child<QWidget>(PanePanels[i - 1])->mapTo(area, QPoint(0, 0));
        const QImage pane = frame[i - 1];
        const QImage part =
            saved.copy(QRect(QPoint(qRound(at.x() * ratio), qRound(at.y() * ratio)), pane.size()))
                .convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(part, pane) << "pane " << i;
        EXPECT_GT(LitPixels(part), 0) << "pane " << i;
    }
    // Cancelled: nothing written, nothing said.
    Child<QAction>("N4")->trigger();
    EXPECT_TRUE(Messages->Shown.empty());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A save that cannot be written says so with the system's reason, or in Russian why it will not
// write over the picture, and leaves everything as it was: no part file, the picture loaded
// untouched.
TEST_F(ExploreTest, AFailedSaveNamesItsReasonAndLeavesEverythingAsItWas) {
    const QString picture = LoadHills(40, 30);
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pictureBytes = file.readAll();
    file.close();
    const QString plain = Dir.filePath(QStringLiteral("plain.txt"));
    QFile made(plain);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("kept");
    made.close();
    const struct {
        const char *Command;
        QString Name;
        QString Reason;
    } cases[] = {
        {"N4", plain + QStringLiteral("/shot.png"), QString::fromLocal8Bit(std::strerror(ENOTDIR))},
        {"N5", plain + QStringLiteral("/relief.ply"),
         QString::fromLocal8Bit(std::strerror(ENOTDIR))},
        // The refusal of its own is said in Russian, like the rest of the window.
        {"N4", picture, SaveOverPictureText()},
        {"N5", picture, SaveOverPictureText()},
        {"N4", Dir.path(), QString::fromLocal8Bit(std::strerror(EISDIR))},
        {"N5", Dir.filePath(QStringLiteral("relief.3MF")),
         QStringLiteral("программа не пишет формат .3MF: назовите файл .ply, .stl, .obj, .glb "
                        "или .gltf")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        Messages->Shown.clear();
        Saver->Answers.push_back(TSaveChoice{c.Name, 0});
        Child<QAction>(c.Command)->trigger();
        ASSERT_EQ(Messages->Shown.size(), 1u);
        EXPECT_EQ(Messages->Shown[0].Caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(Messages->Shown[0].Kind, TMessageKind::Error);
        EXPECT_EQ(Messages->Shown[0].Text, SaveFailedText(c.Name, c.Reason));
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), pictureBytes);
        file.close();
    }
    EXPECT_EQ(Form->Field().GridWidth, 40) << "the relief stays";
}

// "Сохранить модель..." offers every format the snapshot writes, as the surface and as the
// solid, and writes byte for byte what the snapshot's mesh export writes at the height scale on
// screen; a name that says its format gets that one.
TEST_F(ExploreTest, SavingTheModelWritesTheSnapshotsMeshAtTheHeightScale) {
    LoadHills(30, 20);
    Slider("TrackBar5")->setValue(30);
    const double scale = Form->View().Camera().HeightScale;
    const std::span<const TMeshFormatEntry> formats = MeshFormats();
    const auto count = static_cast<int>(formats.size());
    const auto reference = [&](TMeshFormat format, bool solid) {
        TSnapshotOptions options;
        options.Output = Dir.filePath(QStringLiteral("reference"));
        options.Mesh = format;
        options.Solid = solid;
        options.Camera.HeightScale = scale;
        TOutputFile output;
        EXPECT_TRUE(output.Open(options.Output, std::nullopt).isEmpty());
        EXPECT_TRUE(WriteMesh(Form->Field(), options, output).isEmpty());
        QFile written(options.Output);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly));
        return written.readAll();
    };
    const auto saved = [&](const QString &name, int filter) {
        Saver->Answers.push_back(TSaveChoice{name, filter});
        Child<QAction>("N5")->trigger();
        QFile written(name);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly)) << name.toStdString();
        return written.readAll();
    };
    for (int filter = 0; filter < 2 * count; ++filter) {
        const TMeshFormatEntry &entry = formats[static_cast<std::size_t>(filter % count)];
        const bool solid = filter >= count;
        SCOPED_TRACE(testing::Message() << entry.Word << (solid ? " solid" : ""));
        const QByteArray bytes =
            saved(Dir.filePath(QStringLiteral("model-%1").arg(filter)), filter);
        EXPECT_FALSE(bytes.isEmpty());
        EXPECT_EQ(bytes, reference(entry.Format, solid));
    }
    ASSERT_EQ(Saver->Filters.size(), std::size_t(2 * count));
    const QStringList filters = Saver->Filters[0];
    EXPECT_EQ(Saver->Captions[0], QStringLiteral("Сохранить модель"));
    ASSERT_EQ(filters.size(), 2 * count);
    for (int i = 0; i < count; ++i) {
        const QString pattern = QStringLiteral("(*.%1)").arg(QLatin1String(formats[i].Word));
        EXPECT_TRUE(filters[i].endsWith(pattern)) << filters[i].toStdString();
        EXPECT_TRUE(filters[count + i].endsWith(pattern)) << filters[count + i].toStdString();
        EXPECT_TRUE(filters[count + i].contains(SolidFilterNote()));
    }
    // The name's own extension wins over the filter chosen.
    const QByteArray stl = saved(Dir.filePath(QStringLiteral("named.STL")), 0);
    EXPECT_EQ(stl, reference(TMeshFormat::Stl, false));
    EXPECT_TRUE(Messages->Shown.empty());
}

// Until the first picture is loaded, one line over the panes says what to do; the panes
// themselves draw nothing. A load that fails keeps it; the first picture takes it away for good.
TEST_F(ExploreTest, TheLineOverThePanesAsksForAPictureUntilOneIsLoaded) {
    EXPECT_EQ(NoteText(), FirstStartHint());
    EXPECT_EQ(FirstStartHint(),
              QStringLiteral("Загрузите рисунок: Ctrl+O или перетащите файл сюда"));
    for (const QImage &pane : NextFrame())
        EXPECT_EQ(LitPixels(pane), 0) << "the panes stay black";
    Load(Dir.filePath(QStringLiteral("missing.bmp")));
    ASSERT_EQ(Messages->Shown.size(), 1u);
    EXPECT_EQ(NoteText(), FirstStartHint());
    LoadHills(20, 20);
    // What comes next is said until the new picture's first frame begins.
    EXPECT_EQ(NoteText(), QStringLiteral("Прорисовка изображения..."));
    LetTicksRun(1);
    EXPECT_EQ(NoteText(), QString());
    Load(Dir.filePath(QStringLiteral("missing.bmp")));
    EXPECT_EQ(NoteText(), QString());
}

// While a picture loads the window keeps answering: the line says what the load does, and no
// tick draws until the new record is whole; another load or save asked for meanwhile is turned
// away.
TEST_F(ExploreTest, ALoadSaysWhatItDoesAndDrawsNothingUntilItIsDone) {
    const QString first = LoadHills(30, 20, "first.bmp");
    LetTicksRun();
    const QString second = Dir.filePath(QStringLiteral("second.bmp"));
    ASSERT_TRUE(WriteTestPicture(second, Ramp({120, 90}, 40)));
    QString said;
    int ticksDuring = -1;
    const int ticksBefore = Ticks;
    int widthDuring = 0;
    QTimer::singleShot(0, Form.get(), [&] {
        said = NoteText();
        widthDuring = Form->Field().GridWidth;
        Opener->Answers.push_back(first);
        Child<QAction>("bmp1")->trigger();
        Form->LoadPicture(first);
        Saver->Answers.push_back(TSaveChoice{Dir.filePath(QStringLiteral("x.png")), 0});
        Child<QAction>("N4")->trigger();
        ticksDuring = Ticks - ticksBefore;
    });
    Form->LoadPicture(second);
    EXPECT_TRUE(said.startsWith(QStringLiteral("Чтение файла: "))) << said.toStdString();
    EXPECT_EQ(widthDuring, 30) << "the record drawn until the new one is whole";
    EXPECT_EQ(ticksDuring, 0);
    EXPECT_EQ(Opener->Owners.size(), 1u) << "no second dialog during the load";
    EXPECT_TRUE(Saver->Captions.empty());
    EXPECT_EQ(Form->Field().GridWidth, 120);
    EXPECT_EQ(NoteText(), FirstFrameText());
    EXPECT_TRUE(Messages->Shown.empty());
    LetTicksRun(1);
    EXPECT_EQ(NoteText(), QString());
}

// Closing the window, or Ctrl+Q, during a load stops the load at its next report: the record
// stays the last one loaded, nothing is said, and the window is gone.
TEST_F(ExploreTest, ClosingDuringALoadStopsIt) {
    LoadHills(30, 20, "first.bmp");
    const QString second = Dir.filePath(QStringLiteral("second.bmp"));
    ASSERT_TRUE(WriteTestPicture(second, Ramp({120, 90}, 40)));
    for (const bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu ? "Ctrl+Q" : "the window's close");
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        QTimer::singleShot(0, Form.get(), [&] {
            if (byMenu)
                Child<QAction>("N3")->trigger();
            else
                Form->close();
        });
        Form->LoadPicture(second);
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(Form->Field().GridWidth, 30);
        EXPECT_TRUE(Messages->Shown.empty());
    }
}

} // namespace
} // namespace dizerivuz

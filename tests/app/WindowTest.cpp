#include "Camera.h"
#include "ImageChecks.h"
#include "WindowFixture.h"

#include <GL/gl.h>

#include <QMenu>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QScreen>
#include <QToolButton>

#include <cmath>

namespace dizerivuz {
namespace {

struct TStoredSlider {
    const char *Name;
    int Min;
    int Max;
    int Frequency;
    int Position;
    const char *Label;
    const char *Caption;
};

const TStoredSlider StoredSliders[] = {
    {"TrackBar1", 40, 2000, 100, 50, "Label1", "Время перерисовки (50 мс):"},
    {"TrackBar2", 20, 600, 10, 200, "Label2", "Дистанция (200):"},
    {"TrackBar3", 0, 359, 10, 20, "Label3", "Поворот по Y (20):"},
    {"TrackBar4", 0, 359, 10, 40, "Label4", "Поворот по X (40):"},
    // The height scale, under the load button: 0.1x to 10x, 1x at the start.
    {"TrackBar5", -100, 100, 50, 0, "Label5", "Масштаб высоты (×1,00):"},
};

// The next widget that Tab moves to.
QWidget *NextTabStop(QWidget *from) {
    for (QWidget *w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(from->window()) && w->isEnabled())
            return w;
    return from;
}

TEST_F(WindowTest, StartsMaximisedOverTheWholeScreen) {
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Form->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(Form->size(), QGuiApplication::primaryScreen()->availableGeometry().size());
    const Qt::WindowFlags flags = Form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Dizerivuz"));
    EXPECT_FALSE(Form->windowIcon().isNull());
    EXPECT_EQ(Form->objectName(), QStringLiteral("frmQuorlex"));
    EXPECT_TRUE(Form->Timer()->isActive());
    EXPECT_EQ(Form->Timer()->interval(), 50);
    ASSERT_NE(Form->Bitmap(), nullptr);
    EXPECT_EQ(Form->Field().GridWidth, 0);
    EXPECT_EQ(Form->Field().GridHeight, 0);
}

TEST_F(WindowTest, ControlsHaveTheirStoredValuesAndCaptions) {
    for (const TStoredSlider &stored : StoredSliders) {
        SCOPED_TRACE(stored.Name);
        auto *slider = Child<QSlider>(stored.Name);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->minimum(), stored.Min);
        EXPECT_EQ(slider->maximum(), stored.Max);
        EXPECT_EQ(slider->tickInterval(), stored.Frequency);
        EXPECT_EQ(slider->value(), stored.Position);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
        EXPECT_NE(slider->tickPosition(), QSlider::NoTicks);
        EXPECT_EQ(slider->parentWidget()->objectName(), QStringLiteral("Panel1"));
        EXPECT_EQ(Child<QLabel>(stored.Label)->text(), QString::fromUtf8(stored.Caption));
    }
    auto *button = Child<QToolButton>("SpeedButton1");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Загрузить BMP ..."));

    // Tab walks the sliders in order.
    EXPECT_EQ(NextTabStop(Child<QWidget>("TrackBar1")), Child<QWidget>("TrackBar2"));
    EXPECT_EQ(NextTabStop(Child<QWidget>("TrackBar2")), Child<QWidget>("TrackBar3"));
    EXPECT_EQ(NextTabStop(Child<QWidget>("TrackBar3")), Child<QWidget>("TrackBar4"));
    EXPECT_EQ(NextTabStop(Child<QWidget>("TrackBar4")), Child<QWidget>("TrackBar5"));
}

// The design's three commands keep their glyphs, the load first and the exit last; the viewer's
// own come between them, each with its key.
TEST_F(WindowTest, MenuHoldsTheCommandsInOrderWithTheirKeys) {
    auto *bar = Child<QMenuBar>("MainMenu1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Form->menuBar(), bar);
    auto *menu = Child<QMenu>("N1");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Меню"));
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions().first(), menu->menuAction());
    QList<QAction *> items = menu->actions();
    items.removeIf([](const QAction *item) { return item->isSeparator(); });
    const struct {
        const char *Name, *Caption, *Keys;
        bool Glyph;
    } expected[] = {
        {"bmp1", "Загрузить bmp...", "Ctrl+O", true},
        {"N4", "Сохранить снимок...", "Ctrl+S", false},
        {"N5", "Сохранить модель...", "Ctrl+Shift+S", false},
        {"N6", "Весь рисунок", "F", false},
        {"N7", "Исходный вид", "R", false},
        {"N2", "О программе", "F1", true},
        {"N3", "Выход", "Ctrl+Q", true},
    };
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(items[i]->objectName(), QString::fromLatin1(expected[i].Name));
        EXPECT_EQ(items[i]->text(), QString::fromUtf8(expected[i].Caption));
        EXPECT_EQ(items[i]->shortcut(), QKeySequence(QString::fromLatin1(expected[i].Keys)));
        if (expected[i].Glyph) {
            EXPECT_FALSE(items[i]->icon().isNull());
        }
    }
}

TEST_F(WindowTest, PanelsKeepTheirNamesAndNesting) {
    struct TNesting {
        const char *Child;
        const char *Parent;
        int Index;
    };
    // Index: place among the parent splitter's parts, or -1 when the parent is a panel.
    const TNesting nesting[] = {
        {"Panel1", "Splitter1", 0}, {"Panel2", "Splitter1", 1},    {"Splitter2", "Panel2", -1},
        {"Panel3", "Splitter2", 0}, {"Splitter4", "Splitter2", 1}, {"Splitter3", "Panel3", -1},
        {"Panel4", "Splitter3", 0}, {"Panel6", "Splitter3", 1},    {"Panel5", "Splitter4", 0},
        {"Panel7", "Splitter4", 1},
    };
    for (const TNesting &n : nesting) {
        SCOPED_TRACE(n.Child);
        QWidget *child = Child<QWidget>(n.Child);
        ASSERT_NE(child, nullptr);
        ASSERT_NE(child->parentWidget(), nullptr);
        EXPECT_EQ(child->parentWidget()->objectName(), QString::fromLatin1(n.Parent));
        if (n.Index >= 0) {
            EXPECT_EQ(Child<QSplitter>(n.Parent)->widget(n.Index), child);
        }
    }
    EXPECT_EQ(Child<QSplitter>("Splitter1")->parentWidget(), Form->centralWidget());

    // Pane i draws in its own black panel, its surface covering all of it.
    ASSERT_TRUE(WaitForPaneSurfaces());
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(PanePanels[i - 1]);
        QWidget *panel = Child<QWidget>(PanePanels[i - 1]);
        EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(Qt::black));
        QWidget *container = panel->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->geometry(), panel->rect());
        EXPECT_EQ(Form->Pane(i).DC->size(), panel->size());
        EXPECT_EQ(Form->Pane(i).DC->surfaceType(), QSurface::OpenGLSurface);
        for (int j = 1; j < i; ++j) {
            EXPECT_NE(Form->Pane(i).RC, Form->Pane(j).RC);
            EXPECT_NE(Form->Pane(i).DC, Form->Pane(j).DC);
        }
    }
}

void ExpectNear(const TMatrix &actual, const TMatrix &expected, const char *what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4 * std::max(1.0, std::abs(expected[i])))
            << what << " element " << i;
}

TEST_F(WindowTest, TickSetsEachPanesViewportProjectionAndCamera) {
    Form->Timer()->stop();
    Child<QSlider>("TrackBar2")->setValue(150);
    Child<QSlider>("TrackBar3")->setValue(30);
    Child<QSlider>("TrackBar4")->setValue(75);
    // Different pane sizes, so that each pane is seen to use its own.
    Form->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Form->width() == 1000 &&
                   Child<QWidget>("Panel3")->width() / 2 == Child<QWidget>("Panel4")->width() &&
                   PaneSurfacesFitTheirPanels();
        },
        30000));
    Form->Timer1Timer();

    const char *const *panels = PanePanels;

    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(panels[i - 1]);
        const TPaneContext &pane = Form->Pane(i);
        ASSERT_TRUE(pane.RC->makeCurrent(pane.DC));
        const qreal ratio = pane.DC->devicePixelRatio();
        QWidget *panel = Child<QWidget>(panels[i - 1]);
        const int width = qRound(panel->width() * ratio);
        const int height = qRound(panel->height() * ratio);

        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], width);
        EXPECT_EQ(viewport[3], height);

        TMatrix projection{}, modelview{};
        glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview.data());
        ExpectNear(projection, PerspectiveMatrix(width, height), "projection");
        ExpectNear(modelview, CameraMatrix(TCamera{150, 75, 30}), "camera");

        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        GLfloat clear[4] = {-1, -1, -1, -1};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(clear[0], 0.0f);
        EXPECT_EQ(clear[1], 0.0f);
        EXPECT_EQ(clear[2], 0.0f);
        EXPECT_EQ(clear[3], 1.0f);
        GLint depthBits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        EXPECT_GT(depthBits, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_NE(Child<QWidget>("Panel4")->width(), Child<QWidget>("Panel6")->width());
}

TEST_F(WindowTest, DrawingFailureClearsTheRecordFirstAndSaysSoOnce) {
    // Dimensions the grids do not cover: drawing refuses them.
    Form->Field().GridWidth = 10;
    Form->Field().GridHeight = 10;
    std::vector<std::pair<int, int>> dimensionsAtShow;
    Messages->OnShow = [&] {
        dimensionsAtShow.emplace_back(Form->Field().GridWidth, Form->Field().GridHeight);
        // Frames that run while the box is open, as a modal loop may dispatch them.
        if (dimensionsAtShow.size() == 1) {
            Form->Timer1Timer();
            Form->Timer1Timer();
        }
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages->Shown.empty(); }, 30000));
    // Later ticks, too, find nothing to draw.
    LetTicksRun();

    ASSERT_EQ(Messages->Shown.size(), 1u);
    EXPECT_EQ(Messages->Shown[0].Text, QStringLiteral("Ошибка при прорисовке изображения"));
    EXPECT_EQ(Messages->Shown[0].Caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(Messages->Shown[0].Kind, TMessageKind::Error);
    EXPECT_EQ(Messages->Shown[0].Owner, Form.get());
    ASSERT_EQ(dimensionsAtShow.size(), 1u);
    EXPECT_EQ(dimensionsAtShow[0], std::make_pair(0, 0));
    EXPECT_TRUE(Form->Timer()->isActive());
    // Black, but for the line over the panes that asks for a first picture.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(LitPixelsOutside(GrabPane(i), NoteOver(i)), 0) << "pane " << i;
}

TEST_F(WindowTest, AboutShowsTheProgramsMessage) {
    Child<QAction>("N2")->trigger();
    ASSERT_EQ(Messages->Shown.size(), 1u);
    EXPECT_EQ(
        Messages->Shown[0].Text,
        QStringLiteral("Dizerivuz\nРазработка: команда Dizerivuz\nДата создания: 18.04.2005"));
    EXPECT_EQ(Messages->Shown[0].Caption, QStringLiteral("О программе"));
    EXPECT_EQ(Messages->Shown[0].Kind, TMessageKind::Information);
    EXPECT_EQ(Messages->Shown[0].Owner, Form.get());
}

TEST_F(WindowTest, ExitClosesAndTearsDownInOrder) {
    struct TRelease {
        int Pane;
        bool TimerActive;
        bool ContextCurrent;
        bool BitmapAlive;
        bool GridsHeld;
    };
    std::vector<TRelease> releases;
    TfrmQuorlex *form = Form.get();
    for (int i = 1; i <= 4; ++i)
        QObject::connect(form->Pane(i).RC, &QObject::destroyed, [&, form, i] {
            const THeightField &field = form->Field();
            releases.push_back(
                {i, form->Timer()->isActive(), QOpenGLContext::currentContext() != nullptr,
                 form->Bitmap() != nullptr,
                 field.Heights.capacity() + field.Colors.capacity() + field.Normals.capacity() >
                     0});
        });
    // A loaded record, so that there is something to release.
    Form->Field().GridWidth = 2;
    Form->Field().GridHeight = 2;
    Form->Field().Heights.assign(2, std::vector<Extended>(2));
    Form->Field().Colors.assign(2, std::vector<TVertexColor>(2));
    Form->Field().Normals.assign(2, std::vector<TNormal>(2));
    LetTicksRun();

    Child<QAction>("N3")->trigger();
    EXPECT_FALSE(Form->isVisible());
    Form.reset();

    ASSERT_EQ(releases.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(releases[i].Pane, i + 1);
        EXPECT_FALSE(releases[i].TimerActive);
        EXPECT_FALSE(releases[i].ContextCurrent);
        EXPECT_FALSE(releases[i].BitmapAlive);
        EXPECT_FALSE(releases[i].GridsHeld);
    }
}

} // namespace
} // namespace dizerivuz

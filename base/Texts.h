#pragma once

#include "PictureProblem.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace dizerivuz {

// The programs' own texts, each written once: the viewer's Russian interface and the messages
// that the viewer and the snapshot both give.

// The main window and its controls.
QString WindowCaption();
QString MenuCaption();       // N1
QString LoadMenuCaption();   // bmp1
QString LoadButtonCaption(); // SpeedButton1
QString AboutCaption();      // N2, and the caption of its box
QString ExitCaption();       // N3
QString SaveShotCaption();   // N4
QString SaveModelCaption();  // N5
QString FitViewCaption();    // N6
QString StartViewCaption();  // N7

// The caption of the label above slider TrackBar5, for the height scale it gives.
QString HeightScaleCaption(double scale);

// What the panes area says until the first picture is loaded.
QString FirstStartHint();

// What a load is doing, with the part of it done (0 to 1): reading the file, decoding its pixels,
// building the grids.
QString LoadReadingText(double done);
QString LoadDecodingText(double done);
QString LoadBuildingText(double done);
// A picture loaded, until its first frame begins.
QString FirstFrameText();

// The caption of the label above slider TrackBar1..TrackBar4 at a given position.
QString TrackBarCaption(int trackBar, int position);

// The open dialog of the load command and the kinds of file it lists, the bitmaps first.
QString OpenDialogCaption();
QStringList OpenDialogFilters();

// The save dialogs: their captions, the filter of the picture, and what a mesh format's filter
// adds for the solid closed for printing.
QString SaveShotDialogCaption();
QString SaveModelDialogCaption();
QString SaveShotFilter();
QString SolidFilterNote();

// A save that failed, with the system's reason.
QString SaveFailedText(const QString &fileName, const QString &reason);
// The reason a save is refused whose file is the picture loaded.
QString SaveOverPictureText();
// "a, b <last> c": the words joined by commas, the last by `last` (" or ", " или ").
QString ListedWords(const QStringList &words, const QString &last);
// The reason a model save is refused whose name's extension is a mesh or scene format that is
// not written, with the extensions that are.
QString UnwrittenMeshFormatText(const QString &extension, const QStringList &written);

// Caption of every error message.
QString ErrorCaption();

QString AboutText();

// A pane's drawing section failed.
QString DrawErrorText();

// The memory limit leaves no room for the pane contexts: shown once, nothing is drawn.
QString NoGraphicsMemoryText();

// The load command's messages about the file chosen.
QString MissingFileText(const QString &fileName);
QString LoadFailedText(const QString &fileName);
// Why, under that text: what the file is (`kind` such as "PNG", when known) and what is wrong with
// it; `size` is the picture's when known.
QString PictureProblemText(TPictureProblem problem, const QString &kind = {}, QSize size = {});

// Panes without a usable OpenGL context: the box, and the reason for standard error (`panes`
// lists them, 1 to 4).
QString NoOpenGlText();
QString NoOpenGlLine(const QList<int> &panes);

// The open dialog's size of a file under 1024 bytes: "1 байт", "3 байта", "500 байт".
QString ByteCountText(qint64 bytes);

// What the programs print on a terminal, in English. Their names there.
inline constexpr const char *ViewerProgram = "dizerivuz";
inline constexpr const char *SnapshotProgram = "dizerivuz-snapshot";
QString ViewerHelpText();
// The viewer started where there is no display at all.
QString NoDisplayText();
// "PROGRAM VERSION", the version being project()'s.
QString VersionText(const char *program);
// A usage error and where to look for how to do it right, each line after the program's name.
QString UsageErrorText(const char *program, const QString &error);
QString UnknownOptionText(const QString &option);
QString TooManyPicturesText(const QStringList &pictures);

// The height probe's tooltip for grid point (x, y): its height already written out, its colour
// as bytes.
QString ProbeTipText(int x, int y, const QString &height, int red, int green, int blue);

} // namespace dizerivuz

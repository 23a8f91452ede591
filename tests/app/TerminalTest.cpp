/*
 * Checks what the viewer answers on the terminal, first by calling the functions that decide it
 * and then by running the built program. Arguments go through ParseStartArguments, and its result
 * goes to TerminalAnswer or, when no display is named, to NoDisplayAnswer; an answer carries the
 * text, the stream and the exit status. The process tests expect the same messages from the real
 * program, with status 0 for help and version, 2 for a usage error, and 1 for a missing display or
 * for help that could not be written.
 */
#include "OpenWith.h"
#include "ProcessWindows.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace dizerivuz {
namespace {

using namespace std::chrono_literals;

// The flags are reported side by side, without one hiding another: "a.bmp --version b.bmp" is both
// a request for the version and a usage error, and no picture is chosen from the two. An option
// that takes a value swallows the next argument, so the "--version" after "-qwindowtitle" is a
// title and asks for nothing.
TEST(StartArgumentsTest, HelpAndVersionWinAndQtOptionValuesAreNoPictures) {
    struct TCase {
        QStringList Arguments; // after the program's name, as main() gets them
        bool Help, Version, Usage;
        std::optional<QString> Picture;
    };
    const TCase cases[] = {
        {{"--help"}, true, false, false, std::nullopt},
        {{"-h"}, true, false, false, std::nullopt},
        {{"--version"}, false, true, false, std::nullopt},
        {{"a.bmp", "--version", "b.bmp"}, false, true, true, std::nullopt},
        {{"--bogus", "--help"}, true, false, true, std::nullopt},
        // Qt's options and their values, before Qt has taken them out.
        {{"-platform", "xcb", "a.bmp"}, false, false, false, QStringLiteral("a.bmp")},
        {{"--display", ":7", "--version"}, false, true, false, std::nullopt},
        {{"-qwindowtitle", "--version"}, false, false, false, std::nullopt},
        // After "--" everything is a picture.
        {{"--", "--help"}, false, false, false, QStringLiteral("--help")},
        {{"--", "--version", "-h"}, false, false, true, std::nullopt},
    };
    for (const TCase &c : cases) {
        // The program's name is put in front because the parser expects the whole list, as main()
        // has it.
        const TStartArguments start =
            ParseStartArguments(QStringList{QStringLiteral("dizerivuz")} + c.Arguments);
        const std::string line = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(start.Help, c.Help) << line;
        EXPECT_EQ(start.Version, c.Version) << line;
        EXPECT_EQ(start.Usage, c.Usage) << line;
        EXPECT_EQ(start.Picture, c.Picture) << line;
        // The message and the flag must agree: there is a text exactly when there is a usage
        // error.
        EXPECT_EQ(start.UsageError.isEmpty(), !c.Usage) << line;
    }
}

// The second argument tells whether Qt has already removed its own options. With false an unknown
// option gets no answer yet; with true whatever is left over is an error, sent to standard error
// with status 2.
TEST(TerminalAnswerTest, UsageErrorsWaitForQtToTakeItsOwnOptions) {
    const TStartArguments unknown =
        ParseStartArguments({QStringLiteral("dizerivuz"), QStringLiteral("-reverse")});
    // Before Qt has looked, "-reverse" may be Qt's: the window's start decides.
    EXPECT_FALSE(TerminalAnswer(unknown, false).has_value());
    const std::optional<TTerminalAnswer> answer = TerminalAnswer(unknown, true);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ToStandardOutput);
    EXPECT_EQ(answer->ExitStatus, 2);
    EXPECT_EQ(answer->Text,
              QStringLiteral("dizerivuz: unknown option '-reverse'\n"
                             "dizerivuz: try 'dizerivuz --help' for more information.\n"));
    // The name alone asks for nothing, so there is no answer and the window can start.
    const TStartArguments none = ParseStartArguments({QStringLiteral("dizerivuz")});
    EXPECT_FALSE(TerminalAnswer(none, true).has_value());
}

TEST(NoDisplayAnswerTest, WithoutADisplayUsageErrorsComeFirst) {
    // Used in front of each case's arguments, as the functions take the program's name first.
    const QStringList viewer{QStringLiteral("dizerivuz")};
    const struct {
        QStringList Arguments;
        const char *Display, *Wayland, *Platform;
        bool Named;
    } cases[] = {
        {{}, "", "", "", false},
        {{"a.bmp"}, "", "", "", false},
        {{}, ":0", "", "", true},
        {{}, "", "wayland-0", "", true},
        {{}, "", "", "offscreen", true},
        {{"-platform", "offscreen"}, "", "", "", true},
        {{"--platform=vnc"}, "", "", "", true},
        {{"-display", ":3"}, "", "", "", true},
        {{"--", "-platform"}, "", "", "", false},
    };
    // One sign of a display is enough: a non-empty DISPLAY, WAYLAND_DISPLAY or platform variable,
    // or a platform or display option among the arguments. After "--" the word "-platform" is a
    // picture's name and no longer counts.
    for (const auto &c : cases)
        EXPECT_EQ(DisplayNamed(viewer + c.Arguments, c.Display, c.Wayland, c.Platform), c.Named)
            << c.Arguments.join(' ').toStdString() << " " << c.Display << c.Wayland << c.Platform;

    // The second argument says whether a display is named. If one is, there is nothing to answer
    // here and the start goes on.
    EXPECT_FALSE(NoDisplayAnswer(ParseStartArguments(viewer), true).has_value());
    const std::optional<TTerminalAnswer> none = NoDisplayAnswer(ParseStartArguments(viewer), false);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->ExitStatus, 1);
    EXPECT_FALSE(none->ToStandardOutput);
    EXPECT_EQ(none->Text, "dizerivuz: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY "
                          "is set\n");
    // The usage error wins over the missing display: status 2, not 1. It is answered at once,
    // without the wait for Qt that TerminalAnswer allows for.
    const std::optional<TTerminalAnswer> usage =
        NoDisplayAnswer(ParseStartArguments(viewer + QStringList{"--bogus"}), false);
    ASSERT_TRUE(usage.has_value());
    EXPECT_EQ(usage->ExitStatus, 2);
    EXPECT_TRUE(usage->Text.startsWith("dizerivuz: unknown option '--bogus'\n"))
        << usage->Text.toStdString();
}

// The viewer as a user starts it from a terminal: what it prints where, its exit status, and
// that no window ever shows.
TEST(ViewerTerminalTest, AnswersHelpVersionAndUsageErrorsWithoutAWindow) {
    const std::string version = std::string("dizerivuz ") + DIZERIVUZ_PROJECT_VERSION + "\n";
    const std::string usageTail = "dizerivuz: try 'dizerivuz --help' for more information.\n";
    const std::string noDisplayLine =
        "dizerivuz: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n";
    struct TCase {
        std::vector<std::string> Arguments;
        TEnvironmentChanges Environment;
        int Status;
        std::string Output; // exactly, or for help its start
        std::string Errors; // exactly
    };
    // Qt warns on standard error without a runtime folder of the user's own.
    char runtime[] = "/tmp/dizerivuz-runtime-XXXXXX";
    // mkdtemp writes the final name over the X's, which is why `runtime` is an array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(runtime), nullptr);
    // A runtime folder of the user's own (a Wayland session's socket lives there) is kept.
    TEnvironmentChanges withRuntime;
    if (!std::getenv("XDG_RUNTIME_DIR"))
        withRuntime["XDG_RUNTIME_DIR"] = runtime;
    // All three variables are removed, since any one of them would count as naming a display.
    const TEnvironmentChanges noDisplay{{"DISPLAY", std::nullopt},
                                        {"WAYLAND_DISPLAY", std::nullopt},
                                        {"QT_QPA_PLATFORM", std::nullopt}};
    // Errors are compared exactly, so the usage errors that wait for Qt get the runtime folder:
    // its warning would otherwise stand before the expected text. In the "-qwindowtitle" case "T"
    // is the title, which leaves "-x" as the only unknown option.
    const TCase cases[] = {
        {{"--help"}, {}, 0, "Usage: dizerivuz [QT-OPTIONS] [PICTURE]\n", ""},
        {{"--version"}, {}, 0, version, ""},
        {{"-platform", "xcb", "--version"}, {}, 0, version, ""},
        // No display is needed to ask.
        {{"--help"}, noDisplay, 0, "Usage: dizerivuz", ""},
        {{"--version"}, noDisplay, 0, version, ""},
        {{"--bogus"}, withRuntime, 2, "", "dizerivuz: unknown option '--bogus'\n" + usageTail},
        {{"-qwindowtitle", "T", "-x", "a.bmp"},
         withRuntime,
         2,
         "",
         "dizerivuz: unknown option '-x'\n" + usageTail},
        {{"a.bmp", "b c.bmp"},
         withRuntime,
         2,
         "",
         "dizerivuz: one picture at most, not 2: 'a.bmp', 'b c.bmp'\n" + usageTail},
        // With no display at all: a usage error is still one, and otherwise a line of its own.
        {{"--bogus"}, noDisplay, 2, "", "dizerivuz: unknown option '--bogus'\n" + usageTail},
        {{"a.bmp", "b.bmp"},
         noDisplay,
         2,
         "",
         "dizerivuz: one picture at most, not 2: 'a.bmp', 'b.bmp'\n" + usageTail},
        {{}, noDisplay, 1, "", noDisplayLine},
        {{"a.bmp"}, noDisplay, 1, "", noDisplayLine},
    };
    for (const TCase &c : cases) {
        // The arguments joined into one line, to tell in a failure message which case it was.
        std::string line;
        for (const std::string &argument : c.Arguments)
            line += argument + " ";
        TWindowedProcess viewer(DIZERIVUZ_VIEWER, c.Arguments, c.Environment);
        ASSERT_GT(viewer.Pid(), 0);
        bool windowSeen = false;
        // Besides the status, the wait reports through `windowSeen` whether the process showed a
        // window while it ran.
        const std::optional<int> status = viewer.WaitForEnd(60s, &windowSeen);
        // No status means the viewer was still running after 60 seconds. This has to stop the
        // test, as the lines below read the value.
        ASSERT_TRUE(status.has_value()) << line << "ran on";
        EXPECT_FALSE(windowSeen) << line;
        // The value is a raw wait status. An exit code can be taken from it only after a normal
        // end, not after a signal.
        ASSERT_TRUE(WIFEXITED(*status)) << line << "status " << *status << viewer.Errors();
        EXPECT_EQ(WEXITSTATUS(*status), c.Status) << line;
        // For help only the start is compared, so the list of options can change without touching
        // this test. The version must match to the last character.
        if (c.Output.starts_with("Usage:"))
            EXPECT_TRUE(viewer.Output().starts_with(c.Output)) << line << viewer.Output();
        else
            EXPECT_EQ(viewer.Output(), c.Output) << line;
        EXPECT_EQ(viewer.Errors(), c.Errors) << line;
    }
    rmdir(runtime);
}

// The shell is there only for the redirection. Through exec the viewer takes over the shell's
// process, so the status waited for is the viewer's own, and the single quotes keep a path with
// spaces in one piece. Writes to /dev/full fail as on a full disk, and the viewer has to turn that
// into status 1 where help normally ends with 0.
TEST(ViewerTerminalTest, HelpThatCannotBeWrittenIsAFailure) {
    // /dev/full takes nothing: the help never reached anyone.
    TWindowedProcess viewer(
        "/bin/sh", {"-c", std::string("exec '") + DIZERIVUZ_VIEWER + "' --help >/dev/full"});
    const std::optional<int> status = viewer.WaitForEnd(60s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
}

} // namespace
} // namespace dizerivuz

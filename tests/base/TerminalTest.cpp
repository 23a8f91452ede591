#include "Terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace dizerivuz {
namespace {

TEST(ProgramLines, EveryLineAfterTheProgramsName) {
    const struct {
        const char *Text;
        const char *Lines;
    } cases[] = {
        {"фото.bmp: the file is empty", "dizerivuz: фото.bmp: the file is empty\n"},
        {"one\ntwo\n", "dizerivuz: one\ndizerivuz: two\n"},
        {"one\n\ntwo", "dizerivuz: one\ndizerivuz: two\n"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProgramLines("dizerivuz", QString::fromUtf8(c.Text)).toStdString(), c.Lines)
            << c.Text;
}

std::string Printed(const QString &text, bool &whole) {
    std::FILE *stream = std::tmpfile();
    whole = PrintText(stream, text);
    std::rewind(stream);
    std::string bytes;
    for (int c; (c = std::fgetc(stream)) != EOF;)
        bytes += static_cast<char>(c);
    std::fclose(stream);
    return bytes;
}

// UTF-8 whatever the locale, each text ending its line.
TEST(PrintText, WritesUtf8AndEndsTheLine) {
    bool whole = false;
    EXPECT_EQ(Printed(QStringLiteral("Высота\n"), whole), "Высота\n");
    EXPECT_TRUE(whole);
    EXPECT_EQ(Printed(QStringLiteral("a\nb"), whole), "a\nb\n");
    EXPECT_TRUE(whole);
}

TEST(PrintText, AFullStreamIsReported) {
    std::FILE *full = std::fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_FALSE(PrintText(full, QStringLiteral("help\n")));
    std::fclose(full);
}

} // namespace
} // namespace dizerivuz

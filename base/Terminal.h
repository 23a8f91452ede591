#pragma once

#include <QString>

#include <cstdio>

namespace dizerivuz {

// What both programs write on a terminal, in UTF-8 whatever the locale, with the file names in it
// byte for byte (EncodeFileName).

// The text, ending its last line when it does not; false when the stream would not take it all.
bool PrintText(std::FILE *stream, const QString &text);

// Each line of the text after "program: ", the one form of everything the programs say on
// standard error ("dizerivuz: photo.bmp: the file is empty").
QString ProgramLines(const char *program, const QString &text);

// ProgramLines on standard error.
void PrintProgramLines(const char *program, const QString &text);

} // namespace dizerivuz

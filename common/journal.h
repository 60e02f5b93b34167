#pragma once
// A journal: lines appended to a file, never rewritten, that a spreadsheet
// set up the French way opens as it is: ';' between fields, CR LF, the
// text in the programs' own code page (Windows-1252). One file per month,
// named by the program: "<prefix>-AAAA-MM.csv".

#include <string>
#include <vector>

namespace journal {

// The file's name for a month: FileName("paiement-journal", 2026, 3) is
// "paiement-journal-2026-03.csv".
std::string FileName(const std::string& prefix, int year, int month);

// A date and time as a French spreadsheet reads one: "18/12/2026 10:02:03".
std::string Date(int year, int month, int day, int hour, int minute, int second);

// A field as a spreadsheet reads it back: as it is, or in double quotes
// with each quote doubled when it holds ';', '"', CR or LF.
std::string Field(const std::string& text);

// The fields, each made a Field, joined by ';' and ended by CR LF.
std::string Line(const std::vector<std::string>& fields);

// Appends `line` to the file in one write, `header` before it when the file
// is new or empty, and has both on the disk before it returns. Several
// processes may append to one file at once: each line stays whole. False
// when the line is not on the disk (the file cannot be opened or written,
// a folder under that name).
bool Append(const std::string& path, const std::string& header, const std::string& line);

// The last `most` bytes of the file (all of it when shorter); empty when it
// cannot be read or does not exist.
std::string Tail(const std::string& path, std::size_t most);

}  // namespace journal

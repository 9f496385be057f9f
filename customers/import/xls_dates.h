#pragma once
// The date cells of an .xls workbook, looked at before FreeXL reads it.
//
// FreeXL turns a number cell shown as a date into text while it opens the
// file, by counting the days from 1900 one at a time: a day number of two
// thousand million costs a second or more a cell, and a file of a few hundred
// such cells minutes. No date a spreadsheet holds is that far off, so such a
// cell is looked for first and the file refused without the library seeing
// it.
//
// firstImpossibleDate() reads the workbook stream as the library does (the
// compound document's sector chains, the mini stream for a small workbook,
// the BIFF5/BIFF8 records in order, a short record read through the bytes of
// the one before it) and takes a cell for a date whenever the library might:
// its format one of the built-in date formats, or a format of the file's own
// whose text has an m with a y or a d. Plain C++ over bytes, without Qt: it
// runs in the .xls reader's child process, and is fuzzed on its own.

#include <cstddef>
#include <optional>

namespace customers::import {

// The last day a spreadsheet date can be, 9999-12-31, counted from 1900 and,
// in a workbook that says so, from 1904.
inline constexpr double kLastDay1900 = 2958465;
inline constexpr double kLastDay1904 = 2957003;

struct ImpossibleDate {
    unsigned sheet = 0;   // from 0, in the order of the workbook's sheets
    unsigned row = 0;     // from 0
    unsigned column = 0;  // from 0
    double days = 0;      // the number the cell holds
};

// The first number cell with a date format whose day number is no date's:
// before the first day or after kLastDay, or no number at all (not finite).
// Nothing for a file without one, and for one that is not a compound document
// with a BIFF5 or BIFF8 workbook stream (the library refuses it).
std::optional<ImpossibleDate> firstImpossibleDate(const unsigned char* data, std::size_t size);

}  // namespace customers::import

#pragma once
// Report templates (.grd): the empty sheet a report starts from. A template is
// a JSON text (UTF-8) of this form; every member except "dorvaneGrid",
// "columns" and "rows" may be left out:
//
//   {
//     "dorvaneGrid": 1,                      format version, always 1
//     "title": "客户资料一览",                 what the template is for (not shown)
//     "baseFont": {"family": "", "size": 9},  font 0; an empty family is the program font
//     "fonts": [                              fonts 1, 2 ... in this order
//       {"family": "", "size": 16, "bold": true, "italic": false, "underline": false}
//     ],
//     "columns": [                            one entry per column, left to right
//       {"width": 150},                       width in sheet pixels (1/96 inch)
//       {"width": 90, "format": {"align": "right"}}   format of the column's appended rows
//     ],
//     "rows": [{"height": 40}, {}, {}],       one entry per row of the template;
//                                             "height" in sheet pixels (default "rowHeight")
//     "rowHeight": 22,                        height of rows without their own
//     "fixedRows": 3,                         header rows (SetFixedRows)
//     "appendedRows": {"height": 20},         height of the rows AppendRows adds
//     "cells": [                              cells with something of their own
//       {"row": 1, "column": 1, "text": "", "picture": "",   picture: base64 bytes
//        "format": {"font": 1, "align": "center", "valign": "middle", "wrap": false},
//        "lines": 15,                         cell lines: 1 left, 2 top, 4 right, 8 bottom
//        "background": "0xC0C0C0"}            colour 0xBBGGRR, as text or number
//     ],
//     "ranges": [                             the same for rectangles of cells
//       {"first": [3, 1], "last": [3, 14], "lines": 63, "background": 12632256,
//        "format": {...}}                     lines: the mask of SetRangeBorders
//     ],
//     "merges": [{"first": [1, 1], "last": [1, 14]}],   merged ranges, not overlapping
//     "print": {"1": 2, "3": 25, "11": "heading"}        PrintSettings positions
//   }
//
// "align" is "left", "center" or "right"; "valign" is "top", "middle" or
// "bottom". Rows and columns count from 1. A template that is not valid JSON,
// lacks a member it needs, names a cell outside its rows and columns, has a
// width or height below 1 or above 2000, overlapping merges or an unknown
// version is refused as a whole; so is one past the limits below (what a
// template may cost to load and to draw: its cells, what its ranges cover in
// all, its fonts and merges).

#include "reports/sheet.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace reports {

inline constexpr int kGridTemplateVersion = 1;
inline constexpr int kMaxTemplateRows = 10000;
inline constexpr int kMaxTemplateColumns = 256;
inline constexpr int kMaxTemplateCells = 200000;        // rows x columns
inline constexpr int kMaxTemplateRangeCells = 2000000;  // the cells of every range, added up
inline constexpr int kMaxTemplateFonts = 256;
inline constexpr int kMaxTemplateMerges = 1000;

// The sheet a template describes; nothing, with the reason in *error, when
// the template is refused.
std::optional<Sheet> readGridTemplate(const QByteArray& json, QString* error = nullptr);
// The same from a file; a missing or unreadable file is refused too.
std::optional<Sheet> readGridTemplateFile(const QString& path, QString* error = nullptr);

}  // namespace reports

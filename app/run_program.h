#pragma once
// The whole program from start to end: one copy at a time, the splash, the
// login, the main window. main() is this and nothing else; the tests' own
// launcher runs it too.

namespace app {

// Needs a QApplication. Returns the exit code.
int runProgram();

}  // namespace app

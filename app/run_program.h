#pragma once
// The whole program from start to end: one copy at a time, the splash, the
// login, the main window. main() is this and nothing else; the tests' own
// launcher runs it too.

namespace app {

// What the program does before anything else: every file and folder it makes
// from now on is for its owner alone (umask 077), and the process never
// leaves a core dump, which could hold a typed password.
void protectProcess();

// Needs a QApplication. Returns the exit code.
int runProgram();

}  // namespace app

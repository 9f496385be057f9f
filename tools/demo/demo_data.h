#pragma once
// A data folder to try the program on, and for benchmarks and manual tests:
// a five-level region tree of real Chinese place names (regions, provinces,
// cities, districts, streets), customers of plausible companies filed under
// the streets, with addresses, telephones, e-mails and the short codes of the
// program's own rule, one in twenty with a small JPEG photo, a few hundred
// persons in charge, the company information, and the files the program ships
// (templates, music ...). The same seed always gives the same records.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace demo {

struct Options {
    int customers = 1000;
    QString dataDir;  // the folder to write
    std::uint32_t seed = 1;
    int persons = 300;
    QString shippedDir;  // where the shipped files are copied from; empty: none
};

struct Outcome {
    bool ok = false;
    QString error;  // why nothing (or not everything) was written
    int regions = 0;
    int customers = 0;
    int photos = 0;
    int persons = 0;
    QStringList shippedFiles;  // copied, by name
};

// The files in a data folder that are data: a folder holding one of them is
// not written into.
QStringList dataFileNames();
// The data files present in dir, by name.
QStringList dataFilesIn(const QString& dir);

// Writes the folder (made when missing). Refuses a folder that holds data.
Outcome writeDemoData(const Options& options);

// The deterministic random numbers of the demo: the same seed, the same
// sequence, on every platform.
class Dice {
public:
    explicit Dice(std::uint32_t seed);
    std::uint32_t next();
    // 0 .. n - 1
    int below(int n) { return n <= 1 ? 0 : int(next() % std::uint32_t(n)); }
    bool oneIn(int n) { return below(n) == 0; }
    // n decimal digits, the first not 0
    QString digits(int n);

private:
    std::uint64_t state_;
};

}  // namespace demo

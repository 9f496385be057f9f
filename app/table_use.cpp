#include "app/table_use.h"

namespace app {

TableUse::TableUse(Program& program, const char* fileName) : program_(program), fileName_(fileName) {
    const QString path = program_.dataFile(QLatin1String(fileName_));
    owned_ = !program_.store().isOpen(path);
    program_.openTable(fileName_);
}

TableUse::~TableUse() { close(); }

bool TableUse::select() { return program_.selectTable(fileName_); }

void TableUse::close() {
    if (owned_) program_.store().close(program_.dataFile(QLatin1String(fileName_)));
    owned_ = false;
}

}  // namespace app

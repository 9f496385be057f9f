#pragma once
// The program's one object of a kind (a record model ...): made on first use
// as a child of the Program, found again by its name afterwards, and gone
// with the Program.

#include "program/program.h"

#include <QLatin1String>

namespace app {

template <typename Part>
Part& programPart(Program& program, const char* name) {
    if (auto* part = program.findChild<Part*>(QLatin1String(name), Qt::FindDirectChildrenOnly)) return *part;
    auto* part = new Part(program, &program);
    part->setObjectName(QLatin1String(name));
    return *part;
}

}  // namespace app

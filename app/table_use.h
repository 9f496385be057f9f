#pragma once
// A window's use of one table of the data folder. The table is opened when
// the use begins and closed when it ends, unless it was already open then:
// a window never closes a table that another window keeps open (the main
// window keeps its tables open while it lives).

#include "app/program.h"

namespace app {

class TableUse {
public:
    TableUse(Program& program, const char* fileName);
    ~TableUse();
    TableUse(const TableUse&) = delete;
    TableUse& operator=(const TableUse&) = delete;

    // Makes the table current (opening it again if something closed it).
    bool select();
    // Ends the use early (the destructor then does nothing more).
    void close();
    store::RecordStore& store() { return program_.store(); }

private:
    Program& program_;
    const char* fileName_;
    bool owned_ = false;
};

}  // namespace app

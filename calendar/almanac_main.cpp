// dorvane-calendar FROM [TO]: prints the calendar lines of every day from FROM to TO.
#include <cstdio>
#include <string>
#include <vector>

#include "calendar/almanac.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return calendar::RunAlmanac(args, stdout, stderr);
}

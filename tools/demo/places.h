#pragma once
// Real Chinese place names for the demo's region tree: large regions,
// provinces, cities (with their telephone area code and post code),
// districts and streets.

#include <vector>

namespace demo {

struct District {
    const char* name;
    std::vector<const char*> streets;
};

struct City {
    const char* name;      // "杭州市"
    const char* areaCode;  // "0571"
    const char* postCode;  // "310000"
    std::vector<District> districts;
};

struct Province {
    const char* name;
    std::vector<City> cities;
};

struct LargeRegion {
    const char* name;
    std::vector<Province> provinces;
};

const std::vector<LargeRegion>& places();

}  // namespace demo

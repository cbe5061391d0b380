#pragma once

#include <cstdio>
#include <string>

// Every figure goes out as one "name: value unit" line, so that runs can be compared line by line.
inline void PrintFigure(const std::string& name, const std::string& value, const std::string& unit = {}) {
    std::string line = name + ": " + value;
    if (!unit.empty()) {
        line += " " + unit;
    }
    line += "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

inline void PrintFigure(const std::string& name, double value, const std::string& unit, int decimals = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    PrintFigure(name, std::string(text), unit);
}

inline std::string YesNo(bool value) {
    return value ? "yes" : "no";
}

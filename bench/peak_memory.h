#pragma once
// Peak resident memory of the benchmark process, as the kernel counts it.

#include <fstream>
#include <string>

namespace bench {

// Starts the peak again from what is resident now.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The peak since the start or the last reset_peak(), in MB.
inline double peak_megabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

}  // namespace bench

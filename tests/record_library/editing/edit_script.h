#pragma once
// A fixed mix of edits of every kind, run against whatever file is loaded (the damaged-file tests
// and the fuzz target share it). Each edit reports its name, its result, whether that result is a
// refusal, and the bytes before it.

#include <cstdint>
#include <functional>
#include <vector>

namespace editing_test {

using EditObserver =
    std::function<void(const char* what, std::int32_t result, bool refused, const std::vector<std::uint8_t>& before)>;

void runEditScript(std::uint32_t seed, const EditObserver& observe);

}  // namespace editing_test

#pragma once
// The system calls a decoding child may make once it holds the file: computing, memory, its own
// threads and the descriptors it was given. No file is opened, no connection made, no program or
// process started, no signal sent, no limit raised; anything else ends the child.

#include <linux/filter.h>

#include <optional>
#include <vector>

namespace confined {

// The filter, compiled once (in the decoding process, before its children are forked) and loaded
// by each child for itself.
class SyscallFilter {
public:
    static std::optional<SyscallFilter> build();
    // Sets no-new-privileges and loads the filter for the calling process; false when it cannot.
    bool apply() const;

private:
    std::vector<sock_filter> program_;
};

// build() and apply() at once.
bool confine_system_calls();

}  // namespace confined

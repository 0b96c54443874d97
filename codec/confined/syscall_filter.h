#pragma once
// The system calls a decoding child may make once it holds the file: computing, memory, its own
// threads and the two descriptors it was given. No file is opened, no connection made, no
// program started, no limit raised; anything else ends the child.

namespace confined {

// Sets no-new-privileges and loads the filter for the calling process; false when it cannot.
bool confine_system_calls();

}  // namespace confined

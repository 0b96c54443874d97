#pragma once
// For tests: the steps of the writers made to fail.

#include <functional>
#include <string_view>

namespace codec {

// Emulates, without a mount of its own, a file system that cannot swap two names (EINVAL for
// Exchange) or give a file a second name (EPERM for LinkAside), an old file that cannot be read
// (EACCES for CopyAside), or a step of the writers of several files that fails: a renaming, the
// kept name a new file takes before its swap (KeepName), the removal of a new file, a second name
// or a copy (Remove). Before each step the hook is asked with the step and the target's name (as in
// its folder); what it returns other than 0 is taken as the step's errno and the step is not taken.
// Empty: none (the default).
enum class RenameStep { KeepName, Exchange, LinkAside, CopyAside, MoveAside, Name, PutBack, SwapBack, Remove };
void set_rename_hook_for_tests(std::function<int(RenameStep step, std::string_view name)> hook);

}  // namespace codec

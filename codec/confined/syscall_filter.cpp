#include "codec/confined/syscall_filter.h"

#include <seccomp.h>
#include <sched.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>

namespace confined {

namespace {

struct FilterContext {
    scmp_filter_ctx context = nullptr;
    ~FilterContext()
    {
        if (context != nullptr)
            seccomp_release(context);
    }
};

}  // namespace

std::optional<SyscallFilter> SyscallFilter::build()
{
    FilterContext filter;
    filter.context = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (filter.context == nullptr)
        return std::nullopt;
    scmp_filter_ctx ctx = filter.context;
    bool ok = true;
    const auto allow = [&](std::initializer_list<int> calls) {
        for (const int call : calls)
            ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0) == 0;
    };
    const auto refuse = [&](int error, std::initializer_list<int> calls) {
        for (const int call : calls)
            ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error)), call, 0) == 0;
    };
    // Reading the input, writing the rows and the messages; the descriptors are all it has.
    allow({SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(readv), SCMP_SYS(writev), SCMP_SYS(pread64),
           SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(recvmsg), SCMP_SYS(sendmsg),
           SCMP_SYS(recvfrom), SCMP_SYS(sendto)});
    // A pipe within the child reaches nothing outside it (the address sanitizer probes memory so).
    allow({SCMP_SYS(pipe), SCMP_SYS(pipe2)});
    // Memory.
    allow({SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mprotect), SCMP_SYS(mremap), SCMP_SYS(madvise),
           SCMP_SYS(brk)});
    // Its own threads, their locks and clocks.
    allow({SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_getaffinity),
           SCMP_SYS(sched_yield), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(clock_gettime),
           SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep),
           SCMP_SYS(getrandom), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
           SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(getrusage)});
    // New threads only, never a process: clone with the thread flag. clone3's flags sit in memory
    // the filter cannot read, so it is declined and the C library falls back to clone.
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    refuse(ENOSYS, {SCMP_SYS(clone3)});
    // No signal to anyone: abort() then ends the child by a fault instead.
    refuse(EPERM, {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill)});
    // A library that looks for a file or asks about a terminal is told no, not ended.
    refuse(EACCES, {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(newfstatat), SCMP_SYS(stat), SCMP_SYS(lstat),
                    SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(readlink), SCMP_SYS(statx)});
    refuse(ENOTTY, {SCMP_SYS(ioctl)});
    refuse(EPERM, {SCMP_SYS(prlimit64), SCMP_SYS(setrlimit), SCMP_SYS(prctl)});
    if (!ok)
        return std::nullopt;
    // The compiled program, through a memory file: the library writes it to a descriptor.
    const int file = memfd_create("quorstel-filter", MFD_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    SyscallFilter built;
    struct stat facts {};
    bool exported = seccomp_export_bpf(ctx, file) == 0 && fstat(file, &facts) == 0 && facts.st_size > 0 &&
                          facts.st_size % static_cast<off_t>(sizeof(sock_filter)) == 0;
    if (exported) {
        built.program_.resize(static_cast<std::size_t>(facts.st_size) / sizeof(sock_filter));
        exported = pread(file, built.program_.data(), static_cast<std::size_t>(facts.st_size), 0) == facts.st_size;
    }
    close(file);
    if (!exported)
        return std::nullopt;
    return built;
}

bool SyscallFilter::apply() const
{
    if (program_.empty() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    sock_fprog program{static_cast<unsigned short>(program_.size()), const_cast<sock_filter*>(program_.data())};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

bool confine_system_calls()
{
    const auto filter = SyscallFilter::build();
    return filter && filter->apply();
}

}  // namespace confined

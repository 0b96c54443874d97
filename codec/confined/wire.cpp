/*
 * Sets a child's resource limits and carries one fixed-size message, with descriptors beside it,
 * across a socket in each direction. The sender attaches at most three descriptors as a single
 * SCM_RIGHTS entry. The receiver has room for four, gathers every descriptor that arrived into a
 * local array, and hands them over only when the message is exactly the expected size, nothing was
 * truncated and no more came than the caller allows; otherwise it closes them all.
 */
#include "codec/confined/wire.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace confined::wire {

bool set_child_limits(pid_t child, std::int64_t memory_bytes, std::int64_t cpu_seconds, std::int64_t cpu_hard_seconds)
{
    bool set = true;
#if !defined(__SANITIZE_ADDRESS__)
    // Soft limit on the data segment, with no hard ceiling.
    const rlimit data{static_cast<rlim_t>(memory_bytes), RLIM_INFINITY};
    set = prlimit(child, RLIMIT_DATA, &data, nullptr) == 0;
#else
    (void)memory_bytes;
#endif
    const rlimit cpu{static_cast<rlim_t>(cpu_seconds), static_cast<rlim_t>(cpu_hard_seconds)};
    // Both limits are attempted even when the memory limit failed, and the result needs both.
    return prlimit(child, RLIMIT_CPU, &cpu, nullptr) == 0 && set;
}

bool send_message(int socket, const void* message, std::size_t size, std::span<const int> descriptors)
{
    iovec part{const_cast<void*>(message), size};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Sized for the three-descriptor maximum; a larger set is refused before anything is written
    // into it.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 3)] = {};
    if (!descriptors.empty()) {
        if (descriptors.size() > 3)
            return false;
        header.msg_control = control;
        // The control length covers only the descriptors actually sent: for two, CMSG_SPACE of 8
        // bytes.
        header.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* entry = CMSG_FIRSTHDR(&header);
        entry->cmsg_level = SOL_SOCKET;
        entry->cmsg_type = SCM_RIGHTS;
        entry->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(entry), descriptors.data(), sizeof(int) * descriptors.size());
    }
    for (;;) {
        const ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
        // Anything but the whole message sent, or any error besides EINTR, is a failure.
        if (sent == static_cast<ssize_t>(size))
            return true;
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
}

bool receive_message(int socket, void* message, std::size_t size, int* descriptors, std::size_t max_descriptors,
                     std::size_t* received_descriptors)
{
    if (received_descriptors != nullptr)
        *received_descriptors = 0;
    iovec part{message, size};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // One slot more than any sender attaches, so that a surplus still arrives and is counted
    // against `max_descriptors`.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got = 0;
    do {
        // Received descriptors are close-on-exec from the start.
        got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    std::size_t count = 0;
    int passed[4] = {-1, -1, -1, -1};
    for (cmsghdr* entry = CMSG_FIRSTHDR(&header); entry != nullptr; entry = CMSG_NXTHDR(&header, entry)) {
        if (entry->cmsg_level != SOL_SOCKET || entry->cmsg_type != SCM_RIGHTS)
            continue;
        // The descriptor count comes from the entry's length; the total across all entries stops
        // at four.
        const std::size_t n = (entry->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < n && count < 4; ++i)
            std::memcpy(&passed[count++], CMSG_DATA(entry) + i * sizeof(int), sizeof(int));
    }
    // With `max_descriptors` 2 and three descriptors arriving, `whole` is false and all three are
    // closed.
    const bool whole = got == static_cast<ssize_t>(size) && (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 &&
                       count <= max_descriptors;
    if (!whole) {
        for (std::size_t i = 0; i < count; ++i)
            close(passed[i]);
        return false;
    }
    // The caller owns the descriptors only on success.
    for (std::size_t i = 0; i < count; ++i)
        descriptors[i] = passed[i];
    if (received_descriptors != nullptr)
        *received_descriptors = count;
    return true;
}

}  // namespace confined::wire

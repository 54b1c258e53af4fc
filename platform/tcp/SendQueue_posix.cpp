/*
 * Asks the Linux kernel how many sent bytes await acknowledgement; a failed query or another
 * system gives nullopt.
 */
#include "platform/tcp/SendQueue.h"

#if defined(__linux__)
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

std::optional<std::size_t> UnacknowledgedBytes(boost::asio::ip::tcp::socket& socket) {
#if defined(__linux__)
    int pending = 0;
    if (::ioctl(socket.native_handle(), SIOCOUTQ, &pending) == 0 && pending >= 0)
        return static_cast<std::size_t>(pending);
#else
    (void)socket;
#endif
    return std::nullopt;
}

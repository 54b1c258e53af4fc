/*
 * Turns a Win32 error code into English text from a fixed table, without asking the system. A
 * lookup scans the table from the top and falls back to a text built from the number, so no code
 * is refused.
 */
#include "platform/svcctl/Win32ErrorText.h"

#include <string_view>
#include <utility>

namespace svcctl {

namespace {
// The views point at string literals, which live as long as the program. The scan relies on no
// order, so an entry can go anywhere, but of two with the same code the first wins.
constexpr std::pair<std::uint32_t, std::string_view> kTexts[] = {
    {2, "The system cannot find the file specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {87, "The parameter is incorrect."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {234, "More data is available."},
    {1051, "A stop control has been sent to a service that other running services are dependent on."},
    {1052, "The requested control is not valid for this service."},
    {1053, "The service did not respond to the start or control request in a timely fashion."},
    {1055, "The service database is locked."},
    {1056, "An instance of the service is already running."},
    {1058, "The service cannot be started, either because it is disabled or because it has no "
           "enabled devices associated with it."},
    {1060, "The specified service does not exist as an installed service."},
    {1061, "The service cannot accept control messages at this time."},
    {1062, "The service has not been started."},
    {1072, "The specified service has been marked for deletion."},
    {1073, "The specified service already exists."},
    {1115, "A system shutdown is in progress."},
};
} // namespace

std::string Win32ErrorText(std::uint32_t code) {
    for (const auto& [known, text] : kTexts)
        if (known == code) return std::string(text);
    // Zero has no entry either and reads "System error 0".
    return "System error " + std::to_string(code);
}

} // namespace svcctl

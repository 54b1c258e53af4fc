#pragma once
// The system's texts for the Win32 error codes the service-control calls give, for the
// implementations that have no FormatMessage to ask (off Windows, and the test simulation).

#include <cstdint>
#include <string>

namespace svcctl {

// The text Windows gives for `code`; a code not in the table reads "System error <code>".
std::string Win32ErrorText(std::uint32_t code);

} // namespace svcctl

#pragma once
// The process-wide choice of service-control implementation and clock. Every TServiceManager
// built without arguments takes CurrentServiceBackend(); tests replace the factory to put a
// simulated manager under code that creates its own managers (the frame's panel and its worker).

#include "platform/base/ScopedSeam.h"
#include "platform/svcctl/Clock.h"
#include "platform/svcctl/ServiceControl.h"

#include <functional>
#include <memory>

namespace svcctl {

struct ServiceBackend {
    std::shared_ptr<ServiceControl> api;
    std::shared_ptr<Clock> clock;
};

using ServiceBackendFactory = std::function<ServiceBackend()>;

// The platform's own implementation: the real API on Windows; elsewhere a stand-in whose version
// check reports a system outside the NT family and whose other calls fail as not supported.
std::shared_ptr<ServiceControl> PlatformServiceControl();

// Calls the installed factory (any thread), or gives the platform's implementation and the system
// clock when none is installed.
ServiceBackend CurrentServiceBackend();
// Installs `factory` (empty: back to the platform's) and returns the one it replaces.
ServiceBackendFactory SetServiceBackendFactory(ServiceBackendFactory factory);

// Tests: the service control and clock `factory` makes, for this object's lifetime.
class ScopedServiceBackend : public ScopedSeam<ServiceBackendFactory> {
public:
    explicit ScopedServiceBackend(ServiceBackendFactory factory)
        : ScopedSeam(&SetServiceBackendFactory, std::move(factory)) {}
};

} // namespace svcctl

/*
 * Keeps one process-wide factory behind a mutex and builds each backend from it on request,
 * falling back to the platform's control and a real clock.
 */
#include "platform/svcctl/ServiceBackend.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace svcctl {

void SystemClock::Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {
std::mutex factory_mutex;
ServiceBackendFactory& InstalledFactory() {
    static ServiceBackendFactory factory;
    return factory;
}
} // namespace

ServiceBackend CurrentServiceBackend() {
    ServiceBackendFactory factory;
    {
        // Only the copy is made under the lock; the factory runs after its release, so it may
        // itself install another without deadlock.
        std::lock_guard lock(factory_mutex);
        factory = InstalledFactory();
    }
    if (factory) return factory();
    return {PlatformServiceControl(), std::make_shared<SystemClock>()};
}

ServiceBackendFactory SetServiceBackendFactory(ServiceBackendFactory factory) {
    std::lock_guard lock(factory_mutex);
    return std::exchange(InstalledFactory(), std::move(factory));
}

} // namespace svcctl

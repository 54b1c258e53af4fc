// The real service control manager and shell. A thin pass-through: every result and error code
// comes from the API as it is; texts cross as UTF-8 on our side, UTF-16 on the API's.

#include "platform/base/Text.h"
#include "platform/svcctl/ServiceBackend.h"

#include <windows.h>
#include <shellapi.h>
#include <winsvc.h>

#include <vector>

namespace svcctl {

namespace {

// The unit-by-unit copy is lossless because wchar_t is 16 bits on Windows, so a surrogate pair
// simply passes as two units.
std::wstring Wide(const std::string& text) {
    const std::u16string utf16 = Utf8ToUtf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

// A null text becomes an empty string. The result is a copy, so it outlives the API buffer that
// the pointer leads into.
std::string Narrow(const wchar_t* text) {
    if (text == nullptr) return {};
    const std::wstring_view view(text);
    return Utf16ToUtf8(std::u16string(view.begin(), view.end()));
}

// Handles cross the interface as plain integers. A null SC_HANDLE converts to kNullHandle, so a
// failed open needs no separate check.
SC_HANDLE Sc(Handle handle) { return reinterpret_cast<SC_HANDLE>(handle); }
Handle FromSc(SC_HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// The values are matched by position, so this order must follow the field order of ServiceStatus.
ServiceStatus FromNative(const SERVICE_STATUS& s) {
    return {s.dwServiceType,    s.dwCurrentState,  s.dwControlsAccepted, s.dwWin32ExitCode,
            s.dwServiceSpecificExitCode, s.dwCheckPoint, s.dwWaitHint};
}

// A buffer of `bytes` bytes aligned for the API's records (which hold pointers).
class ApiBuffer {
public:
    // Rounds up to whole 8-byte words: 10 bytes give (10 + 7) / 8 = 2 words, and 0 bytes give
    // none.
    explicit ApiBuffer(std::uint32_t bytes) : words_((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t)) {}
    template <class T>
    T* As() {
        // An empty buffer yields null, which is what the size-only calls hand to the API.
        return words_.empty() ? nullptr : reinterpret_cast<T*>(words_.data());
    }

private:
    std::vector<std::uint64_t> words_;
};

// The name pointers in each record lead into the same buffer as the records, so the texts must be
// copied before that buffer is freed.
void AppendEntries(const ENUM_SERVICE_STATUSW* records, DWORD count, std::vector<ServiceEntry>& entries) {
    for (DWORD i = 0; i < count; ++i)
        entries.push_back({Narrow(records[i].lpServiceName), Narrow(records[i].lpDisplayName),
                           FromNative(records[i].ServiceStatus)});
}

class WindowsServiceControl final : public ServiceControl {
public:
    bool PlatformId(std::uint32_t& platformId) override {
        OSVERSIONINFOW info{};
        // The API reads this size to tell which structure it was given, so it must be set before
        // the call.
        info.dwOSVersionInfoSize = sizeof(info);
        // Deprecated, but it is the check the system makes (an NT-family platform id).
#ifdef _MSC_VER
#pragma warning(suppress : 4996)
#endif
        const BOOL ok = GetVersionExW(&info);
        if (!ok) return false;
        platformId = info.dwPlatformId;
        return true;
    }

    std::string ErrorText(std::uint32_t code) override {
        wchar_t* text = nullptr;
        // With ALLOCATE_BUFFER the API allocates the text itself and stores its address through
        // this argument, hence the cast of a pointer to a pointer. IGNORE_INSERTS leaves markers
        // such as %1 in place, since no values are supplied for them.
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                FORMAT_MESSAGE_ARGUMENT_ARRAY,
            nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
        std::string result = length != 0 ? Narrow(text) : std::string();
        // The text was allocated by the API and belongs to this call. If formatting failed the
        // pointer is still null, which LocalFree accepts.
        LocalFree(text);
        while (!result.empty() && (result.back() == '\r' || result.back() == '\n' || result.back() == ' '))
            result.pop_back();
        return result;
    }

    std::uint32_t LastError() override { return GetLastError(); }

    Handle OpenManager(const std::string& machineName, std::uint32_t access) override {
        const std::wstring machine = Wide(machineName);
        // Null, not an empty string, is passed to select the local machine.
        return FromSc(OpenSCManagerW(machine.empty() ? nullptr : machine.c_str(), SERVICES_ACTIVE_DATABASEW, access));
    }

    // The leading :: reaches the API function, which the member of the same name would otherwise
    // hide.
    bool CloseServiceHandle(Handle handle) override { return ::CloseServiceHandle(Sc(handle)) != FALSE; }

    bool EnumServices(Handle manager, std::uint32_t serviceType, std::uint32_t serviceState,
                      std::uint32_t bufferBytes, std::vector<ServiceEntry>& entries, std::uint32_t& bytesNeeded,
                      std::uint32_t& resumeHandle) override {
        ApiBuffer buffer(bufferBytes);
        DWORD needed = 0, returned = 0, resume = resumeHandle;
        auto* records = buffer.As<ENUM_SERVICE_STATUSW>();
        const BOOL ok = EnumServicesStatusW(Sc(manager), serviceType, serviceState, records, bufferBytes,
                                            &needed, &returned, &resume);
        // Read at once, because converting and storing the entries can make calls that change the
        // thread's last error. It is put back after the copy.
        const DWORD error = GetLastError();
        bytesNeeded = needed;
        resumeHandle = resume;
        // Does not depend on ok: when the call fails for lack of room, the records that fitted are
        // valid, and the resume handle continues after them. Dropping them here would lose those
        // services.
        if (records != nullptr) AppendEntries(records, returned, entries);
        SetLastError(error);
        return ok != FALSE;
    }

    Handle OpenServiceByName(Handle manager, const std::string& serviceName, std::uint32_t access) override {
        return FromSc(OpenServiceW(Sc(manager), Wide(serviceName).c_str(), access));
    }

    bool QueryStatus(Handle service, ServiceStatus& status) override {
        SERVICE_STATUS native{};
        // On failure the caller's status keeps its former values.
        if (!QueryServiceStatus(Sc(service), &native)) return false;
        status = FromNative(native);
        return true;
    }

    bool Start(Handle service) override { return StartServiceW(Sc(service), 0, nullptr) != FALSE; }

    bool Control(Handle service, std::uint32_t control, ServiceStatus& status) override {
        SERVICE_STATUS native{};
        if (!ControlService(Sc(service), control, &native)) return false;
        status = FromNative(native);
        return true;
    }

    bool EnumDependents(Handle service, std::uint32_t serviceState, std::uint32_t bufferBytes,
                        std::vector<ServiceEntry>& entries, std::uint32_t& bytesNeeded) override {
        ApiBuffer buffer(bufferBytes);
        DWORD needed = 0, returned = 0;
        auto* records = buffer.As<ENUM_SERVICE_STATUSW>();
        const BOOL ok = EnumDependentServicesW(Sc(service), serviceState, records, bufferBytes, &needed, &returned);
        const DWORD error = GetLastError();
        bytesNeeded = needed;
        // Unlike EnumServices, a partial list is dropped: there is no resume handle, so a retry
        // with a larger buffer starts from the beginning and would add the same entries twice.
        if (ok && records != nullptr) AppendEntries(records, returned, entries);
        SetLastError(error);
        return ok != FALSE;
    }

    bool QueryConfig(Handle service, std::uint32_t bufferBytes, ServiceConfig& config,
                     std::uint32_t& bytesNeeded) override {
        ApiBuffer buffer(bufferBytes);
        DWORD needed = 0;
        auto* native = buffer.As<QUERY_SERVICE_CONFIGW>();
        const BOOL ok = QueryServiceConfigW(Sc(service), native, bufferBytes, &needed);
        const DWORD error = GetLastError();
        bytesNeeded = needed;
        // The three texts lie in the buffer and are copied while it lives. On a size query or any
        // other failure config stays untouched.
        if (ok && native != nullptr) {
            config.serviceType = native->dwServiceType;
            config.startType = native->dwStartType;
            config.errorControl = native->dwErrorControl;
            config.binaryPathName = Narrow(native->lpBinaryPathName);
            config.serviceStartName = Narrow(native->lpServiceStartName);
            config.displayName = Narrow(native->lpDisplayName);
        }
        SetLastError(error);
        return ok != FALSE;
    }

    bool ChangeConfig(Handle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl) override {
        // Null in each remaining argument means no change; kServiceNoChange does the same for any
        // of the three words.
        return ChangeServiceConfigW(Sc(service), serviceType, startType, errorControl, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr) != FALSE;
    }

    Handle LockDatabase(Handle manager) override {
        return reinterpret_cast<Handle>(LockServiceDatabase(Sc(manager)));
    }

    bool UnlockDatabase(Handle lock) override {
        return UnlockServiceDatabase(reinterpret_cast<SC_LOCK>(lock)) != FALSE;
    }

    bool SystemDirectory(std::string& path) override {
        wchar_t buffer[MAX_PATH + 1];
        const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
        // 0 means failure. When the buffer is too small the API returns the size it needs,
        // terminator included, so a value above MAX_PATH means that no path was written.
        if (length == 0 || length > MAX_PATH) return false;
        path = Narrow(buffer);
        return true;
    }

    Handle LaunchProcess(const std::string& program, const std::string& parameters, int showCommand) override {
        // The structure stores only pointers, so both wide strings need names to stay alive until
        // ShellExecuteExW returns.
        const std::wstring file = Wide(program);
        const std::wstring params = Wide(parameters);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        // Without this flag the API returns no process handle, and there would be nothing to wait
        // on.
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = nullptr;
        info.lpFile = file.c_str();
        info.lpParameters = params.c_str();
        info.lpDirectory = nullptr;
        info.nShow = showCommand;
        if (!ShellExecuteExW(&info)) return kNullHandle;
        // The shell can succeed without starting a new process, and then gives no handle. This is
        // reported as a failure, with an error set here because the API call itself did not fail.
        if (info.hProcess == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return kNullHandle;
        }
        return reinterpret_cast<Handle>(info.hProcess);
    }

    WaitResult WaitForProcess(Handle process, std::uint32_t timeoutMs) override {
        // A timeout of 0 tests the process without waiting, and 0xFFFFFFFF waits without limit. A
        // timeout leaves the handle valid, so the caller may wait again.
        switch (WaitForSingleObject(reinterpret_cast<HANDLE>(process), timeoutMs)) {
        case WAIT_OBJECT_0:
            return WaitResult::Exited;
        case WAIT_TIMEOUT:
            return WaitResult::TimedOut;
        default:
            return WaitResult::Failed;
        }
    }

    bool ProcessExitCode(Handle process, std::uint32_t& exitCode) override {
        DWORD code = 0;
        // Meaningful once WaitForProcess has returned Exited; for a process still running the API
        // succeeds and gives STILL_ACTIVE (259).
        if (!GetExitCodeProcess(reinterpret_cast<HANDLE>(process), &code)) return false;
        exitCode = code;
        return true;
    }

    // Gives up the handle that LaunchProcess returned to the caller; the process itself, if still
    // running, carries on.
    void CloseProcess(Handle process) override { CloseHandle(reinterpret_cast<HANDLE>(process)); }
};

} // namespace

// Created on the first call and shared from then on. The class has no fields, and the last error
// it reports is the system's own per-thread value.
std::shared_ptr<ServiceControl> PlatformServiceControl() {
    static const auto instance = std::make_shared<WindowsServiceControl>();
    return instance;
}

} // namespace svcctl

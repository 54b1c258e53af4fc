// A minimal Windows service for the service manager's tests against the real service control
// manager: it runs until stopped, and accepts stop, pause and continue. Every change of state is
// reported at once, with a short wait hint, so the manager's waits stay short.

#include <windows.h>

namespace {
SERVICE_STATUS_HANDLE gStatusHandle = nullptr;
HANDLE gStopped = nullptr;  // set by the control handler, awaited by ServiceMain
SERVICE_STATUS gStatus{};

void Report(DWORD state) {
    gStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    gStatus.dwCurrentState = state;
    gStatus.dwControlsAccepted = state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    gStatus.dwWin32ExitCode = NO_ERROR;
    gStatus.dwCheckPoint = 0;
    gStatus.dwWaitHint = 0;
    SetServiceStatus(gStatusHandle, &gStatus);
}

DWORD WINAPI Control(DWORD control, DWORD, LPVOID, LPVOID) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        SetEvent(gStopped);  // ServiceMain reports the stop
        return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
        Report(SERVICE_PAUSED);
        return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE:
        Report(SERVICE_RUNNING);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, LPWSTR* argv) {
    gStatusHandle = RegisterServiceCtrlHandlerExW(argv[0], Control, nullptr);
    if (!gStatusHandle) return;
    gStopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Report(SERVICE_RUNNING);
    WaitForSingleObject(gStopped, INFINITE);
    Report(SERVICE_STOPPED);
}
}  // namespace

int main() {
    wchar_t name[] = L"";  // own process: the name is not looked at
    const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}

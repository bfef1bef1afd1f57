// Starts a program with a command line exactly as given, so that a test can
// see how the program splits it: the program's path is the one argument,
// and the whole command line comes in the environment variable
// ZORP_COMMAND_LINE. Exits with the program's status; 125 when it was not
// told what to start, 126 when it could not start it.
#include <windows.h>

#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t* argv[])
{
    const wchar_t* const command_line = _wgetenv(L"ZORP_COMMAND_LINE");
    if (argc != 2 || command_line == nullptr) {
        return 125;
    }
    std::wstring line = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) == 0) {
        return 126;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

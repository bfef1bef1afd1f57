// Starts a program with a command line exactly as given, so that a test can
// see how the program splits it: the program's path is the one argument,
// and the whole command line comes in the environment variable
// ZORP_COMMAND_LINE, as its UTF-16 code units in hex, four digits each, so
// that it may hold what no UTF-8 environment can: a half of a surrogate
// pair. Exits with the program's status; 125 when it was not told what to
// start, 126 when it could not start it.
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t digits_per_unit = 4;
constexpr int hex = 16;

// The value of an environment variable, or nothing where it is not set.
bool variable(const wchar_t* name, std::wstring& value)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return false;
    }
    value.resize(size);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length);
    return length < size;
}

// The code units that the hex digits name; nothing where they are not hex.
bool units_of(const std::wstring& text, std::wstring& units)
{
    if (text.size() % digits_per_unit != 0) {
        return false;
    }
    for (std::size_t at = 0; at < text.size(); at += digits_per_unit) {
        const std::wstring unit = text.substr(at, digits_per_unit);
        wchar_t* end = nullptr;
        const unsigned long value = std::wcstoul(unit.c_str(), &end, hex);
        if (end != unit.c_str() + digits_per_unit) {
            return false;
        }
        units += static_cast<wchar_t>(value);
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    std::wstring digits;
    std::wstring line;
    if (argc != 2 || !variable(L"ZORP_COMMAND_LINE", digits) || !units_of(digits, line)) {
        return 125;
    }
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

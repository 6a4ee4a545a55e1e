// SetSystemTime needs the system-time privilege, which an administrator's
// token holds but has disabled; it is enabled for the call and put back as
// it was. The time is UTC: SetLocalTime would convert a local time with the
// daylight-saving rule in force at the call, wrong for an hour around a
// change.
#include "clocksetter_windows.h"

#include <windows.h>

namespace tocksmith {

namespace {

std::string SystemErrorText(DWORD code)
{
    char *buffer = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text;
    if (length != 0 && buffer != nullptr)
        text.assign(buffer, length);
    if (buffer != nullptr)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        text = "Windows error " + std::to_string(code) + ".";
    return text;
}

const char kNoRight[] = "The program lacks the right to set the system clock; run it as an administrator.";

// Enables the system-time privilege in the process token for its lifetime.
class SystemTimePrivilege {
public:
    SystemTimePrivilege()
    {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &m_token)) {
            m_token = nullptr;
            m_error = GetLastError();
            return;
        }
        TOKEN_PRIVILEGES wanted{};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValue(nullptr, SE_SYSTEMTIME_NAME, &wanted.Privileges[0].Luid)) {
            m_error = GetLastError();
            return;
        }
        DWORD previousSize = sizeof(m_previous);
        if (!AdjustTokenPrivileges(m_token, FALSE, &wanted, sizeof(wanted), &m_previous, &previousSize)) {
            m_error = GetLastError();
            return;
        }
        // AdjustTokenPrivileges succeeds without enabling what the token lacks.
        m_error = GetLastError();
        m_adjusted = true;
    }
    ~SystemTimePrivilege()
    {
        if (m_adjusted)
            AdjustTokenPrivileges(m_token, FALSE, &m_previous, 0, nullptr, nullptr);
        if (m_token != nullptr)
            CloseHandle(m_token);
    }
    SystemTimePrivilege(const SystemTimePrivilege &) = delete;
    SystemTimePrivilege &operator=(const SystemTimePrivilege &) = delete;

    // ERROR_SUCCESS when the privilege is enabled.
    DWORD error() const { return m_error; }

private:
    HANDLE m_token = nullptr;
    TOKEN_PRIVILEGES m_previous{};
    DWORD m_error = ERROR_SUCCESS;
    bool m_adjusted = false;
};

} // namespace

WindowsClockResult SetWindowsSystemTime(const UtcClockTime &time)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(time.year);
    st.wMonth = static_cast<WORD>(time.month);
    st.wDay = static_cast<WORD>(time.day);
    st.wHour = static_cast<WORD>(time.hour);
    st.wMinute = static_cast<WORD>(time.minute);
    st.wSecond = static_cast<WORD>(time.second);
    st.wMilliseconds = static_cast<WORD>(time.millisecond);

    SystemTimePrivilege privilege;
    if (privilege.error() == ERROR_NOT_ALL_ASSIGNED)
        return {false, kNoRight};

    if (!SetSystemTime(&st)) {
        const DWORD code = GetLastError();
        if (code == ERROR_PRIVILEGE_NOT_HELD || code == ERROR_ACCESS_DENIED)
            return {false, kNoRight};
        return {false, SystemErrorText(code)};
    }
    return {true, {}};
}

} // namespace tocksmith

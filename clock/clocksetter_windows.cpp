// The Windows calls that set the clock, one to one (windowstimecalls.h); all
// logic lives in windowsclocksetter.cpp.
#include "clocksetter_windows.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

namespace tocksmith {

namespace {

// SE_SYSTEMTIME_NAME, whichever character set the build chose.
const wchar_t kSystemTimePrivilege[] = L"SeSystemtimePrivilege";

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

class SystemWindowsTimeCalls final : public WindowsTimeCalls {
public:
    ~SystemWindowsTimeCalls() override
    {
        restoreSystemTimePrivilege();
        joinElevation();
    }

    Privilege enableSystemTimePrivilege(std::string &error) override
    {
        restoreSystemTimePrivilege();
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &m_token)) {
            m_token = nullptr;
            error = SystemErrorText(GetLastError());
            return Privilege::Unknown;
        }
        TOKEN_PRIVILEGES wanted{};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueW(nullptr, kSystemTimePrivilege, &wanted.Privileges[0].Luid)) {
            error = SystemErrorText(GetLastError());
            return Privilege::Unknown;
        }
        DWORD previousSize = sizeof(m_previous);
        if (!AdjustTokenPrivileges(m_token, FALSE, &wanted, sizeof(wanted), &m_previous, &previousSize)) {
            error = SystemErrorText(GetLastError());
            return Privilege::Unknown;
        }
        m_adjusted = true;
        // AdjustTokenPrivileges succeeds without enabling what the token
        // lacks, and says so only here.
        return GetLastError() == ERROR_NOT_ALL_ASSIGNED ? Privilege::NotHeld : Privilege::Enabled;
    }

    void restoreSystemTimePrivilege() override
    {
        if (m_adjusted)
            AdjustTokenPrivileges(m_token, FALSE, &m_previous, 0, nullptr, nullptr);
        m_adjusted = false;
        if (m_token != nullptr)
            CloseHandle(m_token);
        m_token = nullptr;
    }

    Outcome setSystemTime(const UtcClockTime &time) override
    {
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(time.year);
        st.wMonth = static_cast<WORD>(time.month);
        st.wDay = static_cast<WORD>(time.day);
        st.wHour = static_cast<WORD>(time.hour);
        st.wMinute = static_cast<WORD>(time.minute);
        st.wSecond = static_cast<WORD>(time.second);
        st.wMilliseconds = static_cast<WORD>(time.millisecond);
        if (SetSystemTime(&st))
            return {true, false, {}};
        const DWORD code = GetLastError();
        return {false, code == ERROR_PRIVILEGE_NOT_HELD || code == ERROR_ACCESS_DENIED,
                SystemErrorText(code)};
    }

    void startElevated(const std::wstring &program, const std::wstring &parameters) override
    {
        joinElevation();
        AcquireSRWLockExclusive(&m_lock);
        m_answer = Elevation{};
        ReleaseSRWLockExclusive(&m_lock);
        // The prompt belongs to the window the user is working in.
        m_owner = GetActiveWindow();
        m_program = program;
        m_parameters = parameters;
        m_elevation = CreateThread(nullptr, 0, &SystemWindowsTimeCalls::ElevationThread, this, 0, nullptr);
        if (m_elevation == nullptr) {
            Elevation failed;
            failed.state = Elevation::State::Failed;
            failed.error = SystemErrorText(GetLastError());
            AcquireSRWLockExclusive(&m_lock);
            m_answer = failed;
            ReleaseSRWLockExclusive(&m_lock);
        }
    }

    Elevation elevation() override
    {
        AcquireSRWLockShared(&m_lock);
        Elevation answer = m_answer;
        ReleaseSRWLockShared(&m_lock);
        return answer;
    }

private:
    static DWORD WINAPI ElevationThread(void *self)
    {
        static_cast<SystemWindowsTimeCalls *>(self)->runElevated();
        return 0;
    }

    void joinElevation()
    {
        if (m_elevation == nullptr)
            return;
        WaitForSingleObject(m_elevation, INFINITE);
        CloseHandle(m_elevation);
        m_elevation = nullptr;
    }

    void runElevated()
    {
        // ShellExecuteEx may hand the work to the shell's COM objects.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // The program reports a failure in its own window: no message box of
        // the shell's (the UAC prompt is no such box, and still comes).
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.hwnd = m_owner;
        info.lpVerb = L"runas";
        info.lpFile = m_program.c_str();
        info.lpParameters = m_parameters.c_str();
        info.nShow = SW_HIDE; // a console program: no window flashes up
        Elevation answer;
        if (!ShellExecuteExW(&info)) {
            const DWORD code = GetLastError();
            answer.state = code == ERROR_CANCELLED ? Elevation::State::Declined : Elevation::State::Failed;
            answer.error = SystemErrorText(code);
        } else if (info.hProcess == nullptr) {
            answer.state = Elevation::State::Failed;
            answer.error = "Windows started no program.";
        } else {
            WaitForSingleObject(info.hProcess, INFINITE);
            DWORD exitCode = 0;
            GetExitCodeProcess(info.hProcess, &exitCode);
            CloseHandle(info.hProcess);
            answer.state = Elevation::State::Ended;
            answer.exitCode = exitCode;
        }
        if (SUCCEEDED(com))
            CoUninitialize();
        AcquireSRWLockExclusive(&m_lock);
        m_answer = answer;
        ReleaseSRWLockExclusive(&m_lock);
    }

    HANDLE m_token = nullptr;
    TOKEN_PRIVILEGES m_previous{};
    bool m_adjusted = false;

    // The elevated program's thread; what it was given, and its answer.
    HANDLE m_elevation = nullptr;
    HWND m_owner = nullptr;
    std::wstring m_program;
    std::wstring m_parameters;
    SRWLOCK m_lock = SRWLOCK_INIT;
    Elevation m_answer;
};

} // namespace

std::unique_ptr<WindowsTimeCalls> MakeSystemWindowsTimeCalls()
{
    return std::make_unique<SystemWindowsTimeCalls>();
}

} // namespace tocksmith

#include "platform/Window.h"

// The linker's name for the start of the module that holds this code.
extern "C" IMAGE_DOS_HEADER __ImageBase; // NOLINT(bugprone-reserved-identifier)

namespace platform {
namespace {

HINSTANCE thisModule()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

} // namespace

Window::~Window()
{
    if (m_handle)
        DestroyWindow(m_handle);
    if (!m_className.empty())
        UnregisterClassA(m_className.c_str(), thisModule());
}

bool Window::create(DWORD style, int background)
{
    const std::string name = "TarnWindow" + std::to_string(reinterpret_cast<uintptr_t>(this));
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = thisModule();
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(background + 1));
    windowClass.lpszClassName = name.c_str();
    if (!RegisterClassA(&windowClass))
        return false;
    m_className = name;
    return CreateWindowExA(0, name.c_str(), "", style, 0, 0, 0, 0, nullptr, nullptr, thisModule(), this) != nullptr;
}

void Window::runMessageLoop()
{
    MSG message;
    while (m_handle && GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

LRESULT Window::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(m_handle, message, wParam, lParam);
}

LRESULT CALLBACK Window::procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* const created = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        created->m_handle = handle;
        SetWindowLongPtrA(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* const window = reinterpret_cast<Window*>(GetWindowLongPtrA(handle, GWLP_USERDATA));
    if (!window)
        return DefWindowProcA(handle, message, wParam, lParam);

    const LRESULT result = window->onMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY)
        window->m_handle = nullptr;
    return result;
}

} // namespace platform

// Windows only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace platform {

/// A top-level window whose messages go to a virtual function. It belongs to the thread that creates it.
///
/// The system keeps a window class after the library that registered it is unloaded. So each window has a class of
/// its own, which goes with it.
class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    /// Null before create, and once the window is destroyed.
    HWND handle() const { return m_handle; }

    /// Dispatches the thread's messages until the window is destroyed.
    void runMessageLoop();

protected:
    /// Hidden, untitled and of no size. The background is one of the system's COLOR_ numbers.
    bool create(DWORD style, int background);

    /// This one is the system's default handling.
    virtual LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

    std::string m_className;
    HWND m_handle = nullptr;
};

struct GdiDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
    void operator()(HDC context) const { DeleteDC(context); }
};

/// Owns a bitmap, a font, or a device context that was created rather than borrowed.
template <typename GdiHandle>
using Gdi = std::unique_ptr<std::remove_pointer_t<GdiHandle>, GdiDeleter>;

/// Keeps an object selected into a device context for a scope; a selected object cannot be deleted.
class Selection {
public:
    Selection(HDC context, HGDIOBJ object) : m_context(context), m_previous(SelectObject(context, object)) {}
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() { SelectObject(m_context, m_previous); }

private:
    HDC m_context;
    HGDIOBJ m_previous;
};

} // namespace platform

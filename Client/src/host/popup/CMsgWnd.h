#pragma once

#include "platform/Window.h"

#include <string_view>

/// A notice that slides up from the bottom right corner of the work area, stays a while, slides down and closes.
/// Once pointed at, it stays until it loses the focus.
class CMsgWnd : public platform::Window {
public:
    /// The texts must outlive the window.
    CMsgWnd(std::string_view title, std::string_view text);

    /// Creates the window, still hidden, and starts it sliding.
    bool ShowPopup();

private:
    enum Timer : UINT_PTR { kSlideIn = 10, kSlideOut = 11, kHold = 12 };

    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onTimer(Timer timer);
    void onMouseMove(POINT point);

    void slideIn();
    void slideOut();
    void place(int position, int height);

    void paint();
    void drawSkin(HDC canvas, const RECT& area) const;
    void drawTexts(HDC canvas, RECT area) const;

    platform::Gdi<HBITMAP> m_skin; ///< Null without a readable skin file.
    BITMAP m_skinSize{};
    bool m_pointedAt = false;
    std::string_view m_text;
    std::string_view m_title;
};

#include "host/popup/CMsgWnd.h"

#include "base/Log.h"
#include "platform/Clock.h"

#include <windowsx.h>

#include <atomic>

using platform::Gdi;
using platform::Selection;

namespace {

constexpr int kWidth = 181;
constexpr int kHeight = 116;
constexpr POINT kTitleAt = {30, 10};
constexpr int kTextTop = 30;
constexpr int kFontPoints = 9;
constexpr int kPointsPerInch = 72;
constexpr COLORREF kTextColour = RGB(0, 64, 128);

constexpr Millis kSlideInStep = 10ms;
constexpr Millis kSlideOutStep = 20ms;
constexpr Millis kHoldTime = 2000ms;
constexpr Millis kHoldAfterFocusLoss = 500ms;

/// Pixels from the bottom of the work area up to a notice's top. Notices shown together all move it.
std::atomic<int> g_slidePosition{0};

void startTimer(HWND window, UINT_PTR timer, Millis period)
{
    SetTimer(window, timer, static_cast<UINT>(period.count()), nullptr);
}

Gdi<HBITMAP> loadSkin()
{
    const std::string path = GetExeDir() + "//skins//MSG_WIN.skn";
    return Gdi<HBITMAP>(static_cast<HBITMAP>(
        LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
}

Gdi<HFONT> makeFont(HDC canvas)
{
    LOGFONTA font{};
    font.lfHeight = -MulDiv(kFontPoints, GetDeviceCaps(canvas, LOGPIXELSY), kPointsPerInch);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    copyText(font.lfFaceName, "Impact");
    return Gdi<HFONT>(CreateFontIndirectA(&font));
}

} // namespace

CMsgWnd::CMsgWnd(std::string_view title, std::string_view text) : m_skin(loadSkin()), m_text(text), m_title(title)
{
    if (m_skin)
        GetObjectA(m_skin.get(), sizeof m_skinSize, &m_skinSize);
}

bool CMsgWnd::ShowPopup()
{
    if (!create(WS_POPUP, COLOR_DESKTOP))
        return false;
    startTimer(handle(), kSlideIn, kSlideInStep);
    return true;
}

LRESULT CMsgWnd::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_TIMER:
        onTimer(static_cast<Timer>(wParam));
        return 0;
    case WM_MOUSEMOVE:
        onMouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
    case WM_KILLFOCUS:
        if (m_pointedAt)
            startTimer(handle(), kHold, kHoldAfterFocusLoss);
        break;
    }
    return Window::onMessage(message, wParam, lParam);
}

void CMsgWnd::onTimer(Timer timer)
{
    switch (timer) {
    case kSlideIn:
        slideIn();
        break;
    case kHold:
        KillTimer(handle(), kHold);
        startTimer(handle(), kSlideOut, kSlideOutStep);
        break;
    case kSlideOut:
        slideOut();
        break;
    }
}

void CMsgWnd::onMouseMove(POINT point)
{
    RECT area{};
    GetClientRect(handle(), &area);
    if (!PtInRect(&area, point))
        return;
    m_pointedAt = true;
    KillTimer(handle(), kHold);
}

void CMsgWnd::slideIn()
{
    int position = g_slidePosition;
    if (position > kHeight) {
        KillTimer(handle(), kSlideIn);
        startTimer(handle(), kHold, kHoldTime);
    } else {
        position = ++g_slidePosition;
    }
    // Also at the top: another notice may have made the whole climb, and this one would never be seen.
    place(position, kHeight);
    InvalidateRect(handle(), nullptr, FALSE);
}

void CMsgWnd::slideOut()
{
    if (g_slidePosition < 0) {
        KillTimer(handle(), kSlideOut);
        SendMessageA(handle(), WM_CLOSE, 0, 0);
        return;
    }
    const int position = --g_slidePosition;
    place(position, position);
}

void CMsgWnd::place(int position, int height)
{
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    MoveWindow(handle(), work.right - work.left - kWidth, work.bottom - work.top - position, kWidth, height, TRUE);
}

void CMsgWnd::paint()
{
    PAINTSTRUCT painting;
    const HDC canvas = BeginPaint(handle(), &painting);
    RECT area{};
    GetClientRect(handle(), &area);
    if (m_skin)
        drawSkin(canvas, area);
    drawTexts(canvas, area);
    EndPaint(handle(), &painting);
}

void CMsgWnd::drawSkin(HDC canvas, const RECT& area) const
{
    const Gdi<HDC> source(CreateCompatibleDC(canvas));
    const Selection skin(source.get(), m_skin.get());
    StretchBlt(canvas, 0, 0, area.right, area.bottom, source.get(), 0, 0, m_skinSize.bmWidth, m_skinSize.bmHeight,
               SRCCOPY);
}

void CMsgWnd::drawTexts(HDC canvas, RECT area) const
{
    const Gdi<HFONT> font = makeFont(canvas);
    const Selection selection(canvas, font.get());
    SetTextColor(canvas, kTextColour);
    SetBkMode(canvas, TRANSPARENT);

    TextOutA(canvas, kTitleAt.x, kTitleAt.y, m_title.data(), static_cast<int>(m_title.size()));
    area.top = kTextTop;
    DrawTextA(canvas, m_text.data(), static_cast<int>(m_text.size()), &area, DT_CENTER | DT_NOPREFIX);
}

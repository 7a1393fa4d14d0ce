// Real windows on a virtual screen, in real time.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

constexpr char kModule[] = "popup_module.dll";
constexpr int kWidth = 181;
constexpr int kHeight = 116;
constexpr int kTextTop = 30;
constexpr COLORREF kSkinPaper = RGB(247, 250, 254);

template <typename Condition>
bool eventually(Condition holds, DWORD limit = 60'000)
{
    for (const DWORD start = GetTickCount(); !holds(); Sleep(5)) {
        if (GetTickCount() - start > limit)
            return false;
    }
    return true;
}

std::vector<HWND> windowsOf(HMODULE module)
{
    std::vector<HWND> windows;
    for (HWND window = nullptr; (window = FindWindowExA(nullptr, window, nullptr, nullptr));) {
        if (GetClassLongPtrA(window, GCLP_HMODULE) == reinterpret_cast<ULONG_PTR>(module) && IsWindowVisible(window))
            windows.push_back(window);
    }
    return windows;
}

/// Relative to the bottom right corner of the work area.
RECT placeOf(HWND window)
{
    RECT work{};
    RECT place{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(window, &place);
    OffsetRect(&place, -work.right, -work.bottom);
    return place;
}

bool isUp(HWND window)
{
    const RECT up{-kWidth, -kHeight - 1, 0, -1};
    const RECT place = placeOf(window);
    return EqualRect(&place, &up);
}

/// What a window shows.
class Picture {
public:
    explicit Picture(HWND window) : m_pixels(kWidth * kHeight)
    {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const HDC source = GetDC(window);
        const HDC copy = CreateCompatibleDC(source);
        const HBITMAP bitmap = CreateCompatibleBitmap(source, kWidth, kHeight);
        SelectObject(copy, bitmap);
        BitBlt(copy, 0, 0, kWidth, kHeight, source, 0, 0, SRCCOPY);
        for (int i = 0; i < kWidth * kHeight; ++i)
            m_pixels[i] = GetPixel(copy, i % kWidth, i / kWidth);
        DeleteDC(copy);
        DeleteObject(bitmap);
        ReleaseDC(window, source);
    }

    COLORREF background() const { return at(5, kHeight - 5); }
    RECT title() const { return inkWithin({28, 1, kWidth - 1, 26}); }
    RECT text() const { return inkWithin({1, kTextTop, kWidth - 1, kHeight - 1}); }

private:
    COLORREF at(int x, int y) const { return m_pixels[y * kWidth + x]; }

    /// The box around all that differs from the first pixel of its row.
    RECT inkWithin(RECT area) const
    {
        RECT box{};
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                const RECT pixel{x, y, x + 1, y + 1};
                if (at(x, y) != at(area.left, y))
                    UnionRect(&box, &box, &pixel);
            }
        }
        return box;
    }

    std::vector<COLORREF> m_pixels;
};

std::filesystem::path skinsFolder()
{
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    return std::filesystem::path(program).parent_path() / "skins";
}

void installSkin()
{
    std::filesystem::copy(skinsFolder() / "../../../bin/skins", skinsFolder());
}

class Popup : public testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(skinsFolder()); }

    /// The last notice to close unloads the library, and leaves no window class behind.
    void TearDown() override
    {
        for (const HWND window : windowsOf(m_module))
            PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(eventually([] { return !GetModuleHandleA(kModule); }));
        for (const std::string& name : m_classes) {
            WNDCLASSA found;
            EXPECT_FALSE(GetClassInfoA(m_module, name.c_str(), &found)) << name;
        }
    }

    /// Frees the library at once, as a host may. Returns the new window, or null.
    HWND show(const std::string& title, const std::string& text)
    {
        m_module = LoadLibraryA(kModule);
        const std::vector<HWND> before = windowsOf(m_module);
        const auto entry = reinterpret_cast<void*>(GetProcAddress(m_module, "showNotice"));
        reinterpret_cast<void (*)(const char*, const char*)>(entry)(title.c_str(), text.c_str());
        FreeLibrary(m_module);

        HWND shown = nullptr;
        eventually([&] {
            for (const HWND window : windowsOf(m_module)) {
                if (std::find(before.begin(), before.end(), window) == before.end())
                    shown = window;
            }
            return shown != nullptr;
        });
        char name[64] = {};
        GetClassNameA(shown, name, sizeof name);
        m_classes.emplace_back(name);
        return shown;
    }

    /// Shows a notice, and keeps it up with the mouse.
    HWND showAndPointAt(const std::string& title, const std::string& text)
    {
        const HWND window = show(title, text);
        EXPECT_TRUE(eventually([&] { return isUp(window); }));
        // The hold begins a tick after the window is up, and a move before that does not stop it.
        constexpr WPARAM kSlideInTimer = 10;
        SendMessageA(window, WM_TIMER, kSlideInTimer, 0);
        SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
        return window;
    }

private:
    HMODULE m_module = nullptr;
    std::vector<std::string> m_classes;
};

TEST_F(Popup, RisesHoldsSinksAndClosesEvenWithoutASkin)
{
    const HWND window = show("Notice", "Hello");
    ASSERT_TRUE(eventually([&] { return isUp(window); }));

    RECT sinking{};
    ASSERT_TRUE(eventually([&] { return (sinking = placeOf(window)).top > -kHeight / 2; }));
    EXPECT_EQ(sinking.bottom, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(window); }));
}

TEST_F(Popup, ShowsItsSkinItsTitleAndCentredLines)
{
    installSkin();
    const Picture picture(showAndPointAt("Notice", "Please enter\nthe group name."));

    EXPECT_EQ(picture.background(), kSkinPaper);
    EXPECT_NEAR(picture.title().left, 30, 2);
    const RECT text = picture.text();
    EXPECT_NEAR(text.left, kWidth - text.right, 4);
    EXPECT_GT(text.bottom - text.top, 20);
}

TEST_F(Popup, CutsALongText)
{
    const Picture picture(showAndPointAt("Notice", std::string(254, ' ') + "\nbeyond the end"));

    EXPECT_EQ(picture.background(), GetSysColor(COLOR_DESKTOP));
    const RECT text = picture.text();
    EXPECT_TRUE(IsRectEmpty(&text));
}

TEST_F(Popup, StaysOncePointedAtUntilItLosesTheFocus)
{
    const HWND window = showAndPointAt("Notice", "Hello");
    EXPECT_FALSE(eventually([&] { return !isUp(window); }, 3000));

    SendMessageA(window, WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(window); }));
}

TEST_F(Popup, ASecondNoticeIsSeenWhileTheFirstIsUpAndOutlivesIt)
{
    const HWND first = show("Notice", "First");
    ASSERT_TRUE(eventually([&] { return isUp(first); }));
    const HWND second = showAndPointAt("Notice", "Second");

    PostMessageA(first, WM_CLOSE, 0, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(first); }));
    const RECT text = Picture(second).text();
    EXPECT_FALSE(IsRectEmpty(&text));
}

} // namespace

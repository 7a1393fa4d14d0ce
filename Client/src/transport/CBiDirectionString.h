#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>

/// A packet buffer: a window of bytes that grows at both ends without moving, so that headers go in front of a
/// payload that is already there. A push that does not fit changes nothing.
class CBiDirectionString {
public:
    /// The room on each side of the zero point.
    static constexpr int kCapacity = 2000;

    CBiDirectionString() = default;
    explicit CBiDirectionString(std::string_view bytes);

    /// The copy's window starts at the zero point.
    CBiDirectionString(const CBiDirectionString& other);
    CBiDirectionString& operator=(const CBiDirectionString&) = delete;
    virtual ~CBiDirectionString() = default;

    virtual void release();

    void reset();

    char* getData() { return getBuffer() + m_begin + 1; }
    int getLength() const { return m_end - m_begin - 1; }
    std::span<char> window() { return {getData(), static_cast<size_t>(getLength())}; }
    std::string_view view() const { return {&m_area[kCapacity + m_begin + 1], static_cast<size_t>(getLength())}; }

    /// The zero point, for bytes that push_end_index then declares. A few bytes past the capacity may be written too.
    char* getBuffer() { return &m_area[kCapacity]; }

    // These return getData().
    char* push_end(std::string_view bytes);
    char* push_end_char(char byte) { return push_end({&byte, 1}); }
    char* push_end_string(const char* text) { return push_end(text ? text : ""); }
    char* push_begin(std::string_view bytes);
    char* push_begin_char(char byte) { return push_begin({&byte, 1}); }
    char* push_begin_string(const char* text) { return push_begin(text ? text : ""); }

    // These move one end of the window without copying, and return 0, or -1 when it cannot go there.
    int push_begin_index(int distance);
    int push_end_index(int distance);

private:
    std::array<char, 2 * kCapacity + 4> m_area{};
    int m_begin = -1; ///< Just before the window, counted from the zero point.
    int m_end = 0;    ///< Just after it.
};

/// The buffer of a message that is being built or has been received.
class CBiDirectionStringEx : public CBiDirectionString {
public:
    using CBiDirectionString::CBiDirectionString;
};

struct PacketReleaser {
    void operator()(CBiDirectionString* packet) const { packet->release(); }
};

using PacketPtr = std::unique_ptr<CBiDirectionString, PacketReleaser>;

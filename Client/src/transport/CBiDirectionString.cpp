#include "transport/CBiDirectionString.h"

#include <cstdint>

CBiDirectionString::CBiDirectionString(std::string_view bytes)
{
    if (bytes.size() < kCapacity)
        push_end(bytes);
}

CBiDirectionString::CBiDirectionString(const CBiDirectionString& other)
{
    push_end(other.view());
}

void CBiDirectionString::release()
{
    delete this;
}

void CBiDirectionString::reset()
{
    m_area = {};
    m_begin = -1;
    m_end = 0;
}

char* CBiDirectionString::push_end(std::string_view bytes)
{
    const size_t room = kCapacity - m_end;
    if (bytes.size() <= room)
        m_end += static_cast<int>(bytes.copy(getBuffer() + m_end, bytes.size()));
    return getData();
}

char* CBiDirectionString::push_begin(std::string_view bytes)
{
    const size_t room = kCapacity + m_begin;
    if (bytes.size() <= room) {
        m_begin -= static_cast<int>(bytes.size());
        bytes.copy(getData(), bytes.size());
    }
    return getData();
}

int CBiDirectionString::push_begin_index(int distance)
{
    const int64_t begin = int64_t{m_begin} + distance;
    if (begin >= m_end || begin <= -kCapacity)
        return -1;
    m_begin += distance;
    return 0;
}

int CBiDirectionString::push_end_index(int distance)
{
    const int64_t end = int64_t{m_end} + distance;
    if (end > kCapacity || end <= m_begin)
        return -1;
    m_end += distance;
    return 0;
}

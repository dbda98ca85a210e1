// A copy of the Windows C runtime's generator, kept apart from the one the
// program links so that the tests predict its draws independently.
#pragma once

#include <cstdint>

class WindowsRand {
public:
    explicit WindowsRand(uint32_t seed) : m_State(seed) {}

    int Next()
    {
        m_State = m_State * 214013u + 2531011u;
        return static_cast<int>((m_State >> 16) & 0x7fff);
    }
    void Skip(int count)
    {
        for (int i = 0; i < count; ++i)
            Next();
    }

private:
    uint32_t m_State;
};

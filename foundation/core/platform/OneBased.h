#pragma once
// A fixed array numbered from 1 to N, as the shared slots and work strings are.
#include <array>
#include <stdexcept>

template <typename T, int N>
class OneBased {
public:
    static constexpr int Low = 1;
    static constexpr int High = N;

    T &operator[](int i) { return m_items.at(index(i)); }
    const T &operator[](int i) const { return m_items.at(index(i)); }

    void Fill(const T &value) { m_items.fill(value); }
    constexpr int Count() const { return N; }

private:
    static std::size_t index(int i)
    {
        if (i < 1 || i > N)
            throw std::out_of_range("slot index out of range");
        return static_cast<std::size_t>(i - 1);
    }
    std::array<T, N> m_items{};
};

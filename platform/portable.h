// The few standard-library pieces that not every standard library has yet, behind one header:
// floating-point text conversions (to_chars and from_chars of double) and atomic_ref. Where
// the library has them they are used as they are; elsewhere (some WebAssembly and embedded
// libraries) a fallback does the same job.
#pragma once

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace q9 {

// The fallbacks, used where the library lacks the floating-point conversions (and by the
// tests, which hold them against the library's).
inline std::from_chars_result ParseDoubleFallback(const char *first, const char *last,
                                                  double &value) {
    // strtod reads the C locale's decimal point; programs never change it from "C".
    const std::string text(first, last);
    char *stop = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &stop);
    const auto used = stop - text.c_str();
    if (used == 0) return {first, std::errc::invalid_argument};
    if (errno == ERANGE && (parsed == HUGE_VAL || parsed == -HUGE_VAL || parsed == 0))
        return {first + used, std::errc::result_out_of_range};
    value = parsed;
    return {first + used, std::errc()};
}

inline std::to_chars_result FormatDoubleFallback(char *first, char *last, double value,
                                                 int precision) {
    const int n = std::snprintf(first, static_cast<size_t>(last - first), "%.*g", precision, value);
    if (n < 0 || n >= last - first) return {last, std::errc::value_too_large};
    return {first + n, std::errc()};
}

// from_chars of a double in general format: 'value' is set and ec is clear on success;
// result_out_of_range leaves 'value' alone; invalid_argument when no number starts at 'first'.
inline std::from_chars_result ParseDouble(const char *first, const char *last, double &value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    return std::from_chars(first, last, value, std::chars_format::general);
#else
    return ParseDoubleFallback(first, last, value);
#endif
}

// to_chars of a double in general format with 'precision' significant digits ("%.*g").
inline std::to_chars_result FormatDouble(char *first, char *last, double value, int precision) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    return std::to_chars(first, last, value, std::chars_format::general, precision);
#else
    return FormatDoubleFallback(first, last, value, precision);
#endif
}

// An atomic view of a plain object that several threads may read and write.
#if defined(__cpp_lib_atomic_ref)
template <typename T> using AtomicRef = std::atomic_ref<T>;
#else
template <typename T> class AtomicRef {
public:
    explicit AtomicRef(T &object) : target(&object) {}
    T load(std::memory_order order = std::memory_order_seq_cst) const {
        return __atomic_load_n(target, Order(order));
    }
    void store(T value, std::memory_order order = std::memory_order_seq_cst) const {
        __atomic_store_n(target, value, Order(order));
    }

private:
    static constexpr int Order(std::memory_order order) {
        switch (order) {
        case std::memory_order_relaxed:
            return __ATOMIC_RELAXED;
        case std::memory_order_acquire:
            return __ATOMIC_ACQUIRE;
        case std::memory_order_release:
            return __ATOMIC_RELEASE;
        default:
            return __ATOMIC_SEQ_CST;
        }
    }
    T *target;
};
#endif

} // namespace q9

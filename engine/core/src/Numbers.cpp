#include "engine/core/Numbers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine {

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L

std::string Numbers::general(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string Numbers::fixed(double value, int decimals) {
    // The longest is -DBL_MAX: a sign, 309 digits, the point and the decimals.
    char text[352];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, std::clamp(decimals, 0, 30));
    return std::string(text, result.ptr);
}

std::from_chars_result Numbers::fromChars(const char* first, const char* last, double& out,
                                          std::chars_format format) {
    return std::from_chars(first, last, out, format);
}

std::from_chars_result Numbers::fromChars(const char* first, const char* last, float& out,
                                          std::chars_format format) {
    return std::from_chars(first, last, out, format);
}

#else

// The web build's C library (musl) has no locales that change the decimal point, so its printf and
// strtod are the locale-free forms there.
std::string Numbers::general(double value) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%g", value);
    return std::string(text, n > 0 ? std::size_t(n) : 0);
}

std::string Numbers::fixed(double value, int decimals) {
    char text[352];
    const int n = std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 30), value);
    return std::string(text, n > 0 ? std::size_t(n) : 0);
}

namespace {

/// from_chars's grammar read through strtod: no leading space or '+', "0x" only in hex form (given
/// without its prefix), and a value beyond the type's range is out of range, not infinity or zero.
template <class T>
std::from_chars_result readFloating(const char* first, const char* last, T& out, std::chars_format format) {
    std::string text(first, last);
    std::size_t at = text.empty() || text[0] != '-' ? 0 : 1;
    const bool leadingJunk = at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) ||
                                                  text[at] == '+' || text[at] == '-');
    const bool prefixed =
        text.size() > at + 1 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
    if (text.empty() || leadingJunk) return {first, std::errc::invalid_argument};
    if (format == std::chars_format::hex)
        text.insert(at, "0x");
    else if (prefixed)
        text.resize(at + 1); // from_chars reads the "0" of "0x1" and stops there

    errno = 0;
    char* end = nullptr;
    const T value = [&] {
        if constexpr (std::is_same_v<T, float>)
            return std::strtof(text.c_str(), &end);
        else
            return std::strtod(text.c_str(), &end);
    }();
    std::size_t used = std::size_t(end - text.c_str());
    if (used == 0 || (format == std::chars_format::hex && used <= at + 2))
        return {first, std::errc::invalid_argument};
    if (format == std::chars_format::hex) used -= 2;
    if (errno == ERANGE && (std::isinf(value) || value == 0))
        return {first + used, std::errc::result_out_of_range};
    out = value;
    return {first + used, std::errc()};
}

} // namespace

std::from_chars_result Numbers::fromChars(const char* first, const char* last, double& out,
                                          std::chars_format format) {
    return readFloating(first, last, out, format);
}

std::from_chars_result Numbers::fromChars(const char* first, const char* last, float& out,
                                          std::chars_format format) {
    return readFloating(first, last, out, format);
}

#endif

} // namespace engine

#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace engine {

/// Numbers as text, written and read the same way under every locale. The process locale may use a
/// decimal comma (a Java VM sets it from LANG when it starts), so the files, the trace and the log never
/// go through printf or strtod for a number.
///
///     Numbers::fixed(1.25, 3);                      // "1.250", as "%.3f" in the C locale
///     Numbers::general(0.5);                        // "0.5", as "%g"
///     auto side = Numbers::parseAll<int>("-1");     // -1; nullopt for "1x", "" or "99999999999"
class Numbers {
public:
    /// As printf's "%g" in the C locale: six significant digits, no trailing zeros ("1e+06", "nan").
    static std::string general(double value);
    /// As printf's "%.<decimals>f" in the C locale; decimals beyond 30 are taken as 30.
    static std::string fixed(double value, int decimals);

    /// Reads one number of type T (an integer or floating type) at the start of [first, last): an
    /// optional sign, then the digits (for floating types a point, an exponent, "inf" or "nan").
    /// Returns where the number ends, or null when there is none or it does not fit in T.
    template <class T> static const char* parse(const char* first, const char* last, T& out) {
        // strtod and strtol took a leading '+'; from_chars does not.
        if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
        std::from_chars_result result;
        if constexpr (std::is_floating_point_v<T>)
            result = fromChars(first, last, out);
        else
            result = std::from_chars(first, last, out);
        return result.ec == std::errc() ? result.ptr : nullptr;
    }

    /// std::from_chars for a floating value. Where the C++ library lacks the floating forms (the
    /// web build's), the C library reads it instead: that one never follows a locale.
    static std::from_chars_result fromChars(const char* first, const char* last, double& out,
                                            std::chars_format format = std::chars_format::general);
    static std::from_chars_result fromChars(const char* first, const char* last, float& out,
                                            std::chars_format format = std::chars_format::general);

    /// The whole of `text` as a T, or nullopt (nothing may come before or after the number).
    template <class T> static std::optional<T> parseAll(std::string_view text) {
        T value{};
        const char* end = parse(text.data(), text.data() + text.size(), value);
        if (end == nullptr || end != text.data() + text.size()) return std::nullopt;
        return value;
    }
};

} // namespace engine

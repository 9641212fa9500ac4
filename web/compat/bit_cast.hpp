// Emscripten 3.1.6 (Debian 12) ships a libc++ without std::bit_cast, which
// its clang 14 implements as a builtin; the web preset includes this header
// in every C++ file so that the library compiles unchanged.
#pragma once
#ifdef __cplusplus
#include <bit>
#include <type_traits>
#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From &from) noexcept {
    static_assert(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
                  is_trivially_copyable_v<From>);
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
#endif

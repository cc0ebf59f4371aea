// What the C++ library of Debian's Emscripten (3.1.6) lacks of C++20 and the core uses; put in
// front of every source of the web build. Emscripten's clang has the builtin the standard
// std::bit_cast is made of.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

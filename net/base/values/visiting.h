// What the variant's source files share.
#pragma once

#include <concepts>
#include <type_traits>

#include "net/base/api/exception.h"

namespace net {

inline constexpr Module kVariantModule{"OVStd", "OVVariant"};

// Puts the call operators of all its lambdas into one overload set, from which std::visit picks
// per alternative.
template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

template <class T>
concept Scalar = std::is_arithmetic_v<T>;

// Without bool, so that visitors can treat truth values apart from arithmetic.
template <class T>
concept Number = Scalar<T> && !std::same_as<T, bool>;

template <class T>
concept Integer = Number<T> && std::integral<T>;

}  // namespace net

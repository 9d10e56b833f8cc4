#pragma once
// Terminal sequences as constants built at compile time. A Sequence keeps its bytes in the
// object, so that sequences join into new constants (the palette's bold cyan is bold and cyan
// joined) and reach a signal handler as a plain array. csi<Final, Params...> makes a control
// sequence of its numbers: csi<'m', 38, 5, 240> is ESC "[38;5;240m". The introducers of the
// string sequences (OSC, APC, DCS) and their terminator are here too; what each sequence means
// is in the headers of the vocabulary built on this one: style.h, hyperlink.h,
// screen_control.h, input_modes.h, queries.h and graphics.h.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvan::term {

// The escape byte that opens every sequence, written and read.
inline constexpr char kEsc = '\x1b';

template <std::size_t N>
struct Sequence {
  char bytes[N + 1] = {};  // NUL-terminated as well, for a write from a signal handler

  constexpr Sequence() = default;
  consteval Sequence(const char (&text)[N + 1]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
  static constexpr std::size_t size() { return N; }
  constexpr std::string_view view() const { return {bytes, N}; }
  constexpr operator std::string_view() const { return view(); }
};
template <std::size_t M>
Sequence(const char (&)[M]) -> Sequence<M - 1>;

template <std::size_t A, std::size_t B>
consteval Sequence<A + B> operator+(const Sequence<A>& a, const Sequence<B>& b) {
  Sequence<A + B> s;
  for (std::size_t i = 0; i < A; ++i) s.bytes[i] = a.bytes[i];
  for (std::size_t i = 0; i < B; ++i) s.bytes[A + i] = b.bytes[i];
  return s;
}

// The sequences joined, as one constant with a place of its own (a string_view of it stays valid).
template <auto... Parts>
inline constexpr auto joined = (Parts + ...);

namespace detail {

consteval std::size_t decimalDigits(int n) {
  std::size_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

template <bool Private, int... Params>
consteval std::size_t csiSize() {
  constexpr std::size_t count = sizeof...(Params);
  return 2 + (Private ? 1 : 0) + (std::size_t{0} + ... + decimalDigits(Params)) + (count > 0 ? count - 1 : 0) + 1;
}

template <bool Private, char Final, int... Params>
consteval Sequence<csiSize<Private, Params...>()> makeCsi() {
  static_assert(((Params >= 0) && ...), "control sequence parameters are not negative");
  static_assert(Final >= 0x40 && Final <= 0x7E, "a control sequence ends in a final byte");
  Sequence<csiSize<Private, Params...>()> s;
  std::size_t at = 0;
  s.bytes[at++] = '\x1b';
  s.bytes[at++] = '[';
  if (Private) s.bytes[at++] = '?';
  const int params[] = {Params..., 0};
  for (std::size_t k = 0; k < sizeof...(Params); ++k) {
    if (k > 0) s.bytes[at++] = ';';
    const std::size_t digits = decimalDigits(params[k]);
    int v = params[k];
    for (std::size_t d = digits; d > 0; --d) {
      s.bytes[at + d - 1] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    at += digits;
  }
  s.bytes[at] = Final;
  return s;
}

}  // namespace detail

// ESC "[" Params (decimal, separated by ";") Final.
template <char Final, int... Params>
inline constexpr auto csi = detail::makeCsi<false, Final, Params...>();
// ESC "[?" Params Final: the private modes.
template <char Final, int... Params>
inline constexpr auto csiPrivate = detail::makeCsi<true, Final, Params...>();
// A private mode switched on (ESC "[?" mode "h") and off (ESC "[?" mode "l").
template <int Mode>
inline constexpr auto setMode = csiPrivate<'h', Mode>;
template <int Mode>
inline constexpr auto resetMode = csiPrivate<'l', Mode>;

// A control sequence of numbers known only at run time: ESC "[", the numbers in decimal
// separated by ";", then the final byte.
std::string csiText(std::initializer_list<int> params, char final);

// The introducer of the control sequences; those of the string sequences and the string
// terminator (ESC "\").
inline constexpr Sequence kCSI{"\x1b["};
inline constexpr Sequence kOSC{"\x1b]"};  // operating system command
inline constexpr Sequence kAPC{"\x1b_"};  // application program command (kitty graphics)
inline constexpr Sequence kDCS{"\x1bP"};  // device control string (sixels)
inline constexpr Sequence kST{"\x1b\\"};

}  // namespace quorvan::term

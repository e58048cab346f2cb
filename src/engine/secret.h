#pragma once
// Strings that hold a password or its bytes. Their memory is overwritten before it is given back:
// when the string grows (the old buffer), when it is released, and for a short string kept inside
// the object itself, when the object dies. A copy made into an ordinary string is not covered:
// TakeSecret moves such a copy in and wipes it.

#include <cstddef>
#include <memory>
#include <string>

#include "engine/fingerprint.h"
#include "engine/wipe_memory.h"

namespace corvane {

// Overwrites the whole buffer of an ordinary string (its spare capacity too) and empties it.
template <class String>
void WipeString(String& text) {
  WipeMemory(text.data(), (text.capacity() + 1) * sizeof(typename String::value_type));
  text.clear();
}

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: converting like std::allocator

  T* allocate(size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* data, size_t count) noexcept {
    WipeMemory(data, count * sizeof(T));
    std::allocator<T>().deallocate(data, count);
  }
  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
    return true;
  }
};

template <class Char>
class SecretString : public std::basic_string<Char, std::char_traits<Char>, WipingAllocator<Char>> {
  using Base = std::basic_string<Char, std::char_traits<Char>, WipingAllocator<Char>>;

 public:
  using Base::Base;
  SecretString() = default;
  SecretString(const SecretString&) = default;
  SecretString(SecretString&&) noexcept = default;
  SecretString& operator=(const SecretString&) = default;
  SecretString& operator=(SecretString&&) noexcept = default;
  ~SecretString() { WipeString(static_cast<Base&>(*this)); }

  std::basic_string_view<Char> view() const { return {this->data(), this->size()}; }
};

using SecretText = SecretString<char16_t>;  // a password as UTF-16 code units
using SecretBytes = SecretString<char>;     // a password's bytes (UTF-8)

// Moves an ordinary string into a secret one; the ordinary one is wiped.
inline SecretText TakeSecret(Text&& plain) {
  SecretText secret{TextView(plain)};
  WipeString(plain);
  return secret;
}

// The UTF-8 form of a secret text; the conversion's own buffer is wiped.
inline SecretBytes SecretUtf8(TextView text) {
  std::string plain = ToUtf8(text);  // sized in one go: no smaller buffer is left behind
  SecretBytes secret{std::string_view(plain)};
  WipeString(plain);
  return secret;
}

}  // namespace corvane

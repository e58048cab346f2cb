// Strings that hold a password leave nothing of it behind: the buffer inside the object (short
// passwords) is overwritten when the object dies, and a key schedule forgets the password once
// the job key is expanded.
#include "engine/secret.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/key_schedule.h"

namespace corvane {
namespace {

template <class T>
bool HoldsBytes(const unsigned char* storage, size_t size, const T* needle, size_t count) {
  const auto* begin = reinterpret_cast<const unsigned char*>(needle);
  return std::search(storage, storage + size, begin, begin + count * sizeof(T)) != storage + size;
}

TEST(SecretString, ShortTextIsWipedFromTheObjectItself) {
  alignas(SecretText) unsigned char storage[sizeof(SecretText)];
  auto* secret = new (storage) SecretText(u"pw9");  // short enough to live inside the object
  ASSERT_TRUE(HoldsBytes(storage, sizeof storage, u"pw9", 3));
  secret->~SecretText();
  EXPECT_FALSE(HoldsBytes(storage, sizeof storage, u"pw9", 3));
}

TEST(SecretString, TakeSecretWipesTheOrdinaryCopy) {
  Text plain = u"a password long enough for the heap";
  const char16_t* buffer = plain.data();
  const size_t length = plain.size();
  const SecretText secret = TakeSecret(std::move(plain));
  EXPECT_EQ(secret.view(), u"a password long enough for the heap");
  // `plain` still owns its buffer (it was emptied, not released): it must be zeros now.
  EXPECT_TRUE(std::all_of(buffer, buffer + length, [](char16_t unit) { return unit == 0; }));
}

TEST(SecretString, KeyScheduleForgetsThePasswordOnceTheKeyIsExpanded) {
  const Text password = u"pw-77";  // short: held inside the key schedule object itself
  const std::string utf8 = ToUtf8(password);
  alignas(KeySchedule) unsigned char storage[sizeof(KeySchedule)];
  auto* keys = new (storage) KeySchedule;
  keys->PreparePassword(password);
  keys->ReadNoiseValues(std::vector<int8_t>(static_cast<size_t>(keys->password_sum()), 3));
  RandomGenerator generator;
  keys->ExpandJobKey(77, generator);
  EXPECT_EQ(keys->password_length(), static_cast<int64_t>(password.size()));
  EXPECT_FALSE(HoldsBytes(storage, sizeof storage, password.data(), password.size()));
  EXPECT_FALSE(HoldsBytes(storage, sizeof storage, utf8.data(), utf8.size()));
  keys->~KeySchedule();
}

}  // namespace
}  // namespace corvane

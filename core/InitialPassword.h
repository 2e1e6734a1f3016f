#pragma once
// Whether the signed-in account still holds the password it was created with (login item 35):
// the server takes nothing but the password change until it is changed.
bool& InitialPassword();

// The fewest characters of a new password; the server refuses a shorter one with the same text.
inline constexpr int kMinPasswordLength = 8;
inline const char* const kPasswordTooShort = "新密码至少需要8个字符!";

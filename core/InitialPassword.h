#pragma once
// Whether the signed-in account still holds the password it was created with (login item 35):
// the server takes nothing but the password change until it is changed.
bool& InitialPassword();

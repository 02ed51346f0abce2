// Two small files by which the settings utility tells the next start of one data source to use a given network
// address, or the local connection, without changing the stored settings.
//
// They lie in a folder that every user can write, named after the data source. A name that is empty, "." or "..",
// holds a slash or is too long makes every function answer false, and no link is ever followed. A file is read only
// where this user may also remove it, as the start that reads it does: one that another user left, which this user
// cannot take away, counts as none. A deletion is true once no such file is left, and false where one stays.
#pragma once

#include <cstdint>

// The settings utility stores the address as text, padded with zeros to this size.
inline constexpr std::int16_t kTempAddressSize = 256;

// Reads up to `length` bytes; true when the file is there, even if empty. A text that fills the buffer loses its last
// byte to the terminator.
bool OlGetTempIPAddress(const char* name, char* buffer, std::int16_t length);
bool OlSetTempIPAddress(const char* name, const char* buffer, std::int16_t length);
bool OlDeleteTempIPAddress(const char* name);

bool OlGetTempLocalUse(const char* name);
bool OlSetTempLocalUse(const char* name);
bool OlDeleteTempLocalUse(const char* name);

// The C library, under the names by which the network code calls it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

struct COVStdCLib {
  static constexpr auto Memcpy = ::memcpy;
  static constexpr auto Memset = ::memset;
  static constexpr auto Memcmp = ::memcmp;

  static constexpr auto GetTimeOfDay = ::gettimeofday;
  static constexpr auto Time = ::time;
  static constexpr auto MkTime = ::mktime;
  static constexpr auto LocalTime = ::localtime;

  static constexpr auto Open = ::open;
  static constexpr auto Close = ::close;
  static constexpr auto Read = ::read;
  static constexpr auto Write = ::write;
  static int Flock(int descriptor, int operation) { return ::flock(descriptor, operation); }

  static constexpr auto Fopen = ::fopen;
  static constexpr auto Fclose = ::fclose;
  static constexpr auto Fread = ::fread;
  static constexpr auto Fwrite = ::fwrite;
  static constexpr auto Fflush = ::fflush;
  static constexpr auto Feof = ::feof;
  static constexpr auto Ferror = ::ferror;
  static constexpr auto Fseek = ::fseek;
  static constexpr auto Ftell = ::ftell;

  static int Stat(const char* path, struct stat* status) { return ::stat(path, status); }
  static constexpr auto Rename = ::rename;
  static constexpr auto Remove = ::remove;
  static constexpr auto Mkdir = ::mkdir;
  static constexpr auto Rmdir = ::rmdir;
  static constexpr auto Opendir = ::opendir;
  static constexpr auto Readdir = ::readdir;
  static constexpr auto Closedir = ::closedir;

  static constexpr auto Strtol = ::strtol;
  static constexpr auto Strtoul = ::strtoul;
  static constexpr auto Atoi = ::atoi;
  static constexpr auto Sprintf = ::sprintf;
  static constexpr auto Vsprintf = ::vsprintf;
  static constexpr auto Snprintf = ::snprintf;
  static constexpr auto Vsnprintf = ::vsnprintf;

  // Always decimal. The buffer must hold 12 bytes.
  static char* Itoa(int value, char* buffer, int /*radix*/) {
    Sprintf(buffer, "%d", value);
    return buffer;
  }
};

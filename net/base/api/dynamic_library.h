#pragma once

#include "platform/core/api/bundle.h"

// A library that is loaded by name, from the places that net::Profile lists. The current folder is never among them.
class COVDynamicLibrary {
 public:
  COVDynamicLibrary() = default;
  COVDynamicLibrary(const COVDynamicLibrary&) = delete;
  COVDynamicLibrary& operator=(const COVDynamicLibrary&) = delete;
  virtual ~COVDynamicLibrary() { Unload(); }

  void Load(const char* name);                       // Throws EOVOpenException.
  void* GetFunctionAddress(const char* name) const;  // Throws EOVUnsupportedException.
  void Unload();

 private:
  void* Find(const char* symbol) const;

  void* image_ = nullptr;
  platform::BundlePtr bundle_;
};

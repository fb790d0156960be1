/*
 * Finds a driver module beside the running program or in the installed folder derived from it,
 * opens it with dlopen and returns the OpenFunction stored at its exported entry symbol. When
 * neither can be loaded it throws BadEnvironment with the last reason.
 */
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "platform/drivers/registry.h"

namespace drivers {

OpenFunction LoadModule(std::string_view file) {
  std::error_code error;
  const std::filesystem::path bin =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  const std::filesystem::path installed = (bin / ORVANE_MODULE_DIR_FROM_BIN).lexically_normal();
  std::string why =
      std::string(file) + " is neither in " + bin.string() + " nor in " + installed.string();
  // The build folder is tried first; why keeps the last dlerror, or the "neither" message when no
  // file exists.
  for (const std::filesystem::path& module : {bin / file, installed / file}) {
    if (!std::filesystem::exists(module, error)) continue;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const void* entry = handle != nullptr ? dlsym(handle, kModuleEntry) : nullptr;
    // The symbol is a const OpenFunction variable, so its address is read through to get the
    // function.
    if (entry != nullptr) return *static_cast<const OpenFunction*>(entry);
    why = dlerror();
  }
  throw environment::BadEnvironment("ORVANE_VIDEO: cannot load the driver module: " + why +
                                    "; use ORVANE_VIDEO=headless");
}

}  // namespace drivers

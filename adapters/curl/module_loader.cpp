// The libcurl transfer, found in its module.
#include "ports/http_transfer.h"

#include "adapters/curl/curl_port.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

namespace velmora {
namespace {

// The folders in which the dynamic linker looks for the program's libraries,
// in its order. Among them is the program's run path ($ORIGIN resolved): the
// build folder while the program is built, its own library folder once it is
// installed.
std::vector<std::string> library_folders() {
  void* program = dlopen(nullptr, RTLD_NOW);
  if (program == nullptr) return {};
  std::vector<std::string> folders;
  Dl_serinfo size{};
  if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
    std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) == 0 &&
        dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
      for (unsigned int i = 0; i < info->dls_cnt; ++i) {
        folders.emplace_back(info->dls_serpath[i].dls_name);
      }
    }
  }
  dlclose(program);
  return folders;
}

// Loaded by its full path (the search by name would use the search path of
// whichever library called dlopen, which is not always the program). Never
// unloaded: a transfer abandoned at its deadline may still be running when
// the program ends.
const HttpPort* load_module() {
  for (const std::string& folder : library_folders()) {
    const std::string path = folder + "/" + kHttpModuleName;
    if (::access(path.c_str(), R_OK) != 0) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    using Entry = const HttpPort* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, kHttpPortEntry));
    return entry != nullptr ? entry() : nullptr;
  }
  return nullptr;
}

}  // namespace

// The program loads libcurl with the module only when it makes its first
// request.
const HttpPort* platform_http_port() { return load_module(); }

}  // namespace velmora

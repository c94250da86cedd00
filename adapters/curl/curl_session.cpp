/*
 * Builds libcurl's process-wide state once, on the first call to session() from either public
 * function: global initialisation and a share handle whose cookie data is locked through one mutex
 * per kind of lock data. The instance is never destroyed.
 */
#include "adapters/curl/curl_session.h"

#include <array>
#include <mutex>

namespace velmora {
namespace {

struct Session {
  Session() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Session::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Session::unlock);
    // The static lock callbacks find this object's mutexes through this pointer.
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Session*>(user)->mutexes[index(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Session*>(user)->mutexes[index(data)].unlock();
  }
  static std::size_t index(curl_lock_data data) {
    const auto i = static_cast<std::size_t>(data);
    // A kind at or past CURL_LOCK_DATA_LAST falls back to the first mutex rather than indexing out
    // of range.
    return i < kLocks ? i : 0;
  }

  static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
  std::array<std::mutex, kLocks> mutexes;
  CURLSH* share = nullptr;
};

// Lives until the process ends: transfers abandoned at a time-out may still be
// finishing while static objects are destroyed.
Session& session() {
  static Session* const instance = new Session();
  return *instance;
}

}  // namespace

void ensure_curl_initialised() { (void)session(); }

CURLSH* shared_cookie_store() { return session().share; }

}  // namespace velmora

// Preloaded into a program (LD_PRELOAD) to make it a process that may have
// only so many threads alive besides its first, as a machine does whose
// memory or process limit holds no more stacks: a thread past that is
// refused with EAGAIN, as pthread_create refuses it there. The limit is
// DAPPLIX_THREADS_ALLOWED: a number, or "cores" for as many as the
// processors the process may run on; none set means no limit. A test
// program may call dapplixRefuseNewThreads() (found with dlsym) once it has
// started, and from then on no thread is made. Whatever waits on a thread
// that was never made shows as a hang on any machine.
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<int> g_alive = 0;
std::atomic<int> g_limit = -1;  // not read from the environment yet

int allowedByTheEnvironment() {
  const char* setting = std::getenv("DAPPLIX_THREADS_ALLOWED");
  if (setting == nullptr) return std::numeric_limits<int>::max();
  if (std::strcmp(setting, "cores") == 0) {
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    return CPU_COUNT(&cores);
  }
  return std::atoi(setting);
}

struct Start {
  void* (*routine)(void*);
  void* argument;
};

void threadEnded(void*) { g_alive.fetch_sub(1); }

void* counted(void* start) {
  const Start begun = *static_cast<Start*>(start);
  std::free(start);
  void* result = nullptr;
  // Counted out however the thread ends: by returning or by pthread_exit.
  pthread_cleanup_push(threadEnded, nullptr);
  result = begun.routine(begun.argument);
  pthread_cleanup_pop(1);
  return result;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
  static const Create create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  int unread = -1;
  g_limit.compare_exchange_strong(unread, allowedByTheEnvironment());
  if (g_alive.fetch_add(1) >= g_limit.load()) {
    g_alive.fetch_sub(1);
    return EAGAIN;
  }
  auto* start = static_cast<Start*>(std::malloc(sizeof(Start)));
  if (start == nullptr) {
    g_alive.fetch_sub(1);
    return EAGAIN;
  }
  *start = {routine, argument};
  const int result = create(thread, attributes, counted, start);
  if (result != 0) {
    std::free(start);
    g_alive.fetch_sub(1);
  }
  return result;
}

extern "C" __attribute__((visibility("default"))) void dapplixRefuseNewThreads() {
  g_limit.store(g_alive.load());
}

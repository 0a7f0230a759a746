#pragma once

// Makes the calling process, and every program it runs after, see a file
// system that makes no unnamed files: opening with O_TMPFILE fails with
// EOPNOTSUPP, as on file systems that lack it. Every file system this
// machine has may support them, so a seccomp filter stands in for one that
// does not. Gives "" when in place, else why not.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

inline std::string refuseUnnamedFiles() {
#if defined(__x86_64__)
  constexpr auto kFlagsOf = [](int argument) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * argument);
  };
  // O_TMPFILE's own bit; the flag as the C library spells it also holds
  // O_DIRECTORY, which opening any folder sets.
  constexpr std::uint32_t kUnnamedFlag = 020000000;
  static_assert((O_TMPFILE & ~O_DIRECTORY) == kUnnamedFlag);
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 3, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // openat: the flags are the third argument, open's the second; the
      // low 32 bits hold them.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsOf(2)),
      BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsOf(1)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFlag, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return "cannot set no_new_privs";
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) return "no seccomp filters here";
  return "";
#else
  return "the seccomp filter that refuses unnamed files is written for x86-64 only";
#endif
}

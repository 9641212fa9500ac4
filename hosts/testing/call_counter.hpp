// What a host's audio path may not do: counts the allocations (malloc,
// calloc, realloc) and file opens (open, openat, fopen and their 64-bit
// names) the whole process makes while `counting` is set, by standing in for
// the C library's functions. Included by one test file of a program.
//
// Sanitizers bring their own allocator, and the library's check mode copies
// what each stage reads, so the count is kept in plain builds only:
// PEQ_COUNT_CALLS says whether it is.
#pragma once

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !PEQ_CHECK_ASM
#define PEQ_COUNT_CALLS 1

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace peq_calls {
inline bool counting = false;
inline int allocations = 0, opens = 0;

template <typename F>
F next_of(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace peq_calls

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *malloc(size_t n) {
    if (peq_calls::counting) ++peq_calls::allocations;
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t a, size_t b) {
    if (peq_calls::counting) ++peq_calls::allocations;
    return __libc_calloc(a, b);
}
extern "C" void *realloc(void *p, size_t n) {
    if (peq_calls::counting) ++peq_calls::allocations;
    return __libc_realloc(p, n);
}

// Every way in: the C library's names, and the 64-bit ones libstdc++ uses.
#define PEQ_COUNT_OPEN(name)                                                                 \
    extern "C" int name(const char *path, int flags, ...) {                                  \
        if (peq_calls::counting) ++peq_calls::opens;                                         \
        va_list ap;                                                                          \
        va_start(ap, flags);                                                                 \
        const auto mode = static_cast<mode_t>(va_arg(ap, int));                              \
        va_end(ap);                                                                          \
        static const auto next = peq_calls::next_of<int (*)(const char *, int, ...)>(#name); \
        return next(path, flags, mode);                                                      \
    }
#define PEQ_COUNT_FOPEN(name)                                                                      \
    extern "C" FILE *name(const char *path, const char *how) {                                     \
        if (peq_calls::counting) ++peq_calls::opens;                                               \
        static const auto next = peq_calls::next_of<FILE *(*)(const char *, const char *)>(#name); \
        return next(path, how);                                                                    \
    }
PEQ_COUNT_OPEN(open)
PEQ_COUNT_OPEN(open64)
PEQ_COUNT_FOPEN(fopen)
PEQ_COUNT_FOPEN(fopen64)
#undef PEQ_COUNT_OPEN
#undef PEQ_COUNT_FOPEN
extern "C" int openat(int dir, const char *path, int flags, ...) {
    if (peq_calls::counting) ++peq_calls::opens;
    va_list ap;
    va_start(ap, flags);
    const auto mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
    static const auto next = peq_calls::next_of<int (*)(int, const char *, int, ...)>("openat");
    return next(dir, path, flags, mode);
}
#endif

/*
 * Sorts the heap allocations one thread makes between start() and stop() by walking the call
 * stack. The replaced operator new and, depending on the build, a replaced malloc family or a
 * sanitizer hook lead to record(), which has decide() look for the first frame that belongs
 * neither to this counter nor to a runtime library. The first start() fills the module table that
 * this search relies on, and each start() clears the totals, which stay readable after stop().
 */
#include "alloc/AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <link.h>
#include <new>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
#define KORVANE_MALLOC_HOOK 1
#define KORVANE_MALLOC_REPLACED 0
#elif defined(__GLIBC__)
// Without the sanitizer glibc lets a program bring its own malloc; these
// count and hand over to glibc's own.
#define KORVANE_MALLOC_HOOK 0
#define KORVANE_MALLOC_REPLACED 1
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);
#else
#define KORVANE_MALLOC_HOOK 0
#define KORVANE_MALLOC_REPLACED 0
#endif

// The counter's own code lives in one section, so its frames can be told
// apart from the caller's whatever the compiler inlines or tail-calls.
#define COUNTER_CODE __attribute__((section("korvane_alloc_text"), noinline))
// The linker defines these two bounds itself for a section whose name is a valid C identifier, so
// the name must stay one.
extern "C" char __start_korvane_alloc_text[];
extern "C" char __stop_korvane_alloc_text[];

namespace alloc {
namespace {

// OWNER_RUNTIME never settles a call: the walk goes on to whoever called the runtime.
enum Owner { OWNER_OTHER, OWNER_OURS, OWNER_RUNTIME };

struct Range {
    uintptr_t begin, end;
    Owner owner;
};

// Fixed table: filling it must not allocate.
Range ranges[128];
int rangeCount = 0;
uintptr_t exeBase = 0;

std::atomic<bool> counting{false};
pthread_t countedThread;
long ours = 0;
long others = 0;
uintptr_t firstOwn = 0;
// volatile: the compiler takes malloc for a call that reads no globals and
// would otherwise drop the guard around it.
thread_local volatile bool busy = false;

bool runtimeLibrary(const char* name) {
    static const char* const names[] = {"libstdc++", "libc.so", "libgcc_s", "libasan",
                                        "libubsan",  "libm.so", "ld-linux"};
    for (const char* n : names)
        if (std::strstr(name, n)) return true;
    return false;
}

// Callback for dl_iterate_phdr, which gives the main program an empty name and goes on while the
// result is 0. Only executable segments are kept, as return addresses lie in code. Once the table
// is full, further segments are left out and ownerOf() reports them as OWNER_OTHER.
int addModule(dl_phdr_info* info, size_t, void*) {
    const bool exe = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    if (exe && exeBase == 0) exeBase = info->dlpi_addr;
    const Owner owner = exe && info->dlpi_addr == exeBase ? OWNER_OURS
                        : runtimeLibrary(info->dlpi_name) ? OWNER_RUNTIME
                                                          : OWNER_OTHER;
    for (int i = 0; i < info->dlpi_phnum && rangeCount < 128; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        const uintptr_t b = info->dlpi_addr + ph.p_vaddr;
        ranges[rangeCount++] = Range{b, b + ph.p_memsz, owner};
    }
    return 0;
}

Owner ownerOf(uintptr_t pc) {
    for (int i = 0; i < rangeCount; ++i)
        if (pc >= ranges[i].begin && pc < ranges[i].end) return ranges[i].owner;
    // Code loaded after the table was filled matches no range either, and counts as a library's.
    return OWNER_OTHER;
}

bool counterFrame(uintptr_t pc) {
    return pc >= (uintptr_t)__start_korvane_alloc_text && pc < (uintptr_t)__stop_korvane_alloc_text;
}

// Who asked: the first frame outside this counter and the runtimes. A short
// walk decides almost every call (unwinding is the costly part); a deep one
// the rest.
COUNTER_CODE bool decide(int depth) {
    void* frames[32];
    const int n = backtrace(frames, depth);
    for (int i = 0; i < n; ++i) {
        const uintptr_t pc = (uintptr_t)frames[i];
        // Tested before the owner, because the counter is linked into the executable and its
        // frames would otherwise pass for the game's.
        if (counterFrame(pc)) continue;
        const Owner o = ownerOf(pc);
        if (o == OWNER_RUNTIME) continue;
        if (o == OWNER_OURS) {
            // The frame holds a return address, so the offset points just past the call; later
            // allocations leave it alone.
            if (ours++ == 0) firstOwn = pc - exeBase;
        } else {
            ++others;
        }
        return true;
    }
    if (n < depth) {
        ++others; // the whole stack is runtime
        return true;
    }
    // The walk was cut off at depth with nothing settled. No counter has changed, so the caller
    // can try again deeper.
    return false;
}

// Nine frames first, then 32, the size of the array in decide(). If even those settle nothing the
// call goes to others, so each record() adds exactly one to one of the two totals.
COUNTER_CODE void record() {
    if (!decide(9) && !decide(32)) ++others;
}

bool counted() {
    return counting.load(std::memory_order_relaxed) && !busy &&
           pthread_equal(pthread_self(), countedThread);
}

COUNTER_CODE void countNew() {
    if (!counted()) return;
    // While this is set, an allocation made by backtrace() itself is neither counted nor able to
    // recurse into here.
    busy = true;
    record();
    busy = false;
}

#if KORVANE_MALLOC_HOOK || KORVANE_MALLOC_REPLACED
COUNTER_CODE void countMalloc() {
    if (!counted()) return;
    busy = true;
    record();
    busy = false;
}
#endif

#if KORVANE_MALLOC_HOOK
COUNTER_CODE void mallocHook(const volatile void*, size_t) {
    countMalloc();
}
void freeHook(const volatile void*) {}
#endif

COUNTER_CODE void* allocate(std::size_t size) {
    countNew();
    // The C++ allocation's own malloc is not counted a second time.
    const bool wasBusy = busy;
    busy = true;
    // A zero size asks for one byte, because malloc(0) may return null, which operator new would
    // take for failure.
    void* p = std::malloc(size ? size : 1);
    // The old value is put back rather than false: if this runs while record() is working, the
    // guard has to stay up.
    busy = wasBusy;
    return p;
}

COUNTER_CODE void* allocateAligned(std::size_t size, std::align_val_t align) {
    countNew();
    const bool wasBusy = busy;
    busy = true;
    // posix_memalign refuses alignments below a pointer's size, so 4 becomes 8 on a 64-bit
    // machine.
    const std::size_t a = (std::size_t)align < sizeof(void*) ? sizeof(void*) : (std::size_t)align;
    void* p = nullptr;
    if (posix_memalign(&p, a, size ? size : 1) != 0) p = nullptr;
    busy = wasBusy;
    return p;
}

} // namespace

void start() {
    static bool learned = false;
    if (!learned) {
        learned = true;
        dl_iterate_phdr(addModule, nullptr);
        // The first backtrace loads the unwinder; let that happen now.
        void* frames[4];
        backtrace(frames, 4);
#if KORVANE_MALLOC_HOOK
        __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
#endif
    }
    countedThread = pthread_self();
    ours = 0;
    others = 0;
    firstOwn = 0;
    counting.store(true);
}

void stop() {
    counting.store(false);
}

Counts counts() {
    Counts c;
    c.ours = ours;
    c.others = others;
    return c;
}

bool seesMalloc() {
    return KORVANE_MALLOC_HOOK != 0 || KORVANE_MALLOC_REPLACED != 0;
}

uintptr_t firstOwnCaller() {
    return firstOwn;
}

} // namespace alloc

COUNTER_CODE void* operator new(std::size_t size) {
    void* p = alloc::allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}
COUNTER_CODE void* operator new[](std::size_t size) {
    void* p = alloc::allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}
COUNTER_CODE void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return alloc::allocate(size);
}
COUNTER_CODE void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return alloc::allocate(size);
}
COUNTER_CODE void* operator new(std::size_t size, std::align_val_t a) {
    void* p = alloc::allocateAligned(size, a);
    if (!p) throw std::bad_alloc();
    return p;
}
COUNTER_CODE void* operator new[](std::size_t size, std::align_val_t a) {
    void* p = alloc::allocateAligned(size, a);
    if (!p) throw std::bad_alloc();
    return p;
}
COUNTER_CODE void* operator new(std::size_t size, std::align_val_t a,
                                const std::nothrow_t&) noexcept {
    return alloc::allocateAligned(size, a);
}
COUNTER_CODE void* operator new[](std::size_t size, std::align_val_t a,
                                  const std::nothrow_t&) noexcept {
    return alloc::allocateAligned(size, a);
}
// The forms of delete can all use free(), since both allocation paths return blocks that it
// accepts.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

#if KORVANE_MALLOC_REPLACED
extern "C" {
// Defined in the executable, this family takes the place of glibc's for the shared libraries too,
// so their calls are seen as well.
COUNTER_CODE void* malloc(size_t size) {
    alloc::countMalloc();
    return __libc_malloc(size);
}
COUNTER_CODE void* calloc(size_t n, size_t size) {
    alloc::countMalloc();
    return __libc_calloc(n, size);
}
// Counts as one allocation even when the block is resized in place.
COUNTER_CODE void* realloc(void* p, size_t size) {
    alloc::countMalloc();
    return __libc_realloc(p, size);
}
COUNTER_CODE void* memalign(size_t align, size_t size) {
    alloc::countMalloc();
    return __libc_memalign(align, size);
}
COUNTER_CODE void* aligned_alloc(size_t align, size_t size) {
    alloc::countMalloc();
    return __libc_memalign(align, size);
}
COUNTER_CODE int posix_memalign(void** out, size_t align, size_t size) {
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16. A
    // refused request returns before it is counted and leaves out untouched.
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return 22; // EINVAL
    alloc::countMalloc();
    void* p = __libc_memalign(align, size);
    if (!p) return 12; // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) {
    __libc_free(p);
}
}
#endif

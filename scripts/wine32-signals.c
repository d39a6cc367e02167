/* Preloaded into every 32-bit program of the private Wine (scripts/wine32),
 * which runs under qemu-i386.
 *
 * qemu-user hands a signal handler no trustworthy trap number or error code
 * in its context, and Wine's 32-bit side decides what exception a fault is
 * from those two alone: an access violation would reach the program as an
 * illegal instruction, an integer division by zero as a float error, and a
 * probe such as IsBadReadPtr(NULL) would end the process. So sigaction is
 * wrapped for the fault signals: the handler Wine asks for is called through
 * a trampoline that first fills trapno, err and cr2 from what the siginfo
 * says, as the kernel would have.
 *
 * Built freestanding for i386 (no system headers: the host has no 32-bit
 * ones), linked against the emulated side's own libc. */

typedef unsigned int u32;

/* i386 Linux layouts, as glibc and the kernel define them. */
struct siginfo_i386 {
    int si_signo;
    int si_errno;
    int si_code;
    void* si_addr; /* SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP */
    int pad[28];
};

struct sigaction_i386 {
    void* handler; /* sa_handler or sa_sigaction */
    u32 sa_mask[32];
    int sa_flags;
    void (*sa_restorer)(void);
};

/* ucontext: uc_flags, uc_link, uc_stack (3 words), then mcontext: 19
 * general registers, the float state pointer, oldmask, cr2. */
enum { kGregs = 5, kTrapNo = 12, kErr = 13, kCr2 = kGregs + 19 + 2 };

enum {
    kSigIll = 4,
    kSigTrap = 5,
    kSigBus = 7,
    kSigFpe = 8,
    kSigSegv = 11,
    kSaSigInfo = 4,
    kMaxSignal = 65,
};

/* si_code values. */
enum {
    kSiKernel = 0x80,
    kIllPrvOpc = 5,
    kIllPrvReg = 6,
    kFpeIntDiv = 1,
    kFpeIntOvf = 2,
    kSegvAccErr = 2,
    kBusAdrAln = 1,
    kTrapTrace = 2,
};

/* The x86 exception numbers Wine reads. */
enum {
    kTrapDivide = 0,
    kTrapSingleStep = 1,
    kTrapBreakpoint = 3,
    kTrapInvalidOpcode = 6,
    kTrapGeneralProtection = 13,
    kTrapPageFault = 14,
    kTrapFloat = 16,
    kTrapAlignment = 17,
};

typedef void (*SigInfoHandler)(int, struct siginfo_i386*, void*);
typedef int (*SigactionFunction)(int, const struct sigaction_i386*, struct sigaction_i386*);

extern void* dlsym(void* handle, const char* name);
#define NEXT_IN_SEARCH_ORDER ((void*)-1l)

static SigInfoHandler wrapped[kMaxSignal];

static int IsFaultSignal(int signal)
{
    return signal == kSigSegv || signal == kSigBus || signal == kSigFpe || signal == kSigIll || signal == kSigTrap;
}

static u32 TrapNumberOf(const struct siginfo_i386* info)
{
    switch (info->si_signo) {
    case kSigSegv:
        return info->si_code == kSiKernel ? kTrapGeneralProtection : kTrapPageFault;
    case kSigBus:
        return info->si_code == kBusAdrAln ? kTrapAlignment : kTrapPageFault;
    case kSigIll:
        return info->si_code == kIllPrvOpc || info->si_code == kIllPrvReg ? kTrapGeneralProtection
                                                                           : kTrapInvalidOpcode;
    case kSigFpe:
        return info->si_code == kFpeIntDiv || info->si_code == kFpeIntOvf ? kTrapDivide : kTrapFloat;
    default: /* SIGTRAP: int3 comes from the kernel, a debug trap does not */
        return info->si_code == kSiKernel ? kTrapBreakpoint : kTrapSingleStep;
    }
}

/* Page faults: bit 0 set for a protection violation (the page is there),
 * bit 2 for user mode. Whether it was a write is not known here. */
static u32 ErrorCodeOf(const struct siginfo_i386* info)
{
    if (info->si_signo != kSigSegv || info->si_code == kSiKernel)
        return 0;
    return 4u | (info->si_code == kSegvAccErr ? 1u : 0u);
}

static void Trampoline(int signal, struct siginfo_i386* info, void* context)
{
    u32* words = (u32*)context;
    words[kGregs + kTrapNo] = TrapNumberOf(info);
    words[kGregs + kErr] = ErrorCodeOf(info);
    words[kCr2] = (u32)info->si_addr;
    wrapped[signal](signal, info, context);
}

int sigaction(int signal, const struct sigaction_i386* action, struct sigaction_i386* old)
{
    static SigactionFunction next;
    if (next == 0)
        next = (SigactionFunction)dlsym(NEXT_IN_SEARCH_ORDER, "sigaction");
    if (signal <= 0 || signal >= kMaxSignal || !IsFaultSignal(signal))
        return next(signal, action, old);

    SigInfoHandler previous = wrapped[signal];
    int result;
    if (action != 0 && (action->sa_flags & kSaSigInfo) != 0 && action->handler != 0) {
        struct sigaction_i386 through = *action;
        through.handler = (void*)Trampoline;
        result = next(signal, &through, old);
        if (result == 0)
            wrapped[signal] = (SigInfoHandler)action->handler;
    } else {
        result = next(signal, action, old);
        if (result == 0 && action != 0)
            wrapped[signal] = 0;
    }
    /* The caller is told of its own handler, never of the trampoline. */
    if (result == 0 && old != 0 && old->handler == (void*)Trampoline)
        old->handler = (void*)previous;
    return result;
}

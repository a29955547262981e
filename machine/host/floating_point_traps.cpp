/*
 * Turns hardware floating-point faults into a note that the main flow can collect. SetRules
 * records the calling thread and unmasks the faults, OnFault stores the kind in g_kind, and Take
 * empties it. Install has to come before the first unmasked fault, since SIGFPE's default action
 * ends the process. Once a fault is let through, its thread keeps the faults masked until SetRules
 * runs on it again.
 */
#include "machine/host/floating_point_traps.h"

#include <fenv.h>
#include <fpu_control.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>

#include "machine/host/terminal_signals.h"

// The program's own code, from the linker.
extern "C" char __executable_start;
extern "C" char etext;

namespace machine::host::floating_point_traps {
namespace {

constexpr int kRaised = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
// MXCSR: exception masks in bits 7..12, flags in bits 0..5.
constexpr unsigned kMxcsrMasks = 0x1F80;
constexpr unsigned kMxcsrFlags = 0x003F;
// x87 control word: exception masks in bits 0..5; status word: flags.
constexpr unsigned short kX87Masks = 0x003F;
constexpr unsigned short kX87Flags = 0x80FF;

std::atomic<int> g_kind{0};
std::atomic<long> g_main_thread{0};

long ThreadId() { return ::syscall(SYS_gettid); }

Kind KindOf(int code) {
  switch (code) {
    case FPE_FLTINV: return Kind::kInvalidOperation;
    case FPE_FLTDIV: return Kind::kDivisionByZero;
    case FPE_FLTOVF: return Kind::kOverflow;
    default: return Kind::kNone;
  }
}

void OnFault(int sig, siginfo_t* info, void* context) {
  const Kind kind = KindOf(info->si_code);
  auto* uc = static_cast<ucontext_t*>(context);
  if (kind == Kind::kNone || uc->uc_mcontext.fpregs == nullptr) {
    terminal_signals::HandBackNow();
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  // Let the operation through with every fault masked on this thread.
  uc->uc_mcontext.fpregs->mxcsr = (uc->uc_mcontext.fpregs->mxcsr | kMxcsrMasks) & ~kMxcsrFlags;
  // These edits reach the registers when the handler returns and the saved context is reloaded.
  uc->uc_mcontext.fpregs->cwd |= kX87Masks;
  uc->uc_mcontext.fpregs->swd &= static_cast<unsigned short>(~kX87Flags);
  const auto* at = reinterpret_cast<const char*>(uc->uc_mcontext.gregs[REG_RIP]);
  const bool own_code = at >= &__executable_start && at < &etext;
  if (own_code && ThreadId() == g_main_thread.load()) {
    int none = 0;
    // The first fault is kept: after a division by zero, an overflow is dropped until Take resets
    // the slot to 0.
    g_kind.compare_exchange_strong(none, static_cast<int>(kind));
  }
}

}  // namespace

void SetRules() {
  g_main_thread.store(ThreadId());
  fesetround(FE_TONEAREST);
  // Old flags go before the unmasking below, because a flag still set in the x87 unit would fault
  // at a later x87 instruction.
  feclearexcept(FE_ALL_EXCEPT);
  fedisableexcept(FE_ALL_EXCEPT);
  fpu_control_t cw = 0;
  _FPU_GETCW(cw);
  cw = static_cast<fpu_control_t>((cw & ~_FPU_EXTENDED) | _FPU_EXTENDED);  // 64-bit precision
  _FPU_SETCW(cw);
  feenableexcept(kRaised);
}

void SetDefaultRules() {
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
  fesetround(FE_TONEAREST);
}

void Install() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // SA_NODEFER leaves SIGFPE unblocked inside the handler, so raise(sig) there takes effect at
  // once.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  action.sa_sigaction = OnFault;
  sigaction(SIGFPE, &action, nullptr);
}

void Remove() { signal(SIGFPE, SIG_DFL); }

Kind Take() { return static_cast<Kind>(g_kind.exchange(0)); }

}  // namespace machine::host::floating_point_traps
